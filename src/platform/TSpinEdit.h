#pragma once

#include <QLineEdit>

class QToolButton;

// A numeric field: a line edit with up and down arrow buttons at its right end. It holds a text,
// which typing, pasting and the arrows change; its value is that text read as a whole number
// (NumberText::readInteger), MinValue where the text is not one. The range MinValue..MaxValue is
// kept only by the arrows and when the focus leaves for another control of the same window; while
// the user types, the value may lie outside.
//
// Usable from Designer .ui files as a custom widget (extends QLineEdit, header TSpinEdit.h).
class TSpinEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int MinValue READ MinValue WRITE setMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE setMaxValue)
    Q_PROPERTY(int Increment READ Increment WRITE setIncrement)
    Q_PROPERTY(int Value READ Value WRITE setValue NOTIFY Change)

public:
    explicit TSpinEdit(QWidget *parent = nullptr);

    int MinValue() const { return m_minValue; }
    void setMinValue(int value) { m_minValue = value; }
    int MaxValue() const { return m_maxValue; }
    void setMaxValue(int value) { m_maxValue = value; }
    int Increment() const { return m_increment; }
    void setIncrement(int value) { m_increment = value; }

    // The text read as a whole number, MinValue when it is not one.
    int Value() const;
    // Writes `value`, brought into MinValue..MaxValue, as decimal digits.
    void setValue(int value);

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

signals:
    // Every change of the text: typing, pasting, the arrows, the correction on leaving.
    void Change();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *makeButton(Qt::ArrowType arrow, const QString &name, int direction);
    void step(int direction);
    void writeClamped(qint64 value);
    bool leavesForAnotherControl(Qt::FocusReason reason) const;

    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    int m_minValue = 1;
    int m_maxValue = 100000000;
    int m_increment = 1;
};
