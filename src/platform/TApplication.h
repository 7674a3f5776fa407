#pragma once

#include "TFormHost.h"

#include <QApplication>
#include <QPointer>

#include <functional>
#include <vector>

class Exception;
class TForm;

// The application object: owns the QApplication and the program's windows, shows errors that
// escape event handlers, and minimizes or restores the whole program.
class TApplication : public QApplication, public TFormHost {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    static TApplication *instance() { return s_instance; }
    // Has the application object made next read the system's font configuration on a thread of
    // its own while Qt starts; its constructor waits for it before its first font lookup. Called
    // before the application object exists.
    static void prepareFonts();
    // Qt's own Russian texts, for `app` and whatever it shows.
    static void installQtTranslations(QCoreApplication &app);

    const QString &Title() const { return m_title; }

    // Creates one window of the program: the form's constructor sets its global, which is cleared
    // again if creation fails. Windows are destroyed in reverse order at the end.
    template <class T> void CreateForm(T *&global) {
        try {
            T *form = new T();
            global = form;
            registerForm(form);
        } catch (...) {
            global = nullptr;
            throw;
        }
    }
    TForm *MainForm() const override { return m_mainForm; }
    const std::vector<TForm *> &forms() const { return m_forms; }

    // Runs the start-up sequence `create`, shows the main form and runs the loop until it closes.
    // A failure during start-up shows the start-up failure box and gives exit code 1.
    int Run(const std::function<void()> &create);
    // The start of Run: the start-up sequence and the main form's showing, without the loop.
    // False after a failure, once the start-up failure box has been shown.
    bool start(const std::function<void()> &create);

    // Shows the error box for an exception that escaped a handler.
    void ShowException(const Exception &e);
    void showError(const QString &message);

    // Whole-program minimize: every visible window leaves the screen, the viewer stays as the one
    // taskbar entry; restoring the viewer brings them all back.
    void Minimize();
    bool isMinimized() const { return m_minimized; }

    bool isEnding() const override { return m_ending; }
    void terminate() override;
    bool terminated() const { return m_terminated; }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void formStateChanged(TForm *form, Qt::WindowStates old, Qt::WindowStates now) override;
    void modalStarted() override;
    void modalEnded() override;
    void setProgramMinimized(bool minimized);
    void updateStayOnTop();
    void registerForm(TForm *form);
    void destroyForms();
    void startupFailure(const QString &kind, quintptr address, const QString &message);
    static void messageHandler(QtMsgType type, const QMessageLogContext &context,
                               const QString &message);

    static TApplication *s_instance;
    QString m_title;
    std::vector<TForm *> m_forms;
    TForm *m_mainForm = nullptr;
    std::vector<QPointer<TForm>> m_hiddenByMinimize;
    QPointer<QWidget> m_lastActive, m_lastFocus, m_activeAtMinimize, m_focusAtMinimize;
    bool m_minimized = false;
    bool m_starting = false;
    bool m_ending = false;
    bool m_terminated = false;
    int m_modalDepth = 0;
};
