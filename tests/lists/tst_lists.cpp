// Saving and loading lists in the real program: the list-name dialog, the list chooser and the
// save and load commands behind the keys S and L.
#include "Forms.h"
#include "Index.h"
#include "ListNameDlg.h"
#include "ListsFolder.h"
#include "LoadList.h"
#include "Main.h"
#include "Modal.h"
#include "Program.h"
#include "ProgramFolder.h"
#include "TApplication.h"
#include "TWebBrowser.h"
#include "XWindows.h"

#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>

#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Raw bytes in the file system's encoding, ending in a slash, so a name can be appended directly.
QByteArray folder() {
    return ProgramFolder::path();
}

// An empty name gives the folder itself, which is how the listing and the permission changes below
// address it.
QString inFolder(const QString &name) {
    return QFile::decodeName(folder()) + name;
}

// A failed check here returns from this helper and not from the test, which is marked as failed
// but runs on. The file is closed, and so complete on disk, on return.
void writeFile(const QString &name, const QByteArray &data) {
    QFile f(inFolder(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// The marker keeps an absent file apart from an empty one: saving an empty playlist must leave a
// file of zero bytes.
QByteArray readFile(const QString &name) {
    QFile f(inFolder(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Directories, FIFOs and hidden names count too, so two of these sorted snapshots differ when
// anything with a list name was added or removed. An overwritten file does not show, as names
// alone are compared.
QStringList listFilesInFolder() {
    return QDir(inFolder(QString()))
        .entryList({QStringLiteral("*.si"), QStringLiteral("*.SI")},
                   QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
}

QList<QByteArray> playlist() {
    QList<QByteArray> out;
    for (qsizetype i = 0; i < Form2->ListBox1->Count(); ++i)
        out << Form2->ListBox1->entry(i);
    return out;
}

// An empty list goes with a selection of -1, as saveThenLoadRoundTrips passes it.
void setPlaylist(const QList<QByteArray> &entries, int selected) {
    Form2->ListBox1->Clear();
    Form2->ListBox1->appendMany(entries);
    Form2->ListBox1->select(selected);
}

QStringList chooserRows() {
    QStringList rows;
    for (int i = 0; i < Form7->FileListBox1->Count(); ++i)
        rows << QFile::decodeName(Form7->FileListBox1->item(i));
    return rows;
}

// The point is in viewport coordinates, so clicks must be sent to the list's viewport. The row
// must exist: the -1 that rowOf gives for an absent name has no rectangle.
QPoint rowCentre(int row) {
    TFileListBox *list = Form7->FileListBox1;
    return list->visualRect(list->model()->index(row, 0)).center();
}

// The match is exact, including upper and lower case; an absent name gives -1.
int rowOf(const QString &name) {
    return int(chooserRows().indexOf(name));
}

// Types `text` as key presses carrying the characters, whatever the keyboard layout.
void type(QWidget *widget, const QString &text) {
    // The key code is 0, so the widget has just the text to go by. A character outside the basic
    // plane would arrive as two events, one for each surrogate.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Gives the Index window the menu key of a command, as the user does to save (S) or load (L),
// and runs `inDialog` inside the modal loop of `dialog` once it is the active window. Whatever
// fails, the dialog does not stay open. Returns whether the dialog came up.
bool command(Qt::Key key, TForm *dialog, const std::function<void()> &inDialog) {
    Form2->activateWindow();
    // Qt counts a tool window active once any window of its owner has the focus: wait for the
    // focus itself, here and in the dialog.
    if (!waitForFocus(Form2))
        return false;
    Form2->ListBox1->setFocus();
    // Turns true once the dialog is modal and has the focus. A failed wait leaves the lambda early
    // with this still false, so the caller's QVERIFY fails as well.
    bool seen = false;
    QObject whileHere; // the check is dropped if no dialog came up before this returns
    // Queued before the key is pressed, because the key press does not return until the dialog's
    // modal loop ends. The timer therefore fires inside that loop. The lambda refers to locals of
    // this function and must not run after it has returned.
    QTimer::singleShot(0, &whileHere, [&] {
        // The destructor runs on each way out of the lambda, including the early returns hidden in
        // the check macros. Without it a failed check would leave the modal loop running and the
        // key click below would hang.
        struct CloseAfter {
            TForm *form;
            ~CloseAfter() {
                if (form->isVisible())
                    form->close();
            }
        } closeAfter{dialog};
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == dialog, 5000);
        QVERIFY(waitForFocus(dialog));
        // Set before the steps run: a check failing inside inDialog marks the test as failed but
        // still counts as the dialog having come up.
        seen = true;
        inDialog();
    });
    // Blocks here for as long as the dialog is open; the lambda above does its work during this
    // call.
    QTest::keyClick(Form2->ListBox1, key);
    return seen;
}

// Tabs to the name dialog's name field from wherever the focus was left last time; entering it
// by the keyboard selects its whole text.
void tabToNameField() {
    // The dialog's stops are the field and two buttons, so two Tabs suffice from the first button
    // and one from the second. The bound ends the loop if the field cannot be reached.
    for (int i = 0; i < 3 && QApplication::focusWidget() != Form6->Edit1; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form6->Edit1));
    // The tests rely on this selection: the first character typed, or one Backspace, replaces or
    // removes the whole old name.
    QCOMPARE(Form6->Edit1->selectedText(), Form6->Edit1->text());
}

// Switches the file system rights of this thread to those of the user "nobody" and back.
void becomeOrdinaryUser(bool on) {
    // The effective user stays root, which is what allows the way back. While the file system user
    // is not 0, the kernel also withholds root's right to bypass file permissions.
    if (on) {
        ::setfsgid(65534);
        ::setfsuid(65534);
    } else {
        ::setfsuid(0);
        ::setfsgid(0);
    }
}

// Covers a name with multi-byte characters, an empty entry, a blank inside a path, and blanks at
// both ends that must survive saving and loading.
const QList<QByteArray> SampleEntries = {"/home/user/Лето/1.jpg", "", "/tmp/a b.png", " spaced "};
// Each entry is followed by CR LF, the last one too. The empty second entry thus appears as a bare
// CR LF, and four entries give four line ends.
const QByteArray SampleFile = "/home/user/Лето/1.jpg\r\n\r\n/tmp/a b.png\r\n spaced \r\n";
} // namespace

// Drives the program's own windows: Form2 with the playlist, Form6 asking for a name and Form7
// offering the saved lists. Qt Test runs the slots in the order of declaration, and that order
// matters, because the forms and the files in the program folder carry over from one test to the
// next. Form7 reads its names once, and Form6 keeps its position, text and focus, so tests about a
// first showing must stay ahead of others that open the same form.
class TestLists : public QObject {
    Q_OBJECT

private slots:
    void init() { failOnConnectionWarnings(); }
    void initTestCase() {
        // The lists go to the program folder, a folder of its own for this run.
        QCOMPARE(ListsFolder::path(), folder());
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        // Mixed case tells the sort orders apart: by plain byte values "B.si" would come before
        // "a.si".
        writeFile(QStringLiteral("a.si"), "a\r\n");
        writeFile(QStringLiteral("B.si"), "b\r\n");
        writeFile(QStringLiteral("c.si"), "c\r\n");
        writeFile(QStringLiteral("d.SI"), "d\r\n");
        writeFile(QStringLiteral("ro.si"), "read-only\r\n");
        QVERIFY(QFile::setPermissions(inFolder(QStringLiteral("ro.si")),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // The doubled ending shows that the chooser displays the full file name and strips
        // nothing.
        writeFile(QStringLiteral("Лето.si.si"), "summer\r\n");
        // From here on come names the chooser must leave out: a wrong ending, a hidden file, a
        // directory and a FIFO.
        writeFile(QStringLiteral("old.si.bak"), "not a list\r\n");
        writeFile(QStringLiteral(".y.si"), "hidden\r\n");
        writeFile(QStringLiteral("notes.txt"), "not a list\r\n");
        // Also used by saveFailureShowsTheErrorBox, which needs it to exist and to be empty.
        QVERIFY(QDir().mkdir(inFolder(QStringLiteral("x.si"))));
        QCOMPARE(::mkfifo(QFile::encodeName(inFolder(QStringLiteral("z.si"))).constData(), 0600),
                 0);
    }

    // First: the chooser reads the names at its first showing.
    void chooserListsListFilesSortedWithoutCase() {
        const QList<QByteArray> before = {"kept"};
        setPlaylist(before, 0);
        QVERIFY(command(Qt::Key_L, Form7, [] {
            // Six of the eleven names made in initTestCase.
            QCOMPARE(chooserRows(),
                     QStringList({"Лето.si.si", "a.si", "B.si", "c.si", "d.SI", "ro.si"}));
            QCOMPARE(Form7->FileListBox1->ItemIndex(), -1);
            QTRY_COMPARE(Form7->frameGeometry().topLeft(), QPoint(272, 257)); // once framed
            QCOMPARE(Form7->size(), QSize(191, 107));
            QCOMPARE(Form7->FileListBox1->geometry(), QRect(0, 0, 191, 107));
            QCOMPARE(
                Form7->FileListBox1->visualRect(Form7->FileListBox1->model()->index(0, 0)).height(),
                13);
            // The reading left the process in the program folder.
            QCOMPARE(QDir::currentPath() + QLatin1Char('/'), QFile::decodeName(folder()));
            // With nothing selected neither Enter nor a double-click does anything.
            QWidget *list = Form7->FileListBox1;
            QCOMPARE(QApplication::focusWidget(), list);
            QTest::keyClick(list, Qt::Key_Return);
            // A point in the blank area under the rows. Six rows of 13 pixels stacked from 0 put
            // the last centre at 71, and 71 + 13 = 84 is past that row's end at 77.
            const int below = rowCentre(Form7->FileListBox1->Count() - 1).y() + 13;
            QVERIFY(below < Form7->FileListBox1->viewport()->height());
            QTest::mouseDClick(Form7->FileListBox1->viewport(), Qt::LeftButton, {},
                               QPoint(20, below));
            QCOMPARE(Form7->FileListBox1->ItemIndex(), -1);
            // mrNone means that the modal loop has not been told to end; closing the window then
            // turns it into mrCancel.
            QCOMPARE(Form7->ModalResult(), int(mrNone));
            QVERIFY(Form7->isVisible());
            Form7->windowHandle()->close(); // as the title bar's close button does
        }));
        QVERIFY(!Form7->isVisible());
        QCOMPARE(Form7->ModalResult(), int(mrCancel));
        QCOMPARE(playlist(), before);
        QCOMPARE(Form2->ListBox1->ItemIndex(), 0);
    }

    // First showing of the name dialog: centred on the viewer by outer frames. Shown again, it is
    // where it was left: there, and where the user dragged it.
    void nameDialogCentredOnTheViewerThenWhereLeft() {
        // Filled inside the dialog and carried from one showing to the next as the position
        // expected there.
        QRect left;
        QVERIFY(command(Qt::Key_S, Form6, [&] {
            // Wait for the window manager's frame: until then there is no outer rectangle to
            // measure or to centre.
            QTRY_VERIFY_WITH_TIMEOUT(xw::outerRect(Form6).isValid(), 10000);
            const QRect viewer = xw::outerRect(Form1);
            QVERIFY(viewer.isValid());
            const QPoint centred = TForm::centeredOn(viewer, xw::outerRect(Form6).size());
            QTRY_COMPARE_WITH_TIMEOUT(xw::outerRect(Form6).topLeft(), centred, 10000);
            QCOMPARE(xw::clientRect(Form6).size(), QSize(184, 71));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form6->Edit1));
            QCOMPARE(Form6->Edit1->text(), QStringLiteral("Список"));
            QCOMPARE(Form6->Edit1->selectedText(), QStringLiteral("Список"));
            QVERIFY(Form6->BitBtn1->isEnabled());
            QVERIFY(!Form6->BitBtn1->icon().isNull());
            QVERIFY(!Form6->BitBtn2->icon().isNull());
            left = xw::outerRect(Form6);
            QTest::keyClick(Form6->Edit1, Qt::Key_Escape);
        }));
        // The first pass reopens the dialog without moving it; the second also drags it 100 pixels
        // left and 170 down.
        for (const QPoint by : {QPoint(), QPoint(-100, 170)}) {
            // Still null if the first showing stopped at a failed check before recording the
            // position.
            QVERIFY(!left.isNull());
            QVERIFY(command(Qt::Key_S, Form6, [&] {
                // On the screen and active by now: where it was left.
                QTRY_COMPARE_WITH_TIMEOUT(xw::outerRect(Form6), left, 10000);
                QVERIFY(xw::viewable(Form6));
                if (!by.isNull()) {
                    // Down and to the left, clear of the other windows' edges that window
                    // managers snap to.
                    const QPoint moved = xw::dragByTitleBar(Form6, by);
                    // Compared with the movement that the drag reports, not with the one asked
                    // for.
                    QTRY_COMPARE_WITH_TIMEOUT(xw::outerRect(Form6).topLeft(),
                                              left.topLeft() + moved, 10000);
                    // The showing after the loop checks this dragged position.
                    left = xw::outerRect(Form6);
                }
                QTest::keyClick(Form6->Edit1, Qt::Key_Escape);
            }));
        }
        QVERIFY(command(Qt::Key_S, Form6, [&] {
            QTRY_COMPARE_WITH_TIMEOUT(xw::outerRect(Form6), left, 10000);
            QTest::keyClick(Form6->Edit1, Qt::Key_Escape);
        }));
        // Hiding reaches the screen with a delay, so wait until the dialog is really gone before
        // the next test.
        QTRY_VERIFY_WITH_TIMEOUT(!xw::viewable(Form6), 10000);
    }

    void acceptOrCancel_data() {
        // Also the name of the file, different in each row and not among the prepared ones, so a
        // file found afterwards comes from that row's save.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tabs"); // from the name field: 1 "Принять", 2 "Отмена"
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("click Принять") << "click-ok" << 0 << "click ok" << true;
        QTest::newRow("Enter in the field") << "enter" << 0 << "Return" << true;
        QTest::newRow("keypad Enter in the field") << "keypad" << 0 << "Enter" << true;
        QTest::newRow("Enter on Принять") << "enter-ok" << 1 << "Return" << true;
        QTest::newRow("Space on Принять") << "Лето" << 1 << "Space" << true;
        QTest::newRow("click Отмена") << "click-cancel" << 0 << "click cancel" << false;
        QTest::newRow("Esc in the field") << "esc" << 0 << "Escape" << false;
        QTest::newRow("Esc on Принять") << "esc-ok" << 1 << "Escape" << false;
        QTest::newRow("Enter on Отмена") << "enter-cancel" << 2 << "Return" << false;
        QTest::newRow("Space on Отмена") << "space-cancel" << 2 << "Space" << false;
        QTest::newRow("title bar close") << "closed" << 0 << "close" << false;
    }
    // Saves or cancels in the way the row names, checks the folder and the playlist, then opens
    // the dialog a second time to see what it remembered.
    void acceptOrCancel() {
        QFETCH(QString, name);
        QFETCH(int, tabs);
        QFETCH(QString, action);
        QFETCH(bool, accepted);
        setPlaylist(SampleEntries, 2);
        const QStringList before = listFilesInFolder();
        QVERIFY(command(Qt::Key_S, Form6, [&] {
            tabToNameField();
            type(Form6->Edit1, name); // replaces the selected text
            QCOMPARE(Form6->Edit1->text(), name);
            // The name just typed is not empty, so "Принять" is enabled and takes its place in the
            // Tab order.
            for (int i = 0; i < tabs; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const QHash<QString, Qt::Key> keys = {{"Return", Qt::Key_Return},
                                                  {"Enter", Qt::Key_Enter},
                                                  {"Space", Qt::Key_Space},
                                                  {"Escape", Qt::Key_Escape}};
            if (action == QLatin1String("click ok"))
                QTest::mouseClick(Form6->BitBtn1, Qt::LeftButton);
            else if (action == QLatin1String("click cancel"))
                QTest::mouseClick(Form6->BitBtn2, Qt::LeftButton);
            else if (action == QLatin1String("close"))
                Form6->windowHandle()->close();
            else
                QTest::keyClick(QApplication::focusWidget(), keys.value(action),
                                action == QLatin1String("Enter") ? Qt::KeypadModifier
                                                                 : Qt::NoModifier);
            // The result is set while the key or click is being handled, so it can be read before
            // the modal loop has returned.
            QCOMPARE(Form6->ModalResult(), int(accepted ? mrOk : mrCancel));
        }));
        QVERIFY(!Form6->isVisible());
        // The user types the bare name; saving adds the ending.
        const QString file = name + QStringLiteral(".si");
        if (accepted) {
            QCOMPARE(readFile(file), SampleFile);
        } else {
            QCOMPARE(listFilesInFolder(), before);
        }
        // The playlist and its selection stay; the name is offered again at the next save, and
        // the focus is back where it was left.
        QCOMPARE(playlist(), SampleEntries);
        QCOMPARE(Form2->ListBox1->ItemIndex(), 2);
        QWidget *const buttons[] = {Form6->Edit1, Form6->BitBtn1, Form6->BitBtn2};
        // A mouse click moves the focus to the button clicked; in the other cases it stays where
        // the Tabs put it. "Enter on Отмена" has tabs = 2 and so expects BitBtn2.
        QWidget *const left = action == QLatin1String("click ok")       ? Form6->BitBtn1
                              : action == QLatin1String("click cancel") ? Form6->BitBtn2
                                                                        : buttons[tabs];
        QVERIFY(command(Qt::Key_S, Form6, [&] {
            QCOMPARE(Form6->Edit1->text(), name);
            QCOMPARE(QApplication::focusWidget(), left);
            // The text is selected again just when the field itself gets the focus back.
            if (left == Form6->Edit1)
                QCOMPARE(Form6->Edit1->selectedText(), name);
            QVERIFY(Form6->BitBtn1->isEnabled());
            QTest::keyClick(Form6->Edit1, Qt::Key_Escape);
        }));
    }

    void emptyNameIsNeverAccepted() {
        const QStringList before = listFilesInFolder();
        QVERIFY(command(Qt::Key_S, Form6, [&] {
            tabToNameField();
            // One press empties the field, because tabToNameField left the whole name selected.
            QTest::keyClick(Form6->Edit1, Qt::Key_Backspace);
            QCOMPARE(Form6->Edit1->text(), QString());
            QVERIFY(!Form6->BitBtn1->isEnabled());
            // Both ways to accept are tried; mrNone afterwards shows that neither ended the
            // dialog.
            QTest::keyClick(Form6->Edit1, Qt::Key_Return);
            QTest::mouseClick(Form6->BitBtn1, Qt::LeftButton);
            QCOMPARE(Form6->ModalResult(), int(mrNone));
            QTest::keyClick(Form6->Edit1, Qt::Key_Escape);
            QCOMPARE(Form6->ModalResult(), int(mrCancel));
        }));
        QCOMPARE(listFilesInFolder(), before);
        // The empty text is kept after cancelling, so the button must come up disabled at this
        // showing and be enabled once something is typed.
        QVERIFY(command(Qt::Key_S, Form6, [&] {
            QCOMPARE(Form6->Edit1->text(), QString());
            QVERIFY(!Form6->BitBtn1->isEnabled());
            type(Form6->Edit1, QStringLiteral("Список"));
            QVERIFY(Form6->BitBtn1->isEnabled());
            QTest::keyClick(Form6->Edit1, Qt::Key_Escape);
        }));
    }

    void saveFailureShowsTheErrorBox() {
        const QStringList before = listFilesInFolder();
        QString shown;
        QVERIFY(command(Qt::Key_S, Form6, [&] {
            tabToNameField();
            // The directory x.si exists, so the failure expected here is not that of a missing
            // path. The list must be refused and the directory stay empty.
            type(Form6->Edit1, QStringLiteral("x.si/inside"));
            // Arranged before Enter, since that key leads to the save that brings up the box.
            acceptErrorBox(&shown);
            QTest::keyClick(Form6->Edit1, Qt::Key_Return);
        }));
        // The message has the full path with the added ending, closed by a full stop: "inside"
        // becomes "inside.si" and then "inside.si.".
        QTRY_COMPARE(shown, QStringLiteral("Cannot create file ") +
                                inFolder(QStringLiteral("x.si/inside.si.")));
        QCOMPARE(listFilesInFolder(), before);
        QVERIFY(QDir(inFolder(QStringLiteral("x.si"))).isEmpty());
    }

    // Depends on an earlier test having shown Form7. Were this its first showing, the names would
    // be read after the save and later.si would be listed.
    void listSavedAfterFirstShowingIsNotListed() {
        QVERIFY(command(Qt::Key_S, Form6, [&] {
            tabToNameField();
            type(Form6->Edit1, QStringLiteral("later"));
            QTest::keyClick(Form6->Edit1, Qt::Key_Return);
        }));
        QVERIFY(QFile::exists(inFolder(QStringLiteral("later.si"))));
        QVERIFY(command(Qt::Key_L, Form7, [] {
            QVERIFY(!chooserRows().contains(QStringLiteral("later.si")));
            Form7->windowHandle()->close();
        }));
        // A new chooser, as the next start of the program makes, reads the names afresh.
        TForm7 *const chooser = Form7;
        {
            // The global is put back right after the construction, so it cannot be left pointing
            // at this local form, which is destroyed at the end of the block.
            TForm7 fresh;
            Form7 = chooser;
            fresh.show();
            bool listed = false;
            for (int i = 0; i < fresh.FileListBox1->Count(); ++i)
                listed |= fresh.FileListBox1->item(i) == "later.si";
            QVERIFY(listed);
        }
    }

    void saveThenLoadRoundTrips_data() {
        QTest::addColumn<QList<QByteArray>>("entries");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("entries") << SampleEntries << SampleFile;
        // No entries means no bytes at all, not a single line end.
        QTest::newRow("empty playlist") << QList<QByteArray>() << QByteArray();
    }
    void saveThenLoadRoundTrips() {
        QFETCH(QList<QByteArray>, entries);
        QFETCH(QByteArray, bytes);
        // Selects the last entry; for the empty playlist this comes to -1, no selection.
        setPlaylist(entries, int(entries.size()) - 1);
        QVERIFY(command(Qt::Key_S, Form6, [&] {
            tabToNameField();
            // This file already has content, so the comparison below also shows that saving
            // replaces the old bytes instead of adding to them.
            type(Form6->Edit1, QStringLiteral("a")); // a list the chooser has listed
            QTest::keyClick(Form6->Edit1, Qt::Key_Return);
        }));
        QCOMPARE(readFile(QStringLiteral("a.si")), bytes);

        // Different entries go in between, so the loaded ones cannot be leftovers.
        const QList<QByteArray> other = {"/other/one", "/other/two"};
        setPlaylist(other, 1);
        QVERIFY(command(Qt::Key_L, Form7, [] {
            QTest::mouseDClick(Form7->FileListBox1->viewport(), Qt::LeftButton, {},
                               rowCentre(rowOf(QStringLiteral("a.si"))));
        }));
        QVERIFY(!Form7->isVisible());
        // A successful load also ends in mrCancel, so this result does not tell whether a list was
        // loaded; the playlist does.
        QCOMPARE(Form7->ModalResult(), int(mrCancel));
        QCOMPARE(playlist(), entries);
        // Loading leaves nothing selected, although the second entry was selected before.
        QCOMPARE(Form2->ListBox1->ItemIndex(), -1);

        // The chooser comes back with the same rows and the loaded file still selected.
        const QStringList rows = chooserRows();
        QVERIFY(command(Qt::Key_L, Form7, [&] {
            QCOMPARE(chooserRows(), rows);
            QCOMPARE(Form7->FileListBox1->ItemIndex(), rowOf(QStringLiteral("a.si")));
            Form7->windowHandle()->close();
        }));
    }

    // The keyboard's way through the chooser: Enter on the selected row loads it as a
    // double-click does, Esc closes the chooser; neither touches the playlist otherwise.
    void chooserKeys_data() {
        QTest::addColumn<QString>("row"); // the row selected first, by the arrow keys
        QTest::addColumn<int>("key");
        QTest::addColumn<QList<QByteArray>>("after"); // the playlist afterwards
        const QList<QByteArray> kept = {"kept", "too"};
        QTest::newRow("Enter loads")
            << "ro.si" << int(Qt::Key_Return) << QList<QByteArray>({"read-only"});
        QTest::newRow("keypad Enter loads")
            << "ro.si" << int(Qt::Key_Enter) << QList<QByteArray>({"read-only"});
        QTest::newRow("Esc closes") << "ro.si" << int(Qt::Key_Escape) << kept;
        // The modifier is packed into the same integer as the key and split off again by
        // fromCombined in the test.
        QTest::newRow("Shift+Enter does nothing")
            << "ro.si" << (Qt::SHIFT | Qt::Key_Return).toCombined() << kept;
    }
    void chooserKeys() {
        QFETCH(QString, row);
        QFETCH(int, key);
        QFETCH(QList<QByteArray>, after);
        setPlaylist({"kept", "too"}, 1);
        const QKeyCombination combination = QKeyCombination::fromCombined(key);
        // Noted inside the dialog, because command() closes a dialog that is still open and would
        // hide the difference.
        bool closedByKey = false;
        QVERIFY(command(Qt::Key_L, Form7, [&] {
            TFileListBox *list = Form7->FileListBox1;
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
            QTest::keyClick(list, Qt::Key_Home);
            // Home selects row 0 and each Down moves one row on, five of them for row 5. An absent
            // name gives -1 and ends the loop at once; the second condition stops it at the last
            // row.
            while (list->ItemIndex() < rowOf(row) && list->ItemIndex() < list->Count() - 1)
                QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(list->ItemIndex(), rowOf(row));
            QTest::keyClick(list, combination.key(), combination.keyboardModifiers());
            closedByKey = !Form7->isVisible();
        }));
        QCOMPARE(closedByKey, combination.keyboardModifiers() == Qt::NoModifier);
        // Holds for Shift+Enter too, where command() closes the dialog.
        QCOMPARE(Form7->ModalResult(), int(mrCancel));
        QCOMPARE(playlist(), after);
    }

    // Loading must manage without write permission on the file.
    void readOnlyListLoads() {
        setPlaylist({"x"}, 0);
        QVERIFY(command(Qt::Key_L, Form7, [] {
            QTest::mouseDClick(Form7->FileListBox1->viewport(), Qt::LeftButton, {},
                               rowCentre(rowOf(QStringLiteral("ro.si"))));
        }));
        QCOMPARE(playlist(), QList<QByteArray>({"read-only"}));
    }

    void unloadableFileKeepsThePlaylist_data() {
        QTest::addColumn<QString>("damage");
        // Empty where the failure must pass without a message box.
        QTest::addColumn<QString>("error");
        QTest::newRow("deleted") << "delete" << QString();
        QTest::newRow("replaced by a FIFO") << "fifo" << QString();
        QTest::newRow("not readable")
            << "unreadable"
            << QStringLiteral("Cannot open file ") + inFolder(QStringLiteral("c.si."));
    }
    // Spoils c.si after the chooser has read its names, tries to load it, and expects the chooser
    // to stay open and the playlist with its selection to be unchanged.
    void unloadableFileKeepsThePlaylist() {
        QFETCH(QString, damage);
        QFETCH(QString, error);
        const QString path = inFolder(QStringLiteral("c.si"));
        const QByteArray native = QFile::encodeName(path);
        // Start from a regular, readable file whatever the previous row left behind.
        QFile::remove(path);
        writeFile(QStringLiteral("c.si"), "c\r\n");
        const QList<QByteArray> before = {"kept", "too"};
        setPlaylist(before, 1);
        // Root reads whatever the permissions say: the reading then runs with the file system
        // rights of an ordinary user, who may pass through the program folder.
        const bool asRoot = ::geteuid() == 0;
        const QFile::Permissions folderPermissions = QFile::permissions(inFolder(QString()));
        if (damage == QLatin1String("delete")) {
            QVERIFY(QFile::remove(path));
        } else if (damage == QLatin1String("fifo")) {
            QVERIFY(QFile::remove(path));
            // Opening a FIFO for reading normally blocks until there is a writer, so a load that
            // simply opened it would hang the program.
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else {
            QCOMPARE(::chmod(native.constData(), 0), 0);
            // Without the right to pass through the folder, the other user would fail at the
            // folder and not at the file's own permissions.
            if (asRoot)
                QVERIFY(QFile::setPermissions(inFolder(QString()),
                                              folderPermissions | QFile::ExeOther));
        }
        QString shown;
        bool stayedOpen = false;
        QVERIFY(command(Qt::Key_L, Form7, [&] {
            if (!error.isEmpty())
                acceptErrorBox(&shown);
            // The row is still there although the file may be gone, since the chooser keeps the
            // names it read earlier.
            const int row = rowOf(QStringLiteral("c.si"));
            QVERIFY(row >= 0);
            // The rights are lowered just around the double-click, during which the load is
            // attempted.
            if (asRoot && !error.isEmpty())
                becomeOrdinaryUser(true);
            QTest::mouseDClick(Form7->FileListBox1->viewport(), Qt::LeftButton, {}, rowCentre(row));
            if (asRoot && !error.isEmpty())
                becomeOrdinaryUser(false);
            QCOMPARE(Form7->FileListBox1->ItemIndex(), row);
            // Leaves time for a close that comes late to show itself.
            QTest::qWait(100);
            // Only recorded here and checked after the clean-up, so a chooser that closed wrongly
            // does not leave c.si spoilt for later tests.
            stayedOpen = Form7->isVisible() && QApplication::activeModalWidget() == Form7;
            Form7->windowHandle()->close();
        }));
        if (asRoot)
            becomeOrdinaryUser(false);
        QFile::setPermissions(inFolder(QString()), folderPermissions);
        // Removal needs rights on the folder and not on the file, so it works for mode 0 too.
        // Writing straight to the FIFO could block, so it has to go first.
        QFile::remove(path);
        writeFile(QStringLiteral("c.si"), "c\r\n");
        QVERIFY(stayedOpen);
        QCOMPARE(shown, error);
        QCOMPARE(playlist(), before);
        QCOMPARE(Form2->ListBox1->ItemIndex(), 1);
    }
};

int main(int argc, char **argv) {
    return runTests<TestLists>(argc, argv);
}
#include "tst_lists.moc"
