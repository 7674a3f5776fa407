#pragma once

#include <QMargins>
#include <QRect>
#include <QtGlobal>

class QWindow;

// What Qt does not say about a window on an X11 desktop, asked of the X server and the window
// manager directly: the frame the window manager really draws, the taskbar hints, the owner, and
// stacking requests. Every call does nothing (or answers "unknown") off X11.
namespace x11 {

bool available();

// _NET_FRAME_EXTENTS of the window; `known` tells whether the window manager has set them.
QMargins frameExtents(const QWindow *window, bool *known = nullptr);

// The client area's place on the screen and its size, as the X server has them now (Qt hears of
// a window manager's move a little later). Null when unknown.
QRect clientRect(const QWindow *window);

// The window is in the window manager's frame and that frame is off the screen (unmapped): the
// window manager has put it away where it stood.
bool inHiddenFrame(const QWindow *window);

// Asks for the client area at `client` (place on the screen and size), as a configure request of
// the window's own that the window manager answers. Qt sends nothing for a place it believes the
// window has already, and its belief lags behind a window manager's move.
void requestClientRect(QWindow *window, const QRect &client);

// Leaves the window out of taskbars and pagers: written into _NET_WM_STATE before the window is
// mapped, asked of the window manager afterwards.
void skipTaskbar(QWindow *window);

// Puts skip-pager back into the state of a window the window manager has taken on, where it
// does not list skip-pager and a rewrite of the state of its own has dropped it (fluxbox keeps it
// only when it finds it in the property as it rewrites, and the program may have written it
// just after that read).
void keepSkipPager(QWindow *window);

// Asks the window manager again to keep the mapped `window` above others when its
// _NET_WM_STATE lacks that: a request made while the program's active state came and went on a
// busy machine may not have held.
void keepAbove(QWindow *window);

// Asks the window manager to put `window` above others or to stop, also while it holds the window
// off the screen (iconic): Qt writes the state itself then, which the window manager does not
// read until the window is mapped anew.
void askAboveWhileIconic(QWindow *window, bool above);

// WM_TRANSIENT_FOR: the window manager keeps `window` with its owner.
void setOwner(QWindow *window, const QWindow *owner);

// Asks the window manager to stack `window` right below the active window, when that is another
// program's.
void stackBelowActive(QWindow *window);

// Asks the window manager to make `window` the active window, as the program's answer to what the
// user just did (window managers hold back other activation requests at times).
void activate(QWindow *window);

// Asks the window manager to iconify `window` (WM_CHANGE_STATE), nothing else with it; Qt hears
// of it from the window manager.
void iconify(QWindow *window);

// The window manager's active window (_NET_ACTIVE_WINDOW), 0 when none.
quint64 activeWindow();

// The active window is another program's (not merely none).
bool anotherProgramActive();

// The window manager holds the window iconified, as the X server has it now: WM_STATE says
// iconic and the window is in its hands (in its frame or on its client list).
bool iconic(const QWindow *window);

// Calls `onFrame(window)` whenever the window manager changes a window's frame extents,
// `onState(window)` when it changes its _NET_WM_STATE, and `onMapped(window)` when a window is
// mapped; each once Qt has read the event itself.
void watch(void (*onFrame)(QWindow *), void (*onState)(QWindow *), void (*onMapped)(QWindow *));

// Calls `onShownAgain(window)` when the window manager has put a window that Qt counts minimized,
// or that iconify() was asked for, back on the screen (mapped, WM_STATE normal) after taking it
// off meanwhile, unheard by Qt: Qt misses both when it comes to the events only once the window
// is back.
void watchShownAgain(void (*onShownAgain)(QWindow *));

} // namespace x11
