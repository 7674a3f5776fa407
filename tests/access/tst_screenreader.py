# The program as a screen reader reads it and drives it: every window and control with its role
# and name, and a whole journey by the accessibility bus's actions alone.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pages  # noqa: E402
import pyatspi  # noqa: E402
from program import (ProgramTest, children, do, find, find_all, has, main, name, role,  # noqa: E402
                     wait, walk)

# Roles that hold other objects and need no name of their own.
CONTAINERS = {"filler", "panel", "separator", "scroll bar", "scroll pane"}

# Each window: its role, and the objects in it that a screen reader reads, as (role, name).
WINDOWS = {
    "Index": ("frame", [
        ("menu bar", "Меню"), ("menu item", "Файл"), ("popup menu", "Файл"), ("menu item", "Открыть"),
        ("menu item", "Сохранить список"), ("menu item", "Загрузить список"),
        ("menu item", "Выход"), ("menu item", "Показать"), ("popup menu", "Показать"),
        ("menu item", "Слайды"), ("menu item", "Настройки"), ("menu item", "Адресная строка"),
        ("list", "Список"), ("push button", "Открыть"), ("push button", "Выход"),
        ("push button", "Очистить список")]),
    "Просмотр": ("frame", [("filler", "Содержимое"), ("filler", "Показываемая страница"),
                          ("document web", None)]),
    "Слайды": ("frame", [
        ("label", "Время (миллисекунды)"), ("spin button", "Время (миллисекунды)"),
        ("push button", "Увеличить"), ("push button", "Уменьшить"),
        ("push button", "Начать показ")]),
    "Адрес сайта или файла": ("frame", [("text", "Адрес сайта или файла")]),
    "Настройки": ("frame", [
        ("panel", "Положение окна"), ("radio button", "Нормально"), ("radio button", "Свёрнуто"),
        ("radio button", "Развёрнуто"), ("radio button", "Максимально"),
        ("check box", "Автономная работа")]),
    "Название": ("dialog", [
        ("text", "Название списка"), ("push button", "Принять"), ("push button", "Отмена")]),
    "Выберите список": ("dialog", [("list", "Списки"), ("list item", "проба.si")]),
}

# The menu keys show as the items' key bindings.
KEYS = {"Открыть": "O", "Сохранить список": "S", "Загрузить список": "L", "Выход": "Esc"}


def describe(acc, depth=0):
    lines = []
    for a in walk(acc, lambda a: role(a) != "document web"):
        lines.append("%s %r" % (role(a), name(a)))
    return "\n".join(lines)


def press_key(keysym):
    """A key as a screen reader synthesises it, to the window that has the focus."""
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


RETURN, ESCAPE = 0xFF0D, 0xFF1B


class TestScreenReader(ProgramTest):
    def item(self, caption):
        return wait(lambda: find(self.index, "menu item", caption), "menu item %r" % caption)

    def check_window(self, window, title):
        expected_role, objects = WINDOWS[title]
        self.assertEqual(role(window), expected_role, title)
        self.assertEqual(name(window), title)
        for r, n in objects:
            try:
                wait(lambda: find(window, r, n), "%s %r" % (r, n), timeout=10)
            except AssertionError:
                self.fail("%s: no %s %r in\n%s" % (title, r, n, describe(window)))
        # Every control has a name; the page's own objects are the page's business.
        for a in walk(window, lambda a: role(a) != "document web"):
            if role(a) not in CONTAINERS and role(a) != "document web":
                self.assertTrue(name(a), "%s: a %s without a name in\n%s" % (title, role(a),
                                                                          describe(window)))

    def test_every_window_and_control(self):
        # Only the program's own windows are listed, never the web engine's hidden ones.
        self.assertEqual(sorted(name(w) for w in self.program.windows()),
                         sorted(["Index", "Просмотр"]))
        self.check_window(self.index, "Index")
        self.check_window(self.viewer, "Просмотр")
        for caption, binding in KEYS.items():
            self.assertEqual(self.item(caption).queryAction().getKeyBinding(0), binding)

        # The viewer's page is named after what it shows.
        folder = os.path.join(self.program.folder, "pages")
        os.mkdir(folder)
        first, _ = pages.write_pages(folder)

        for caption, title in (("Слайды", "Слайды"), ("Настройки", "Настройки"),
                               ("Адресная строка", "Адрес сайта или файла")):
            do(self.item(caption), "Press")
            self.check_window(self.program.window(title), title)

        spin = find(self.program.window("Слайды"), "spin button")
        value = spin.queryValue()
        self.assertEqual((value.currentValue, value.minimumValue, value.maximumValue),
                         (1000, 1, 100000000))
        self.assertEqual(spin.queryText().getText(0, -1), "1000")

        # The two dialogs of the saved lists; the chooser lists one saved list.
        self.program.press_without_waiting("Index", "menu item", "Сохранить список", "Press")
        dialog = self.program.window("Название")
        self.check_window(dialog, "Название")
        find(dialog, "text", "Название списка").queryEditableText().setTextContents("проба")
        do(find(dialog, "push button", "Принять"), "Press")
        self.program.window("Название", showing=False)
        self.program.press_without_waiting("Index", "menu item", "Загрузить список", "Press")
        chooser = self.program.window("Выберите список")
        self.check_window(chooser, "Выберите список")
        press_key(ESCAPE)
        self.program.window("Выберите список", showing=False)

        # The open-file dialog is a dialog with a caption, its name field has the focus.
        self.program.press_without_waiting("Index", "menu item", "Открыть", "Press")
        dialog = wait(lambda: next((w for w in self.program.windows()
                                    if role(w) == "dialog" and has(w, pyatspi.STATE_ACTIVE)),
                                   None), "the open-file dialog")
        self.assertTrue(name(dialog))
        focused = wait(lambda: next((a for a in walk(dialog) if has(a, pyatspi.STATE_FOCUSED)),
                                    None), "the focus in the open-file dialog")
        self.assertEqual(role(focused), "text")
        self.assertTrue(name(focused))
        press_key(ESCAPE)
        wait(lambda: dialog not in self.program.windows() or
             not has(dialog, pyatspi.STATE_SHOWING), "the open-file dialog gone")

        # The error box is an alert titled with the program's name.
        self.program.press_without_waiting("Index", "menu item", "Сохранить список", "Press")
        dialog = self.program.window("Название")
        find(dialog, "text", "Название списка").queryEditableText().setTextContents("нет/такой")
        do(find(dialog, "push button", "Принять"), "Press")
        box = self.program.window("Prosmotr")
        self.assertEqual(role(box), "alert")
        self.assertTrue(any("Cannot create file" in name(a) for a in walk(box)), describe(box))
        do(find(box, "push button"), "Press")
        self.program.window("Prosmotr", showing=False)

    def test_journey_by_actions(self):
        program = self.program
        folder = os.path.join(program.folder, "pages")
        os.mkdir(folder)
        paths = pages.write_pages(folder)
        server = pages.Server()
        self.addCleanup(server.close)
        playlist = find(self.index, "list", "Список")
        view = children(find(self.viewer, "filler", "Содержимое"))[0]

        def document():
            return find(self.viewer, "document web")

        def shows(title):
            wait(lambda: name(document()) == title, "the viewer showing %r" % title)

        # Add two files through the open-file dialog, typing their names into its name field.
        for path in paths:
            program.press_without_waiting("Index", "menu item", "Открыть", "Press")
            dialog = wait(lambda: next((w for w in program.windows()
                                        if role(w) == "dialog" and has(w, pyatspi.STATE_ACTIVE)),
                                       None), "the open-file dialog")
            field = wait(lambda: next((a for a in walk(dialog) if has(a, pyatspi.STATE_FOCUSED)
                                       and role(a) == "text"), None), "its name field")
            field.queryEditableText().setTextContents(path)
            accept = wait(lambda: next((a for a in find_all(dialog, "push button")
                                        if has(a, pyatspi.STATE_IS_DEFAULT) and
                                        has(a, pyatspi.STATE_ENABLED)), None), "its open button")
            do(accept, "Press")
            wait(lambda: not has(dialog, pyatspi.STATE_SHOWING), "the open-file dialog gone")
        wait(lambda: [name(c) for c in children(playlist)] == paths, "both files in the playlist")

        # Show the first: selecting it as a screen reader does is a user's pick.
        do(children(playlist)[0], "Toggle")
        shows(pages.FIRST)
        self.assertEqual(name(view), paths[0])

        # The slide show at 300 ms steps to the second, then stops.
        do(self.item("Слайды"), "Press")
        slides = program.window("Слайды")
        spin = find(slides, "spin button")
        spin.queryValue().currentValue = 300
        wait(lambda: spin.queryText().getText(0, -1) == "300", "the interval 300")
        do(find(slides, "push button", "Начать показ"), "Press")
        wait(lambda: find(slides, "push button", "Закончить показ"), "the show running")
        shows(pages.SECOND)
        do(find(slides, "push button", "Закончить показ"), "Press")
        wait(lambda: find(slides, "push button", "Начать показ"), "the show stopped")

        # Full screen and back.
        do(self.item("Настройки"), "Press")
        settings = program.window("Настройки")
        do(find(settings, "radio button", "Максимально"), "Toggle")
        wait(program.full_screen, "the viewer full screen")
        self.assertTrue(has(find(settings, "radio button", "Максимально"), pyatspi.STATE_CHECKED))
        do(find(settings, "radio button", "Нормально"), "Toggle")
        wait(program.framed, "the viewer back in its frame")

        # Offline, an address on the web is not fetched; online it is.
        do(self.item("Адресная строка"), "Press")
        address = program.window("Адрес сайта или файла")
        field = find(address, "text", "Адрес сайта или файла")
        field.queryEditableText().setTextContents(server.url)
        field.queryComponent().grabFocus()
        wait(lambda: has(field, pyatspi.STATE_FOCUSED), "the address field focused")
        press_key(RETURN)
        shows(pages.OFFLINE)
        self.assertEqual(server.requests, 0)
        box = find(settings, "check box", "Автономная работа")
        self.assertTrue(has(box, pyatspi.STATE_CHECKED))
        do(box, "Toggle")
        wait(lambda: not has(box, pyatspi.STATE_CHECKED), "the offline box unticked")
        field.queryComponent().grabFocus()
        wait(lambda: has(field, pyatspi.STATE_FOCUSED), "the address field focused")
        press_key(RETURN)
        shows(pages.ONLINE)
        self.assertGreater(server.requests, 0)

        # Save the playlist, clear it, load it back.
        program.press_without_waiting("Index", "menu item", "Сохранить список", "Press")
        dialog = program.window("Название")
        find(dialog, "text", "Название списка").queryEditableText().setTextContents("проба")
        do(find(dialog, "push button", "Принять"), "Press")
        program.window("Название", showing=False)
        expected = b"".join(p.encode() + b"\r\n" for p in paths)
        self.assertEqual(program.lists(), {"проба.si": expected})
        do(find(self.index, "push button", "Очистить список"), "Press")
        wait(lambda: playlist.childCount == 0, "the playlist empty")
        program.press_without_waiting("Index", "menu item", "Загрузить список", "Press")
        chooser = program.window("Выберите список")
        do(find(chooser, "list item", "проба.si"), "Press")
        program.window("Выберите список", showing=False)
        wait(lambda: [name(c) for c in children(playlist)] == paths, "the list loaded back")

        # And the exit command ends the program.
        do(find(self.index, "push button", "Выход"), "Press")
        self.assertTrue(program.ended())
        self.assertEqual(program.process.returncode, 0)


if __name__ == "__main__":
    main(TestScreenReader)
