#include "TForm.h"

#include "ModalScope.h"
#include "TFormHost.h"

#include <QCloseEvent>
#include <QEventLoop>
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
} // namespace

TForm::TForm(QWidget *parent) : QWidget(parent ? parent : ownerForNewForm(), Qt::Window) {
    setWindowFlags(flagsFor(m_borderStyle));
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
    const bool rebuild = isVisible() && style != m_borderStyle;
    if (style == m_borderStyle && m_shownOnce)
        return;
    m_borderStyle = style;
    if (!rebuild) {
        setWindowFlags(flagsFor(style));
        return;
    }
    // A new frame needs a new native window: take over place, size and state into it.
    const QRect bounds = geometry();
    const Qt::WindowStates state = windowState();
    setWindowFlags(flagsFor(style));
    // Qt maps the same X window again, with the hints it had: one that was iconified and then
    // restored by the window manager still asks to start iconified. A new one starts afresh.
    if (m_iconifiedSinceMapped) {
        m_iconifiedSinceMapped = false;
        if (QWindow *w = windowHandle())
            w->destroy();
    }
    setGeometry(bounds);
    setWindowState(state);
    show();
    raise();
    activateWindow();
}

void TForm::setFormStyle(TFormStyle style) {
    m_formStyle = style;
    m_onTopNow = style == fsStayOnTop;
    if (!m_shownOnce)
        setWindowFlags(flagsFor(m_borderStyle));
}

void TForm::applyStayOnTop(bool onTop) {
    if (m_formStyle != fsStayOnTop || onTop == m_onTopNow)
        return;
    m_onTopNow = onTop;
    // Switching the flag on the QWindow keeps the window mapped; on the widget it would rebuild it.
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, onTop);
    else
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

QRect TForm::outerRect() const {
    // Until the window manager has framed it, Qt knows neither its frame nor its place: it still
    // stands where it was designed to go.
    if (m_shownOnce && !m_sizesPending)
        return frameGeometry();
    const QSize size(m_outerWidth > 0 ? m_outerWidth : width(),
                     m_outerHeight > 0 ? m_outerHeight : height());
    return QRect(QPoint(m_left, m_top), size);
}

QPoint TForm::centeredOn(const QRect &on, const QSize &own) {
    // Integer division truncates toward zero, as the placement rule wants.
    const int left = on.left() + (on.width() - own.width()) / 2;
    const int top = on.top() + (on.height() - own.height()) / 2;
    return QPoint(left < 0 ? 0 : left, top < 0 ? 0 : top);
}

void TForm::placeAtFirstShow() {
    TForm *main = TFormHost::instance() ? TFormHost::instance()->MainForm() : nullptr;
    if (m_position == poMainFormCenter && main && main != this) {
        const QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        m_firstPlace = centredOnMainForm(this, main, m);
    } else {
        m_firstPlace = QPoint(m_left, m_top);
    }
    move(m_firstPlace);
}

void TForm::applyFrameSizes() {
    QWindow *w = windowHandle();
    if (!w)
        return;
    const QMargins m = w->frameMargins();
    if (m == m_appliedMargins && !m_sizesPending)
        return;
    const int frameW = m.left() + m.right();
    const int frameH = m.top() + m.bottom();
    if (m_minOuterWidth > 0)
        setMinimumWidth(qMax(0, m_minOuterWidth - frameW));
    if (m_sizesPending) {
        // The outer size holds the frame, which is known only once the window manager framed us.
        // Only the first showing sizes the window: a later frame change keeps the size it has.
        if (m_outerWidth > 0 && m_outerHeight > 0 && !isMaximized() && !isFullScreen())
            resize(m_outerWidth - frameW, m_outerHeight - frameH);
        // Placed before the frame was known: put the frame where it belongs. A centred window's
        // outer size holds the frame too, so its place is known only now.
        if (m_sizesPending) {
            TForm *main = TFormHost::instance() ? TFormHost::instance()->MainForm() : nullptr;
            if (m_position == poMainFormCenter && main && main != this && !m.isNull())
                m_firstPlace = centredOnMainForm(this, main, m);
            w->setFramePosition(m_firstPlace);
        }
    }
    m_appliedMargins = m;
    // Once the frame is known (or there is none to wait for) the first-show sizing is done.
    if (!m.isNull() || m_borderStyle == bsNone)
        m_sizesPending = false;
}

void TForm::Show() {
    if (isVisible())
        return;
    show();
    raise();
    activateWindow();
}

void TForm::showEvent(QShowEvent *event) {
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_sizesPending = true;
        if (m_outerWidth > 0 && m_outerHeight > 0)
            resize(m_outerWidth, m_outerHeight);
        if (m_borderStyle == bsToolWindow || m_borderStyle == bsDialog)
            setFixedSize(size());
        placeAtFirstShow();
        applyFrameSizes();
        // The window manager's frame may become known after the last move or resize event.
        watchFrame(400); // a busy machine may frame the window seconds later
        FormShow();
    } else {
        FormShow();
    }
    QWidget::showEvent(event);
}

void TForm::watchFrame(int checksLeft) {
    if (!m_sizesPending || checksLeft <= 0)
        return;
    QTimer::singleShot(25, this, [this, checksLeft] {
        applyFrameSizes();
        watchFrame(checksLeft - 1);
    });
}

void TForm::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyFrameSizes();
    FormResize();
}

bool TForm::event(QEvent *event) {
    if (event->type() == QEvent::Move)
        applyFrameSizes();
    return QWidget::event(event);
}

void TForm::changeEvent(QEvent *event) {
    if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates old = m_recordedState;
        const Qt::WindowStates now = windowState() & (Qt::WindowMinimized | Qt::WindowMaximized);
        Qt::WindowStates record = Qt::WindowNoState;
        if (now & Qt::WindowMinimized)
            record = Qt::WindowMinimized;
        else if (now & Qt::WindowMaximized)
            record = Qt::WindowMaximized;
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
    if (state == Qt::WindowMaximized)
        showMaximized();
    else if (state == Qt::WindowMinimized)
        showMinimized();
    else
        showNormal();
    raise();
    activateWindow();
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
