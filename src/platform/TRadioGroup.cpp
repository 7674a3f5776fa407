#include "TRadioGroup.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyleOptionFocusRect>
#include <QStyleOptionGroupBox>

TRadioGroup::TRadioGroup(QWidget *parent) : QGroupBox(parent) {}

void TRadioGroup::setItems(const QStringList &items) {
    m_items = items;
    // The form data may give the selection before the items: it stands if it still fits.
    if (m_itemIndex >= items.size())
        m_itemIndex = -1;
    if (items.size() == m_buttons.size()) {
        for (int i = 0; i < items.size(); ++i)
            m_buttons[i]->setText(items[i]);
        return;
    }
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        button->setObjectName(QStringLiteral("Item%1").arg(i));
        button->installEventFilter(this);
        // Every way an item gets ticked (mouse, Space, arrows, an assistive technology's action)
        // ticks it; ticks from code are made with the signals blocked.
        connect(button, &QAbstractButton::toggled, this, [this, i](bool on) {
            if (on)
                buttonClicked(i);
        });
        m_buttons << button;
        button->show();
    }
    setItemIndex(m_itemIndex);
    arrange();
}

void TRadioGroup::setItemIndex(int i) {
    if (i < -1 || (!m_buttons.isEmpty() && i >= m_buttons.size()))
        i = -1;
    m_itemIndex = i;
    for (int k = 0; k < m_buttons.size(); ++k) {
        // An exclusive button refuses to be unchecked while it is the checked one.
        const QSignalBlocker quiet(m_buttons[k]);
        m_buttons[k]->setAutoExclusive(false);
        m_buttons[k]->setChecked(k == i);
        m_buttons[k]->setAutoExclusive(true);
    }
    updateTabStops();
}

void TRadioGroup::buttonClicked(int i) {
    // A click on the item that is selected already changes nothing.
    if (i == m_itemIndex)
        return;
    m_itemIndex = i;
    updateTabStops();
    // On the screen before the handler runs: it may keep the loop busy (a new viewer window).
    // The group with its items at once, in one paint and one flush.
    repaint();
    emit Click();
}

void TRadioGroup::updateTabStops() {
    // Tab reaches the group at its selected item; with none selected the group itself takes the
    // focus, and an arrow key there selects the first item (Up and Left the last).
    for (int k = 0; k < m_buttons.size(); ++k)
        m_buttons[k]->setFocusPolicy(k == m_itemIndex ? Qt::StrongFocus : Qt::ClickFocus);
    const bool itself = m_itemIndex < 0 && !m_buttons.isEmpty();
    if (!itself && hasFocus() && m_buttons.value(m_itemIndex))
        m_buttons[m_itemIndex]->setFocus(Qt::OtherFocusReason);
    setFocusPolicy(itself ? Qt::TabFocus : Qt::NoFocus);
}

void TRadioGroup::keyPressEvent(QKeyEvent *event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (m_itemIndex < 0 && !m_buttons.isEmpty() && mods == Qt::NoModifier &&
        (key == Qt::Key_Down || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Left)) {
        const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
        QRadioButton *to = forward ? m_buttons.front() : m_buttons.back();
        to->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        to->click();
        return;
    }
    QGroupBox::keyPressEvent(event);
}

void TRadioGroup::paintEvent(QPaintEvent *event) {
    QGroupBox::paintEvent(event);
    if (!hasFocus())
        return;
    // The group has no item to show the focus on: the caption shows it.
    QStyleOptionGroupBox box;
    initStyleOption(&box);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = style()
                     ->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxLabel, this)
                     .adjusted(-1, 0, 1, 0);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

void TRadioGroup::focusInEvent(QFocusEvent *event) {
    QGroupBox::focusInEvent(event);
    update();
}

void TRadioGroup::focusOutEvent(QFocusEvent *event) {
    QGroupBox::focusOutEvent(event);
    update();
}

bool TRadioGroup::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const int from = m_buttons.indexOf(static_cast<QRadioButton *>(watched));
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        int step = 0;
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right)
            step = 1;
        else if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left)
            step = -1;
        if (from >= 0 && step != 0 && mods == Qt::NoModifier) {
            const int n = int(m_buttons.size());
            QRadioButton *to = m_buttons[(from + step + n) % n];
            to->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            // Reaching an item selects it the way a click does.
            to->click();
            return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

void TRadioGroup::resizeEvent(QResizeEvent *event) {
    QGroupBox::resizeEvent(event);
    arrange();
}

void TRadioGroup::changeEvent(QEvent *event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        arrange();
}

void TRadioGroup::arrange() {
    // The items share the height below the caption evenly; what is left over goes half above.
    const int n = int(m_buttons.size());
    if (n == 0)
        return;
    const int textHeight = fontMetrics().height();
    const int room = qMax(0, height() - textHeight - 5);
    const int itemHeight = qMax(0, room / n);
    const int top = textHeight + 1 + (room % n) / 2;
    for (int k = 0; k < n; ++k)
        m_buttons[k]->setGeometry(8, top + k * itemHeight, qMax(0, width() - 10), itemHeight);
}
