# The built program as an assistive technology meets it: started from outside on the test's own
# display, read and driven through the accessibility bus (AT-SPI), watched through the X server.
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib
import struct

import gi

gi.require_version("Atspi", "2.0")
import pyatspi  # noqa: E402
from gi.repository import Atspi, GLib  # noqa: E402

TIMEOUT = 30.0


def wait(condition, what, timeout=TIMEOUT):
    """Polls `condition` until it gives something true, as QTRY does; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as e:  # an object may go away or come while we look
            last = e
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s%s" % (what, " (%s)" % last if last else ""))
        time.sleep(0.05)


def run(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True, text=True).stdout


def a11y_bus():
    """The accessibility bus's address; asking for it starts the bus in this session."""
    out = run("dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
              "org.a11y.Bus.GetAddress")
    return out.split('"')[1]


# Objects come and go while the program works (a dialog filling its lists, a page loading): one
# that went away in between reads as nothing.
Gone = GLib.Error


def role(acc):
    try:
        return acc.getRoleName()
    except Gone:
        return ""


def name(acc):
    try:
        return acc.name or ""
    except Gone:
        return ""


def has(acc, state):
    try:
        return acc.getState().contains(state)
    except Gone:
        return False


def children(acc):
    out = []
    try:
        count = acc.childCount
        for i in range(count):
            c = acc.getChildAtIndex(i)
            if c is not None:
                out.append(c)
    except Gone:
        pass
    return out


def walk(acc, below=lambda a: True):
    """`acc` and everything under it, depth first; `below` decides whether to look inside."""
    yield acc
    if below(acc):
        for c in children(acc):
            yield from walk(c, below)


def find(acc, role_name, name_text=None):
    for a in walk(acc):
        if role(a) == role_name and (name_text is None or name(a) == name_text):
            return a
    return None


def find_all(acc, role_name):
    return [a for a in walk(acc) if role(a) == role_name]


def actions(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def do(acc, action_name):
    """Runs one of the object's actions, as a screen reader does, and waits for its answer."""
    names = actions(acc)
    assert action_name in names, "%s %r offers %s, not %s" % (role(acc), name(acc), names,
                                                               action_name)
    acc.queryAction().doAction(names.index(action_name))


def png(width, height, rgb):
    """A one-colour PNG file's bytes."""
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class Program:
    """A copy of the built program in a folder of its own (its lists go beside it), with a home
    of its own, started with the accessibility bus on."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="prosmotr-access-")
        self.home = os.path.join(self.folder, "home")
        os.mkdir(self.home)
        binary = os.environ["PROSMOTR_BINARY"]
        self.binary = os.path.join(self.folder, "prosmotr")
        shutil.copy2(binary, self.binary)
        self.bus = a11y_bus()
        env = dict(os.environ)
        env.update({"HOME": self.home, "XDG_DATA_HOME": os.path.join(self.home, "data"),
                    "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"})
        self.process = subprocess.Popen([self.binary], env=env)
        self.helpers = []
        self.app = wait(self._find_app, "the program on the accessibility bus")
        # Read every property from the program itself, never from a cache that may lag.
        self.app.set_cache_mask(Atspi.Cache.NONE)

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if app.get_process_id() == self.process.pid:
                return app
        return None

    def close(self):
        for helper in self.helpers:
            if helper.poll() is None:
                helper.kill()
            helper.wait()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def ended(self, timeout=TIMEOUT):
        try:
            self.process.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    # Windows, as the bus lists them.
    def windows(self):
        self.app.clear_cache()
        return children(self.app)

    def window(self, name_text, showing=True):
        """The program's window named `name_text`, once it is on screen (or, with showing=False,
        once it is gone from it)."""
        def look():
            listed = [w for w in self.windows() if name(w) == name_text]
            on_screen = [w for w in listed if has(w, pyatspi.STATE_SHOWING)]
            if showing:
                return on_screen[0] if on_screen else None
            return not on_screen
        return wait(look, "window %r %s" % (name_text, "on screen" if showing else "gone"))

    def active_window(self):
        return wait(lambda: next((w for w in self.windows() if has(w, pyatspi.STATE_ACTIVE)), None),
                    "an active window")

    def press_without_waiting(self, window_name, role_name, name_text, action_name):
        """Starts an action that opens a modal dialog. The program answers it only once the
        dialog has closed, so another client of the bus runs it, as a second screen reader
        would, while this one goes on."""
        helper = subprocess.Popen([sys.executable, os.path.abspath(__file__), "press",
                                   str(self.process.pid), window_name, role_name, name_text,
                                   action_name])
        self.helpers.append(helper)

    # The X side: what the window manager has.
    def x_window(self, name_text):
        ids = run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                  "--name", "^%s$" % name_text, check=False).split()
        return ids[0] if ids else None

    def net_wm_state(self, name_text):
        w = self.x_window(name_text)
        return run("xprop", "-id", w, "_NET_WM_STATE", check=False) if w else ""

    def full_screen(self):
        """The viewer without a frame, covering the screen as the window manager has it."""
        w = self.x_window("Просмотр")
        if not w:
            return False
        state = run("xprop", "-id", w, "_NET_WM_STATE", check=False)
        extents = run("xprop", "-id", w, "_NET_FRAME_EXTENTS", check=False)
        covering = "_NET_WM_STATE_FULLSCREEN" in state or (
            "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state)
        return covering and extents.replace(" ", "").strip().endswith("=0,0,0,0")

    def framed(self):
        """The viewer in its frame, not maximized."""
        w = self.x_window("Просмотр")
        if not w:
            return False
        state = run("xprop", "-id", w, "_NET_WM_STATE", check=False)
        extents = run("xprop", "-id", w, "_NET_FRAME_EXTENTS", check=False)
        return ("MAXIMIZED" not in state and "FULLSCREEN" not in state and "=" in extents and
                not extents.replace(" ", "").strip().endswith("=0,0,0,0"))

    def lists(self):
        """The list files the program saved, wherever it keeps them."""
        found = {}
        for where in (self.folder, os.path.join(self.home, "data", "prosmotr")):
            if os.path.isdir(where):
                for n in os.listdir(where):
                    if n.endswith(".si"):
                        with open(os.path.join(where, n), "rb") as f:
                            found[n] = f.read()
        return found


def press(pid, window_name, role_name, name_text, action_name):
    desktop = pyatspi.Registry.getDesktop(0)
    app = next(a for a in children(desktop) if a.get_process_id() == pid)
    window = next(w for w in children(app) if name(w) == window_name)
    target = wait(lambda: find(window, role_name, name_text), "%s %r" % (role_name, name_text))
    try:
        do(target, action_name)
    except Gone:
        pass  # the answer came too late for the bus's patience; the action ran all the same


class ProgramTest(unittest.TestCase):
    """A test with the program started afresh, its two windows at hand, and ended after."""

    def setUp(self):
        self.program = Program()
        self.addCleanup(self.program.close)
        self.index = self.program.window("Index")
        self.viewer = self.program.window("Просмотр")


def main(test_class):
    result = unittest.TextTestRunner(verbosity=2).run(
        unittest.defaultTestLoader.loadTestsFromTestCase(test_class))
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__" and sys.argv[1:2] == ["press"]:
    press(int(sys.argv[2]), *sys.argv[3:7])
