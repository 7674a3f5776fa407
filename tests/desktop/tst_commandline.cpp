// The start-up arguments of the built program, started from outside as a launcher starts it.
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {
QString output(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QStringList windows(qint64 pid, const QString &name) {
    return output(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--all"),
                   QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                   QStringLiteral("--name"), name})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString waitForWindow(qint64 pid, const QString &name) {
    QDeadlineTimer deadline(60000);
    QString found;
    while ((found = windows(pid, name).value(0)).isEmpty() && !deadline.hasExpired())
        QTest::qWait(50);
    return found;
}

// Waits until the X server has the keyboard focus on a window that `accepts`.
bool waitForFocus(const std::function<bool(const QString &)> &accepts, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    while (!accepts(output(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}))) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The start-up ends by activating the viewer, or the error box when one is open: a key given to
// another window before that may be left with a window that loses the focus to it.
bool startUpEnded(qint64 pid) {
    return waitForFocus([pid](const QString &window) {
        return windows(pid, QStringLiteral("^(Просмотр|Prosmotr)$")).contains(window);
    });
}

// Activates `window` and types `keys` once the X server has the keyboard focus there. An
// activation the program was still answering may take the focus away again: then the window is
// activated again, as a person clicks again.
bool key(const QString &window, const QString &keys) {
    if (window.isEmpty())
        return false;
    const QDeadlineTimer deadline(30000);
    do {
        output(QStringLiteral("xdotool"),
               {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        if (waitForFocus([&](const QString &w) { return w == window; }, 2000)) {
            output(QStringLiteral("xdotool"),
                   {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
            return true;
        }
    } while (!deadline.hasExpired());
    return false;
}

// The screen's colour at a point of `window`'s client area, given as fractions of its size, read
// from the X server.
QColor screenAt(const QString &window, double fx, double fy) {
    const QString geometry = output(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                                QStringLiteral("--shell"), window});
    QHash<QString, int> g;
    for (const QString &line : geometry.split(QLatin1Char('\n')))
        g.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    QProcess grab;
    grab.start(QStringLiteral("import"),
               {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    grab.waitForFinished(20000);
    const QImage screen = QImage::fromData(grab.readAllStandardOutput(), "PNG");
    return screen.pixelColor(
        g.value(QStringLiteral("X")) + int(fx * g.value(QStringLiteral("WIDTH"))),
        g.value(QStringLiteral("Y")) + int(fy * g.value(QStringLiteral("HEIGHT"))));
}

bool isRed(const QColor &c) {
    return c.red() > 230 && c.green() < 30 && c.blue() < 30;
}
} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString program; // a copy of the program in a folder of its own, where its lists go

    QByteArray readFile(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeFile(const QString &path, const QByteArray &data) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(data), data.size());
    }
    // Saves the playlist under the name the dialog offers and returns the file's bytes.
    QByteArray savedPlaylist(qint64 pid) {
        const QString index = waitForWindow(pid, QStringLiteral("^Index$"));
        const QString saved = dir.filePath(QStringLiteral("bin/Список.si"));
        QFile::remove(saved);
        if (!key(index, QStringLiteral("s")))
            return "<the Index window never had the focus>";
        const QString dialog = waitForWindow(pid, QStringLiteral("^Название$"));
        if (!key(dialog, QStringLiteral("Return")))
            return "<the name dialog never had the focus>";
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(saved) && !deadline.hasExpired())
            QTest::qWait(50);
        return readFile(saved);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("pics")));
        program = dir.filePath(QStringLiteral("bin/prosmotr"));
        QVERIFY(QFile::copy(qEnvironmentVariable("PROSMOTR_BINARY"), program));
        QImage red(1600, 1200, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(dir.filePath(QStringLiteral("pics/red.png"))));
        QImage blue(1600, 1200, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QVERIFY(blue.save(dir.filePath(QStringLiteral("pics/blue picture.png"))));
    }

    void options_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<bool>("display");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "--version"
                              << "" << true;
        QTest::newRow("short help") << QStringList{"-h"} << 0 << "[файлы...]"
                                    << "" << true;
        QTest::newRow("version") << QStringList{"--version"} << 0 << "Prosmotr 0.1"
                                 << "" << true;
        QTest::newRow("help without a display") << QStringList{"--help"} << 0 << "Использование: "
                                                << "" << false;
        QTest::newRow("version without a display") << QStringList{"-v"} << 0 << "Prosmotr 0.1"
                                                   << "" << false;
        QTest::newRow("help after Qt's own option")
            << QStringList{"-style", "fusion", "--help"} << 0 << "--version"
            << "" << true;
        QTest::newRow("unknown option") << QStringList{"--frobnicate", "pics/red.png"} << 2 << ""
                                        << "«frobnicate»" << true;
        QTest::newRow("unknown short option") << QStringList{"-z"} << 2 << ""
                                              << "«z»" << true;
    }

    // Help and version go to standard output, also where there is no display; an unknown option
    // is told on standard error with exit code 2; the program ends at once without a window.
    void options() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(bool, display);
        QProcess p;
        if (!display) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            p.setProcessEnvironment(env);
        }
        p.setWorkingDirectory(dir.path());
        p.start(program, args);
        QVERIFY(p.waitForStarted());
        bool windowSeen = false;
        while (!p.waitForFinished(50))
            windowSeen = windowSeen || !windows(p.processId(), QStringLiteral(".")).isEmpty();
        QVERIFY(!windowSeen);
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        const QString stdOut = QString::fromUtf8(p.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(p.readAllStandardError());
        if (out.isEmpty())
            QCOMPARE(stdOut, QString());
        else
            QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        if (!err.isEmpty())
            QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    }

    // Files as a launcher passes them: appended in their order as absolute paths, the first
    // selected and shown.
    void filesAreAppendedAndTheFirstShown() {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(program, {QStringLiteral("pics/red.png"),
                          dir.filePath(QStringLiteral("pics/blue picture.png")),
                          QStringLiteral("pics/red.png")});
        QVERIFY(p.waitForStarted());
        const QString viewer = waitForWindow(p.processId(), QStringLiteral("^Просмотр$"));
        QVERIFY(!viewer.isEmpty());
        // The engine fits the picture to the viewer's height; look above and below the Index
        // window, which covers the viewer's middle.
        QTRY_VERIFY_WITH_TIMEOUT(isRed(screenAt(viewer, 0.5, 0.1)), 60000);
        QVERIFY(isRed(screenAt(viewer, 0.5, 0.85)));
        QVERIFY(startUpEnded(p.processId()));
        const QByteArray red = QFile::encodeName(dir.filePath(QStringLiteral("pics/red.png")));
        QCOMPARE(savedPlaylist(p.processId()),
                 red + "\r\n" +
                     QFile::encodeName(dir.filePath(QStringLiteral("pics/blue picture.png"))) +
                     "\r\n" + red + "\r\n");
        QVERIFY(
            key(waitForWindow(p.processId(), QStringLiteral("^Index$")), QStringLiteral("Escape")));
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), 0);
    }

    // A name a list file could not hold is left out and named in the error box; the others are
    // appended and the first of them shown.
    void nameWithLineBreakIsLeftOut() {
        const QString odd = dir.filePath(QStringLiteral("pics/line\nbreak.png"));
        writeFile(odd, "x");
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(program, {odd, QStringLiteral("pics/red.png")});
        QVERIFY(p.waitForStarted());
        const QString box = waitForWindow(p.processId(), QStringLiteral("^Prosmotr$"));
        QVERIFY(!box.isEmpty());
        const QString viewer = waitForWindow(p.processId(), QStringLiteral("^Просмотр$"));
        QTRY_VERIFY_WITH_TIMEOUT(isRed(screenAt(viewer, 0.5, 0.1)), 60000);
        QVERIFY(startUpEnded(p.processId()));
        QVERIFY(key(box, QStringLiteral("Return")));
        QTRY_VERIFY_WITH_TIMEOUT(windows(p.processId(), QStringLiteral("^Prosmotr$")).isEmpty(),
                                 10000);
        QCOMPARE(savedPlaylist(p.processId()),
                 QFile::encodeName(dir.filePath(QStringLiteral("pics/red.png"))) + "\r\n");
        QVERIFY(
            key(waitForWindow(p.processId(), QStringLiteral("^Index$")), QStringLiteral("Escape")));
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), 0);
    }

    // One list file loads as the chooser loads it: its lines replace the playlist and nothing
    // is selected.
    void listFileLoadsThatList() {
        const QByteArray list = "/nowhere/x.png\r\n\r\n/b y.jpg\r\n";
        writeFile(dir.filePath(QStringLiteral("pics/Лето.SI")), list);
        QProcess p;
        p.setWorkingDirectory(dir.filePath(QStringLiteral("pics")));
        p.start(program, {QStringLiteral("Лето.SI")});
        QVERIFY(p.waitForStarted());
        QVERIFY(startUpEnded(p.processId()));
        QCOMPARE(savedPlaylist(p.processId()), list);
        QVERIFY(
            key(waitForWindow(p.processId(), QStringLiteral("^Index$")), QStringLiteral("Escape")));
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), 0);
    }

    // A list that cannot be read is reported in the error box and the program goes on.
    void missingListGoesToTheErrorBox() {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(program, {QStringLiteral("missing.si")});
        QVERIFY(p.waitForStarted());
        const QString box = waitForWindow(p.processId(), QStringLiteral("^Prosmotr$"));
        QVERIFY(!box.isEmpty());
        QVERIFY(startUpEnded(p.processId()));
        QVERIFY(key(box, QStringLiteral("Return")));
        QTRY_VERIFY_WITH_TIMEOUT(windows(p.processId(), QStringLiteral("^Prosmotr$")).isEmpty(),
                                 10000);
        QCOMPARE(p.state(), QProcess::Running);
        QCOMPARE(savedPlaylist(p.processId()), QByteArray());
        QVERIFY(
            key(waitForWindow(p.processId(), QStringLiteral("^Index$")), QStringLiteral("Escape")));
        QVERIFY(p.waitForFinished(15000));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
