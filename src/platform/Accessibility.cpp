#include "Accessibility.h"

#include "TForm.h"
#include "TSpinEdit.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QWindow>

namespace {
// The application's windows as a screen reader lists them: only windows that are widgets. The web
// engine draws through hidden windows of its own, which are no windows of the program.
class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return int(windows().size()); }
    QAccessibleInterface *child(int index) const override {
        const QList<QWidget *> list = windows();
        return index >= 0 && index < list.size()
                   ? QAccessible::queryAccessibleInterface(list[index])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        if (!child)
            return -1;
        const QList<QWidget *> list = windows();
        for (int i = 0; i < list.size(); ++i) {
            if (list[i] == child->object())
                return i;
        }
        return -1;
    }

private:
    static QList<QWidget *> windows() {
        QList<QWidget *> out;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Popup || window->type() == Qt::Desktop)
                continue;
            QAccessibleInterface *root = window->accessibleRoot();
            if (!root)
                continue;
            if (auto *widget = qobject_cast<QWidget *>(root->object()))
                out << widget;
        }
        return out;
    }
};

// A window of the program: a frame, or a dialog for the ones with a dialog's frame; named by its
// caption. Its parent is the application, whichever window owns it.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(TForm *form) : QAccessibleWidget(form, QAccessible::Window) {}

    QAccessible::Role role() const override {
        const auto *form = static_cast<const TForm *>(widget());
        return form->BorderStyle() == TForm::bsDialog ? QAccessible::Dialog : QAccessible::Window;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widget()->windowTitle();
        return QAccessibleWidget::text(t);
    }
    QAccessibleInterface *parent() const override {
        return QAccessible::queryAccessibleInterface(qApp);
    }
};

// The numeric field: a spin button with its value and range, whose text reads and edits as a
// line edit's does.
class SpinEditAccessible : public QAccessibleWidget,
                           public QAccessibleValueInterface,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit SpinEditAccessible(TSpinEdit *field)
        : QAccessibleWidget(field, QAccessible::SpinBox) {}

    void *interface_cast(QAccessible::InterfaceType t) override {
        switch (t) {
        case QAccessible::ValueInterface:
            return static_cast<QAccessibleValueInterface *>(this);
        case QAccessible::TextInterface:
            return static_cast<QAccessibleTextInterface *>(this);
        case QAccessible::EditableTextInterface:
            return static_cast<QAccessibleEditableTextInterface *>(this);
        default:
            return QAccessibleWidget::interface_cast(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !field()->isReadOnly();
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return field()->text();
        return QAccessibleWidget::text(t);
    }

    // Value: the text as the field reads it; setting it writes the value brought into range,
    // as the arrows do.
    QVariant currentValue() const override { return field()->Value(); }
    void setCurrentValue(const QVariant &value) override {
        if (!field()->isReadOnly())
            field()->setValue(value.toInt());
    }
    QVariant maximumValue() const override { return field()->MaxValue(); }
    QVariant minimumValue() const override { return field()->MinValue(); }
    QVariant minimumStepSize() const override { return field()->Increment(); }

    // Text.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && field()->hasSelectedText()) {
            *startOffset = field()->selectionStart();
            *endOffset = field()->selectionEnd();
        }
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            field()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            field()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        if (startOffset > endOffset)
            return QString();
        return field()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(field()->text().size()); }
    QRect characterRect(int offset) const override {
        // Digits in a short field: it never scrolls them, so the place follows from the font.
        const QString t = field()->text();
        if (offset < 0 || offset >= t.size())
            return QRect();
        const QFontMetrics fm = field()->fontMetrics();
        const QRect inner = field()->contentsRect().marginsRemoved(field()->textMargins());
        const int left = inner.left() + 2 + fm.horizontalAdvance(t.left(offset));
        const QRect r(left, inner.top() + (inner.height() - fm.height()) / 2,
                      fm.horizontalAdvance(t.at(offset)), fm.height());
        return QRect(field()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint &point) const override {
        return field()->cursorPositionAt(field()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override {
        *startOffset = *endOffset = offset;
        return QString();
    }

    // Editable text: as if typed or pasted, so the field's Change follows.
    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override {
        if (field()->isReadOnly())
            return;
        QString t = field()->text();
        t.replace(startOffset, endOffset - startOffset, text);
        field()->setText(t);
    }

private:
    TSpinEdit *field() const { return static_cast<TSpinEdit *>(widget()); }
};

QAccessibleInterface *factory(const QString &className, QObject *object) {
    if (className == QLatin1String("TApplication") && object == qApp)
        return new ApplicationAccessible;
    if (className == QLatin1String("TForm")) {
        if (auto *form = qobject_cast<TForm *>(object))
            return new FormAccessible(form);
    }
    if (className == QLatin1String("TSpinEdit")) {
        if (auto *field = qobject_cast<TSpinEdit *>(object))
            return new SpinEditAccessible(field);
    }
    return nullptr;
}
} // namespace

void Accessibility::install() {
    QAccessible::installFactory(factory);
}
