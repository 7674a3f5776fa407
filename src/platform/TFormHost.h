#pragma once

#include <Qt>

class TForm;

// What a form asks of the program that owns its windows: the application object is the one host.
// Forms know only this, so the form layer does not depend on the application.
class TFormHost {
public:
    // The host of the running program; none while no application object exists.
    static TFormHost *instance() { return s_instance; }

    // The first window created, which owns the others.
    virtual TForm *MainForm() const = 0;
    // True once the loop has ended: windows close without being asked, modal loops do not run.
    virtual bool isEnding() const = 0;
    // Posts the quit request: the loop finishes the message at hand, then the program ends.
    virtual void terminate() = 0;
    // A form's window state changed (as recorded: minimized, maximized or neither).
    virtual void formStateChanged(TForm *form, Qt::WindowStates old, Qt::WindowStates now) = 0;
    // A modal loop of the program begins or ends.
    virtual void modalStarted() = 0;
    virtual void modalEnded() = 0;

protected:
    TFormHost() = default;
    ~TFormHost() = default;
    static void setInstance(TFormHost *host) { s_instance = host; }

private:
    static inline TFormHost *s_instance = nullptr;
};
