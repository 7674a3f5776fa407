#pragma once

#include "TApplication.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

class QObject;
class QWidget;

// The program, started inside a test or benchmark the way the executable starts it: the engine
// prepared, the application object made, and TApplication's own start-up sequence run. Its
// program folder (where the lists go) is a new temporary folder, gone at the end. Qt's warnings
// about signal and slot connections that cannot be made fail the start.
class Program {
public:
    Program(int &argc, char **argv);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // The start-up sequence ran without an error and without a connection warning.
    bool started() const { return m_started; }
    TApplication &app() { return *m_app; }
    // The program folder, with its trailing "/".
    const QByteArray &folder() const { return m_folder; }

    // Runs the Qt Test object `test` on the started program.
    int exec(QObject *test, int argc, char **argv);

    // Runs TApplication::Run, the whole life of the program, with `body` run once the loop is
    // going; the program ends with the code `body` returns. For benchmarks.
    static int run(int &argc, char **argv, const std::function<int()> &body);

private:
    bool settle();

    QTemporaryDir m_dir;
    QByteArray m_folder;
    std::unique_ptr<TApplication> m_app;
    bool m_started = false;
};

// Starts the program and runs the Qt Test class `Test` in it; the main of an in-process test.
template <class Test> int runTests(int argc, char **argv) {
    Program program(argc, argv);
    if (!program.started())
        return 1;
    Test test;
    return program.exec(&test, argc, argv);
}

// Waits until `window` has the keyboard focus as the window manager gives it: the X server's input
// focus, where keys go, and Qt's focus window. (A tool window counts as active for Qt while its
// owner is, focused or not.)
bool waitForFocus(QWidget *window, int timeoutMs = 10000);

// Hands `location` to the viewer's browser and waits for that load's end, finished or failed.
bool navigateAndWait(const QString &location, int timeoutMs = 10000);

// Makes every Qt warning about a signal or slot connection that cannot be made (a renamed slot
// named in a .ui file, a wrong signature) fail the running test function. Qt forgets this after
// each test function, so call it from init().
void failOnConnectionWarnings();
