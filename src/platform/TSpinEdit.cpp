#include "TSpinEdit.h"

#include "NumberText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QToolButton>

namespace {
constexpr int buttonWidth = 15;
} // namespace

TSpinEdit::TSpinEdit(QWidget *parent) : QLineEdit(parent) {
    setAccessibleName(QStringLiteral("Число"));
    m_up = makeButton(Qt::UpArrow, QStringLiteral("Увеличить"), +1);
    m_down = makeButton(Qt::DownArrow, QStringLiteral("Уменьшить"), -1);
    setTextMargins(0, 0, buttonWidth, 0);
    connect(this, &QLineEdit::textChanged, this, &TSpinEdit::Change);
}

QToolButton *TSpinEdit::makeButton(Qt::ArrowType arrow, const QString &name, int direction) {
    auto *button = new QToolButton(this);
    button->setArrowType(arrow);
    button->setAccessibleName(name);
    // A press on the button passes the focus on to the field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    // Steps on release over the button, and while held on it 400 ms after the press and then
    // every 100 ms.
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(400);
    button->setAutoRepeatInterval(100);
    connect(button, &QAbstractButton::clicked, this, [this, direction] { step(direction); });
    return button;
}

int TSpinEdit::Value() const {
    return NumberText::readInteger(text()).value_or(m_minValue);
}

void TSpinEdit::setValue(int value) {
    writeClamped(value);
}

void TSpinEdit::step(int direction) {
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    // 64 bits: the value may stand at either end of the 32-bit range.
    writeClamped(qint64(Value()) + qint64(direction) * m_increment);
}

void TSpinEdit::writeClamped(qint64 value) {
    // An unchanged text raises no Change.
    setText(QString::number(NumberText::clamped(value, m_minValue, m_maxValue)));
}

void TSpinEdit::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    const Qt::KeyboardModifiers chord =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && chord == Qt::NoModifier) {
        step(key == Qt::Key_Up ? +1 : -1);
        event->accept();
        return;
    }
    const QString text = event->text();
    // Keys without a character, control characters (Backspace, Escape, Tab, Delete) and Ctrl
    // shortcuts (paste, cut, copy, select all) go to the line edit; Enter and any character
    // other than a digit, sign or decimal separator are refused.
    const bool control = text.isEmpty() || text.at(0).unicode() < 0x20 ||
                         text.at(0).unicode() == 0x7f || (chord & Qt::ControlModifier);
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter || (!control && !NumberText::isTypeable(text, QLocale::system().decimalPoint()))) {
        QApplication::beep();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TSpinEdit::inputMethodEvent(QInputMethodEvent *event) {
    // An input method commits text without key events; it obeys the same rule as typing.
    if (!event->commitString().isEmpty() &&
        !NumberText::isTypeable(event->commitString(), QLocale::system().decimalPoint())) {
        QApplication::beep();
        QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
        QLineEdit::inputMethodEvent(&withoutCommit);
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

bool TSpinEdit::leavesForAnotherControl(Qt::FocusReason reason) const {
    // The window losing activation, or a popup or menu opening over it, is no leaving.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
        reason == Qt::MenuBarFocusReason)
        return false;
    // By now the application's focus widget is the one taking the focus.
    const QWidget *next = QApplication::focusWidget();
    return next && next != this && next->window() == window();
}

void TSpinEdit::focusOutEvent(QFocusEvent *event) {
    if (leavesForAnotherControl(event->reason())) {
        const int value = Value();
        if (value < m_minValue || value > m_maxValue)
            writeClamped(value);
    }
    QLineEdit::focusOutEvent(event);
}

void TSpinEdit::resizeEvent(QResizeEvent *event) {
    QLineEdit::resizeEvent(event);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const QRect inner = rect().adjusted(frame, frame, -frame, -frame);
    const int width = qMin(buttonWidth, inner.width());
    const int upHeight = inner.height() / 2;
    const int left = inner.right() - width + 1;
    m_up->setGeometry(left, inner.top(), width, upHeight);
    m_down->setGeometry(left, inner.top() + upHeight, width, inner.height() - upHeight);
}
