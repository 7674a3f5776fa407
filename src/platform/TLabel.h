#pragma once

#include <QLabel>

// A caption that, with AutoSize (the default), takes the size its text needs in the font it is
// drawn with, so no font cuts it off.
//
// Usable from Designer .ui files as a custom widget (extends QLabel, header TLabel.h).
class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)

public:
    explicit TLabel(QWidget *parent = nullptr);

    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

protected:
    bool event(QEvent *event) override;

private:
    void fit();

    bool m_autoSize = true;
};
