/*
 * Gives Qt's accessibility layer interfaces for the application object, the forms, the file list
 * with its rows, and the numeric field. install() registers one factory, which Qt calls with a
 * class name and an object when an interface is wanted; the interfaces then answer from the live
 * widgets, so nothing has to be told when a control changes. Parents and children must agree in
 * both directions: the application lists the windows, the windows name the application as parent,
 * and rows name their list. Rows are no QObjects, so the list's interface makes, registers and
 * deletes theirs.
 */
#include "Accessibility.h"

#include "TFileListBox.h"
#include "TForm.h"
#include "TSpinEdit.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace {
// The application's windows as a screen reader lists them: only windows that are widgets. The web
// engine draws through hidden windows of its own, which are no windows of the program.
class ApplicationAccessible : public QAccessibleApplication {
public:
    // The window list is built anew at each call, so a count or an index holds only until a window
    // comes or goes.
    int childCount() const override { return int(windows().size()); }
    QAccessibleInterface *child(int index) const override {
        const QList<QWidget *> list = windows();
        // The index is checked against the list just built, since a window may have gone since the
        // caller asked for the count: with two windows left, index 2 gives null.
        return index >= 0 && index < list.size()
                   ? QAccessible::queryAccessibleInterface(list[index])
                   : nullptr;
    }
    // Compares the underlying widgets, not the interface objects, and counts in the same list as
    // child(), so the two are inverse to each other. A window that windows() leaves out gives -1.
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
            // The way from a native window to its widget leads through its accessible root. A
            // window with no root, or with one that is not a widget, is skipped here.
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

    // Read at each call, because setBorderStyle() can change the frame while the form lives; the
    // role handed to the base constructor is not the one reported.
    QAccessible::Role role() const override {
        const auto *form = static_cast<const TForm *>(widget());
        return form->BorderStyle() == TForm::bsDialog ? QAccessible::Dialog : QAccessible::Window;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widget()->windowTitle();
        return QAccessibleWidget::text(t);
    }
    // The base class would answer with the parent widget for an owned window. The application must
    // be named instead, as it is the one that lists the form among its children.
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

    // Qt reaches the value and text sides of the field through this call. Each base class lies at
    // its own address inside the object, and the void pointer carries no type, so the cast to the
    // exact base has to happen here; a plain "this" would be read as the wrong interface.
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
    // The value as text is what stands in the field at the moment, even half typed; currentValue()
    // gives the number read from it.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return field()->text();
        return QAccessibleWidget::text(t);
    }

    // Value: the text as the field reads it; setting it writes the value brought into range,
    // as the arrows do.
    QVariant currentValue() const override { return field()->Value(); }
    void setCurrentValue(const QVariant &value) override {
        // A variant that holds no number turns into 0 here, which then goes through the same range
        // handling as any other value.
        if (!field()->isReadOnly())
            field()->setValue(value.toInt());
    }
    QVariant maximumValue() const override { return field()->MaxValue(); }
    QVariant minimumValue() const override { return field()->MinValue(); }
    QVariant minimumStepSize() const override { return field()->Increment(); }

    // Text.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override {
        *startOffset = *endOffset = 0;
        // A line edit has at most one selection, so only index 0 exists; for another index, or
        // with nothing selected, both offsets stay 0.
        if (selectionIndex == 0 && field()->hasSelectedText()) {
            *startOffset = field()->selectionStart();
            *endOffset = field()->selectionEnd();
        }
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        // With room for one selection only, adding one replaces the one there.
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            field()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        // The field wants a start and a length where the interface gives two offsets: 2 to 5
        // becomes start 2, length 3.
        if (selectionIndex == 0)
            field()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        // Without this check, offsets 2 and 1 would give mid() a length of -1, which it takes as
        // "up to the end". The end offset is exclusive: in "1000", 1 to 3 gives "00".
        if (startOffset > endOffset)
            return QString();
        return field()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(field()->text().size()); }
    QRect characterRect(int offset) const override {
        // Digits in a short field: it never scrolls them, so the place follows from the font.
        const QString t = field()->text();
        // The offset behind the last character is a valid caret position but has no character, so
        // it gets an empty rectangle.
        if (offset < 0 || offset >= t.size())
            return QRect();
        const QFontMetrics fm = field()->fontMetrics();
        const QRect inner = field()->contentsRect().marginsRemoved(field()->textMargins());
        // The left edge is moved on by the width of the text before the character: with digits 8
        // pixels wide, offset 3 starts 24 pixels after offset 0.
        const int left = inner.left() + 2 + fm.horizontalAdvance(t.left(offset));
        const QRect r(left, inner.top() + (inner.height() - fm.height()) / 2,
                      fm.horizontalAdvance(t.at(offset)), fm.height());
        // The rectangle was worked out in the field's coordinates, while assistive technologies
        // expect screen coordinates.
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
    // An insertion is a replacement of the empty range at the offset, so the read-only check in
    // replaceText() covers inserting and deleting too.
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override {
        if (field()->isReadOnly())
            return;
        // The edit is made on a copy and set as a whole, so the field sees one change, not a
        // deletion and an insertion: in "1000", replacing 0 to 1 with "25" gives "25000".
        QString t = field()->text();
        t.replace(startOffset, endOffset - startOffset, text);
        field()->setText(t);
    }

private:
    TSpinEdit *field() const { return static_cast<TSpinEdit *>(widget()); }
};

// One row of a file list: a click selects it (Toggle), a double-click opens it (Press), as the
// mouse does.
class FileRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Stands for a position, not for a file: when the list reads other names, the same object
    // describes whatever is in that row then.
    FileRowAccessible(TFileListBox *list, int row) : m_list(list), m_row(row) {}

    int row() const { return m_row; }

    // A reader may hold on to a row after the list is gone or has become shorter. The methods that
    // look into the model check this first.
    bool isValid() const override { return m_list && m_row < m_list->Count(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override {
        return QAccessible::queryAccessibleInterface(m_list.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid())
            return QString();
        return index().data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        if (!isValid())
            return QRect();
        const QRect r = m_list->visualRect(index());
        // visualRect() counts from the viewport, so the viewport has to do the mapping; the list
        // itself would be off by its frame.
        return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.selectable = true;
        s.focusable = true;
        // Selection and keyboard focus are asked for separately, since the current row need not be
        // the selected one.
        s.selected = m_list->ItemIndex() == m_row;
        s.focused = m_list->hasFocus() && m_list->currentIndex().row() == m_row;
        // A row scrolled out of view keeps a rectangle outside the viewport; it is still a child,
        // only marked invisible.
        if (!m_list->viewport()->rect().intersects(m_list->visualRect(index())))
            s.invisible = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                 : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString &actionName) override {
        if (!isValid() || !m_list->isEnabled())
            return;
        if (actionName == toggleAction()) {
            m_list->setItemIndex(m_row);
        } else if (actionName == pressAction()) {
            // The first click of a double-click selects the row.
            m_list->setItemIndex(m_row);
            // Comes after the selection, because a handler that loads the list's selected file
            // would otherwise take the row selected before.
            emit m_list->DblClick();
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QModelIndex index() const { return m_list->model()->index(m_row, 0); }

    // Turns null by itself when the list is destroyed, which makes isValid() false.
    QPointer<TFileListBox> m_list;
    int m_row;
};

// A file list: its rows are its children.
class FileListAccessible : public QAccessibleWidget {
public:
    explicit FileListAccessible(TFileListBox *list) : QAccessibleWidget(list, QAccessible::List) {}
    // The rows belong to no QObject whose end would remove them from Qt's registry, so they are
    // taken out here, by id.
    ~FileListAccessible() override {
        for (QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return list()->Count(); }
    QAccessibleInterface *child(int index) const override {
        if (index < 0 || index >= list()->Count())
            return nullptr;
        // A row keeps one interface for the life of the list's, so a reader that asks twice gets
        // the same object. Entries past a shrunken list's end stay stored but are refused by the
        // check above, and serve again if the list grows.
        auto found = m_rows.constFind(index);
        if (found != m_rows.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto *row = new FileRowAccessible(list(), index);
        // Registering hands the object to Qt, which keeps it under the id; only the id is stored
        // here.
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        // These checks make the cast below valid: an item whose parent is this very list can only
        // be a row made by child().
        if (!child || child->role() != QAccessible::ListItem || !child->parent() ||
            child->parent()->object() != list())
            return -1;
        return static_cast<const FileRowAccessible *>(child)->row();
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        // A point below the last row has no valid index and gives null.
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override {
        if (!list()->hasFocus() || !list()->currentIndex().isValid())
            return nullptr;
        return child(list()->currentIndex().row());
    }

private:
    TFileListBox *list() const { return static_cast<TFileListBox *>(widget()); }

    // Row number to registered id; mutable because child() is const but fills it on demand.
    mutable QHash<int, QAccessible::Id> m_rows;
};

// Qt asks with the object's own class name first and then with those of its base classes, so
// "TForm" also answers for a derived form such as TForm6. Qt takes over the object returned.
QAccessibleInterface *factory(const QString &className, QObject *object) {
    if (className == QLatin1String("TApplication") && object == qApp)
        return new ApplicationAccessible;
    if (className == QLatin1String("TForm")) {
        if (auto *form = qobject_cast<TForm *>(object))
            return new FormAccessible(form);
    }
    if (className == QLatin1String("TFileListBox")) {
        if (auto *list = qobject_cast<TFileListBox *>(object))
            return new FileListAccessible(list);
    }
    if (className == QLatin1String("TSpinEdit")) {
        if (auto *field = qobject_cast<TSpinEdit *>(object))
            return new SpinEditAccessible(field);
    }
    // Null leaves all other classes to Qt's own interfaces.
    return nullptr;
}
} // namespace

void Accessibility::install() {
    // Qt keeps an interface once it has made one for an object, so a widget asked about earlier
    // would stay with the standard one.
    QAccessible::installFactory(factory);
}
