#pragma once

// What the X server and the window manager say about the windows on the screen, read on a
// connection of the test's own (never through Qt), and requests sent the way a taskbar or a pager
// sends them. Kept apart so that Xlib's macros stay out of the tests.
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace xs {

using Window = unsigned long;

// The X window of a widget's window as it is now (Qt may give it a new native window on the way).
Window windowOf(const QWidget *w);

// Opens the connection at the first use; false when there is no X server.
bool connected();

// The window manager's name, from its check window.
QString windowManager();

// Where the client area is on the screen and its size.
QRect clientRect(Window w);
// _NET_FRAME_EXTENTS as left, right, top, bottom; empty while the window manager has set none.
QList<int> frameExtents(Window w);
// The outer frame as the window manager draws it: the client area grown by the frame extents.
// Null while the window manager has not told its extents yet.
QRect outerRect(Window w);
// The child of the root window that holds the client (the window manager's frame window, or the
// client itself when it is not reparented), and its place and size.
Window topLevelOf(Window w);
QRect topLevelRect(Window w);

// On the screen (mapped and viewable).
bool viewable(Window w);
// WM_STATE says iconic.
bool iconic(Window w);

// The atoms in _NET_WM_STATE, without their "_NET_WM_STATE_" prefix: "FULLSCREEN", "ABOVE"...
QStringList netWmState(Window w);
bool hasState(Window w, const char *state);
bool maximized(Window w);          // both maximized atoms
QStringList windowTypes(Window w); // _NET_WM_WINDOW_TYPE without "_NET_WM_WINDOW_TYPE_"

// WM_TRANSIENT_FOR, 0 when not set.
Window transientFor(Window w);
// WM_NORMAL_HINTS' minimum and maximum sizes (invalid sizes when not set).
QSize minSize(Window w);
QSize maxSize(Window w);

// _NET_ACTIVE_WINDOW of the root window, 0 when none.
Window activeWindow();
// The managed windows (_NET_CLIENT_LIST) as the X server stacks their top-level windows, bottom
// first.
QList<Window> stacking();
// _NET_CLIENT_LIST, in the order the window manager took the windows on.
QList<Window> clientList();
// The client windows whose _NET_WM_NAME (or WM_NAME) is `name`.
QList<Window> windowsNamed(const QString &name);
QString name(Window w);

// Requests as a taskbar or pager sends them to the window manager.
void activate(Window w);
void setState(Window w, bool add, const char *state1, const char *state2 = nullptr);
void iconify(Window w);
// Whether the window manager lists `name` in _NET_SUPPORTED.
bool supported(const char *name);
// A window of the test's own, never mapped, whose frame extents the window manager is asked for
// (_NET_REQUEST_FRAME_EXTENTS): it answers by setting them. destroy() ends it.
Window askFrameExtents();
void destroy(Window w);
void close(Window w);

// The pixels of the part `r` (in the window's own coordinates) of a window as the X server holds
// them, once it has carried out everything the program asked of it before: what the program has
// drawn, whether a compositing window manager has shown it yet or not.
QImage windowPixels(Window w, const QRect &r);

// Follows a window's exposures from here on: the X server reports each part of the window whose
// contents it did not keep (it was covered, or mapped again), for the program to draw it anew.
// exposedSince() tells whether one came since watchExposures() or the last call.
void watchExposures(Window w);
bool exposedSince(Window w);

// The screen's size.
QSize screenSize();

// One line saying all of the above about a window, for failure messages.
QByteArray describe(Window w);

} // namespace xs
