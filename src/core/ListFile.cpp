#include "ListFile.h"

#include "Exception.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Root passes every permission check, so a file or folder without any write bit counts as
// read-only for everybody, as the read-only attribute does elsewhere.
bool writable(const QByteArray &path, const struct stat &st) {
    return (st.st_mode & 0222) != 0 &&
           ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0;
}

// Touching a fresh buffer of tens of megabytes page by page costs more than filling it; large
// pages cut those faults 512-fold where the system offers them. Only a hint: nothing else changes.
void preferLargePages(char *data, qsizetype size) {
    constexpr quintptr large = quintptr(2) << 20;
    if (size < qsizetype(4 * large))
        return;
    const quintptr begin = (quintptr(data) + large - 1) & ~(large - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(large - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A new file beside the target that is removed again unless it was renamed over the target.
class TemporaryFile {
public:
    explicit TemporaryFile(const QByteArray &folder) {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Hidden and without the list extension, so no chooser ever shows it.
            QByteArray name = folder + ".prosmotr-";
            for (int i = 0; i < 10; ++i)
                name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
            const int fd =
                ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd >= 0) {
                m_path = name;
                m_fd = fd;
                return;
            }
            if (errno != EEXIST)
                return;
        }
    }
    ~TemporaryFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }
    bool renameTo(const QByteArray &target) {
        if (::rename(m_path.constData(), target.constData()) != 0)
            return false;
        m_path.clear();
        return true;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
};

} // namespace

QByteArray ListFile::pathFor(const QByteArray &folder, const QByteArray &name) {
    return folder + name + QByteArrayLiteral(".si");
}

bool ListFile::canHold(QByteArrayView entry) {
    return !entry.contains('\r') && !entry.contains('\n') && !entry.contains('\0');
}

QByteArray ListFile::linkTarget(const QByteArray &path) {
    QByteArray target = path;
    // As many links as the system itself follows; a longer chain is left to fail as a loop.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        QByteArray text(qMax(qsizetype(st.st_size), qsizetype(PATH_MAX)) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(target.constData(), text.data(), size_t(text.size()));
        if (n <= 0 || n >= text.size())
            return target;
        text.truncate(n);
        if (text.startsWith('/'))
            target = text;
        else
            target = target.left(target.lastIndexOf('/') + 1) + text;
    }
    return path;
}

namespace {
// Writes the file `name` in `folder` ("" for the current one, else ending in "/"); `path` is the
// two joined, as the error texts name it. A symbolic link stays: the file it leads to is
// replaced, by a new file in that file's folder.
void writeIn(QByteArray folder, QByteArray name, const QByteArray &path, const ByteList &entries) {
    // The system cuts a path at its first NUL, which would name another file.
    if (path.isEmpty() || path.contains('\0'))
        throw cannotCreateFile(path);
    const QByteArray real = ListFile::linkTarget(folder + name);
    if (real != folder + name) {
        const qsizetype slash = real.lastIndexOf('/');
        folder = real.left(slash + 1);
        name = real.mid(slash + 1);
    }
    const QByteArray folderPath = folder.isEmpty() ? QByteArrayLiteral(".") : folder;
    if (name.isEmpty() || name == "." || name == "..")
        throw cannotCreateFile(path);
    long nameMax = ::pathconf(folderPath.constData(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    if (name.size() > nameMax)
        throw cannotCreateFile(path);

    struct stat target {};
    const bool exists = ::stat(real.constData(), &target) == 0;
    if (!exists && errno != ENOENT)
        throw cannotCreateFile(path);
    if (exists && (!S_ISREG(target.st_mode) || !writable(real, target)))
        throw cannotCreateFile(path);
    struct stat dir {};
    if (::stat(folderPath.constData(), &dir) != 0 || !S_ISDIR(dir.st_mode) ||
        !writable(folderPath, dir))
        throw cannotCreateFile(path);

    TemporaryFile file(folder);
    if (!file.isOpen())
        throw cannotCreateFile(path);
    if (exists) {
        // The replacement keeps the old file's permissions and, where allowed, its owner.
        [[maybe_unused]] int ignored = ::fchmod(file.fd(), target.st_mode & 07777);
        if (target.st_uid != ::geteuid() || target.st_gid != ::getegid())
            ignored = ::fchown(file.fd(), target.st_uid, target.st_gid);
    }

    QByteArray text;
    try {
        text = ListFile::format(entries);
    } catch (const std::bad_alloc &) {
        throw streamWriteError();
    }
    if (!text.isEmpty()) {
        const ssize_t written = ::write(file.fd(), text.constData(), size_t(text.size()));
        if (written != ssize_t(text.size()))
            throw streamWriteError();
    }
    if (::fsync(file.fd()) != 0 || !file.close())
        throw streamWriteError();
    // The folder is not flushed after the rename: a crash then leaves the old or the new file,
    // each complete, and the next flush of the file system settles which.
    if (!file.renameTo(real))
        throw cannotCreateFile(path);
}

} // namespace

void ListFile::save(const QByteArray &folder, const QByteArray &name, const ByteList &entries) {
    const QByteArray path = pathFor(folder, name);
    // A hidden list would never be offered for loading, and a hidden file is not the program's
    // to replace.
    if (name.contains('/') || name.contains('\0') || name.startsWith('.'))
        throw cannotCreateFile(path);
    writeIn(folder, name + QByteArrayLiteral(".si"), path, entries);
}

void ListFile::write(const QByteArray &path, const ByteList &entries) {
    const qsizetype slash = path.lastIndexOf('/');
    writeIn(path.left(slash + 1), path.mid(slash + 1), path, entries);
}

QByteArray ListFile::format(const ByteList &entries) {
    const qsizetype count = entries.count();
    qsizetype total = 0;
    for (qsizetype i = 0; i < count; ++i)
        total += entries.at(i).size() + 2;
    QByteArray text(total, Qt::Uninitialized);
    char *out = text.data();
    preferLargePages(out, total);
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArrayView entry = entries.at(i);
        if (!entry.isEmpty())
            std::memcpy(out, entry.data(), size_t(entry.size()));
        out += entry.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    return text;
}

void ListFile::parse(QByteArray text, ByteList &out) {
    // A second reference to the same bytes (no copy) to scan while `out` owns them.
    const QByteArray shared = text;
    out.adopt(std::move(text));
    const char *const begin = shared.constData();
    const char *const end = begin + shared.size();
    const auto isBreak = [](char c) {
        return static_cast<unsigned char>(c) <= '\r' && (c == '\r' || c == '\n' || c == '\0');
    };
    const char *p = begin;
    while (p != end && *p != '\0') {
        const char *const line = p;
        while (p != end && !isBreak(*p))
            ++p;
        out.appendSpan(line - begin, p - line);
        if (p != end && *p == '\r')
            ++p;
        if (p != end && *p == '\n')
            ++p;
    }
}

std::optional<QByteArray> ListFile::readIfRegular(const QByteArray &path) {
    // A NUL inside would silently shorten the name the system sees.
    if (path.isEmpty() || path.contains('\0'))
        return std::nullopt;
    // Only a regular file is opened at all: opening a FIFO or device could block or act on it.
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // Non-blocking and checked again, in case the name was swapped for something else meanwhile.
    Descriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw cannotOpenFile(path);

    QByteArray buffer;
    try {
        buffer = QByteArray(qsizetype(st.st_size), Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        throw unableToInsertLine();
    }
    preferLargePages(buffer.data(), buffer.size());
    // One request takes the whole file; more only if the system hands over less.
    qsizetype got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd.get(), buffer.data() + got, size_t(buffer.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw cannotOpenFile(path);
        }
        if (n == 0)
            break; // the file got shorter since it was measured
        got += n;
    }
    buffer.truncate(got);
    return buffer;
}

QByteArray ListFile::readBytes(const QByteArray &path) {
    std::optional<QByteArray> bytes = readIfRegular(path);
    if (!bytes)
        throw cannotOpenFile(path);
    return std::move(*bytes);
}

void ListFile::read(const QByteArray &path, ByteList &out) {
    parse(readBytes(path), out);
}
