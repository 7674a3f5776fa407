#include "ModalScope.h"

#include "FocusReturn.h"
#include "TFormHost.h"

#include <QApplication>

ModalScope::ModalScope()
    : m_previous(QApplication::activeWindow()),
      m_previousFocus(m_previous ? m_previous->focusWidget() : nullptr) {
    // Right after another modal window closed no window of the program may be active yet: the
    // one the focus is on its way back to is the one to come back to after this one too.
    if ((!m_previous || !m_previous->isVisible()) && FocusReturn::pendingWindow()) {
        m_previous = FocusReturn::pendingWindow();
        m_previousFocus = FocusReturn::pendingFocus();
    }
    if (TFormHost *host = TFormHost::instance())
        host->modalStarted();
}

ModalScope::~ModalScope() {
    if (TFormHost *host = TFormHost::instance())
        host->modalEnded();
    FocusReturn::to(m_previous, m_previousFocus);
}
