#include "Program.h"

#include "Forms.h"
#include "Index.h"
#include "Main.h"
#include "ProgramFolder.h"
#include "TForm.h"
#include "TWebBrowser.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace {
// What Qt says when a connection cannot be made: QObject::connect for code and the .ui files'
// string connections, connectSlotsByName for slots named after their sender.
const QRegularExpression &connectionWarning() {
    static const QRegularExpression pattern(
        QStringLiteral("^(QObject::connect|QObject::disconnect|QMetaObject::connectSlotsByName)"
                       "|No such (slot|signal)"));
    return pattern;
}

QtMessageHandler s_previous = nullptr;
QStringList *s_heard = nullptr;

void listenForConnectionWarnings(QtMsgType type, const QMessageLogContext &context,
                                 const QString &message) {
    if (s_heard && type == QtWarningMsg && connectionWarning().match(message).hasMatch())
        *s_heard << message;
    if (s_previous)
        s_previous(type, context, message);
}

// Connection warnings given while `work` runs; they are still printed as usual. The listener
// stays installed: the application object chains its own handler to it.
QStringList connectionWarningsOf(const std::function<void()> &work) {
    static const bool installed = [] {
        s_previous = qInstallMessageHandler(listenForConnectionWarnings);
        return true;
    }();
    Q_UNUSED(installed);
    QStringList heard;
    s_heard = &heard;
    work();
    s_heard = nullptr;
    return heard;
}

// The window that has the keyboard focus as the X server has it, 0 when unknown. Keys go there;
// Qt hears of a change later and may still name a window the focus has already left (an error
// box takes it and is gone before Qt has caught up).
quint64 inputFocus() {
    auto *x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x ? x->connection() : nullptr;
    if (!c)
        return 0;
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const quint64 focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus;
}

bool report(const QStringList &warnings) {
    for (const QString &warning : warnings)
        std::fprintf(stderr, "connection warning at start-up: %s\n", qPrintable(warning));
    return warnings.isEmpty();
}
} // namespace

Program::Program(int &argc, char **argv) {
    if (!m_dir.isValid()) {
        std::fprintf(stderr, "cannot make the program folder\n");
        return;
    }
    m_folder = QFile::encodeName(m_dir.path()) + '/';
    ProgramFolder::setHostedPath(m_folder);
    TWebBrowser::prepareEngine();
    bool started = false;
    const QStringList warnings = connectionWarningsOf([&] {
        m_app = std::make_unique<TApplication>(argc, argv);
        TApplication &app = *m_app;
        started = app.start([&app] { createForms(app); });
    });
    m_started = started && report(warnings);
    if (m_started && !settle()) {
        std::fprintf(stderr, "the windows never settled after start-up\n");
        m_started = false;
    }
}

bool Program::settle() {
    // Start-up ends with the viewer active; once it is, the tests begin where a person would go
    // on, in the Index window (which holds the menu), not while an activation is on its way.
    QWidget *viewer = m_app->MainForm();
    if (!viewer || !QTest::qWaitForWindowActive(viewer, 15000))
        return false;
    Form2->activateWindow();
    return waitForFocus(Form2, 15000);
}

bool waitForFocus(QWidget *window, int timeoutMs) {
    return QTest::qWaitFor(
        [window] {
            const QWindow *handle = window->windowHandle();
            return handle && QGuiApplication::focusWindow() == handle &&
                   inputFocus() == handle->winId();
        },
        timeoutMs);
}

bool navigateAndWait(const QString &location, int timeoutMs) {
    QSignalSpy ended(Form1->WebBrowser1->view(), &QWebEngineView::loadFinished);
    Form1->WebBrowser1->Navigate(location);
    return ended.wait(timeoutMs) || !ended.isEmpty();
}

Program::~Program() {
    m_app.reset();
    ProgramFolder::setHostedPath(QByteArray());
}

int Program::exec(QObject *test, int argc, char **argv) {
    return QTest::qExec(test, argc, argv);
}

int Program::run(int &argc, char **argv, const std::function<int()> &body) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    ProgramFolder::setHostedPath(QFile::encodeName(dir.path()) + '/');
    TWebBrowser::prepareEngine();
    int code = 1;
    QStringList warnings;
    {
        TApplication app(argc, argv);
        app.Run([&] {
            warnings = connectionWarningsOf([&] { createForms(app); });
            if (!report(warnings)) {
                QTimer::singleShot(0, &app, [] { QCoreApplication::exit(1); });
                return;
            }
            QTimer::singleShot(0, &app, [&] {
                code = body();
                std::fflush(stdout);
                QCoreApplication::exit(code);
            });
        });
    }
    ProgramFolder::setHostedPath(QByteArray());
    return warnings.isEmpty() ? code : 1;
}

void failOnConnectionWarnings() {
    QTest::failOnWarning(connectionWarning());
}
