#include "TSpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QToolButton>

#include <limits>

namespace {
constexpr int buttonWidth = 15;

int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Characters the field takes from the keyboard; anything else only comes by pasting.
bool isTypeable(const QString &text) {
    if (text == QLocale::system().decimalPoint())
        return true;
    for (QChar c : text) {
        if (!(c.unicode() >= u'0' && c.unicode() <= u'9') && c != u'+' && c != u'-')
            return false;
    }
    return true;
}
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
    return readInteger(text()).value_or(m_minValue);
}

void TSpinEdit::setValue(int value) {
    writeClamped(value);
}

std::optional<qint32> TSpinEdit::readInteger(const QString &text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == n)
        return std::nullopt;
    qint64 magnitude = 0;
    for (; i < n; ++i) {
        const int digit = digitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > qint64(1) << 31) // beyond every 32-bit value; stops an overflow here too
            return std::nullopt;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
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
    if (value > m_maxValue)
        value = m_maxValue;
    if (value < m_minValue)
        value = m_minValue;
    setText(QString::number(value)); // an unchanged text raises no Change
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
    if (enter || (!control && !isTypeable(text))) {
        QApplication::beep();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TSpinEdit::inputMethodEvent(QInputMethodEvent *event) {
    // An input method commits text without key events; it obeys the same rule as typing.
    if (!event->commitString().isEmpty() && !isTypeable(event->commitString())) {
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
