/*
 * Measures work by time and memory, and supplies the sample data and folders for it.
 * measureInChild() calls runInChild(), which forks, runs the work in the child and gets a Figures
 * back through a pipe; a hung child is killed and tried again, while a failed one ends the
 * program. runInBenchFolder() and leaveBenchFolder() form a pair around a benchmark, passing a
 * ProgramPlace that records whether the folder was created here.
 */
#include "Measure.h"

#include "ProgramFolder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <csignal>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// `field` includes the colon: for "VmRSS:" the line "VmRSS:   1234 kB" is cut to "1234 kB" and
// gives 1234. Returns -1 if the file or field is absent.
qint64 statusKb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}
} // namespace

double timeOf(const std::function<void()> &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

namespace {
// One run of `work` in a child; false when the child did not answer in time (killed then).
bool runInChild(const std::function<void()> &work, Figures &f) {
    int channel[2];
    if (::pipe(channel) != 0)
        std::abort();
    const pid_t child = ::fork();
    if (child < 0)
        std::abort();
    if (child == 0) {
        ::close(channel[0]);
        // Resets the peak to what is resident now, so the peak afterwards is the work's own.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            ::_exit(2);
        clear.close();
        // Read after the reset and before the work, so it is the level the peak is compared with:
        // 50000 kB before and 110000 kB at the peak give 61440000 bytes.
        const qint64 before = statusKb("VmRSS:");
        Figures out;
        out.seconds = timeOf(work);
        out.peakExtraBytes = (statusKb("VmHWM:") - before) * 1024;
        ::_exit(::write(channel[1], &out, sizeof out) == sizeof out ? 0 : 3);
    }
    ::close(channel[1]);
    // The child of a process with the X connection's threads may find a lock held by a thread
    // that did not come along, and wait for ever.
    pollfd answer{channel[0], POLLIN, 0};
    // poll() also returns 1 when the pipe hangs up, so a child that dies without writing counts as
    // answered; the short read then reports a failure instead of a retry. This depends on the
    // parent having closed its own write end.
    const bool answered = ::poll(&answer, 1, 60000) == 1;
    if (!answered)
        ::kill(child, SIGKILL);
    const bool got = answered && ::read(channel[0], &f, sizeof f) == sizeof f;
    ::close(channel[0]);
    // Reached on every outcome, killed children included, so no zombie is left behind for the next
    // attempt.
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!answered)
        return false;
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a measured run failed\n");
        std::exit(1);
    }
    return true;
}
} // namespace

Figures measureInChild(const std::function<void()> &work) {
    Figures f;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (runInChild(work, f))
            return f;
        std::fprintf(stderr, "a measured run hung for a minute; measured again\n");
    }
    std::fprintf(stderr, "a measured run hung three times\n");
    std::exit(1);
}

ByteList samplePlaylist(int count) {
    ByteList list;
    char line[128];
    for (int i = 0; i < count; ++i) {
        // Zero padding keeps the paths equally long up to index 9999999. The load benchmark relies
        // on that when it multiplies the formatted size of one entry by the count.
        const int n = std::snprintf(line, sizeof line,
                                    "/home/user/Pictures/2023 Holiday/mountains/IMG_%07d.jpeg", i);
        list.append(QByteArrayView(line, n));
    }
    return list;
}

QByteArray benchFolder(int argc, char **argv) {
    if (argc > 1)
        return QFile::encodeName(QString::fromLocal8Bit(argv[1])) + '/';
    const QByteArray templ = QFile::encodeName(QDir::tempPath()) + "/prosmotr-bench-XXXXXX";
    // mkdtemp() writes the chosen name over the X's in place, so it needs a writable buffer;
    // data() detaches this copy from `templ`.
    QByteArray folder = templ;
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return folder + '/';
}

ProgramPlace runInBenchFolder(int argc, char **argv) {
    const ProgramPlace place{benchFolder(argc, argv), argc <= 1};
    ProgramFolder::setHostedPath(place.folder);
    return place;
}

// rmdir() removes only an empty folder, so the benchmark must unlink its files first. A folder
// named on the command line stays.
void leaveBenchFolder(const ProgramPlace &place) {
    ProgramFolder::setHostedPath(QByteArray());
    if (place.madeHere)
        ::rmdir(place.folder.constData());
}
