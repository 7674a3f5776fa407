# The whole program by keyboard alone: keys typed as a person types them (xdotool), what they did
# read back through the accessibility bus, the window manager and the files.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pages  # noqa: E402
import pyatspi  # noqa: E402
from program import ProgramTest, children, find, has, main, name, role, run, wait, walk  # noqa: E402


class TestKeyboard(ProgramTest):
    def focused(self, window):
        """The objects that report the keyboard focus in `window`. A list's current row reports it
        too while the focus is elsewhere, so there may be two."""
        return [a for a in walk(window, lambda a: role(a) != "document web")
                if has(a, pyatspi.STATE_FOCUSED)]

    def focus_on(self, window, role_name, name_text=None):
        def there():
            if not has(window, pyatspi.STATE_ACTIVE):
                return False  # keys would go elsewhere
            return any(role(f) == role_name and (name_text is None or name(f) == name_text)
                       for f in self.focused(window))
        try:
            wait(there, "the focus on %s %r in %r" % (role_name, name_text, name(window)))
        except AssertionError:
            def tree(a):
                try:
                    return "%s %r %s" % (role(a), name(a), has(a, pyatspi.STATE_FOCUSED))
                except Exception as e:
                    return "gone: %s" % e
            self.fail("the focus is not on %s %r in %r, active %s:\n%s" % (
                role_name, name_text, name(window), has(window, pyatspi.STATE_ACTIVE),
                "\n".join(tree(a) for a in walk(window, lambda a: role(a) != "document web"))))

    def keys(self, *keys):
        # Each key goes to whichever window has the focus, as the keyboard's do.
        for k in keys:
            run("xdotool", "key", "--clearmodifiers", k)

    def type(self, text):
        run("xdotool", "type", "--delay", "20", text)

    def switch_to(self, title):
        """The window manager brings a window to the front and gives it the focus, as Alt+Tab
        does; the program's own keys do the rest."""
        window = self.program.window(title)
        run("xdotool", "windowactivate", "--sync", self.program.x_window(title))
        wait(lambda: has(window, pyatspi.STATE_ACTIVE), "%r active" % title)
        return window

    def open_from_second_menu(self, key, item, title):
        """From the Index window: F10 and Right open the second menu at "Слайды"; `key` moves to
        `item`, Enter picks it. Returns the window it opened, once active."""
        index = self.switch_to("Index")
        self.keys("F10", "Right")
        wait(lambda: has(find(index, "menu item", "Слайды"), pyatspi.STATE_FOCUSED),
             "the second menu open")
        self.keys(key)
        wait(lambda: has(find(index, "menu item", item), pyatspi.STATE_FOCUSED),
             "%s highlighted" % item)
        self.keys("Return")
        window = self.program.window(title)
        wait(lambda: has(window, pyatspi.STATE_ACTIVE), "%r active" % title)
        return window

    def active_dialog(self):
        return wait(lambda: next((w for w in self.program.windows() if role(w) == "dialog" and
                                  has(w, pyatspi.STATE_ACTIVE)), None), "an active dialog")

    def test_journey_by_keys(self):
        program = self.program
        folder = os.path.join(program.folder, "pages")
        os.mkdir(folder)
        paths = pages.write_pages(folder)
        server = pages.Server()
        self.addCleanup(server.close)
        playlist = find(self.index, "list", "Список")

        def shows(title):
            wait(lambda: name(find(self.viewer, "document web")) == title,
                 "the viewer showing %r" % title)

        # Start-up ends in the viewer; switching to the Index window gives the focus to its first
        # control. (The viewer is the program's one taskbar entry: window managers leave windows
        # that skip the taskbar out of their Alt+Tab, so the test switches as their other means of
        # switching would.)
        index = self.index
        wait(lambda: has(self.viewer, pyatspi.STATE_ACTIVE), "the viewer active")
        self.switch_to("Index")
        self.focus_on(index, "push button", "Открыть")
        # The viewer's own objects no longer claim the focus once its window is not active.
        self.assertFalse([role(a) for a in walk(self.viewer, lambda a: role(a) != "document web")
                          if role(a) != "document web" and has(a, pyatspi.STATE_FOCUSED)])

        # O opens the open-file dialog with the focus in its name field; a typed path and Enter
        # add the file.
        for n, path in enumerate(paths, 1):
            self.keys("o")
            dialog = self.active_dialog()
            self.focus_on(dialog, "text")
            self.type(path)
            field = next(f for f in self.focused(dialog) if role(f) == "text")
            wait(lambda: field.queryText().getText(0, -1) == path, "the path typed")
            self.keys("Return")
            wait(lambda: playlist.childCount == n, "%d entries" % n)
        self.assertEqual([name(c) for c in children(playlist)], paths)

        # Tab to the list, Down selects the first entry and shows it.
        self.keys("Tab")
        self.focus_on(index, "list", "Список")
        self.keys("Down")
        shows(pages.FIRST)

        # F10 opens the menu bar at "Файл"; Right goes on to "Показать", Enter picks "Слайды".
        self.keys("F10")
        wait(lambda: has(find(index, "menu item", "Файл"), pyatspi.STATE_FOCUSED) or
             has(find(index, "popup menu", "Файл"), pyatspi.STATE_SHOWING), "the menu open")
        self.keys("Right")
        wait(lambda: has(find(index, "menu item", "Слайды"), pyatspi.STATE_FOCUSED),
             "Слайды highlighted")
        self.keys("Return")
        slides = program.window("Слайды")
        wait(lambda: has(slides, pyatspi.STATE_ACTIVE), "the slides window active")
        self.focus_on(slides, "spin button")
        spin = find(slides, "spin button")
        self.type("300")  # over the selected text
        wait(lambda: spin.queryValue().currentValue == 300, "the interval 300")
        self.keys("Tab")
        self.focus_on(slides, "push button", "Начать показ")
        self.keys("space")
        wait(lambda: find(slides, "push button", "Закончить показ"), "the show running")
        shows(pages.SECOND)
        self.keys("space")
        wait(lambda: find(slides, "push button", "Начать показ"), "the show stopped")

        # The settings window: F10, Right, Down to "Настройки", Enter. The focus is on the offline
        # box; Shift+Tab rests on the empty mode group, Up picks "Максимально".
        settings = self.open_from_second_menu("Down", "Настройки", "Настройки")
        self.focus_on(settings, "check box", "Автономная работа")
        self.keys("shift+Tab")
        self.focus_on(settings, "panel", "Положение окна")
        self.assertFalse(any(has(a, pyatspi.STATE_CHECKED) for a in walk(settings)
                             if role(a) == "radio button"))
        self.keys("Up")
        wait(program.full_screen, "the viewer full screen")
        # The viewer took the focus; back in the settings window Down goes round to "Нормально".
        self.switch_to("Настройки")
        self.focus_on(settings, "radio button", "Максимально")
        self.keys("Down")
        wait(program.framed, "the viewer back in its frame")
        self.assertTrue(has(find(settings, "radio button", "Нормально"), pyatspi.STATE_CHECKED))

        # The address window (F10, Right, Up to its item, Enter): offline an address on the web is
        # not fetched. Tab and Space untick the offline box; Enter again fetches it.
        address = self.open_from_second_menu("Up", "Адресная строка", "Адрес сайта или файла")
        self.focus_on(address, "text", "Адрес сайта или файла")
        self.type(server.url)
        self.keys("Return")
        shows(pages.OFFLINE)
        self.assertEqual(server.requests, 0)
        self.switch_to("Настройки")
        self.focus_on(settings, "radio button", "Нормально")
        self.keys("Tab")
        box = find(settings, "check box", "Автономная работа")
        self.focus_on(settings, "check box", "Автономная работа")
        self.keys("space")
        wait(lambda: not has(box, pyatspi.STATE_CHECKED), "the offline box unticked")
        self.switch_to("Адрес сайта или файла")
        self.focus_on(address, "text", "Адрес сайта или файла")
        self.keys("Return")
        shows(pages.ONLINE)
        self.assertGreater(server.requests, 0)

        # S: the name dialog; its name replaced, Enter saves.
        index = self.switch_to("Index")
        self.keys("s")
        dialog = program.window("Название")
        wait(lambda: has(dialog, pyatspi.STATE_ACTIVE), "the name dialog active")
        self.focus_on(dialog, "text", "Название списка")
        self.keys("ctrl+a")
        self.type("journey")
        field = find(dialog, "text", "Название списка")
        wait(lambda: field.queryText().getText(0, -1) == "journey", "the name typed")
        self.keys("Return")
        program.window("Название", showing=False)
        expected = b"".join(p.encode() + b"\r\n" for p in paths)
        wait(lambda: program.lists() == {"journey.si": expected}, "the list file")

        # Clear the playlist by its button (Shift+Tab from the list goes round to it), then L:
        # the chooser; Down selects the list, Enter loads it.
        self.focus_on(index, "list")
        self.keys("shift+Tab", "shift+Tab")
        self.focus_on(index, "push button", "Очистить список")
        self.keys("space")
        wait(lambda: playlist.childCount == 0, "the playlist empty")
        self.keys("l")
        chooser = program.window("Выберите список")
        self.focus_on(chooser, "list", "Списки")
        self.keys("Down")
        wait(lambda: has(find(chooser, "list item", "journey.si"), pyatspi.STATE_SELECTED),
             "the list selected")
        self.keys("Return")
        program.window("Выберите список", showing=False)
        wait(lambda: [name(c) for c in children(playlist)] == paths, "the list loaded back")

        # Esc in the chooser closes it and loads nothing.
        self.keys("l")
        self.focus_on(chooser, "list", "Списки")
        self.keys("Escape")
        program.window("Выберите список", showing=False)
        wait(lambda: has(index, pyatspi.STATE_ACTIVE), "the Index window active again")

        # Esc while the menu bar or a menu has the keyboard only leaves them; then it ends the
        # program.
        self.keys("F10")
        wait(lambda: has(find(index, "popup menu", "Файл"), pyatspi.STATE_SHOWING),
             "the menu open")
        self.keys("Escape")
        wait(lambda: not has(find(index, "popup menu", "Файл"), pyatspi.STATE_SHOWING),
             "the menu closed")
        wait(lambda: has(find(index, "menu item", "Файл"), pyatspi.STATE_FOCUSED),
             "the menu bar keeping the keyboard at Файл")
        self.keys("Escape")
        wait(lambda: not has(find(index, "menu item", "Файл"), pyatspi.STATE_FOCUSED),
             "the menu bar left")
        # Back on the control that had the focus: the program is still there.
        self.focus_on(index, "push button", "Очистить список")
        self.keys("Escape")
        self.assertTrue(program.ended())
        self.assertEqual(program.process.returncode, 0)


if __name__ == "__main__":
    main(TestKeyboard)
