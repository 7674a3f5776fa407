// Random input for minutes: keys, clicks, drags, resizes and texts into every window of the built
// program while a 1 ms slide show runs over a long mixed playlist. The open-file dialog is only
// ever cancelled. When an exit command ends the program it is started again. Nothing may crash,
// hang for more than 5 s or be written anywhere but list files, and memory must come back.
//
// PROSMOTR_RANDOM_SEED and PROSMOTR_RANDOM_SECONDS choose another run (default 12 and 120 s).
#include "Outside.h"
#include "XPing.h"

#include <QRandomGenerator>

#include <algorithm>
#include <iterator>

using namespace outside;

namespace {
const QStringList KnownWindows = {
    QStringLiteral("Просмотр"),        QStringLiteral("Index"),
    QStringLiteral("Слайды"),          QStringLiteral("Адрес сайта или файла"),
    QStringLiteral("Настройки"),       QStringLiteral("Название"),
    QStringLiteral("Выберите список"), QStringLiteral("Prosmotr"),
};

const QStringList Keys = {
    "Escape",    "Return",   "KP_Enter", "Tab",        "shift+Tab", "space",   "Up",
    "Down",      "Left",     "Right",    "Page_Up",    "Page_Down", "Home",    "End",
    "BackSpace", "Delete",   "F10",      "alt+F4",     "o",         "s",       "l",
    "shift+o",   "ctrl+o",   "alt+s",    "a",          "z",         "1",       "0",
    "minus",     "period",   "slash",    "Cyrillic_a", "ctrl+a",    "ctrl+Up", "ctrl+Down",
    "Menu",      "shift+F10"};

// Proportional set size of a process and all its descendants, in KiB.
qint64 pss(qint64 pid) {
    qint64 total = 0;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            if (!child.trimmed().isEmpty())
                total += pss(child.trimmed().toLongLong());
        }
    }
    return total;
}

// The main thread's state letter, kernel wait channel and CPU ticks used so far.
QByteArray stat(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile w(QStringLiteral("/proc/%1/wchan").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return "gone";
    const QByteArray text = f.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return "state " + fields.value(0) + ", wchan " +
           (w.open(QIODevice::ReadOnly) ? w.readAll() : "?") + ", utime " + fields.value(11) +
           ", stime " + fields.value(12);
}

// Whether the process has a handler of its own for SIGTERM (the kernel's SigCgt mask).
bool catchesTerm(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

QString mib(qint64 kib) {
    return QString::number(double(kib) / 1024.0, 'f', 0) + QStringLiteral(" MiB");
}
} // namespace

class TestRandomInput : public QObject {
    Q_OBJECT
    QTemporaryDir media;
    QByteArray playlist;
    QRandomGenerator random;
    QString m_last; // the last action and its window, for a failure's message
    QString endOfList;
    int m_menusClosed = 0; // the window manager's menus closed

    // Loads the long list through the chooser, shows its first entry and starts a 1 ms show.
    // Returns what could not be done, or nothing.
    QString setUp(XPing &x, Traced &program) {
        // A program that ends meanwhile is not waited for.
        QString index, viewer;
        QElapsedTimer waited;
        waited.start();
        while ((index.isEmpty() || viewer.isEmpty()) && program.running() &&
               waited.elapsed() < 60000) {
            const QList<XPing::Window> shown = x.windows(program.pid());
            for (const XPing::Window &w : shown) {
                if (w.name == QLatin1String("Index"))
                    index = w.id;
                else if (w.name == QStringLiteral("Просмотр"))
                    viewer = w.id;
            }
            if (index.isEmpty() || viewer.isEmpty())
                QTest::qWait(50);
        }
        if (index.isEmpty() || viewer.isEmpty())
            return QStringLiteral("%1 %2 after the start (the Index window %3, the viewer %4)")
                .arg(program.running() ? QStringLiteral("still no window") : QStringLiteral("ended"))
                .arg(double(program.age()) / 1000.0, 0, 'f', 1)
                .arg(index.isEmpty() ? QStringLiteral("not seen") : QStringLiteral("seen"),
                     viewer.isEmpty() ? QStringLiteral("not seen") : QStringLiteral("seen"));
        closeForeignMenus(x, program.pid());
        if (!startUpEnded(program.pid()))
            return QStringLiteral("the start-up never activated the viewer");
        if (!keyTo(x, index, QStringLiteral("l")))
            return QStringLiteral("the Index window never had the focus");
        const QString chooser = waitForNamed(program.pid(), QStringLiteral("Выберите список"));
        if (chooser.isEmpty())
            return QStringLiteral("no list chooser after L");
        if (!focus(chooser))
            return QStringLiteral("the list chooser never had the focus");
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), chooser,
                 QStringLiteral("20"), QStringLiteral("6"), QStringLiteral("click"),
                 QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
        QElapsedTimer t;
        t.start();
        while (windows(program.pid(), QStringLiteral(".")).contains(chooser)) {
            if (t.elapsed() > 10000)
                return QStringLiteral("the list chooser stayed open after a double click");
            QTest::qWait(50);
        }
        if (!focus(index))
            return QStringLiteral("the Index window never had the focus back");
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), index,
                 QStringLiteral("30"), QStringLiteral("28"), QStringLiteral("click"),
                 QStringLiteral("1")});
        // Показать → Слайды from the menu bar, then 1 ms and "Начать показ".
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), index,
                 QStringLiteral("75"), QStringLiteral("9"), QStringLiteral("click"),
                 QStringLiteral("1")});
        xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
        const QString slides = waitForNamed(program.pid(), QStringLiteral("Слайды"));
        if (slides.isEmpty())
            return QStringLiteral("no slides window from the menu");
        if (!focus(slides))
            return QStringLiteral("the slides window never had the focus");
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("1"),
                 QStringLiteral("Tab"), QStringLiteral("space")});
        return {};
    }

    // Closes the window manager's menus a click that fell through to the desktop opened (they
    // take every key and click); returns how many were open.
    int closeForeignMenus(XPing &x, qint64 pid) {
        const int open = int(x.foreignMenus(pid).size());
        QElapsedTimer t;
        t.start();
        while (!x.foreignMenus(pid).isEmpty() && t.elapsed() < 10000) {
            // Only while the menu holds the keyboard: one that has taken an Escape but closes
            // late on a busy machine has let it go, and another Escape would reach the program,
            // where it is the exit command.
            if (x.keyboardTaken())
                xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            QElapsedTimer closing;
            closing.start();
            while (!x.foreignMenus(pid).isEmpty() && closing.elapsed() < 2000)
                QTest::qWait(20);
        }
        m_menusClosed += open;
        return open;
    }

    // Whether the program answers a ping within `ms`. Each ping goes to its topmost window as it
    // is then: a window pinged may have gone meanwhile (a box closed) and never answers. With no
    // window on screen (minimized as a whole) there is nothing to ask.
    bool answers(XPing &x, const Traced &program, int ms) {
        const unsigned long since = x.lastPing();
        QElapsedTimer t;
        t.start();
        do {
            const QList<XPing::Window> alive = x.windows(program.pid());
            if (alive.isEmpty() || !program.running())
                return true;
            if (x.answers(alive.back().id, int(qBound(qint64(1), ms - t.elapsed(), qint64(1000))),
                          since))
                return true;
        } while (t.elapsed() < ms);
        return false;
    }

    QString randomText() {
        static const QString letters =
            QStringLiteral("abcxyzABCабвгдеёжзияАБВЯ0123456789 ._-/:?*#~");
        QString text;
        const int n = 1 + random.bounded(12);
        for (int i = 0; i < n; ++i)
            text += letters[random.bounded(int(letters.size()))];
        return text;
    }

    QPoint randomPointIn(const QRect &g) {
        return QPoint(random.bounded(qMax(1, g.width())), random.bounded(qMax(1, g.height())));
    }

    // One random action on one of the program's windows; returns its kind.
    QString act(XPing &x, qint64 pid) {
        const QList<XPing::Window> targets = x.windows(pid);
        if (targets.isEmpty()) {
            // Minimized as a whole: bring it back as a person would, from the taskbar.
            const QStringList hidden =
                xdotool({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid),
                         QStringLiteral("--name"), QStringLiteral("^Просмотр$")})
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (!hidden.isEmpty())
                xdotool({QStringLiteral("windowactivate"), hidden.back()});
            return QStringLiteral("restore");
        }
        const XPing::Window &target = targets[random.bounded(int(targets.size()))];
        const QString w = target.id;
        const QRect g = target.rect;
        const int kind = random.bounded(100);
        m_last = QStringLiteral("on \"%1\" %2,%3 %4x%5")
                     .arg(target.name)
                     .arg(g.x())
                     .arg(g.y())
                     .arg(g.width())
                     .arg(g.height());
        const auto at = [&](const QPoint &p) {
            return QStringList{QStringLiteral("mousemove"), QStringLiteral("--window"), w,
                               QString::number(p.x()), QString::number(p.y())};
        };
        if (kind < 35) {
            xdotool({QStringLiteral("windowactivate"), w});
            const QString name = Keys[random.bounded(int(Keys.size()))];
            xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), name});
            m_last.prepend(QStringLiteral("key %1 ").arg(name));
            return QStringLiteral("key");
        }
        if (kind < 45) {
            xdotool({QStringLiteral("windowactivate"), w});
            const QString text = randomText();
            xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("2"), text});
            m_last.prepend(QStringLiteral("text \"%1\" ").arg(text));
            return QStringLiteral("text");
        }
        // The window may have shrunk or moved since it was listed: a press that would land on the
        // desktop or a frame is not given, as there it opens the window manager's menus (whose
        // keys end the window manager or start other programs).
        const auto onProgram = [&](const QPoint &p) {
            xdotool(at(p));
            return x.pointerOn(pid);
        };
        if (kind < 70) {
            const int button = random.bounded(10) < 8 ? 1 : 3;
            const QPoint p = randomPointIn(g);
            const QString repeat = QString::number(1 + random.bounded(2));
            if (!onProgram(p))
                return QStringLiteral("missed");
            xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), repeat,
                     QString::number(button)});
            m_last.prepend(QStringLiteral("click "));
            return QStringLiteral("click");
        }
        if (kind < 80) {
            const QPoint from = randomPointIn(g), to = randomPointIn(g);
            if (!onProgram(from))
                return QStringLiteral("missed");
            xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
            xdotool(at(to) << QStringLiteral("mouseup") << QStringLiteral("1"));
            m_last.prepend(QStringLiteral("drag "));
            return QStringLiteral("drag");
        }
        if (kind < 90) {
            xdotool({QStringLiteral("windowsize"), w, QString::number(20 + random.bounded(1000)),
                     QString::number(20 + random.bounded(800))});
            m_last.prepend(QStringLiteral("resize "));
            return QStringLiteral("resize");
        }
        if (kind < 95) {
            const QPoint p = randomPointIn(g);
            const QString repeat = QString::number(1 + random.bounded(5));
            const QString button = random.bounded(2) ? QStringLiteral("4") : QStringLiteral("5");
            if (!onProgram(p))
                return QStringLiteral("missed");
            xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), repeat, button});
            m_last.prepend(QStringLiteral("wheel "));
            return QStringLiteral("wheel");
        }
        xdotool({QStringLiteral("windowmove"), w, QString::number(random.bounded(900)),
                 QString::number(random.bounded(700))});
        m_last.prepend(QStringLiteral("move "));
        return QStringLiteral("move");
    }

private slots:
    void initTestCase() {
        QVERIFY(media.isValid());
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty());
        // Pictures of several kinds and sizes, pages, a PDF, a text file, a folder, missing
        // files and texts that name nothing: a long playlist that repeats them.
        QStringList entries;
        const QList<QPair<QString, QSize>> pictures = {{QStringLiteral("a.png"), {64, 64}},
                                                       {QStringLiteral("b.jpg"), {1600, 1200}},
                                                       {QStringLiteral("c.bmp"), {300, 20}},
                                                       {QStringLiteral("d.png"), {20, 900}}};
        int hue = 0;
        for (const auto &[name, size] : pictures) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((hue += 70) % 360, 200, 230));
            QVERIFY(image.save(media.filePath(name)));
            entries << media.filePath(name);
        }
        const auto write = [this](const QString &name, const QByteArray &data) {
            QFile f(media.filePath(name));
            return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
        };
        QVERIFY(write(QStringLiteral("page.html"),
                      "<!DOCTYPE html><html><body style=\"background:#eee\"><h1>Страница</h1>"
                      "<img src=\"a.png\"><a href=\"http://example.invalid/\">link</a>"
                      "<script>setInterval(()=>document.title=Date.now(),5)</script>"
                      "</body></html>"));
        QVERIFY(write(QStringLiteral("frames.htm"),
                      "<html><frameset cols=\"50%,50%\"><frame src=\"page.html\">"
                      "<frame src=\"b.jpg\"></frameset></html>"));
        QVERIFY(write(QStringLiteral("notes.txt"), "text\n"));
        QVERIFY(write(QStringLiteral("e.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                               "width=\"400\" height=\"300\"><circle cx=\"200\" "
                                               "cy=\"150\" r=\"100\" fill=\"teal\"/></svg>"));
        QVERIFY(write(QStringLiteral("doc.pdf"), "%PDF-1.4\n%%EOF\n"));
        QVERIFY(QDir(media.path()).mkdir(QStringLiteral("folder")));
        entries << media.filePath(QStringLiteral("page.html"))
                << media.filePath(QStringLiteral("frames.htm"))
                << media.filePath(QStringLiteral("notes.txt"))
                << media.filePath(QStringLiteral("e.svg"))
                << media.filePath(QStringLiteral("doc.pdf"))
                << media.filePath(QStringLiteral("folder"))
                << media.filePath(QStringLiteral("missing.png")) << QString()
                << QStringLiteral("http://example.invalid/") << QStringLiteral("просто текст");
        for (int i = 0; i < 3000; ++i)
            playlist += QFile::encodeName(entries[i % entries.size()]) + "\r\n";
        // A picture found nowhere else in the list: its file is opened once the show reaches the
        // end.
        endOfList = media.filePath(QStringLiteral("end.png"));
        QImage last(32, 32, QImage::Format_RGB32);
        last.fill(Qt::white);
        QVERIFY(last.save(endOfList));
        playlist += QFile::encodeName(endOfList) + "\r\n";
    }

    void randomInput() {
        const quint32 seed = qEnvironmentVariableIsSet("PROSMOTR_RANDOM_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("PROSMOTR_RANDOM_SEED"))
                                 : 12u;
        const int seconds = qEnvironmentVariableIsSet("PROSMOTR_RANDOM_SECONDS")
                                ? qEnvironmentVariableIntValue("PROSMOTR_RANDOM_SECONDS")
                                : 120;
        random.seed(seed);
        XPing ping;
        QVERIFY(ping.valid());
        Folders folders;
        QVERIFY(folders.valid());
        const QString list = folders.program + QStringLiteral("/0.si");
        {
            QFile f(list);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(playlist), playlist.size());
        }

        int runs = 0, events = 0, restarts = 0, savedLists = 0, maxErrorBoxes = 0;
        // Each run's end is compared with that run's own start: runs differ in what the input
        // left open, and a new process starts from its own level.
        qint64 start = 0, peak = 0, end = 0, endRunStart = 0, settle = 0;
        QHash<QString, int> kinds;
        QElapsedTimer sample;
        qint64 inputMs = 0; // random input only; the memory readings do not count
        qint64 showMs = 0;  // the longest wait for a show to reach the end of the list
        while (inputMs < qint64(seconds) * 1000) {
            Traced program(folders);
            QVERIFY(program.pid() > 0);
            ++runs;
            const QString notSetUp = setUp(ping, program);
            if (!notSetUp.isEmpty()) {
                const QString windows = describeWindows(program.pid());
                const QString ended = program.running() ? QStringLiteral("runs")
                                      : program.ended(5000)
                                          ? QStringLiteral("has ended (%1, exit code %2)")
                                                .arg(program.exitStatus() == QProcess::NormalExit
                                                         ? QStringLiteral("normally")
                                                         : QStringLiteral("crashed"))
                                                .arg(program.exitCode())
                                          : QStringLiteral("has ended");
                QFAIL(qPrintable(
                    // The trace's lines start with the receiving process: the engine's
                    // processes get SIGTERM from the program itself as it ends.
                    QStringLiteral("run %1: %2; the program (pid %8) %3; its windows: %4; "
                                   "signals its processes received: %5; %6; the last input "
                                   "before this run: %7")
                        .arg(runs)
                        .arg(notSetUp, ended, windows,
                             program.signalsReceived().join(QStringLiteral(" | ")),
                             ping.held(), m_last.isEmpty() ? QStringLiteral("none") : m_last,
                             QString::number(program.pid()))));
            }
            // What the show takes once it has gone through the list (1 ms a step, it idles at the
            // end), before any random input: the median of three readings.
            QElapsedTimer show;
            show.start();
            while (!program.opened(endOfList)) {
                QVERIFY2(program.running(), qPrintable(QStringLiteral("run %1 ended during the show")
                                                           .arg(runs)));
                QVERIFY2(show.elapsed() < 60000,
                         qPrintable(QStringLiteral("run %1: the show did not reach the end of the "
                                                   "list in 60 s")
                                        .arg(runs)));
                QTest::qWait(100);
            }
            showMs = qMax(showMs, show.elapsed());
            qint64 readings[3];
            for (qint64 &reading : readings) {
                if (&reading != readings)
                    QTest::qWait(1000);
                reading = pss(program.pid());
            }
            std::sort(std::begin(readings), std::end(readings));
            const qint64 runStart = readings[1];
            if (runs == 1)
                start = runStart;
            peak = qMax(peak, runStart);
            bool signalled = false; // SIGTERM sent at the end of the input
            QElapsedTimer input;
            input.start();
            const auto inputLeft = [&] {
                return inputMs + input.elapsed() < qint64(seconds) * 1000;
            };
            sample.start();
            while (program.running() && inputLeft()) {
                // The open-file dialog is cancelled, never used: it could make folders.
                int errorBoxes = 0;
                for (const XPing::Window &w : ping.windows(program.pid())) {
                    if (w.name == QLatin1String("Prosmotr"))
                        ++errorBoxes;
                    else if (!KnownWindows.contains(w.name))
                        key(w.id, QStringLiteral("Escape"));
                }
                maxErrorBoxes = qMax(maxErrorBoxes, errorBoxes);
                QVERIFY2(errorBoxes <= 1, "more than one error box at once");
                closeForeignMenus(ping, program.pid());
                ++kinds[act(ping, program.pid())];
                ++events;
                QVERIFY2(ping.windowManagerRuns(),
                         qPrintable(QStringLiteral("the window manager is gone after event %1 "
                                                   "(seed %2), %3")
                                        .arg(events)
                                        .arg(seed)
                                        .arg(m_last)));
                if (!program.running())
                    break;
                if (!answers(ping, program, 5000) && program.running()) {
                    // How long it stays silent, and what it does meanwhile.
                    const QByteArray state = stat(program.pid());
                    QElapsedTimer silent;
                    silent.start();
                    const bool later = answers(ping, program, 60000);
                    QFAIL(qPrintable(
                        QStringLiteral("no answer for 5 s after event %1 (seed %2), %3; %4; "
                                       "main thread then: %5; its windows: %6")
                            .arg(events)
                            .arg(seed)
                            .arg(m_last)
                            .arg(later
                                     ? QStringLiteral("answered %1 s later")
                                           .arg(double(silent.elapsed()) / 1000.0 + 5.0, 0, 'f', 1)
                                     : QStringLiteral("no answer in 65 s"))
                            .arg(QString::fromLatin1(state), describeWindows(program.pid()))));
                }
                if (sample.elapsed() > 2000) {
                    peak = qMax(peak, pss(program.pid()));
                    sample.restart();
                }
            }
            inputMs += input.elapsed();
            if (program.running()) {
                // The input stops; the engine gives memory back lazily, within seconds.
                QElapsedTimer settling;
                settling.start();
                endRunStart = runStart;
                end = pss(program.pid());
                while (end > runStart * 3 / 2 && settling.elapsed() < 60000) {
                    QTest::qWait(1000);
                    end = pss(program.pid());
                }
                settle = settling.elapsed();
                peak = qMax(peak, end);
                // The last input may have been an exit command the program is still carrying
                // out; on its way out it gives SIGTERM back its default action. A program that no
                // longer has its handler is left to end by itself; one that had it when the
                // signal went and is then ended by the default action had begun to end by itself.
                signalled = catchesTerm(program.pid());
                if (signalled)
                    QVERIFY(program.signal(SIGTERM) || !program.running());
            } else {
                ++restarts;
            }
            QVERIFY(program.ended());
            const bool termWhileEnding = signalled && program.exitStatus() == QProcess::CrashExit &&
                                         program.exitCode() == SIGTERM;
            // The next program's windows get the same ids from the X server, and a busy window
            // manager may still be handling a close asked for the ended program's viewer (two
            // exit commands at once, say): sent late, it would end the next program in its
            // start-up. The window manager handles what it was asked in order, so once it lists
            // none of those windows it has done with them.
            QElapsedTimer letGo;
            letGo.start();
            while (ping.listsWindowsOf(program.pid())) {
                QVERIFY2(letGo.elapsed() < 30000,
                         qPrintable(QStringLiteral("run %1: the window manager still lists the "
                                                   "program's windows 30 s after its end")
                                        .arg(runs)));
                QTest::qWait(20);
            }
            QVERIFY2(termWhileEnding ||
                         (program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0),
                     qPrintable(QStringLiteral("run %1 crashed or failed: exit code %2 (seed %3)")
                                    .arg(runs)
                                    .arg(program.exitCode())
                                    .arg(seed)));
            QCOMPARE(program.writesOutsideLists(), QStringList());
            QCOMPARE(contents(folders.tmp), QStringList());
            // Lists the input saved are taken away, so each start loads the long list first.
            for (const QString &name : contents(folders.program)) {
                QVERIFY2(name == QLatin1String("prosmotr") || name.endsWith(QLatin1String(".si")),
                         qPrintable(name));
                if (name.endsWith(QLatin1String(".si")) && name != QLatin1String("0.si")) {
                    ++savedLists;
                    QVERIFY(QFile::remove(folders.program + QLatin1Char('/') + name));
                }
            }
        }
        QCOMPARE(contents(folders.home), QStringList());
        QCOMPARE(contents(folders.runtime), QStringList());
        QCOMPARE(contents(folders.work), QStringList());

        QStringList kindText;
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
            kindText << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
        kindText.sort();
        qInfo().noquote() << QStringLiteral(
                                 "seed %1, %2 s, %3 events (%4), %5 runs, %6 restarts by exit "
                                 "commands, %7 lists saved, at most %8 error box at once; "
                                 "the show reached the list's end in at most %9 s; %10 "
                                 "window manager's menus closed")
                                 .arg(seed)
                                 .arg(inputMs / 1000)
                                 .arg(events)
                                 .arg(kindText.join(QStringLiteral(", ")))
                                 .arg(runs)
                                 .arg(restarts)
                                 .arg(savedLists)
                                 .arg(maxErrorBoxes)
                                 .arg(double(showMs) / 1000.0, 0, 'f', 1)
                                 .arg(m_menusClosed);
        qInfo().noquote() << QStringLiteral("memory (PSS of the program and its engine): start "
                                            "%1, peak %2, end %3 against its run's start %5 (%4 s "
                                            "after the input stopped)")
                                 .arg(mib(start), mib(peak), mib(end))
                                 .arg(double(settle) / 1000.0, 0, 'f', 1)
                                 .arg(mib(endRunStart));
        QVERIFY(start > 0);
        if (end > 0)
            QVERIFY2(end <= endRunStart * 3 / 2,
                     "memory did not come back within 1.5 times its run's start");
    }
};

QTEST_GUILESS_MAIN(TestRandomInput)
#include "tst_randominput.moc"
