// The Index window inside the real program: open, show, clear, exit, menu keys, resize rule,
// files dropped in by a drag source of its own process, removing and moving entries.
#include "../tools/XWindows.h"
#include "Address.h"
#include "Forms.h"
#include "Index.h"
#include "Main.h"
#include "Modal.h"
#include "Program.h"
#include "TApplication.h"
#include "TWebBrowser.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

#include <sys/stat.h>

namespace {
// The path as the file system's bytes, which is the form the list box keeps its entries in.
QByteArray bytes(const QString &path) {
    return QFile::encodeName(path);
}

// A QVERIFY that fails in a helper leaves only the helper: the failure is recorded, but the
// calling test goes on. The file is closed when `f` goes out of scope, so the data is written out
// by the time this returns.
void writeFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Runs `inDialog` on the open-file dialog once the open command has shown it.
void whenDialogOpens(const std::function<void(QFileDialog *)> &inDialog, bool *seen = nullptr) {
    whenModalOpens<QFileDialog>(inDialog, seen, 5000);
}
// What a drag source in its own process reported: one line per step of the exchange.
struct Drag {
    // The rest of the line after its first word. A field stays empty when the source prints no
    // such line, which is how a test sees that a refused drag never finished.
    QString target, status, finished;
};

// Where a point of `widget` is on the screen as the X server has it. The program maps a drop's
// point with its own idea of where its window is, so that idea has to have caught up too.
void screenPoint(QWidget *widget, QPoint at, QPoint *root) {
    // QPoint(0, 0) is what isNull() tests for, so the top left corner itself can't be asked for:
    // it means the middle.
    QWidget *window = widget->window();
    const QPoint inWindow = widget->mapTo(window, at.isNull() ? widget->rect().center() : at);
    // On a time-out this returns with `*root` untouched, so callers start from a point of their
    // own.
    QTRY_COMPARE(window->geometry().topLeft(), xw::clientRect(window).topLeft());
    *root = xw::clientRect(window).topLeft() + inWindow;
}

// Drags `uris` from a separate XDND source onto `widget` at `at` (its middle by default) and
// drops them there if the window under that point accepts.
void dragOnto(QWidget *widget, const QString &actions, const QStringList &uris, Drag *out,
              QPoint at = {}) {
    QPoint root;
    screenPoint(widget, at, &root);
    QProcess source;
    source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The spy is made before the start so that the signal can't be missed. Waiting through it runs
    // this process's event loop, which has to answer the drag, as the target window lives here.
    // QProcess::waitForFinished() would block that loop and the source would wait in vain.
    QSignalSpy done(&source, &QProcess::finished);
    source.start(QStringLiteral(XDND_SOURCE),
                 QStringList{QString::number(root.x()), QString::number(root.y()), actions} + uris);
    // These checks leave `out` as it was, so a source that fails or hangs shows up as a recorded
    // failure and not as a refused drag.
    QVERIFY2(done.wait(60000), "the drag source did not finish");
    QCOMPARE(source.exitStatus(), QProcess::NormalExit);
    QCOMPARE(source.exitCode(), 0);
    // If a line of one kind comes more than once, the last one counts. A field with no line this
    // time keeps what `out` held before, which matters when the same Drag is used for several
    // drags.
    for (const QString &line : QString::fromUtf8(source.readAllStandardOutput()).split('\n')) {
        if (line.startsWith(QStringLiteral("target ")))
            out->target = line.mid(7);
        else if (line.startsWith(QStringLiteral("status ")))
            out->status = line.mid(7);
        else if (line.startsWith(QStringLiteral("finished ")))
            out->finished = line.mid(9);
    }
}

// The window a drop on the middle of `widget` would go to, as the X server has it now.
QString dropTargetAt(QWidget *widget) {
    const QWidget *window = widget->window();
    const QPoint root =
        xw::clientRect(window).topLeft() + widget->mapTo(window, widget->rect().center());
    // Started with --which, the source takes only a point, no actions or URIs, and its answer has
    // the same "target " prefix that dragOnto() cuts off: seven characters, hence mid(7). An empty
    // answer gives an empty string.
    QProcess probe;
    probe.start(QStringLiteral(XDND_SOURCE),
                {QStringLiteral("--which"), QString::number(root.x()), QString::number(root.y())});
    probe.waitForFinished(10000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().mid(7);
}

// Moves the Index window off the viewer for a while, and back at the end: the Index window is
// only kept above the viewer while the program is active and no modal dialog is open, so
// otherwise the viewer may cover it.
struct IndexClearOfViewer {
    // Initialised before the constructor's body runs, so it holds the place from before the move.
    // frameGeometry() and move() both count the window's frame, so moving back to `home` doesn't
    // shift the window by the frame's thickness.
    const QPoint home = Form2->frameGeometry().topLeft();
    IndexClearOfViewer() { Form2->move(800, 80); }
    ~IndexClearOfViewer() { Form2->move(home); }
};

// Notes when a drag reaches a widget, before the widget answers it.
struct DragArrival : QObject {
    bool arrived = false;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::DragMove || event->type() == QEvent::DragEnter)
            arrived = true;
        // The base class returns false, so the event goes on to the widget and the drag is
        // answered as usual.
        return QObject::eventFilter(watched, event);
    }
};

// The middle of a window of another process on the screen, once the X server shows it.
void middleOfWindow(const QString &id, QPoint *middle) {
    // `info` is filled anew on each try, so after the wait it holds the output that said
    // IsViewable, and the fields below are read from that same output.
    QString info;
    QTRY_VERIFY((info = xw::run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}))
                    .contains(QLatin1String("IsViewable")));
    // Reads one number from xwininfo's text, or 0 if the field isn't there. The match minds case,
    // so "Width" doesn't pick up the "Border width" line. A window at x 40 that is 120 wide has
    // its middle at 40 + 60 = 100.
    auto field = [&](const char *name) {
        const QRegularExpression re(QLatin1String(name) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    *middle = QPoint(field("Absolute upper-left X") + field("Width") / 2,
                     field("Absolute upper-left Y") + field("Height") / 2);
}

// Lower-case hexadecimal without padding, so id 26 is "0x1a". This has to be the form the drag
// source prints, because the tests compare the two as text.
QString windowId(QWidget *window) {
    return QStringLiteral("0x%1").arg(window->winId(), 0, 16);
}

// Raw bytes, so a name that isn't valid UTF-8 is compared exactly and not after a lossy conversion
// to text.
QByteArrayList entriesOf(const TListBox *list) {
    QByteArrayList out;
    for (qsizetype i = 0; i < list->Count(); ++i)
        out << list->entry(i);
    return out;
}
} // namespace

// The tests drive the program's real windows through the global forms, and Qt Test runs them in
// the order they are declared. Window size, focus, entries and the page shown carry over from one
// test to the next, so a test sets up what it depends on, and the order of a few of them matters.
class TestIndex : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Paths made by initTestCase() inside `dir`, which is deleted with everything in it when the
    // test object goes. `missing` is only a path: no file is created for it.
    QString picture, page, folder, fifo, missing;
    QByteArray latin1Name; // a file name that is not UTF-8

    // The viewer's page. Its url() and its loadStarted signal are how the tests tell whether an
    // entry was shown.
    QWebEnginePage *page_() { return Form1->WebBrowser1->view()->page(); }
    void clickRow(int row) {
        // visualRect() is in the viewport's coordinates, so the click has to go to the viewport
        // and not to the list box around it. The row must be scrolled into view, or its middle
        // lies outside.
        QWidget *vp = Form2->ListBox1->viewport();
        QTest::mouseClick(
            vp, Qt::LeftButton, {},
            Form2->ListBox1->visualRect(Form2->ListBox1->model()->index(row, 0)).center());
    }
    // Fills the list directly, without the open dialog, so paths the dialog wouldn't hand over,
    // such as a missing file or a folder, can be entries too.
    void setEntries(const QStringList &paths) {
        Form2->ListBox1->Clear();
        QList<QByteArray> list;
        for (const QString &p : paths)
            list << bytes(p);
        Form2->ListBox1->appendMany(list);
    }

private slots:
    // Qt Test calls init() before each test function and again for each data row.
    void init() { failOnConnectionWarnings(); }
    void initTestCase() {
        QVERIFY(dir.isValid());
        picture = dir.filePath(QStringLiteral("red.png"));
        // A real image, saved as PNG, as the tests load it in the viewer. The other files need
        // less.
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(picture));
        page = dir.filePath(QStringLiteral("page.html"));
        writeFile(page, "<html><body>page</body></html>");
        // Only the name matters: the filter test looks for the upper-case extension, and nothing
        // loads the content.
        writeFile(dir.filePath(QStringLiteral("PHOTO.JPG")), "not really a jpeg");
        // The folder and the fifo are named like pictures, so a test that sees them left out knows
        // it was for their kind and not for their extension. A plain open of a fifo for reading
        // would also block until something writes to it.
        folder = dir.filePath(QStringLiteral("folder.png"));
        QVERIFY(QDir().mkdir(folder));
        fifo = dir.filePath(QStringLiteral("fifo.png"));
        QCOMPARE(mkfifo(bytes(fifo).constData(), 0600), 0);
        missing = dir.filePath(QStringLiteral("missing.png"));
        // The byte E9 is an accented e in Latin-1, but before a space it is not valid UTF-8. The
        // space and the # are there because both must be percent-encoded in a URL.
        latin1Name = bytes(dir.path()) + "/caf\xe9 #1.png";
        {
            QFile f(QFile::decodeName(latin1Name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Frame margins and positions are known only once the window manager has put the window on
        // screen, and the tests below compare them.
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
    }

    void startsCentredOnTheViewerWithFocusOnOpen() {
        // Has to run before the tests that resize the window or move the focus. The position is
        // tried repeatedly because the window manager reports it some time after the window is
        // shown.
        QTRY_COMPARE(Form2->frameGeometry().topLeft(), QPoint(347, 202));
        QCOMPARE(Form2->frameGeometry().size(), QSize(233, 185));
        // Form2's own focusWidget() names the control that has the focus within that window, even
        // while another window is active. QApplication::focusWidget() would not do for that.
        QCOMPARE(Form2->focusWidget(), static_cast<QWidget *>(Form2->Button1));
        QVERIFY(Form1->isVisible());
    }

    void resizeRule_data() {
        // H is the whole height of the window, frame included. 185 is the height it starts with.
        QTest::addColumn<int>("H");
        QTest::newRow("start") << 185;
        QTest::newRow("taller") << 300;
        QTest::newRow("short") << 120;
    }
    void resizeRule() {
        QFETCH(int, H);
        // resize() takes the size without the frame, while the rule is stated for the size with
        // it, so the margins come off first.
        const QMargins m = Form2->windowHandle()->frameMargins();
        Form2->resize(Form2->width(), H - m.top() - m.bottom());
        QTRY_COMPARE(Form2->frameGeometry().height(), H);
        // With H at 300 the list is 220 high and the buttons stand at 227; with H at 120 they are
        // 40 and 47. The seven pixels between the two figures stay the same at any height.
        QCOMPARE(Form2->ListBox1->height(), H - 80);
        QCOMPARE(Form2->Button1->y(), H - 73);
        QCOMPARE(Form2->Button2->y(), H - 73);
        QCOMPARE(Form2->BitBtn1->y(), H - 73);
        // The height must not affect anything sideways: the button keeps its place and the list
        // still fills the client area.
        QCOMPARE(Form2->Button2->x(), 88);
        QCOMPARE(Form2->ListBox1->width(), Form2->ClientArea->width());
    }

    void notNarrowerThan210() {
        Form2->resize(50, Form2->height());
        // A fixed wait and not a QTRY, so that a size the window manager corrects late is the one
        // compared.
        QTest::qWait(200);
        QCOMPARE(Form2->frameGeometry().width(), 210);
        // Back to the starting size, since resizeRule() left the window 120 high and this test
        // narrowed it. Later tests click rows and drop onto the list, so they need it at a normal
        // size.
        const QMargins m = Form2->windowHandle()->frameMargins();
        Form2->resize(233 - m.left() - m.right(), 185 - m.top() - m.bottom());
        QTRY_COMPARE(Form2->frameGeometry().size(), QSize(233, 185));
    }

    // The focus is put on the list because the window starts with it on Button1: coming back to
    // the list shows that the last control is remembered and not the first one chosen again.
    void focusReturnsToTheLastFocusedControl() {
        Form2->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        // Each change of window is waited for before the next. Activation goes through the window
        // manager, and the focus moves only when it has answered.
        Form2->ListBox1->setFocus();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Form2->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form2->ListBox1));
    }

    void closeIsRefused() {
        // close() returns false when the window turns its close event down.
        QVERIFY(!Form2->close());
        QVERIFY(Form2->isVisible());
    }

    void openAppendsInDialogOrderKeepingSelection() {
        // red.png is in the list already, so choosing it again also shows that duplicates are
        // kept.
        setEntries({picture});
        Form2->ListBox1->select(0);
        QSignalSpy loads(page_(), &QWebEnginePage::loadStarted);
        // Has to be set up before the command: Button1Click() returns only when the dialog has
        // closed, so nothing after it could reach the open dialog.
        whenDialogOpens([&](QFileDialog *dialog) {
            dialog->setDirectory(dir.path());
            // "fileNameEdit" is the object name inside Qt's own file dialog. Several names are
            // given there in quotes, separated by spaces, and the entries are expected in the
            // order typed.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("\"page.html\" \"red.png\""));
            // accept() is protected in QFileDialog but public in QDialog, hence the cast. It is
            // virtual, so the file dialog's own version still runs and checks the names.
            static_cast<QDialog *>(dialog)->accept(); // as the Open button does
        });
        Form2->Button1Click();
        QCOMPARE(Form2->ListBox1->Count(), 3);
        QCOMPARE(Form2->ListBox1->entry(1), bytes(page));
        QCOMPARE(Form2->ListBox1->entry(2), bytes(picture)); // a second time
        QCOMPARE(Form2->ListBox1->ItemIndex(), 0);
        // Leaves time for an unwanted load to begin. Without it the count could be 0 only because
        // the load hadn't started yet.
        QTest::qWait(100);
        QCOMPARE(loads.count(), 0);

        // The next opening starts from the first file and filter chosen last time; cancelling
        // changes nothing.
        whenDialogOpens([&](QFileDialog *dialog) {
            // value(0) gives an empty string if nothing is selected, so the comparison fails
            // instead of reading past the end of the list.
            QCOMPARE(dialog->selectedFiles().value(0), page);
            QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("Все файлы"));
            dialog->reject();
        });
        Form2->Button1Click();
        QCOMPARE(Form2->ListBox1->Count(), 3);
    }

    // A name with a line break would come back from a list file as other entries: the open
    // command leaves such files out and names them in one error box; the others are added.
    void lineBreakInNameIsNotAdded_data() {
        // In `message`, %1 stands for the temporary folder, known only once the test runs. The
        // doubled backslashes are deliberate: the box must show a line break as a backslash and a
        // letter, so the name with a real LF appears as two\nlines.png on one line.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("message");
        QTest::newRow("LF") << QStringList{"two\nlines.png", "ok.png"}
                            << QStringLiteral("Имя файла содержит перевод строки и не может быть "
                                              "сохранено в списке: %1/two\\nlines.png.");
        QTest::newRow("CR") << QStringList{"ok.png", "cr\r.png"}
                            << QStringLiteral("Имя файла содержит перевод строки и не может быть "
                                              "сохранено в списке: %1/cr\\r.png.");
        // Two bad names turn the message to the plural, joined by a comma in the order chosen. The
        // good file between them is still added.
        QTest::newRow("two of them")
            << QStringList{"a\r\nb.png", "ok.png", "c\nd.png"}
            << QStringLiteral("Имена файлов содержат перевод строки и не могут быть сохранены в "
                              "списке: %1/a\\r\\nb.png, %1/c\\nd.png.");
    }
    void lineBreakInNameIsNotAdded() {
        QFETCH(QStringList, names);
        QFETCH(QString, message);
        // A folder for each row, so the names with line breaks don't turn up in the dialogs of the
        // other tests. It hides the member of the same name.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QStringList quoted;
        for (const QString &name : names) {
            writeFile(folder.filePath(name), "x");
            quoted << QLatin1Char('"') + name + QLatin1Char('"');
        }
        setEntries({picture});
        whenDialogOpens([&](QFileDialog *dialog) {
            dialog->setDirectory(folder.path());
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(quoted.join(QLatin1Char(' ')));
            static_cast<QDialog *>(dialog)->accept(); // as the Open button does
        });
        QString shown;
        // Set up before the key press, because the box comes up after the file dialog closes,
        // while the command is still running. `shown` receives its text.
        acceptErrorBox(&shown);
        // Opens the dialog with the menu key instead of the button, so this way into the open
        // command is covered with a real selection too.
        QTest::keyClick(Form2->ListBox1, Qt::Key_O);
        QTRY_COMPARE(shown, message.arg(folder.path()));
        // Each row has exactly one good file, ok.png, so the list ends with two entries whatever
        // the number of bad names.
        QCOMPARE(Form2->ListBox1->Count(), 2);
        QCOMPARE(Form2->ListBox1->entry(0), bytes(picture));
        QCOMPARE(Form2->ListBox1->entry(1), bytes(folder.filePath(QStringLiteral("ok.png"))));
    }

    void pictureFilterIgnoresCase() {
        whenDialogOpens([&](QFileDialog *dialog) {
            dialog->setDirectory(dir.path());
            // The positions matter: the other tests pick the filters by index 0, 1 and 2.
            const QStringList filters = dialog->nameFilters();
            QCOMPARE(filters.size(), 3);
            QVERIFY(filters[0].startsWith(QStringLiteral("Все файлы")));
            QVERIFY(filters[1].startsWith(QStringLiteral("Картинки")));
            QVERIFY(filters[2].startsWith(QStringLiteral("Web")));
            dialog->selectNameFilter(filters[1]);
            // What the dialog lists under the picture filter: PHOTO.JPG, not the HTML page.
            auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
            // The model covers the file system, so only the rows below the view's root index
            // belong to the folder shown. A name that is present but disabled counts as not
            // listed, since it can't be picked.
            auto listed = [view](const QString &name) {
                const QAbstractItemModel *model = view->model();
                for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                    const QModelIndex i = model->index(r, 0, view->rootIndex());
                    if (i.data().toString() == name)
                        return bool(model->flags(i) & Qt::ItemIsEnabled);
                }
                return false;
            };
            // The order of these two waits matters. The dialog fills its list in the background,
            // and while it is still empty page.html is missing anyway; PHOTO.JPG being there shows
            // that the folder has been read.
            QTRY_VERIFY_WITH_TIMEOUT(listed(QStringLiteral("PHOTO.JPG")), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!listed(QStringLiteral("page.html")), 5000);
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("PHOTO.JPG"));
            static_cast<QDialog *>(dialog)->accept(); // as the Open button does
        });
        Form2->Button1Click();
        QCOMPARE(Form2->ListBox1->entry(Form2->ListBox1->Count() - 1),
                 bytes(dir.filePath(QStringLiteral("PHOTO.JPG"))));
    }

    // Qt's own texts in the dialog are Russian too, whatever the locale the program runs in.
    void openDialogSpeaksRussian() {
        // Collected while the dialog is open and compared after it has gone. main() sets an
        // English locale, so Russian texts can only come from the program's own choice.
        QStringList texts;
        whenDialogOpens([&](QFileDialog *dialog) {
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                texts << label->text();
            for (const QAbstractButton *button : dialog->findChildren<QPushButton *>())
                texts << button->text();
        });
        Form2->Button1Click();
        // An & marks the shortcut letter and is part of what text() returns, so it has to be in
        // the expected strings.
        for (const char *text : {"Перейти к:", "&Имя файла:", "Типы файлов:", "&Открыть", "Отмена"})
            QVERIFY2(texts.contains(QString::fromUtf8(text)), qPrintable(texts.join(u'|')));
    }

    void filtersListTheirKinds_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("listed");
        // The names run from a to l, so pictures, pages and l.txt put together are already in
        // sorted order and can be compared with the sorted names from the dialog. The mixed case
        // in the extensions checks that the filters ignore it.
        const QStringList pictures = {
            QStringLiteral("a.BMP"), QStringLiteral("b.jpg"),  QStringLiteral("c.JPEG"),
            QStringLiteral("d.gif"), QStringLiteral("e.tif"),  QStringLiteral("f.TIFF"),
            QStringLiteral("g.png"), QStringLiteral("h.WebP"), QStringLiteral("i.svg")};
        const QStringList pages = {QStringLiteral("j.htm"), QStringLiteral("k.HTML")};
        QTest::newRow("Все файлы") << 0 << pictures + pages + QStringList{QStringLiteral("l.txt")};
        QTest::newRow("Картинки") << 1 << pictures;
        QTest::newRow("Web") << 2 << pages;
    }

    // What each filter lets the dialog list, in a folder of one file of each kind.
    void filtersListTheirKinds() {
        QFETCH(int, filter);
        QFETCH(QStringList, listed);
        const QString kinds = dir.filePath(QStringLiteral("kinds"));
        // mkpath() also succeeds when the folder is already there, which it is from the second row
        // on; mkdir() would fail then. The subfolder keeps the other tests' files out of the
        // listing.
        QVERIFY(QDir().mkpath(kinds));
        for (const char *name : {"a.BMP", "b.jpg", "c.JPEG", "d.gif", "e.tif", "f.TIFF", "g.png",
                                 "h.WebP", "i.svg", "j.htm", "k.HTML", "l.txt"})
            writeFile(kinds + QLatin1Char('/') + QLatin1String(name), "x");
        QStringList seen;
        bool opened = false;
        whenDialogOpens(
            [&](QFileDialog *dialog) {
                dialog->setDirectory(kinds);
                dialog->selectNameFilter(dialog->nameFilters().value(filter));
                auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
                // The names that could be picked now, sorted without regard to case so that the
                // view's own order plays no part.
                auto enabledNames = [view] {
                    QStringList names;
                    const QAbstractItemModel *model = view->model();
                    for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                        const QModelIndex i = model->index(r, 0, view->rootIndex());
                        if (model->flags(i) & Qt::ItemIsEnabled)
                            names << i.data().toString();
                    }
                    names.sort(Qt::CaseInsensitive);
                    return names;
                };
                QTRY_COMPARE_WITH_TIMEOUT(enabledNames(), listed, 5000);
                // Copied out before the dialog goes away. A failed wait above leaves only the
                // lambda, so `seen` stays empty and the comparison at the end fails as well.
                seen = enabledNames();
            },
            &opened);
        Form2->Button1Click();
        // Tells a dialog that never opened apart from one that listed the wrong files.
        QVERIFY(opened);
        QCOMPARE(seen, listed);
    }

    void showsOnlyRegularFiles_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("shown");
        QTest::newRow("picture") << "picture" << true;
        QTest::newRow("html page") << "page" << true;
        QTest::newRow("missing file") << "missing" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("fifo") << "fifo" << false;
    }
    void showsOnlyRegularFiles() {
        QFETCH(QString, which);
        QFETCH(bool, shown);
        const QHash<QString, QString> paths{{"picture", picture},
                                            {"page", page},
                                            {"missing", missing},
                                            {"folder", folder},
                                            {"fifo", fifo}};
        // Leaves the page of the row before. Otherwise the viewer could already be at the expected
        // address, and the test would pass without the click doing anything.
        QVERIFY(navigateAndWait(QString(), 5000));
        setEntries({paths[which]});
        // Made after the navigation above, so that load isn't counted.
        QSignalSpy loads(page_(), &QWebEnginePage::loadStarted);
        clickRow(0);
        // The entry is selected even when its file can't be shown; only the viewer is left alone.
        QCOMPARE(Form2->ListBox1->ItemIndex(), 0);
        if (shown) {
            QTRY_COMPARE(page_()->url(), QUrl::fromLocalFile(paths[which]));
        } else {
            // wait() returns false when no load starts within half a second, which is the result
            // wanted here.
            QVERIFY(!loads.wait(500));
        }
    }

    void clickingTheSelectedEntryShowsItAgain() {
        setEntries({picture, page});
        clickRow(0);
        QTRY_COMPARE(page_()->url(), QUrl::fromLocalFile(picture));
        // The viewer has to go elsewhere first: row 0 stays selected, so the second click changes
        // no selection, and only the address can show that the entry was loaded again.
        Form1->WebBrowser1->Navigate(page); // as the address window would
        QTRY_COMPARE(page_()->url(), QUrl::fromLocalFile(page));
        clickRow(0);
        QTRY_COMPARE(page_()->url(), QUrl::fromLocalFile(picture));
    }

    void arrowKeysShowEachEntry() {
        setEntries({picture, page});
        // Starting from row 0, Down reaches the page and Up returns to the picture. The wait after
        // each key keeps the second load from overtaking the first.
        Form2->ListBox1->select(0);
        Form2->activateWindow();
        Form2->ListBox1->setFocus();
        QTest::keyClick(Form2->ListBox1, Qt::Key_Down);
        QTRY_COMPARE(page_()->url(), QUrl::fromLocalFile(page));
        QTest::keyClick(Form2->ListBox1, Qt::Key_Up);
        QTRY_COMPARE(page_()->url(), QUrl::fromLocalFile(picture));
    }

    void clearEmptiesTheList() {
        setEntries({picture, page});
        Form2->ListBox1->select(1);
        // Clearing the list must not touch the viewer, so the address from before is compared
        // afterwards.
        const QUrl shown = page_()->url();
        QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton);
        QCOMPARE(Form2->ListBox1->Count(), 0);
        QCOMPARE(Form2->ListBox1->ItemIndex(), -1);
        QCOMPARE(page_()->url(), shown);
        QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton); // an empty list stays empty
        QCOMPARE(Form2->ListBox1->Count(), 0);
    }

    void menuKeyO_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // The scan code says which physical key was pressed, whatever the layout makes of it. The
        // rows for the O key all carry 32.
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        QTest::newRow("O") << int(Qt::Key_O) << 0 << 32u << "o" << true;
        QTest::newRow("Caps Lock O") << int(Qt::Key_O) << 0 << 32u << "O" << true;
        // Under a Cyrillic layout the O key types another letter, so the key code is 0x0429, and
        // only the scan code shows that it is O. The last row is the opposite case: a Cyrillic
        // letter from a different key must not open anything.
        QTest::newRow("O under a Cyrillic layout") << 0x0429 << 0 << 32u << "щ" << true;
        QTest::newRow("Shift+O") << int(Qt::Key_O) << int(Qt::ShiftModifier) << 32u << "O" << false;
        QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier) << 32u << "\x0f"
                                << false;
        QTest::newRow("Cyrillic letter elsewhere") << 0x0424 << 0 << 38u << "ф" << false;
    }
    void menuKeyO() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(quint32, scanCode);
        QFETCH(QString, text);
        QFETCH(bool, opens);
        setEntries({picture});
        Form2->activateWindow();
        Form2->ListBox1->setFocus();
        bool seen = false;
        // Set up only where a dialog is expected, since the other rows have none to reject.
        if (opens)
            whenDialogOpens([](QFileDialog *dialog) { dialog->reject(); }, &seen);
        // Built by hand because QTest::keyClick() gives no way to set the scan code. The two zeros
        // are the native virtual key and the native modifiers.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), scanCode, 0, 0,
                        text);
        // sendEvent() returns only when the key has been handled, the dialog's whole run included,
        // so `seen` can be compared at once.
        QApplication::sendEvent(Form2->ListBox1, &press);
        QCOMPARE(seen, opens);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A drag made with Qt's own drag in another process, the pointer moved by XTest as a hand
    // moves it: pressed on the source, moved onto the list, released there. First of the drops:
    // after a refused drag Qt may turn away a later one on the same window (see the modal test).
    void dropFromAPointerDrivenQtDrag() {
        setEntries({picture});
        Form2->ListBox1->select(0);
        QSignalSpy clicks(Form2->ListBox1, &TListBox::Click);
        QProcess source;
        source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The folder in the middle has to be left out, so three URLs add two entries: the page,
        // then the picture a second time.
        source.start(QStringLiteral(QDRAG_SOURCE),
                     {QString::fromLatin1(QUrl::fromLocalFile(page).toEncoded()),
                      QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded()),
                      QString::fromLatin1(QUrl::fromLocalFile(picture).toEncoded())});
        // The QTRY macros keep the event loop running while they wait, so the program goes on
        // answering while the source starts.
        QTRY_VERIFY(source.canReadLine());
        const QString ready = QString::fromUtf8(source.readLine()).trimmed();
        QVERIFY2(ready.startsWith(QStringLiteral("ready ")), qPrintable(ready));
        // Once the source is active the Index window is not kept above the viewer.
        IndexClearOfViewer clear;
        // The move goes through the window manager. Going on before Qt and the X server agree on
        // the position would aim the pointer at the old place.
        QTRY_COMPARE(xw::clientRect(Form2).topLeft(), Form2->geometry().topLeft());
        QPoint from, to;
        // mid(6) cuts off "ready " and leaves the window id. The source prints it in decimal, so
        // it is parsed as decimal below.
        middleOfWindow(ready.mid(6), &from);
        // Pressed once the window manager has made it the active window, as a person would find it.
        QTRY_COMPARE(xw::activeWindow(), ready.mid(6).toULongLong());
        screenPoint(Form2->ListBox1->viewport(), {}, &to);
        DragArrival arrival;
        Form2->installEventFilter(&arrival);
        // Move and press go in a single call, so the button goes down with the pointer already on
        // the source.
        xw::xdotool({QStringLiteral("mousemove"), QString::number(from.x()),
                     QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")});
        // The source prints "pressed" just before it starts its drag. Moving on earlier could
        // carry the pointer off before the press was taken.
        QTRY_VERIFY(source.canReadLine());
        QCOMPARE(QString::fromUtf8(source.readLine()).trimmed(), QStringLiteral("pressed"));
        // Straight onto the list, not over the viewer: the web engine there answers a drag in
        // its own time, and a source sends no new position while it waits for that answer. It
        // also sends none while waiting for the list's, so the hand moves on a pixel now and then
        // until the list has been asked.
        xw::xdotool(
            {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
        // step % 2 moves the pointer between x + 1 and x, so each command really changes its
        // position; a move to the same spot would cause no event. With 200 ms for each of at most
        // 49 tries, this gives up after about ten seconds.
        for (int step = 1; step < 50 && !QTest::qWaitFor([&] { return arrival.arrived; }, 200);
             ++step)
            xw::xdotool({QStringLiteral("mousemove"), QString::number(to.x() + step % 2),
                         QString::number(to.y())});
        QVERIFY(arrival.arrived); // answered by now: the release comes after the answer
        Form2->removeEventFilter(&arrival);
        xw::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        QTRY_VERIFY(source.canReadLine());
        // The source allows copy, move and link. "copy" is what it must be told, so that a file
        // manager doesn't delete its file.
        QCOMPARE(QString::fromUtf8(source.readLine()).trimmed(), QStringLiteral("done copy"));
        // Qt's source ends its drag once the drop is sent; the drop itself arrives here after.
        QTRY_COMPARE(entriesOf(Form2->ListBox1),
                     (QByteArrayList{bytes(picture), bytes(page), bytes(picture)}));
        // Only now, after the entries have arrived: the target fetches the data from the source
        // after the drop, so ending it sooner could lose them.
        source.terminate();
        QTRY_COMPARE(source.state(), QProcess::NotRunning);
        // Added entries neither move the selection nor count as a click on the list.
        QCOMPARE(Form2->ListBox1->ItemIndex(), 0);
        QCOMPARE(clicks.count(), 0);
    }

    void dropAppendsLocalFiles_data() {
        QTest::addColumn<QString>("onto");
        // What the source offers, as a comma-separated list. The status and the finished line must
        // match their column word for word.
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QStringList>(
            "uris"); // {dir}: the test folder as a file URL, {path}: its path encoded
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArrayList>("added"); // names in the test folder
        const QString copied = QStringLiteral("accepted XdndActionCopy");
        QTest::newRow("in the drop's order")
            << "list"
            << "copy" << QStringList{"{dir}/page.html", "{dir}/red.png"} << copied
            << QByteArrayList{"page.html", "red.png"};
        // The whole window takes drops, not just the list, and the same file twice makes two
        // entries.
        QTest::newRow("duplicates, onto a button")
            << "button"
            << "copy" << QStringList{"{dir}/red.png", "{dir}/red.png"} << copied
            << QByteArrayList{"red.png", "red.png"};
        // Two of the six lines count. The comment, the folder, the web address and the file on
        // another host are passed over, while "localhost" and the form with no host at all both
        // mean this computer.
        QTest::newRow("folders, web and other hosts left out")
            << "list"
            << "copy"
            << QStringList{"# a comment line",
                           "{dir}/folder.png",
                           "https://example.org/a.png",
                           "file://elsewhere.example{path}/red.png",
                           "file://localhost{path}/page.html",
                           "file:{path}/red.png"}
            << copied << QByteArrayList{"page.html", "red.png"};
        // %E9 is the single byte E9, %20 the space and %23 the #, which unencoded would end the
        // path and begin a fragment. The entry must hold those bytes unchanged.
        QTest::newRow("a name that is not UTF-8")
            << "list"
            << "copy" << QStringList{"{dir}/caf%E9%20%231.png"} << copied
            << QByteArrayList{"caf\xe9 #1.png"};
        // With both actions offered the answer is copy, so the source has no reason to remove its
        // file.
        QTest::newRow("a move is taken as a copy") << "list"
                                                   << "move,copy" << QStringList{"{dir}/page.html"}
                                                   << copied << QByteArrayList{"page.html"};
        // Refused while still dragging, as nothing in the drop could be added.
        QTest::newRow("only folders and addresses: refused")
            << "list"
            << "copy" << QStringList{"{dir}/folder.png", "http://example.org/"} << "refused"
            << QByteArrayList{};
        QTest::newRow("a move only: refused, the source keeps its file")
            << "list"
            << "move" << QStringList{"{dir}/page.html"} << "refused" << QByteArrayList{};
    }
    void dropAppendsLocalFiles() {
        QFETCH(QString, onto);
        QFETCH(QString, actions);
        QFETCH(QStringList, uris);
        QFETCH(QString, status);
        QFETCH(QByteArrayList, added);
        setEntries({picture, page});
        Form2->ListBox1->select(1);
        const QByteArrayList before = entriesOf(Form2->ListBox1);
        const QString folderUrl = QString::fromLatin1(QUrl::fromLocalFile(dir.path()).toEncoded());
        for (QString &uri : uris)
            uri.replace(QStringLiteral("{dir}"), folderUrl)
                .replace(QStringLiteral("{path}"),
                         QString::fromLatin1(QUrl::toPercentEncoding(dir.path(), "/")));
        // The spies come after the selection is set, so they count only what the drop causes.
        QSignalSpy clicks(Form2->ListBox1, &TListBox::Click);
        QSignalSpy loads(page_(), &QWebEnginePage::loadStarted);

        Drag drag;
        // The cast gives both arms of the choice the same type. Whichever widget is hit, the
        // target reported must be the top-level window.
        dragOnto(onto == "list" ? Form2->ListBox1->viewport()
                                : static_cast<QWidget *>(Form2->Button2),
                 actions, uris, &drag);
        QCOMPARE(drag.target, windowId(Form2));
        QCOMPARE(drag.status, status);
        // A refused drag ends without a drop, so the source reports nothing as finished.
        QCOMPARE(drag.finished, status == "refused" ? QString() : status);
        QByteArrayList expected = before;
        for (const QByteArray &name : added)
            expected << bytes(dir.path()) + '/' + name;
        QCOMPARE(entriesOf(Form2->ListBox1), expected);
        // The selection stays on row 1, and nothing is clicked or loaded: a drop only adds to the
        // list.
        QCOMPARE(Form2->ListBox1->ItemIndex(), 1);
        QVERIFY(!TApplication::instance()->terminated());
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(loads.count(), 0);
    }

    void dropRefusedWhileModal_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("open-file dialog") << "open";
        QTest::newRow("list chooser") << "load";
        QTest::newRow("error box") << "error";
    }
    void dropRefusedWhileModal() {
        QFETCH(QString, dialog);
        setEntries({picture});
        // A modal dialog may bring the viewer above the Index window.
        IndexClearOfViewer clear;
        QTRY_COMPARE(xw::clientRect(Form2).topLeft(), Form2->geometry().topLeft());
        const QStringList uris{QString::fromLatin1(QUrl::fromLocalFile(page).toEncoded())};
        Drag drag;
        bool seen = false;
        // The calls below return only when their dialog closes, so the drag has to happen inside
        // the dialog's own event loop. The timer fires there, and the wait covers a dialog that
        // takes a moment to appear.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), 5000);
            QWidget *modal = QApplication::activeModalWidget();
            // If no dialog comes, the check above leaves the lambda before this line, and the test
            // fails on `seen` afterwards.
            seen = true;
            // Out of the way, so the drop point is on the Index window itself.
            modal->move(700, 600);
            // Asks the X server, not Qt, which window lies under the drop point. Until the dialog
            // has really moved, the drop would go to the dialog.
            QTRY_COMPARE(dropTargetAt(Form2->ListBox1->viewport()), windowId(Form2));
            dragOnto(Form2->ListBox1->viewport(), QStringLiteral("copy"), uris, &drag);
            // Without this the call that opened the dialog would never return.
            modal->close();
        });
        if (dialog == "open")
            Form2->Button1Click();
        else if (dialog == "load")
            Form2->N10Click();
        else
            TApplication::instance()->showError(QStringLiteral("Cannot open file x"));
        QVERIFY(seen);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(drag.target, windowId(Form2));
        QCOMPARE(drag.status, QStringLiteral("refused"));
        // The refused drop has added nothing, so the list is still as set up when the same drop is
        // tried again.
        QCOMPARE(entriesOf(Form2->ListBox1), QByteArrayList{bytes(picture)});
        // Once the dialog has closed the same drop is taken. Qt may still turn away the first
        // positions of a drag for a moment after a modal dialog (it skips the enter); a hand
        // dragging on is asked again, and so is this source.
        QElapsedTimer dragging;
        dragging.start();
        // Repeating is harmless to the final check: a refused drag adds nothing, so only the one
        // that is accepted puts the page into the list. After ten seconds the loop stops, and the
        // status check below reports the failure.
        do
            dragOnto(Form2->ListBox1->viewport(), QStringLiteral("copy"), uris, &drag);
        while (drag.status == QStringLiteral("refused") && dragging.elapsed() < 10000);
        QCOMPARE(drag.target, windowId(Form2));
        QCOMPARE(drag.status, QStringLiteral("accepted XdndActionCopy"));
        QCOMPARE(entriesOf(Form2->ListBox1), (QByteArrayList{bytes(picture), bytes(page)}));
    }

    void deleteRemovesTheSelectedEntry_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArrayList>("left");
        // The row number stays where it was, so the entry that moves up is selected: removing "a"
        // at 0 leaves "b" at 0. Removing the last one at 2 leaves no row 2, so the selection falls
        // back to 1.
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("first") << 0 << "list" << 0 << QByteArrayList{"b", "c"} << 0;
        QTest::newRow("middle") << 1 << "list" << 0 << QByteArrayList{"a", "c"} << 1;
        QTest::newRow("last: the new last one")
            << 2 << "list" << 0 << QByteArrayList{"a", "b"} << 1;
        // The keypad's key counts as the same key, though it arrives with a modifier. Shift makes
        // it a different command, and Delete belongs to the list alone, so on a button it does
        // nothing.
        QTest::newRow("keypad Delete")
            << 1 << "list" << int(Qt::KeypadModifier) << QByteArrayList{"a", "c"} << 1;
        QTest::newRow("nothing selected")
            << -1 << "list" << 0 << QByteArrayList{"a", "b", "c"} << -1;
        QTest::newRow("Shift+Delete")
            << 1 << "list" << int(Qt::ShiftModifier) << QByteArrayList{"a", "b", "c"} << 1;
        QTest::newRow("focus on a button")
            << 1 << "button" << 0 << QByteArrayList{"a", "b", "c"} << 1;
    }
    void deleteRemovesTheSelectedEntry() {
        QFETCH(int, selected);
        QFETCH(QString, focus);
        QFETCH(int, modifiers);
        QFETCH(QByteArrayList, left);
        QFETCH(int, selectedAfter);
        Form2->ListBox1->Clear();
        // These are not real files, and needn't be: nothing in this test shows an entry.
        Form2->ListBox1->appendMany({"a", "b", "c"});
        Form2->ListBox1->select(selected);
        QSignalSpy clicks(Form2->ListBox1, &TListBox::Click);
        QWidget *target =
            focus == "list" ? static_cast<QWidget *>(Form2->ListBox1) : Form2->Button1;
        QTest::keyClick(target, Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(entriesOf(Form2->ListBox1), left);
        QCOMPARE(Form2->ListBox1->ItemIndex(), selectedAfter);
        // The selection passes to a neighbour without a click being signalled.
        QCOMPARE(clicks.count(), 0);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void deleteTheOnlyEntry() {
        Form2->ListBox1->Clear();
        Form2->ListBox1->appendMany({"only"});
        Form2->ListBox1->select(0);
        // With no neighbour left the selection goes to -1, not to row 0 of an empty list.
        QTest::keyClick(Form2->ListBox1, Qt::Key_Delete);
        QCOMPARE(Form2->ListBox1->Count(), 0);
        QCOMPARE(Form2->ListBox1->ItemIndex(), -1);
        QTest::keyClick(Form2->ListBox1, Qt::Key_Delete); // an empty list stays empty
        QCOMPARE(Form2->ListBox1->Count(), 0);
    }

    // A real key press goes to the window that has the focus, and only there.
    void deleteInAnotherWindowLeavesThePlaylist() {
        Form2->ListBox1->Clear();
        Form2->ListBox1->appendMany({"a", "b"});
        Form2->ListBox1->select(0);
        Form2->activateWindow();
        Form2->ListBox1->setFocus();
        // Shows Form4, the window whose edit field takes the key below.
        Form2->N7Click();
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        QTRY_VERIFY(xw::active(Form4)); // as the window manager has it, so the key goes there
        Form4->Edit1->setFocus();
        Form4->Edit1->setText(QStringLiteral("xyz"));
        // Delete removes the character after the cursor, so from position 0 "xyz" becomes "yz".
        Form4->Edit1->setCursorPosition(0);
        // xdotool sends the key through the X server to whichever window has the focus, while
        // QTest::keyClick() hands it straight to a named widget and couldn't show a key going
        // astray.
        xw::xdotool({QStringLiteral("key"), QStringLiteral("Delete")});
        // Waiting for the edit field first proves that the key has arrived; only then does an
        // unchanged list mean anything.
        QTRY_COMPARE(Form4->Edit1->text(), QStringLiteral("yz"));
        QCOMPARE(entriesOf(Form2->ListBox1), (QByteArrayList{"a", "b"}));
        QCOMPARE(Form2->ListBox1->ItemIndex(), 0);
        // Closed so that the tests after this one can make the Index window active again.
        Form4->close();
    }

    // The same keys typed for real, through the X server's keyboard map.
    void typedEditingKeys_data() {
        QTest::addColumn<QString>("keys"); // as xdotool names them
        QTest::addColumn<QByteArrayList>("after");
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("Delete") << "Delete" << QByteArrayList{"a", "c"} << 1;
        QTest::newRow("keypad Delete") << "KP_Delete" << QByteArrayList{"a", "c"} << 1;
        // "b" in the middle is selected. Ctrl+Up swaps it with "a" and the selection goes with it
        // to 0; Ctrl+Down swaps it with "c" and takes it to 2.
        QTest::newRow("Ctrl+Up") << "ctrl+Up" << QByteArrayList{"b", "a", "c"} << 0;
        QTest::newRow("Ctrl+keypad Down") << "ctrl+KP_Down" << QByteArrayList{"a", "c", "b"} << 2;
    }
    void typedEditingKeys() {
        QFETCH(QString, keys);
        QFETCH(QByteArrayList, after);
        QFETCH(int, selectedAfter);
        Form2->ListBox1->Clear();
        Form2->ListBox1->appendMany({"a", "b", "c"});
        Form2->ListBox1->select(1);
        QSignalSpy clicks(Form2->ListBox1, &TListBox::Click);
        Form2->activateWindow();
        // The key goes where the window manager has put the focus, so Qt's own view of the active
        // window isn't enough here.
        QTRY_VERIFY(xw::active(Form2));
        Form2->ListBox1->setFocus();
        xw::xdotool({QStringLiteral("key"), keys});
        // The key comes back through the X server some time after xdotool has ended, so the result
        // is waited for.
        QTRY_COMPARE(entriesOf(Form2->ListBox1), after);
        QCOMPARE(Form2->ListBox1->ItemIndex(), selectedAfter);
        QCOMPARE(clicks.count(), 0);
    }

    void ctrlArrowsMoveTheSelectedEntry_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArrayList>("after");
        // The selection follows the moved entry: "a" going down from 0 is selected at 1. At either
        // end the order stays as it is, with no wrapping round, and -1 means there is nothing to
        // move.
        QTest::addColumn<int>("selectedAfter");
        const int ctrl = int(Qt::ControlModifier);
        QTest::newRow("first down")
            << 0 << int(Qt::Key_Down) << ctrl << QByteArrayList{"b", "a", "c"} << 1;
        QTest::newRow("last up") << 2 << int(Qt::Key_Up) << ctrl << QByteArrayList{"a", "c", "b"}
                                 << 1;
        QTest::newRow("first up: nothing")
            << 0 << int(Qt::Key_Up) << ctrl << QByteArrayList{"a", "b", "c"} << 0;
        QTest::newRow("last down: nothing")
            << 2 << int(Qt::Key_Down) << ctrl << QByteArrayList{"a", "b", "c"} << 2;
        QTest::newRow("nothing selected")
            << -1 << int(Qt::Key_Down) << ctrl << QByteArrayList{"a", "b", "c"} << -1;
        QTest::newRow("keypad") << 1 << int(Qt::Key_Up) << (ctrl | int(Qt::KeypadModifier))
                                << QByteArrayList{"b", "a", "c"} << 0;
        // Shift added to Ctrl switches the command off, whereas the keypad modifier in the row
        // above makes no difference.
        QTest::newRow("Ctrl+Shift: nothing")
            << 1 << int(Qt::Key_Up) << (ctrl | int(Qt::ShiftModifier))
            << QByteArrayList{"a", "b", "c"} << 1;
    }
    void ctrlArrowsMoveTheSelectedEntry() {
        QFETCH(int, selected);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QByteArrayList, after);
        QFETCH(int, selectedAfter);
        Form2->ListBox1->Clear();
        Form2->ListBox1->appendMany({"a", "b", "c"});
        Form2->ListBox1->select(selected);
        QSignalSpy clicks(Form2->ListBox1, &TListBox::Click);
        // The key is delivered within this call, so unlike in typedEditingKeys() the result can be
        // compared without waiting.
        QTest::keyClick(Form2->ListBox1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(entriesOf(Form2->ListBox1), after);
        QCOMPARE(Form2->ListBox1->ItemIndex(), selectedAfter);
        QCOMPARE(clicks.count(), 0);
    }

    // Last: it ends the program's loop.
    void escEndsTheProgramAndDoesNotClear() {
        setEntries({picture, page});
        Form2->activateWindow();
        // BitBtn1 is the button that clears the list. Having the focus there makes sure Escape
        // ends the program and doesn't press that button.
        Form2->BitBtn1->setFocus();
        QTest::keyClick(Form2->BitBtn1, Qt::Key_Escape);
        QVERIFY(TApplication::instance()->terminated());
        // The entries and the window are still there: Escape marks the program as ended and leaves
        // the list alone.
        QCOMPARE(Form2->ListBox1->Count(), 2);
        QVERIFY(Form2->isVisible());
    }
};

int main(int argc, char **argv) {
    // An English-speaking locale, where Qt's own texts would be English unless the program
    // chose otherwise.
    qputenv("LC_ALL", "C.UTF-8");
    // LANGUAGE is set as well because Qt looks at it for the language of its texts, and one
    // inherited from the caller would make the test depend on where it runs. Both must be set
    // before runTests() starts the application.
    qputenv("LANGUAGE", "en");
    return runTests<TestIndex>(argc, argv);
}
#include "tst_index.moc"
