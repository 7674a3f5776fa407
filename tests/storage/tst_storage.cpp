// Nothing is stored but the lists the user saves: the built program, opened as a new user would
// (its open-file dialog, a picture, a page, a PDF, a saved list), ended by its exit key or by a
// signal, leaves nothing behind anywhere, whichever process of it would have written.
#include "Outside.h"
#include "XPing.h"

#include <QPainter>
#include <QPdfWriter>

using namespace outside;

namespace {
constexpr QRgb Red = 0xff0000, Green = 0x00ff00;

bool near(QRgb a, QRgb b) {
    return qAbs(qRed(a) - qRed(b)) < 40 && qAbs(qGreen(a) - qGreen(b)) < 40 &&
           qAbs(qBlue(a) - qBlue(b)) < 40;
}

// Waits until `window` shows `colour` on the screen.
bool shows(const QString &window, QRgb colour, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    do {
        if (near(colourOf(window), colour))
            return true;
        QTest::qWait(100);
    } while (t.elapsed() < ms);
    return false;
}

bool waitForFile(const QString &path, const QByteArray &content, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    do {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.readAll() == content)
            return true;
        QTest::qWait(50);
    } while (t.elapsed() < ms);
    return false;
}

bool gone(qint64 pid, const QString &window, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (windows(pid, QStringLiteral(".")).contains(window)) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(50);
    }
    return true;
}
} // namespace

class TestStorage : public QObject {
    Q_OBJECT
    XPing x;
    QTemporaryDir media;
    QString picture, page, pdf;

private slots:
    void initTestCase() {
        QVERIFY(x.valid());
        QVERIFY(media.isValid());
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty());
        picture = media.filePath(QStringLiteral("red.png"));
        QImage red(1600, 1200, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(picture));
        page = media.filePath(QStringLiteral("green.html"));
        QFile html(page);
        QVERIFY(html.open(QIODevice::WriteOnly));
        html.write("<!DOCTYPE html><html><body style=\"background:#00ff00\"></body></html>");
        html.close();
        pdf = media.filePath(QStringLiteral("doc.pdf"));
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("PDF"));
    }

    void nothingWrittenButLists_data() {
        QTest::addColumn<int>("signal"); // 0: the exit key Esc in the Index window
        QTest::newRow("Esc") << 0;
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void nothingWrittenButLists() {
        QFETCH(int, signal);
        Folders folders;
        QVERIFY(folders.valid());
        Traced program(folders);
        QVERIFY(program.pid() > 0);
        const QString index = waitForNamed(program.pid(), QStringLiteral("Index"));
        const QString viewer = waitForNamed(program.pid(), QStringLiteral("Просмотр"));
        QVERIFY(!index.isEmpty() && !viewer.isEmpty());
        QVERIFY(startUpEnded(program.pid()));

        // The open-file dialog: three files at once.
        QVERIFY(keyTo(x, index, QStringLiteral("o")));
        QString dialog;
        QTRY_VERIFY_WITH_TIMEOUT(!(dialog = others(program.pid()).value(0)).isEmpty(), 15000);
        QVERIFY(type(dialog, QStringLiteral("\"%1\" \"%2\" \"%3\"").arg(picture, page, pdf)));
        // The first Enter may go to the name completion's list, as it would for a person.
        QVERIFY(key(dialog, QStringLiteral("Return")));
        if (!gone(program.pid(), dialog, 3000))
            QVERIFY(key(dialog, QStringLiteral("Return")));
        QVERIFY(gone(program.pid(), dialog));

        // The first entry by a click, the others by the arrow key.
        QVERIFY(focus(index));
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), index,
                 QStringLiteral("30"), QStringLiteral("28"), QStringLiteral("click"),
                 QStringLiteral("1")});
        QVERIFY(shows(viewer, Red));
        QVERIFY(keyTo(x, index, QStringLiteral("Down")));
        QVERIFY(shows(viewer, Green));
        QVERIFY(keyTo(x, index, QStringLiteral("Down")));
        // The engine reads the PDF (what it shows of it is the engine's business).
        QTRY_VERIFY_WITH_TIMEOUT(program.opened(pdf), 20000);

        // A saved list: the one file the program may leave.
        QVERIFY(keyTo(x, index, QStringLiteral("s")));
        const QString name = waitForNamed(program.pid(), QStringLiteral("Название"));
        QVERIFY(!name.isEmpty());
        QVERIFY(type(name, QStringLiteral("walk")));
        QVERIFY(key(name, QStringLiteral("Return")));
        const QString list = folders.program + QStringLiteral("/walk.si");
        QVERIFY(waitForFile(list, QFile::encodeName(picture) + "\r\n" + QFile::encodeName(page) +
                                      "\r\n" + QFile::encodeName(pdf) + "\r\n"));
        QVERIFY(gone(program.pid(), name));

        if (signal)
            QVERIFY(program.signal(signal));
        else
            QVERIFY(keyTo(x, index, QStringLiteral("Escape")));
        QVERIFY(program.ended());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        QCOMPARE(program.writesOutsideLists(), QStringList());
        QCOMPARE(contents(folders.home), QStringList());
        QCOMPARE(contents(folders.tmp), QStringList());
        QCOMPARE(contents(folders.runtime), QStringList());
        QCOMPARE(contents(folders.work), QStringList());
        QCOMPARE(contents(folders.program), QStringList({"prosmotr", "walk.si"}));
    }

    // A signal while a modal dialog is open, or right at the start, ends the program as well.
    void signalEndsWhateverIsOpen_data() {
        QTest::addColumn<QString>("open"); // the key given to the Index window first, if any
        QTest::newRow("while starting") << QString();
        QTest::newRow("open-file dialog") << "o";
        QTest::newRow("list-name dialog") << "s";
        QTest::newRow("list chooser") << "l";
    }
    void signalEndsWhateverIsOpen() {
        QFETCH(QString, open);
        Folders folders;
        QVERIFY(folders.valid());
        Traced program(folders);
        QVERIFY(program.pid() > 0);
        // The Index window comes on screen while the start-up still runs.
        const QString index = waitForNamed(program.pid(), QStringLiteral("Index"));
        QVERIFY(!index.isEmpty());
        if (!open.isEmpty()) {
            QVERIFY(startUpEnded(program.pid()));
            QVERIFY(keyTo(x, index, open));
            QTRY_VERIFY_WITH_TIMEOUT(!others(program.pid()).isEmpty(), 15000);
        }
        QVERIFY(program.signal(SIGTERM));
        QVERIFY(program.ended());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.writesOutsideLists(), QStringList());
        QCOMPARE(contents(folders.tmp), QStringList());
        QCOMPARE(contents(folders.home), QStringList());
        QCOMPARE(contents(folders.program), QStringList({"prosmotr"}));
    }
};

QTEST_MAIN(TestStorage)
#include "tst_storage.moc"
