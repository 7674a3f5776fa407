#include "ModalScope.h"

#include "FocusReturn.h"
#include "TFormHost.h"

#include <QApplication>

ModalScope::ModalScope()
    : m_previous(QApplication::activeWindow()),
      m_previousFocus(m_previous ? m_previous->focusWidget() : nullptr) {
    if (TFormHost *host = TFormHost::instance())
        host->modalStarted();
}

ModalScope::~ModalScope() {
    if (TFormHost *host = TFormHost::instance())
        host->modalEnded();
    FocusReturn::to(m_previous, m_previousFocus);
}
