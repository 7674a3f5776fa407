#pragma once

#include <QGroupBox>
#include <QStringList>

class QRadioButton;

// A captioned group of choices in one column, one of which (or none, at first) is selected.
// Click() is raised each time an item becomes selected that was not selected just before, by the
// mouse, the space bar, the arrow keys, which go round the items in a ring, or an assistive
// technology's action; never from code. While none is selected, Tab stops at the group itself.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE setItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE setItemIndex)

public:
    explicit TRadioGroup(QWidget *parent = nullptr);

    QStringList Items() const { return m_items; }
    void setItems(const QStringList &items);
    // The selected item, or -1.
    int ItemIndex() const { return m_itemIndex; }
    // Selects item i (nothing for -1) without raising Click.
    void setItemIndex(int i);

    QRadioButton *Button(int i) const { return m_buttons.value(i); }

signals:
    void Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void buttonClicked(int i);
    void arrange();
    void updateTabStops();

    QStringList m_items;
    QList<QRadioButton *> m_buttons;
    int m_itemIndex = -1;
};
