// The program as a person meets it: started from outside, driven with xdotool, watched through
// the window manager.
#include <QProcess>
#include <QtTest>

namespace {
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    if (exitCode)
        *exitCode = p.exitCode();
    // Window names come as UTF-8 whatever the locale.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList &args) {
    return run(QStringLiteral("xdotool"), args);
}

// Visible windows of `pid` whose name matches `name` (a regular expression).
QStringList windows(qint64 pid, const QString &name) {
    return xdotool({QStringLiteral("search"), QStringLiteral("--all"),
                    QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                    QStringLiteral("--name"), name})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString waitForWindow(qint64 pid, const QString &name, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        const QStringList found = windows(pid, name);
        if (!found.isEmpty())
            return found.front();
        QTest::qWait(50);
    }
    return {};
}

// A visible window of `pid` other than the Index window and the viewer: a dialog.
QString waitForDialog(qint64 pid, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    do {
        for (const QString &id : windows(pid, QStringLiteral("."))) {
            const QString name = xdotool({QStringLiteral("getwindowname"), id});
            if (name != QLatin1String("Index") && name != QStringLiteral("Просмотр"))
                return id;
        }
        QTest::qWait(50);
    } while (t.elapsed() < ms);
    return {};
}

bool dialogGone(qint64 pid, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!waitForDialog(pid, 0).isEmpty()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(50);
    }
    return true;
}

// Window ids in the order the window manager took them on.
QList<quint64> clientList() {
    const QString out =
        run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    QList<quint64> ids;
    const QString list = out.section(QLatin1Char('#'), 1);
    for (const QString &id : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << id.trimmed().toULongLong(nullptr, 16);
    return ids;
}

QString netWmState(const QString &window) {
    return run(QStringLiteral("xprop"),
               {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
}

struct Program {
    QProcess process;
    explicit Program(const QProcessEnvironment &extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.start(qEnvironmentVariable("PROSMOTR_BINARY"), {});
        process.waitForStarted();
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    qint64 pid() const { return process.processId(); }
    bool ended(int ms = 15000) { return process.waitForFinished(ms); }
};

// Types `keys` into `window` once the X server has the keyboard focus there, as a person types
// into the window they see active.
void key(const QString &window, const QString &keys) {
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getwindowfocus")}), window, 20000);
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

// The viewer once start-up has ended with it active: where a person begins. (Its native window
// may be replaced while the engine sets up its drawing, so the one found first can be gone.)
QString viewerAfterStartup(qint64 pid) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        const QString active = xdotool({QStringLiteral("getactivewindow")});
        if (!active.isEmpty() && windows(pid, QStringLiteral("^Просмотр$")).contains(active))
            return active;
        QTest::qWait(20);
    }
    return {};
}
} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(QFile::exists(qEnvironmentVariable("PROSMOTR_BINARY"))); }

    void engineThatCannotStartStopsTheStart_data() {
        QTest::addColumn<QString>("variable");
        QTest::newRow("helper process missing") << "QTWEBENGINEPROCESS_PATH";
        QTest::newRow("resources missing") << "QTWEBENGINE_RESOURCES_PATH";
    }
    void engineThatCannotStartStopsTheStart() {
        QFETCH(QString, variable);
        QProcessEnvironment env;
        env.insert(variable, QStringLiteral("/nonexistent/engine"));
        Program program(env);
        const QString box = waitForWindow(program.pid(), QStringLiteral("^Application Error$"));
        QVERIFY2(!box.isEmpty(), "no start-up failure box");
        // No window of the program came on screen before it.
        QVERIFY(windows(program.pid(), QStringLiteral("^Index$")).isEmpty());
        QVERIFY(windows(program.pid(), QStringLiteral("^Просмотр$")).isEmpty());
        key(box, QStringLiteral("Return"));
        QVERIFY(program.ended());
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 1);
    }

    void indexComesFirstAndEscEnds() {
        // Ending the program writes no file: neither in the home folder nor beside the program.
        QTemporaryDir home;
        const QDir programFolder = QFileInfo(qEnvironmentVariable("PROSMOTR_BINARY")).dir();
        const QStringList before = programFolder.entryList(QDir::AllEntries | QDir::Hidden);
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), home.path());
        Program program(env);
        const QString index = waitForWindow(program.pid(), QStringLiteral("^Index$"));
        // Start-up ends with the viewer active and the Index window above it.
        const QString viewer = viewerAfterStartup(program.pid());
        QVERIFY(!viewer.isEmpty() && !index.isEmpty());
        const QList<quint64> order = clientList();
        QVERIFY(order.indexOf(index.toULongLong()) >= 0);
        QVERIFY(order.indexOf(index.toULongLong()) < order.indexOf(viewer.toULongLong()));
        QVERIFY(netWmState(index).contains(QLatin1String("_NET_WM_STATE_ABOVE")));
        // Alt+F4 leaves the Index window open; Esc there ends the program.
        key(index, QStringLiteral("alt+F4"));
        QVERIFY(!program.ended(1000));
        QVERIFY(!windows(program.pid(), QStringLiteral("^Index$")).isEmpty());
        key(index, QStringLiteral("Escape"));
        QVERIFY(program.ended());
        QCOMPARE(program.process.exitCode(), 0);
        QCOMPARE(
            QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
        QCOMPARE(programFolder.entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    void closingTheViewerEnds() {
        Program program;
        const QString viewer = viewerAfterStartup(program.pid());
        QVERIFY(!viewer.isEmpty());
        key(viewer, QStringLiteral("alt+F4"));
        QVERIFY(program.ended());
        QCOMPARE(program.process.exitCode(), 0);
    }

    void openKeyUnderCyrillicLayout() {
        run(QStringLiteral("setxkbmap"), {QStringLiteral("ru")});
        Program program;
        const QString index = waitForWindow(program.pid(), QStringLiteral("^Index$"));
        const QString viewer = viewerAfterStartup(program.pid());
        QVERIFY(!index.isEmpty() && !viewer.isEmpty());
        // The key that carries O types "щ" under this layout.
        key(index, QStringLiteral("Cyrillic_shcha"));
        const QString dialog = waitForDialog(program.pid());
        QVERIFY2(!dialog.isEmpty(), "the open-file dialog did not come");
        key(dialog, QStringLiteral("Escape"));
        QVERIFY(dialogGone(program.pid()));
        key(index, QStringLiteral("Escape"));
        QVERIFY(program.ended());
    }

    void stayOnTopStepsAsideForOtherProgramsAndDialogs() {
        Program program;
        const QString index = waitForWindow(program.pid(), QStringLiteral("^Index$"));
        const QString viewer = viewerAfterStartup(program.pid());
        QVERIFY(!index.isEmpty() && !viewer.isEmpty());
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), viewer});
        QTRY_VERIFY(netWmState(index).contains(QLatin1String("_NET_WM_STATE_ABOVE")));

        // Another program active: no longer on top.
        QProcess other;
        other.start(QStringLiteral("xmessage"),
                    {QStringLiteral("-name"), QStringLiteral("other"), QStringLiteral("x")});
        QVERIFY(other.waitForStarted());
        QString otherWindow;
        QTRY_VERIFY(
            (otherWindow = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--classname"), QStringLiteral("^other$")}))
                .size() > 0);
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                 otherWindow.section(QLatin1Char('\n'), -1)});
        QTRY_VERIFY(!netWmState(index).contains(QLatin1String("_NET_WM_STATE_ABOVE")));
        other.kill();
        other.waitForFinished();

        // Back in the program, then the open-file dialog: not on top while it is open.
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), viewer});
        QTRY_VERIFY(netWmState(index).contains(QLatin1String("_NET_WM_STATE_ABOVE")));
        // Right after another program had the focus the window manager may still be handing it
        // back: a person would press the key again.
        QString dialog;
        for (int attempt = 0; attempt < 3 && dialog.isEmpty(); ++attempt) {
            key(index, QStringLiteral("o"));
            dialog = waitForDialog(program.pid(), 3000);
        }
        QVERIFY(!dialog.isEmpty());
        QTRY_VERIFY(!netWmState(index).contains(QLatin1String("_NET_WM_STATE_ABOVE")));
        key(dialog, QStringLiteral("Escape"));
        QTRY_VERIFY(netWmState(index).contains(QLatin1String("_NET_WM_STATE_ABOVE")));
        key(index, QStringLiteral("Escape"));
        QVERIFY(program.ended());
    }

    void minimizingTheViewerTakesEveryWindow() {
        Program program;
        const QString index = waitForWindow(program.pid(), QStringLiteral("^Index$"));
        const QString viewer = viewerAfterStartup(program.pid());
        QVERIFY(!index.isEmpty() && !viewer.isEmpty());
        xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), viewer});
        QTRY_VERIFY(windows(program.pid(), QStringLiteral("^Index$")).isEmpty());
        QVERIFY(windows(program.pid(), QStringLiteral("^Просмотр$")).isEmpty());
        // One taskbar entry: every other window skips the taskbar.
        QVERIFY(!netWmState(viewer).contains(QLatin1String("SKIP_TASKBAR")));
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), viewer});
        QTRY_VERIFY(!windows(program.pid(), QStringLiteral("^Index$")).isEmpty());
        QVERIFY(!windows(program.pid(), QStringLiteral("^Просмотр$")).isEmpty());
        // The restored window may be a new native window: look it up again.
        QString again = waitForWindow(program.pid(), QStringLiteral("^Index$"));
        QVERIFY(!again.isEmpty());
        // Minimizing the Index window (the window manager offers it a button) minimizes the
        // program.
        xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), again});
        QTRY_VERIFY(windows(program.pid(), QStringLiteral("^Просмотр$")).isEmpty());
        QVERIFY(windows(program.pid(), QStringLiteral("^Index$")).isEmpty());
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), viewer});
        QTRY_VERIFY(!windows(program.pid(), QStringLiteral("^Index$")).isEmpty());
        again = waitForWindow(program.pid(), QStringLiteral("^Index$"));
        key(again, QStringLiteral("Escape"));
        QVERIFY(program.ended());
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
