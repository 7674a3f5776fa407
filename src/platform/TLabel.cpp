#include "TLabel.h"

#include <QEvent>

TLabel::TLabel(QWidget *parent) : QLabel(parent) {}

void TLabel::setAutoSize(bool on) {
    m_autoSize = on;
    fit();
}

bool TLabel::event(QEvent *event) {
    const bool handled = QLabel::event(event);
    // By the polish the form data have given text and font; a new font comes later.
    if (event->type() == QEvent::Polish || event->type() == QEvent::FontChange)
        fit();
    return handled;
}

void TLabel::fit() {
    if (m_autoSize && !text().isEmpty())
        resize(sizeHint());
}
