#include "TForm.h"

#include "FocusReturn.h"
#include "ModalScope.h"
#include "TFormHost.h"
#include "X11Desktop.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace {
QWidget *ownerForNewForm() {
    // Every window but the first is owned by the main form: no taskbar entry of its own, and the
    // window manager keeps it above its owner.
    TFormHost *host = TFormHost::instance();
    return host ? host->MainForm() : nullptr;
}

// The place of a form centred on the main form; without a given outer size its own is the client
// size with the frame `m`.
QPoint centredOnMainForm(const TForm *form, const TForm *main, const QMargins &m) {
    const QSize own(
        form->OuterWidth() > 0 ? form->OuterWidth() : form->width() + m.left() + m.right(),
        form->OuterHeight() > 0 ? form->OuterHeight() : form->height() + m.top() + m.bottom());
    return TForm::centeredOn(main->outerRect(), own);
}
// Geometry the form sets itself is not a move of the program's.
struct OwnMove {
    int &depth;
    explicit OwnMove(int &d) : depth(d) { ++depth; }
    ~OwnMove() { --depth; }
};

TForm *formOf(QWindow *window) {
    TFormHost *host = TFormHost::instance();
    TForm *main = host ? host->MainForm() : nullptr;
    if (!main)
        return nullptr;
    if (main->windowHandle() == window)
        return main;
    for (TForm *f : main->findChildren<TForm *>(Qt::FindDirectChildrenOnly))
        if (f->windowHandle() == window)
            return f;
    return nullptr;
}
} // namespace

TForm::TForm(QWidget *parent) : QWidget(parent ? parent : ownerForNewForm(), Qt::Window) {
    setWindowFlags(flagsFor(m_borderStyle));
    // The window manager's word on frames and states arrives as X events of its own.
    x11::watch(
        [](QWindow *w) {
            TForm *f = formOf(w);
            if (!f)
                return;
            f->applyFrameSizes();
            // A window manager that has just taken on a new native window of the viewer may
            // have dropped its owned windows' tie to it: tie them again.
            if (f->isMainForm())
                f->refreshOwners();
        },
        [](QWindow *w) {
            if (TForm *f = formOf(w))
                f->windowManagerStateChanged();
        },
        [](QWindow *w) {
            if (TForm *f = formOf(w))
                f->applyFrameSizes();
        });
}

TForm::~TForm() = default;

bool TForm::isMainForm() const {
    TFormHost *host = TFormHost::instance();
    return host && host->MainForm() == this;
}

Qt::WindowFlags TForm::flagsFor(TBorderStyle style) const {
    Qt::WindowFlags flags;
    switch (style) {
    case bsSizeable:
        flags = Qt::Window;
        break;
    case bsNone:
        flags = Qt::Window | Qt::FramelessWindowHint;
        break;
    case bsToolWindow:
        flags =
            Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    case bsSizeToolWin:
        // A caption and a sizing border. Window managers keep a close button whatever the hints
        // say (a title-only hint even brings back minimize and maximize), so ask for it.
        flags =
            Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    case bsDialog:
        flags =
            Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    }
    if (m_formStyle == fsStayOnTop && (m_onTopNow || !m_shownOnce))
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

void TForm::setBorderStyle(TBorderStyle style) {
    setBorderStyle(style, Qt::WindowNoState);
}

void TForm::setBorderStyle(TBorderStyle style, Qt::WindowState next) {
    const bool rebuild = isVisible() && style != m_borderStyle;
    if (style == m_borderStyle && m_shownOnce)
        return;
    m_borderStyle = style;
    if (!rebuild) {
        setWindowFlags(flagsFor(style));
        return;
    }
    // A new frame needs a new native window: take over place, size and state into it. Full
    // screen is for the frameless window only: with a frame back, the window comes back at the
    // place and size it had before it was maximized or went full screen, wholly on the screen.
    const bool leavingFullScreen = isFullScreen() && style != bsNone;
    const QRect bounds = leavingFullScreen ? m_normalGeometry : geometry();
    Qt::WindowStates state = windowState();
    if (leavingFullScreen)
        state = Qt::WindowNoState;
    else if (style == bsNone && ((state & Qt::WindowMaximized) || next == Qt::WindowMaximized))
        state = Qt::WindowFullScreen;
    m_rebuilding = true;
    setWindowFlags(flagsFor(style));
    // Qt would map the same X window again, with what the window manager left on it: the states
    // it had (maximized, full screen), or a request to start iconified after a restore. A new one
    // starts afresh.
    m_iconifiedSinceMapped = false;
    if (QWindow *w = windowHandle())
        w->destroy();
    // The client's bounds are given: nothing is left to place, and the move the hidden widget
    // keeps for its showing is not the program's.
    m_placing = false;
    const OwnMove own(m_ownMoves);
    setGeometry(bounds);
    setWindowState(state);
    m_rebuilding = false;
    show();
    FocusReturn::to(this);
}

void TForm::setFormStyle(TFormStyle style) {
    m_formStyle = style;
    m_onTopNow = style == fsStayOnTop;
    if (!m_shownOnce)
        setWindowFlags(flagsFor(m_borderStyle));
}

void TForm::applyStayOnTop(bool onTop) {
    if (m_formStyle != fsStayOnTop)
        return;
    if (onTop == m_onTopNow) {
        // Qt sends nothing for a flag it already has: see that the window manager holds it.
        if (onTop && isVisible())
            x11::keepAbove(windowHandle());
        return;
    }
    m_onTopNow = onTop;
    // Switching the flag on the QWindow keeps the window mapped; on the widget it would rebuild it.
    // (The program's host puts it under another program's active window as it stops.)
    if (QWindow *w = windowHandle()) {
        w->setFlag(Qt::WindowStaysOnTopHint, onTop);
        // A window manager may hold it off the screen meanwhile (kwin hides tool windows while
        // another program is active).
        x11::askAboveWhileIconic(w, onTop);
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    }
}

QRect TForm::outerRect() const {
    if (m_shownOnce && !m_placing) {
        // The frame as the window manager draws it, not Qt's guess of it.
        bool known = false;
        const QMargins m = x11::frameExtents(windowHandle(), &known);
        return known ? geometry().marginsAdded(m) : frameGeometry();
    }
    // Until it is placed, Qt knows neither its frame nor its place: it stands where it goes.
    const QSize size(m_outerWidth > 0 ? m_outerWidth : width() + m_frame.left() + m_frame.right(),
                     m_outerHeight > 0 ? m_outerHeight
                                       : height() + m_frame.top() + m_frame.bottom());
    return QRect(m_placeKnown ? m_place : QPoint(m_left, m_top), size);
}

QPoint TForm::centeredOn(const QRect &on, const QSize &own) {
    // Integer division truncates toward zero, as the placement rule wants.
    const int left = on.left() + (on.width() - own.width()) / 2;
    const int top = on.top() + (on.height() - own.height()) / 2;
    return QPoint(left < 0 ? 0 : left, top < 0 ? 0 : top);
}

QPoint TForm::designedPlace(const QMargins &frame) const {
    TForm *main = TFormHost::instance() ? TFormHost::instance()->MainForm() : nullptr;
    if (m_position == poMainFormCenter && main && main != this)
        return centredOnMainForm(this, main, frame);
    return QPoint(m_left, m_top);
}

void TForm::placeAt(const QPoint &outerTopLeft) {
    m_place = outerTopLeft;
    m_placeKnown = true;
    m_placing = true;
    m_placeAttempts = 0;
    applyFrameSizes();
}

void TForm::applyFrameSizes() {
    QWindow *w = windowHandle();
    if (!w || !isVisible())
        return;
    bool known = false;
    QMargins m = x11::frameExtents(w, &known);
    if (!x11::available()) {
        m = w->frameMargins();
        known = !m.isNull();
    }
    if (m_borderStyle == bsNone) {
        known = true; // nothing to wait for
    } else if (m.isNull()) {
        // A window manager clears the extents of a window it gives up and tells them anew when
        // it frames the window again.
        known = false;
    }
    if (!known)
        return;
    m_frame = m;
    if (m_hintsToAsk) {
        // A window shown again may be mapped before the program could write its taskbar hints
        // (Qt maps a hidden window as it takes its minimized state off, and gives it a new native
        // window as it shows it when its stay-on-top changed meanwhile): the window manager that
        // has framed it is asked for them, once.
        m_hintsToAsk = false;
        x11::skipTaskbar(w);
    }
    const int frameW = m.left() + m.right();
    const int frameH = m.top() + m.bottom();
    if (m_minOuterWidth > 0)
        setMinimumWidth(qMax(0, m_minOuterWidth - frameW));
    if (!m_placing)
        return;
    // Placed and sized before the frame was known: now the outer frame goes where it belongs and
    // the outer size holds the frame. Again if the window manager moved the window as it framed
    // it; a window manager that insists has the last word.
    if (isMaximized() || isFullScreen() || m_placeAttempts > 6) {
        m_placing = false;
        m_firstSizing = false;
        return;
    }
    QSize client = size();
    if (m_outerWidth > 0 && m_outerHeight > 0 && m_firstSizing)
        client = QSize(m_outerWidth - frameW, m_outerHeight - frameH);
    // The designed place is computed once; a centred window without an outer size of its own
    // needs its frame for it.
    if (!m_placeKnown) {
        m_place = designedPlace(m);
        m_placeKnown = true;
    }
    const QRect want(m_place + QPoint(m.left(), m.top()), client);
    const QRect now = x11::available() ? x11::clientRect(w) : geometry();
    if (now == want) {
        // There on the X server. Qt's own view is what the window manager last told the client,
        // and one may tell only a passing place (icewm frames a new window in two steps and
        // tells the first): asked again, it tells where the window is. Judged once Qt has come
        // to the window's mapping, so that nothing told before it is still on its way.
        if (!x11::available() || (w->isExposed() && geometry() == now)) {
            m_placing = false;
            m_firstSizing = false;
            return;
        }
        if (!w->isExposed())
            return; // the mapping calls again
    }
    if (m_borderStyle == bsToolWindow || m_borderStyle == bsDialog)
        setFixedSize(client);
    // Straight to the X server: Qt skips a place it believes the window has already, and some
    // window managers let a request made while they map the window go unanswered.
    ++m_placeAttempts;
    if (x11::available())
        x11::requestClientRect(w, want);
    else
        w->setGeometry(want);
}

void TForm::Show() {
    if (isVisible())
        return;
    show();
    raise();
    activateWindow();
}

void TForm::waitUntilOnScreen(int ms) {
    QWindow *w = windowHandle();
    if (!isVisible() || !w || w->isExposed())
        return;
    QEventLoop loop;
    struct Exposed : QObject {
        QEventLoop &loop;
        QWindow *window;
        Exposed(QEventLoop &l, QWindow *w) : loop(l), window(w) { w->installEventFilter(this); }
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Expose && window->isExposed())
                loop.quit();
            return false;
        }
    } exposed(loop, w);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TForm::showEvent(QShowEvent *event) {
    if (!isMainForm()) {
        // One taskbar entry for the program: the viewer's.
        x11::skipTaskbar(windowHandle());
        m_hintsToAsk = true;
    }
    const OwnMove own(m_ownMoves);
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_placing = true;
        m_placeAttempts = 0;
        if (m_outerWidth > 0 && m_outerHeight > 0)
            resize(m_outerWidth, m_outerHeight);
        if (m_borderStyle == bsToolWindow || m_borderStyle == bsDialog)
            setFixedSize(size());
        // Where the frame goes is known now, unless its own outer size is the client's plus a
        // frame still to come; the client goes there until the frame is known.
        m_place = designedPlace(QMargins());
        m_placeKnown = m_position != poMainFormCenter || (m_outerWidth > 0 && m_outerHeight > 0);
        // The client's place, never the frame's: window managers read a frame-inclusive place
        // with another gravity, and every later request would be read that way too.
        setOwnGeometry(QRect(m_place, size()));
    } else if (m_placing && m_placeKnown && !(windowState() & ~Qt::WindowMinimized)) {
        // Shown again: the client goes inside the frame it had, so the window manager finds it
        // where it belongs, whatever it did with the client while the window was away.
        m_placeAttempts = 0;
        setOwnGeometry(QRect(m_place + QPoint(m_frame.left(), m_frame.top()), size()));
    }
    FormShow();
    QWidget::showEvent(event);
}

void TForm::setOwnGeometry(const QRect &client) {
    const bool pending = testAttribute(Qt::WA_PendingMoveEvent);
    {
        const OwnMove own(m_ownMoves);
        setGeometry(client);
    }
    // A hidden widget's move event waits for its showing, which may come after this: Qt shows
    // the native window before the widget when a minimized state is taken off a hidden window.
    if (!pending && testAttribute(Qt::WA_PendingMoveEvent))
        m_ownMovePending = true;
}

void TForm::setVisible(bool visible) {
    if (!visible && isVisible() && m_shownOnce && !m_rebuilding &&
        !(windowState() & ~Qt::WindowMinimized)) {
        // Where the outer frame is now, as the X server has it before the window goes: once it
        // is gone, window managers leave its client where they like (some at the frame's place)
        // and Qt takes that for the window's place. A window still being placed keeps its place.
        // One the window manager iconified along with its owner may still be on its way to the
        // icon (openbox moves its frame there step by step): its place is the one it had before,
        // as Qt has it. Once the frame is put away it stands where it was; Qt's view may lag
        // behind then (Qt hears of a move just before the iconify only after it: it keeps only
        // the last of the configure events it has not read yet). The place is read before the
        // state: the iconify may begin between the two reads (the program's own minimize hides
        // its windows as openbox iconifies them with the viewer), and openbox marks the window
        // iconic before it moves the frame. A put-away frame stands still: read once it is away.
        QRect onServer = x11::clientRect(windowHandle());
        const bool iconified = (windowState() & Qt::WindowMinimized) || x11::iconic(windowHandle());
        const bool settled = !iconified || x11::inHiddenFrame(windowHandle());
        if (iconified && settled)
            onServer = x11::clientRect(windowHandle());
        const QRect client = x11::available() && settled ? onServer : geometry();
        if (!m_placing && client.isValid())
            m_place = client.topLeft() - QPoint(m_frame.left(), m_frame.top());
        m_placeKnown = m_placeKnown || !m_placing;
        m_placing = true;
    }
    QWidget::setVisible(visible);
}

void TForm::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    rememberNormalGeometry();
    applyFrameSizes();
    FormResize();
}

void TForm::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    // A move of the program's own (the window manager's come from the window system): the outer
    // frame goes where it asks, Qt's pos(), once the frame is known; also before it is known.
    const bool own = m_ownMoves || (!event->spontaneous() && m_ownMovePending);
    if (!event->spontaneous())
        m_ownMovePending = false;
    if (!event->spontaneous() && m_shownOnce && !own && windowState() == Qt::WindowNoState)
        placeAt(pos());
    else
        applyFrameSizes();
    rememberNormalGeometry();
}

void TForm::rememberNormalGeometry() {
    // The place and size to come back to from maximized or full screen.
    if (isVisible() && !m_rebuilding && m_borderStyle != bsNone &&
        windowState() == Qt::WindowNoState)
        m_normalGeometry = geometry();
}

bool TForm::event(QEvent *event) {
    // Windows on screen keep naming their owner's first native window otherwise.
    if (event->type() == QEvent::WinIdChange && isMainForm())
        refreshOwners();
    return QWidget::event(event);
}

void TForm::refreshOwners() {
    if (!windowHandle())
        return;
    for (TForm *f : findChildren<TForm *>(Qt::FindDirectChildrenOnly))
        if (f->isVisible())
            x11::setOwner(f->windowHandle(), windowHandle());
}

void TForm::windowManagerStateChanged() {
    // A window manager may maximize any window it frames; only the viewer may be maximized, and
    // only the window manager's full-screen state takes it frameless over the whole screen.
    if (!isMainForm() && isVisible() && (windowState() & Qt::WindowMaximized)) {
        // The window manager puts it back where it was before.
        setWindowState(windowState() & ~Qt::WindowMaximized);
    }
    if (!isMainForm() && isVisible())
        x11::keepSkipPager(windowHandle());
}

void TForm::changeEvent(QEvent *event) {
    if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates old = m_recordedState;
        const Qt::WindowStates now = windowState();
        Qt::WindowStates record = Qt::WindowNoState;
        if (now & Qt::WindowMinimized)
            record = Qt::WindowMinimized;
        else if (now & (Qt::WindowMaximized | Qt::WindowFullScreen))
            record = Qt::WindowMaximized; // full screen is how the frameless window is maximized
        if (m_rebuilding)
            record = old;
        if (!isMainForm() && (now & Qt::WindowMaximized)) {
            // Undone at once, as a close of a window that may not close is refused.
            QMetaObject::invokeMethod(
                this, [this] { windowManagerStateChanged(); }, Qt::QueuedConnection);
        }
        m_recordedState = record;
        if (record & Qt::WindowMinimized)
            m_iconifiedSinceMapped = true;
        // The program minimizes and restores as a whole: its host decides what follows.
        if (TFormHost *host = TFormHost::instance())
            host->formStateChanged(this, old, record);
    }
    QWidget::changeEvent(event);
}

void TForm::setWindowStateRecorded(Qt::WindowState state) {
    if (m_recordedState == state)
        return;
    m_recordedState = state;
    if (state == Qt::WindowMaximized && m_borderStyle == bsNone) {
        showFullScreen();
    } else if (state == Qt::WindowMaximized) {
        showMaximized();
    } else if (state == Qt::WindowMinimized) {
        showMinimized();
    } else {
        showNormal();
        if (m_normalGeometry.isValid()) {
            const OwnMove own(m_ownMoves);
            setGeometry(m_normalGeometry);
        }
    }
    FocusReturn::to(this);
}

void TForm::closeEvent(QCloseEvent *event) {
    TFormHost *host = TFormHost::instance();
    if (host && host->isEnding()) {
        event->accept();
        return;
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    if (m_modalLoop && m_modalResult == mrNone)
        setModalResult(mrCancel);
    if (isMainForm()) {
        // The main window's closing ends the program: post the quit request and let the loop
        // finish what it is doing. The window itself stays until the program destroys it.
        event->ignore();
        if (host)
            host->terminate();
        return;
    }
    event->accept();
}

void TForm::setModalResult(int result) {
    m_modalResult = result;
    if (result != mrNone && m_modalLoop)
        m_modalLoop->quit();
}

int TForm::ShowModal() {
    TFormHost *host = TFormHost::instance();
    ModalScope modal;
    m_modalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    {
        QEventLoop loop;
        m_modalLoop = &loop;
        struct Restore {
            TForm *form;
            ~Restore() {
                form->m_modalLoop = nullptr;
                form->hide();
                form->setWindowModality(Qt::NonModal);
            }
        } restore{this};
        show();
        raise();
        activateWindow();
        if (!(host && host->isEnding()) && m_modalResult == mrNone)
            loop.exec(QEventLoop::DialogExec);
    }
    if (m_modalResult == mrNone)
        m_modalResult = mrCancel;
    return m_modalResult;
}
