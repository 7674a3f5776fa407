// The built program run from outside as a person runs it, under strace, with a home, temporary,
// runtime and working folder of its own and a copy of the executable in a program folder of its
// own: every file it creates, writes, renames or removes, in any of its processes, is on record.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>

#include <sys/stat.h>

namespace outside {

inline QByteArray runBytes(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000))
        p.kill();
    return p.readAllStandardOutput();
}

inline QString run(const QString &program, const QStringList &args) {
    // Window names come as UTF-8 whatever the locale.
    return QString::fromUtf8(runBytes(program, args)).trimmed();
}

inline QString xdotool(const QStringList &args) {
    return run(QStringLiteral("xdotool"), args);
}

// Visible windows of `pid` whose name matches `name` (a regular expression).
inline QStringList windows(qint64 pid, const QString &name) {
    return xdotool({QStringLiteral("search"), QStringLiteral("--all"),
                    QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                    QStringLiteral("--name"), name})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline QString waitForWindow(qint64 pid, const QString &name, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    do {
        const QStringList found = windows(pid, name);
        if (!found.isEmpty())
            return found.front();
        QTest::qWait(50);
    } while (t.elapsed() < ms);
    return {};
}

inline QString windowName(const QString &window) {
    return xdotool({QStringLiteral("getwindowname"), window});
}

// Visible windows of `pid` other than the Index window and the viewer: dialogs and tool windows.
inline QStringList others(qint64 pid) {
    QStringList out;
    for (const QString &id : windows(pid, QStringLiteral("."))) {
        const QString name = windowName(id);
        if (name != QLatin1String("Index") && name != QStringLiteral("Просмотр"))
            out << id;
    }
    return out;
}

// Every window of `pid`, mapped or not, with its name and map state and which of them has the
// keyboard focus, for failure messages.
inline QString describeWindows(qint64 pid) {
    const QString focused = xdotool({QStringLiteral("getwindowfocus")});
    QStringList out;
    for (const QString &id :
         xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                  QString::number(pid), QStringLiteral("--name"), QStringLiteral("")})
             .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        static const QRegularExpression state(QStringLiteral("Map State: (\\w+)"));
        out << QStringLiteral("%1 \"%2\" %3")
                   .arg(id, windowName(id),
                        state.match(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}))
                            .captured(1));
        if (id == focused)
            out.last() += QStringLiteral(" focused");
    }
    return (out.isEmpty() ? QStringLiteral("no windows") : out.join(QStringLiteral(", "))) +
           QStringLiteral(" (the X focus on %1)").arg(focused);
}

// A visible window of `pid` named `name`, waited for.
inline QString waitForNamed(qint64 pid, const QString &name, int ms = 60000) {
    return waitForWindow(
        pid, QLatin1Char('^') + QRegularExpression::escape(name) + QLatin1Char('$'), ms);
}

// Activates `window` and waits until the X server has the keyboard focus there. The program may
// still be answering an earlier activation (its start-up ends by activating the viewer), which
// takes the focus away again: then the window is activated again, as a person clicks again.
inline bool focus(const QString &window, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        QElapsedTimer asked;
        asked.start();
        while (asked.elapsed() < 2000) {
            if (xdotool({QStringLiteral("getwindowfocus")}) == window)
                return true;
            QTest::qWait(20);
        }
    }
    return false;
}

// The start-up ends by activating the viewer: a key given to another window before that may be
// left behind with a window that loses the focus to it.
inline bool startUpEnded(qint64 pid, int ms = 30000) {
    const QString viewer = waitForNamed(pid, QStringLiteral("Просмотр"));
    if (viewer.isEmpty())
        return false;
    QElapsedTimer t;
    t.start();
    while (xdotool({QStringLiteral("getwindowfocus")}) != viewer) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

inline bool key(const QString &window, const QString &keys) {
    if (!focus(window))
        return false;
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    return true;
}

inline bool type(const QString &window, const QString &text) {
    if (!focus(window))
        return false;
    xdotool({QStringLiteral("type"), QStringLiteral("--clearmodifiers"), text});
    return true;
}

// The window's place and size on the screen: x, y, width, height.
inline QRect geometry(const QString &window) {
    const QString out =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    QHash<QString, int> v;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        const QStringList kv = line.split(QLatin1Char('='));
        if (kv.size() == 2)
            v.insert(kv[0], kv[1].toInt());
    }
    return QRect(v.value(QStringLiteral("X")), v.value(QStringLiteral("Y")),
                 v.value(QStringLiteral("WIDTH")), v.value(QStringLiteral("HEIGHT")));
}

// What the screen shows now.
inline QImage screen() {
    return QImage::fromData(
        runBytes(QStringLiteral("import"),
                 {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}),
        "PNG");
}

// The colour on the screen at the middle of a window's top quarter, where the Index window,
// centred on the viewer, leaves it uncovered.
inline QRgb colourOf(const QString &window) {
    const QRect g = geometry(window);
    const QImage shot = screen();
    if (shot.isNull() || g.isEmpty())
        return 0;
    return shot.pixel(g.center().x(), g.top() + g.height() / 8) & 0xffffff;
}

// Every file and folder below `folder`, relative to it.
inline QStringList contents(const QString &folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A string as strace prints it, back to its bytes.
inline QString unescape(const QString &text) {
    QByteArray out;
    const QByteArray in = text.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        if (c == 'x' && i + 2 < in.size()) {
            out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else if (c >= '0' && c <= '7') {
            qsizetype n = 1;
            while (n < 3 && i + n < in.size() && in[i + n] >= '0' && in[i + n] <= '7')
                ++n;
            out += char(in.mid(i, n).toInt(nullptr, 8));
            i += n - 1;
        } else {
            const char *from = "nrt";
            const char *to = "\n\r\t";
            const char *hit = std::strchr(from, c);
            out += hit ? to[hit - from] : c;
        }
    }
    return QFile::decodeName(out);
}

// The folders one run of the program may touch.
struct Folders {
    QTemporaryDir root;
    QString home, tmp, runtime, work, program, executable;

    Folders() {
        const auto make = [this](const char *name) {
            const QString path = root.filePath(QLatin1String(name));
            QDir().mkpath(path);
            ::chmod(QFile::encodeName(path).constData(), 0700);
            return QFileInfo(path).canonicalFilePath();
        };
        home = make("home");
        tmp = make("tmp");
        runtime = make("runtime");
        work = make("work");
        program = make("program");
        executable = program + QStringLiteral("/prosmotr");
        QFile::copy(qEnvironmentVariable("PROSMOTR_BINARY"), executable);
    }
    bool valid() const { return root.isValid() && QFileInfo(executable).isExecutable(); }
};

// One run of the program under strace.
class Traced {
public:
    explicit Traced(const Folders &folders) : m_folders(folders) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), folders.home);
        env.insert(QStringLiteral("TMPDIR"), folders.tmp);
        // A desktop session provides the runtime folder; without one Qt would make its own.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folders.runtime);
        for (const char *name :
             {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            env.remove(QLatin1String(name));
        m_trace = folders.root.filePath(QStringLiteral("trace"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(folders.work);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral("strace"),
                        {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-y"),
                         QStringLiteral("--seccomp-bpf"), QStringLiteral("-o"), m_trace,
                         QStringLiteral("-e"), QStringLiteral("status=successful"),
                         QStringLiteral("-e"),
                         QStringLiteral("trace=open,openat,openat2,creat,mkdir,mkdirat,mknod,"
                                        "mknodat,rename,renameat,renameat2,link,linkat,symlink,"
                                        "symlinkat,unlink,unlinkat,rmdir,truncate,chmod,"
                                        "fchmodat,chown,lchown,fchownat,utimensat,setxattr,"
                                        "lsetxattr"),
                         QStringLiteral("--"), folders.executable});
        m_process.waitForStarted();
        m_started.start();
        // The program is the child of strace that runs the executable (strace may start a short
        // child of its own first).
        QElapsedTimer t;
        t.start();
        const QString children =
            QStringLiteral("/proc/%1/task/%1/children").arg(m_process.processId());
        while (m_pid == 0 && t.elapsed() < 10000 && m_process.state() == QProcess::Running) {
            QFile f(children);
            if (f.open(QIODevice::ReadOnly)) {
                for (const QByteArray &child : f.readAll().trimmed().split(' ')) {
                    if (QFile::symLinkTarget(
                            QStringLiteral("/proc/%1/exe").arg(QString::fromLatin1(child))) ==
                        folders.executable)
                        m_pid = child.toLongLong();
                }
            }
            if (m_pid == 0)
                QTest::qWait(10);
        }
    }
    ~Traced() {
        if (m_process.state() != QProcess::NotRunning) {
            // strace ends once the program's last process has.
            if (m_pid > 0)
                ::kill(pid_t(m_pid), SIGKILL);
            if (!m_process.waitForFinished(15000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }
    Traced(const Traced &) = delete;
    Traced &operator=(const Traced &) = delete;

    qint64 pid() const { return m_pid; }
    // The program itself, not only strace (which waits for the engine's last process).
    bool running() const {
        return m_process.state() == QProcess::Running && m_pid > 0 && ::kill(pid_t(m_pid), 0) == 0;
    }
    bool signal(int sig) const { return m_pid > 0 && ::kill(pid_t(m_pid), sig) == 0; }
    // strace ends as the program ends and hands on its exit code.
    bool ended(int ms = 30000) {
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms);
    }
    int exitCode() const { return m_process.exitCode(); }
    // Milliseconds since the start.
    qint64 age() const { return m_started.elapsed(); }
    // The signals the trace shows the program's processes received, for failure messages.
    QStringList signalsReceived() const {
        QFile f(m_trace);
        QStringList out;
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("no trace")};
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.contains(QLatin1String(" --- SIG")) && !line.contains(QLatin1String("SIGCHLD")))
                out << line;
        }
        return out;
    }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

    // After the end: the places written to (created, opened for writing, renamed, removed, their
    // rights or times changed) outside the system's own /dev, /proc and /sys, each with the
    // line of the trace that shows it, except list files and their temporary files in the
    // program folder and anything in the temporary folder (which must be empty at the end).
    QStringList writesOutsideLists() const {
        QFile f(m_trace);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("no trace")};
        static const QRegularExpression quoted(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
        static const QRegularExpression callName(QStringLiteral("^\\d+\\s+(\\w+)\\("));
        static const QRegularExpression writing(QStringLiteral("O_WRONLY|O_RDWR|O_CREAT|O_TRUNC"));
        static const QRegularExpression dirFd(QStringLiteral("^\\d+\\s+\\w+\\(\\d+<([^>]*)>"));
        QStringList out;
        const QString programFolder = m_folders.program + QLatin1Char('/');
        const QString tmp = m_folders.tmp + QLatin1Char('/');
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            const QString call = callName.match(line).captured(1);
            if (call.isEmpty())
                continue;
            if (call.startsWith(QLatin1String("open")) && !writing.match(line).hasMatch())
                continue;
            const QRegularExpressionMatch fd = dirFd.match(line);
            auto it = quoted.globalMatch(line);
            bool first = true;
            while (it.hasNext()) {
                QString path = unescape(it.next().captured(1));
                // symlink's first argument is the link's text, not a place.
                if (first && call.startsWith(QLatin1String("symlink"))) {
                    first = false;
                    continue;
                }
                first = false;
                if (!path.startsWith(QLatin1Char('/')) && fd.hasMatch())
                    path = fd.captured(1) + QLatin1Char('/') + path;
                if (path.startsWith(QLatin1String("/dev/")) ||
                    path.startsWith(QLatin1String("/proc/")) ||
                    path.startsWith(QLatin1String("/sys/")) || path.startsWith(tmp))
                    continue;
                const QString name = path.section(QLatin1Char('/'), -1);
                const bool listFile = name.endsWith(QLatin1String(".si")) ||
                                      name.startsWith(QLatin1String(".prosmotr-"));
                if (listFile &&
                    (path.startsWith(programFolder) || !path.contains(QLatin1Char('/'))))
                    continue;
                out << line;
                break;
            }
        }
        return out;
    }
    // The trace shows `path` opened by one of the program's processes.
    bool opened(const QString &path) const {
        QFile f(m_trace);
        return f.open(QIODevice::ReadOnly) &&
               f.readAll().contains(QByteArray("\"" + QFile::encodeName(path) + "\""));
    }

private:
    const Folders &m_folders;
    QString m_trace;
    QProcess m_process;
    QElapsedTimer m_started;
    qint64 m_pid = 0;
};

} // namespace outside
