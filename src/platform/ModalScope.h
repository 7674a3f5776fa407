#pragma once

#include <QPointer>
#include <QWidget>

// Marks a modal dialog's lifetime, so the program's stay-on-top windows step aside meanwhile; at
// its end the window that was active before gets the focus back, on the control that had it.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope &) = delete;
    ModalScope &operator=(const ModalScope &) = delete;

private:
    QPointer<QWidget> m_previous;
    QPointer<QWidget> m_previousFocus;
};
