#include "TApplication.h"

#include "Accessibility.h"
#include "BoxTexts.h"
#include "Exception.h"
#include "FocusReturn.h"
#include "HandlerGuard.h"
#include "ModalScope.h"
#include "TForm.h"
#include "TerminationSignals.h"
#include "X11Desktop.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSessionManager>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <thread>
#include <unistd.h>

TApplication *TApplication::s_instance = nullptr;

namespace {
QtMessageHandler s_previousHandler = nullptr;
bool s_fontsAhead = false;
// Made once, never destroyed: a process that ends before joining it must not abort for it.
std::thread *s_fontConfig = nullptr;

// Activates a window once it is on screen: the window manager may have handed the focus to a
// window mapped before it.
class ActivateWhenExposed : public QObject {
public:
    explicit ActivateWhenExposed(QWindow *window) : QObject(window), m_window(window) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Expose && m_window->isExposed()) {
            m_window->requestActivate();
            deleteLater();
        }
        return false;
    }

private:
    QWindow *m_window;
};
} // namespace

namespace {
// Native Wayland lets no program place its windows or keep them on top: unless the user chose a
// platform, a Wayland session runs the program on its X server (XWayland).
int &x11UnderWayland(int &argc, char **argv) {
    bool chosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    for (int i = 1; i < argc && !chosen; ++i)
        chosen = qstrcmp(argv[i], "-platform") == 0 || qstrncmp(argv[i], "-platform=", 10) == 0;
    const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
                         qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (!chosen && wayland && qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return argc;
}

// Just before Qt starts. The font configuration's reader looks up environment variables as it
// begins, so it starts only once the program has set all of its own (a variable set meanwhile
// may move the environment away under it).
int &beforeQt(int &argc, char **argv) {
    x11UnderWayland(argc, argv);
    if (s_fontsAhead && !s_fontConfig)
        s_fontConfig = new std::thread([] { FcInit(); });
    return argc;
}
} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(beforeQt(argc, argv), argv) {
    s_instance = this;
    setInstance(this);
    m_title = BoxTexts::titleFromFileName(QFileInfo(applicationFilePath()).fileName());
    setApplicationName(m_title);
    installQtTranslations(*this);
    Accessibility::install();
    // The program ends when its main window closes, never because some window closed last.
    setQuitOnLastWindowClosed(false);
    // Qt reads the font configuration read ahead (prepareFonts) from here on.
    if (s_fontConfig && s_fontConfig->joinable())
        s_fontConfig->join();
    // The layouts were drawn for a narrow 8-point sans; a font with Arial's metrics keeps the
    // captions inside their controls, where the wider default sans of many desktops cuts them.
    QFont font = QApplication::font();
    if (QFontDatabase::hasFamily(QStringLiteral("Liberation Sans")))
        font.setFamily(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    setFont(font);
    connect(this, &QGuiApplication::applicationStateChanged, this, [this] { updateStayOnTop(); });
    // Each activation within the program checks the stay-on-top windows against the window
    // manager again.
    connect(this, &QGuiApplication::focusWindowChanged, this, [this](QWindow *now) {
        if (now && applicationState() == Qt::ApplicationActive)
            updateStayOnTop();
    });
    // The program's window that had the focus last, and its control: where a restore of the
    // whole program puts the focus back.
    connect(this, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || m_minimized)
            return;
        for (TForm *form : m_forms) {
            if (form == now->window() && !form->isMinimized()) {
                m_lastActive = form;
                m_lastFocus = now;
            }
        }
    });
    // At log-off every window is asked whether it may close; one refusal vetoes it.
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        for (TForm *form : m_forms) {
            bool canClose = true;
            form->FormCloseQuery(canClose);
            if (!canClose && manager.allowsInteraction()) {
                manager.cancel();
                manager.release();
                return;
            }
        }
    });
    // The viewer iconified and brought back by the window manager before Qt read either (a busy
    // program): the program would count itself minimized for good, and the other windows stay
    // off the screen.
    x11::watchShownAgain([](QWindow *window) {
        TApplication *app = instance();
        TForm *main = app ? app->m_mainForm : nullptr;
        if (!main || main->windowHandle() != window)
            return;
        if (main->isMinimized())
            main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
        else
            app->setProgramMinimized(false);
    });
    s_previousHandler = qInstallMessageHandler(messageHandler);
    // Qt's own dialogs keep their history in a settings file of their own; the program stores
    // nothing, so their settings go where no file can be made (a path below a device), and the
    // open command keeps what it needs in memory.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    // Signals that end a session end the program as its exit command does.
    new TerminationSignals([this] { terminate(); }, this);
}

void TApplication::prepareFonts() {
    // Reading the configuration and the font caches takes several milliseconds, all before the
    // first window's text can be measured; Qt's own start meanwhile loads libraries on one thread.
    s_fontsAhead = true;
}

void TApplication::installQtTranslations(QCoreApplication &app) {
    // The program speaks Russian in every locale, so Qt's own texts (dialogs, buttons, the web
    // view's menu, the command line's help) do too.
    for (const char *catalog : {"qtbase_ru", "qtwebengine_ru"}) {
        auto *translator = new QTranslator(&app);
        if (translator->load(QLatin1String(catalog),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

TApplication::~TApplication() {
    qInstallMessageHandler(s_previousHandler);
    destroyForms();
    setInstance(nullptr);
    s_instance = nullptr;
}

void TApplication::registerForm(TForm *form) {
    m_forms.push_back(form);
    if (!m_mainForm) {
        m_mainForm = form;
        // The main window's own native window is made at once, before its controls show.
        form->winId();
    }
    try {
        form->FormCreate();
    } catch (const Exception &e) {
        ShowException(e);
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
    }
    if (form->ShowAtStart()) {
        if (!m_starting) {
            form->Show();
            return;
        }
        // During start-up the main window, shown last, is the one to end active; a window
        // manager that focuses each new window would otherwise keep the focus on this one.
        form->setAttribute(Qt::WA_ShowWithoutActivating);
        form->show();
        form->raise();
        form->setAttribute(Qt::WA_ShowWithoutActivating, false);
        // On screen before the windows after it are made.
        form->waitUntilOnScreen();
        // Its first control in tab order has the focus for when it is activated.
        for (QWidget *w = form->nextInFocusChain(); w != form && !form->focusWidget();
             w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(form))
                w->setFocus(Qt::TabFocusReason);
        }
    }
}

int TApplication::Run(const std::function<void()> &create) {
    if (!start(create))
        return 1;
    // A quit request taken while start-up still ran would find no loop to end.
    const int code = m_terminated ? 0 : exec();
    m_ending = true;
    destroyForms();
    return code;
}

bool TApplication::start(const std::function<void()> &create) {
    m_starting = true;
    try {
        create();
        if (m_mainForm) {
            m_mainForm->Show();
            // The viewer is the active window when start-up ends.
            if (QWindow *window = m_mainForm->windowHandle())
                new ActivateWhenExposed(window);
        }
    } catch (const Exception &e) {
        startupFailure(QString::fromLatin1(e.kind()), e.address(), e.message());
        destroyForms();
        return false;
    } catch (const std::exception &e) {
        startupFailure(QStringLiteral("Exception"), 0, QString::fromLocal8Bit(e.what()));
        destroyForms();
        return false;
    }
    m_starting = false;
    return true;
}

void TApplication::destroyForms() {
    for (TForm *form : m_forms)
        form->hide();
    // Reverse order of creation; no close query is asked.
    while (!m_forms.empty()) {
        TForm *form = m_forms.back();
        m_forms.pop_back();
        if (form == m_mainForm)
            m_mainForm = nullptr;
        delete form;
    }
    m_hiddenByMinimize.clear();
}

void TApplication::startupFailure(const QString &kind, quintptr address, const QString &message) {
    const QString module = QFileInfo(applicationFilePath()).fileName();
    const QString text = BoxTexts::startupFailureText(kind, module, address, message);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), text,
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void TApplication::messageHandler(QtMsgType type, const QMessageLogContext &context,
                                  const QString &message) {
    TApplication *app = s_instance;
    // The web engine reports a start it cannot make (its helper process or its resources are
    // missing) as a fatal message and would abort the process; during start-up that becomes the
    // start-up failure box and exit code 1 instead.
    if (type == QtFatalMsg && app && app->m_starting && QThread::currentThread() == app->thread()) {
        app->m_starting = false;
        EngineError error(message.trimmed());
        for (TForm *form : app->m_forms)
            form->hide();
        app->startupFailure(QString::fromLatin1(error.kind()), error.address(), error.message());
        std::fflush(nullptr);
        _exit(1);
    }
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

void showHandlerError() {
    TApplication *app = TApplication::instance();
    try {
        throw;
    } catch (const Exception &e) {
        if (!app)
            throw;
        app->ShowException(e);
    } catch (const std::bad_alloc &) {
        if (!app)
            throw;
        app->showError(QStringLiteral("Out of memory"));
    } catch (const std::exception &e) {
        if (!app)
            throw;
        app->showError(QString::fromLocal8Bit(e.what()));
    }
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    // The last net, for an error that escaped an event handler without a guard of its own.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showHandlerError();
    }
    return false;
}

void TApplication::ShowException(const Exception &e) {
    showError(e.message());
}

void TApplication::showError(const QString &message) {
    ModalScope modal;
    QMessageBox box(QMessageBox::Critical, m_title, BoxTexts::errorBoxText(message),
                    QMessageBox::Ok, m_mainForm);
    box.setWindowModality(Qt::ApplicationModal);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

void TApplication::Minimize() {
    if (m_minimized || !m_mainForm)
        return;
    // The window manager alone is asked, and Qt hears of it from it: Qt would also take full
    // screen or maximized off and put it back around its request, which a window manager may
    // take for a restore (icewm does).
    QWindow *window = m_mainForm->windowHandle();
    if (x11::available() && window && m_mainForm->isVisible())
        x11::iconify(window);
    else
        m_mainForm->showMinimized();
    setProgramMinimized(true);
}

void TApplication::formStateChanged(TForm *form, Qt::WindowStates old, Qt::WindowStates now) {
    if (form == m_mainForm) {
        if (old != now)
            setProgramMinimized(now & Qt::WindowMinimized);
    } else if ((now & Qt::WindowMinimized) && m_mainForm) {
        // (Some window managers iconify the owner along with it, which already did this.)
        QMetaObject::invokeMethod(
            this,
            [this, iconified = QPointer<TForm>(form)] {
                // Window managers may hide a program's tool windows while another program is
                // active and bring them back with it (kwin does): no minimize of the user's. Nor
                // when the program has brought the window back meanwhile: Qt may hear a state
                // the window manager wrote during the program's own minimize only once the
                // program is restored (a busy program).
                if (!iconified || !iconified->isMinimized() || x11::anotherProgramActive())
                    return;
                if (!x11::available() || x11::iconic(iconified->windowHandle()))
                    Minimize();
            },
            Qt::QueuedConnection);
    }
}

// Whole-program minimize and restore, all of it here. The viewer is the program's one taskbar
// entry, so the program leaves the screen and comes back as one: when the viewer is iconified (by
// Minimize(), the user or the window manager) every other shown window is hidden, and they come
// back with it; a window iconified on its own (window managers may offer the button on tool
// windows too) takes the whole program along. Minimize() gets here before the viewer's own state
// change does, so a second call changes nothing.
void TApplication::setProgramMinimized(bool minimized) {
    if (minimized == m_minimized)
        return;
    m_minimized = minimized;
    if (minimized) {
        m_activeAtMinimize = m_lastActive;
        m_focusAtMinimize = m_lastFocus;
        m_hiddenByMinimize.clear();
        for (TForm *form : m_forms) {
            if (form != m_mainForm && form->isVisible()) {
                m_hiddenByMinimize.emplace_back(form);
                form->hide();
            }
        }
        return;
    }
    // The window that was active comes back last: window managers that focus each window they
    // map leave the focus there.
    std::stable_partition(
        m_hiddenByMinimize.begin(), m_hiddenByMinimize.end(), [this](const QPointer<TForm> &form) {
            return static_cast<QWidget *>(form.data()) != m_activeAtMinimize.data();
        });
    for (const QPointer<TForm> &form : m_hiddenByMinimize) {
        if (!form)
            continue;
        // It comes back in its normal state, even if it was iconified on its own. Qt maps a
        // minimized window as it takes the state off, before the window is shown: its taskbar
        // hints go into it first, for the window manager reads them as it takes the window on.
        if (form->isMinimized()) {
            x11::skipTaskbar(form->windowHandle());
            form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
        }
        form->show();
    }
    m_hiddenByMinimize.clear();
    updateStayOnTop();
    FocusReturn::to(m_activeAtMinimize, m_focusAtMinimize);
}

void TApplication::terminate() {
    m_terminated = true;
    QMetaObject::invokeMethod(
        this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TApplication::modalStarted() {
    ++m_modalDepth;
    updateStayOnTop();
}

void TApplication::modalEnded() {
    if (m_modalDepth > 0)
        --m_modalDepth;
    updateStayOnTop();
}

// Stay-on-top stepping aside, all of it here: stay-on-top holds only while the program is the
// active application and no modal dialog of the program is open, so the program's tool windows
// neither cover other applications nor the dialog that is waiting for an answer.
void TApplication::updateStayOnTop() {
    const bool onTop = applicationState() == Qt::ApplicationActive && m_modalDepth == 0;
    for (TForm *form : m_forms)
        form->applyStayOnTop(onTop);
    if (onTop || applicationState() == Qt::ApplicationActive || !m_mainForm)
        return;
    // Another program is active. Some window managers leave the stay-on-top windows where they
    // were as they stop being on top, and one that keeps owned windows above their owner may take
    // the viewer up along with them (mutter does): the viewer goes below that program's window
    // first, then they do.
    std::vector<TForm *> onTopForms;
    for (TForm *form : m_forms)
        if (form->FormStyle() == TForm::fsStayOnTop && form->isVisible())
            onTopForms.push_back(form);
    if (onTopForms.empty())
        return;
    x11::stackBelowActive(m_mainForm->windowHandle());
    for (TForm *form : onTopForms)
        x11::stackBelowActive(form->windowHandle());
}
