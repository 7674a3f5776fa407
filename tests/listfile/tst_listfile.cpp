/*
 * Checks how playlists are read from and saved to disk, comparing real files in throw-away folders
 * with expected bytes, names and error messages. Most tests come as a pair: a data function fills
 * a table of rows, and the test of the same name runs once per row. Small helpers turn byte arrays
 * into lists and back, so a test can state both the stored bytes and the entries as plain
 * literals. The failing cases first build an obstacle, then catch the exception's message, undo
 * what would disturb later steps, and only then compare. One test starts this same program again
 * as a child with a special argument, and main tells the two roles apart.
 */
#include "ByteList.h"
#include "Exception.h"
#include "ListFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

ByteList listOf(const QByteArrayList &entries) {
    ByteList list;
    for (const QByteArray &e : entries)
        list.append(e);
    return list;
}

// Copies the entries out in order, so QCOMPARE can report the first index that differs.
QByteArrayList entriesOf(const ByteList &list) {
    QByteArrayList entries;
    for (qsizetype i = 0; i < list.count(); ++i)
        entries << list.entry(i);
    return entries;
}

// The marker text comes back when the file cannot be opened, so a lost file is not mistaken for an
// empty one. Call it on regular files only: opening a FIFO for reading would wait for a writer.
QByteArray contentOf(const QByteArray &path) {
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return f.readAll();
}

// The QFile flushes and closes when it goes out of scope, so the bytes can be read by path once
// this returns. QVERIFY and QCOMPARE return from this helper alone, not from the test that called
// it.
void putFile(const QByteArray &path, const QByteArray &bytes) {
    QFile f(QString::fromLocal8Bit(path));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Every name in the folder, hidden ones included, so a left-over temporary file shows.
QStringList namesIn(const QByteArray &folder) {
    return QDir(QString::fromLocal8Bit(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// The trailing slash is needed because the list functions join folder and name without adding a
// separator.
QByteArray folderOf(const QTemporaryDir &dir) {
    return QFile::encodeName(dir.path()) + '/';
}

// Runs `body` and returns the message of the Exception it throws, of kind `Kind`.
template <typename Kind> QString messageOf(const std::function<void()> &body) {
    // The wanted kind must be caught before the base class, or its own handler would not be
    // reached. An Exception of another kind is reported as text that matches no expected message,
    // so the caller's comparison shows what came instead. Exceptions outside that hierarchy pass
    // through.
    try {
        body();
    } catch (const Kind &e) {
        return e.message();
    } catch (const Exception &e) {
        return QStringLiteral("wrong kind %1: %2").arg(QLatin1String(e.kind()), e.message());
    }
    return QStringLiteral("nothing thrown");
}

// Run with this argument, the test program is the child of refusedMemory.
const char readLimited[] = "--read-under-memory-limit";

QString createMessage(const QByteArray &path) {
    return QStringLiteral("Cannot create file ") + QString::fromLocal8Bit(path);
}

QString openMessage(const QByteArray &path) {
    return QStringLiteral("Cannot open file ") + QString::fromLocal8Bit(path);
}

// Takes the number after the 7 characters of the label: "VmSize:   51200 kB" gives 51200. Returns
// -1 when the status file or the line is not there.
long virtualMemoryKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

// Qt Test runs the private slots in declared order and pairs a slot with the one that adds _data
// to its name, so the two must be renamed together. The tests share no fields; each one that
// touches files makes its own temporary folder, which goes when the test returns.
class TestListFile : public QObject {
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void writing_data();
    void writing();
    void roundTrip_data();
    void roundTrip();
    void pathFor_data();
    void pathFor();
    void namesTakenAsTyped_data();
    void namesTakenAsTyped();
    void replacesExistingFile();
    void cannotCreate_data();
    void cannotCreate();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void cannotOpen_data();
    void cannotOpen();
    void readsThroughSymlink();
    void savesThroughSymlink_data();
    void savesThroughSymlink();
    void refusedMemory_data();
    void refusedMemory();
};

// The rows fix the line rules: CR LF, a lone CR and a lone LF each end one line, and a NUL ends
// the whole list. Text after the last line end is an entry only if it is not empty.
void TestListFile::reading_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("entries");

    QTest::newRow("empty file") << QByteArray() << QByteArrayList{};
    QTest::newRow("A, empty, B in CR LF")
        << QByteArray("A\r\n\r\nB\r\n") << QByteArrayList{"A", "", "B"};
    QTest::newRow("LF, no final line end") << QByteArray("A\nB") << QByteArrayList{"A", "B"};
    QTest::newRow("lone CR, then CR LF") << QByteArray("A\rB\r\n") << QByteArrayList{"A", "B"};
    // Only CR followed by LF counts as one end. Here LF ends "A" and the CR then ends an empty
    // line, which gives three entries.
    QTest::newRow("LF CR is two line ends") << QByteArray("A\n\rB") << QByteArrayList{"A", "", "B"};
    // The length is passed because the constructor would otherwise stop at the NUL and the row
    // would test only "A". It must be recounted when the literal changes: A, NUL, B, CR, LF make
    // 5.
    QTest::newRow("NUL ends the list") << QByteArray("A\0B\r\n", 5) << QByteArrayList{"A"};
    QTest::newRow("NUL first") << QByteArray("\0A\r\n", 4) << QByteArrayList{};
    // Nothing stands between the line end and the NUL, so no empty entry is added. In the next row
    // the unfinished "BC" before the NUL is kept.
    QTest::newRow("NUL after a line end") << QByteArray("A\r\n\0B\r\n", 7) << QByteArrayList{"A"};
    QTest::newRow("NUL mid-line") << QByteArray("A\r\nBC\0D\r\nE", 10) << QByteArrayList{"A", "BC"};
    // One line end means one empty entry, unlike the empty file, which means no entries at all.
    QTest::newRow("one line end") << QByteArray("\r\n") << QByteArrayList{""};
    QTest::newRow("blank lines, LF") << QByteArray("\n\n") << QByteArrayList{"", ""};
    QTest::newRow("blank lines, CR") << QByteArray("\r\r") << QByteArrayList{"", ""};
    // The first CR ends "A"; the second joins the LF and ends an empty line. Pairing must look
    // forward from a CR, not merge a run of them.
    QTest::newRow("CR CR LF") << QByteArray("A\r\r\nB") << QByteArrayList{"A", "", "B"};
    QTest::newRow("LF CR LF") << QByteArray("A\n\r\nB") << QByteArrayList{"A", "", "B"};
    QTest::newRow("last line without end") << QByteArray("A\r\nB") << QByteArrayList{"A", "B"};
    QTest::newRow("trailing CR") << QByteArray("A\r") << QByteArrayList{"A"};
    // The literal is split in two because a hex escape takes in all hex digits that follow:
    // written together, the A would become part of the last escape.
    QTest::newRow("BOM kept") << QByteArray("\xEF\xBB\xBF"
                                            "A\r\n")
                              << QByteArrayList{"\xEF\xBB\xBF"
                                                "A"};
    QTest::newRow("blanks and tabs kept")
        << QByteArray("  a b \t\r\n\t") << QByteArrayList{"  a b \t", "\t"};
    // The byte 0xFF cannot occur in UTF-8, so this entry survives only if the bytes are not
    // decoded and encoded again on the way.
    QTest::newRow("8-bit bytes") << QByteArray("/p/\xD0\x9B\xD0\xB5\xFF.png\r\n")
                                 << QByteArrayList{"/p/\xD0\x9B\xD0\xB5\xFF.png"};
    QTest::newRow("other control bytes")
        << QByteArray("\x01\x0B\x0C\x0E\x1F\r\n") << QByteArrayList{"\x01\x0B\x0C\x0E\x1F"};
}

void TestListFile::reading() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, entries);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = folderOf(dir) + "list.si";
    putFile(path, bytes);

    // The list starts with entries of its own, so the comparison also proves that reading replaces
    // the content instead of adding to it.
    ByteList list = listOf({"old", "entries"});
    ListFile::read(path, list);
    QCOMPARE(entriesOf(list), entries);
}

// CR LF follows each entry, the last one too. That keeps a list of one empty entry (two bytes)
// apart from an empty list (no bytes).
void TestListFile::writing_data() {
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty playlist") << QByteArrayList{} << QByteArray();
    QTest::newRow("A, empty, B") << QByteArrayList{"A", "", "B"} << QByteArray("A\r\n\r\nB\r\n");
    QTest::newRow("one empty entry") << QByteArrayList{""} << QByteArray("\r\n");
    QTest::newRow("bytes as they are")
        << QByteArrayList{" /a b/\xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE.png ", "\xEF\xBB\xBFx\xFF"}
        << QByteArray(" /a b/\xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE.png \r\n\xEF\xBB\xBFx\xFF\r\n");
    QTest::newRow("duplicates") << QByteArrayList{"x", "x"} << QByteArray("x\r\nx\r\n");
}

void TestListFile::writing() {
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    ListFile::save(folderOf(dir), "list", listOf(entries));
    QCOMPARE(contentOf(folderOf(dir) + "list.si"), bytes);
    // A temporary file left beside the list would appear here, since hidden names are listed too.
    QCOMPARE(namesIn(folderOf(dir)), QStringList{"list.si"});
    // The formatted bytes must equal the saved file, so both ways of producing the text stay in
    // step.
    QCOMPARE(ListFile::format(listOf(entries)), bytes);
}

// No entry here holds a CR, LF or NUL: reading takes those as the end of a line or of the list, so
// such an entry would not come back whole.
void TestListFile::roundTrip_data() {
    QTest::addColumn<QByteArrayList>("entries");

    QTest::newRow("empty") << QByteArrayList{};
    QTest::newRow("only empty entries") << QByteArrayList{"", "", ""};
    QTest::newRow("mixed") << QByteArrayList{"/home/u/a.png", "",   " spaced ",
                                             "\xD0\x9B.html", "\t", "http://example.org/?a=1#b"};
    QByteArrayList many;
    // Numbers divisible by 7 get no extension, so entry lengths vary: "/pictures/7" but
    // "/pictures/8.jpg".
    for (int i = 0; i < 20000; ++i)
        many << QByteArray("/pictures/") + QByteArray::number(i) + (i % 7 ? ".jpg" : "");
    QTest::newRow("20000 entries") << many;
}

void TestListFile::roundTrip() {
    QFETCH(QByteArrayList, entries);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = folderOf(dir) + "round.si";

    ListFile::write(path, listOf(entries));
    ByteList back;
    ListFile::read(path, back);
    QCOMPARE(entriesOf(back), entries);
}

// The rows expect plain joining of folder, name and ".si", with nothing trimmed, resolved or
// recognised as an extension: "/a/" and ".." give "/a/...si", not a parent folder.
void TestListFile::pathFor_data() {
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("plain") << QByteArray("/opt/album/")
                           << QByteArray("\xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE")
                           << QByteArray("/opt/album/\xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE.si");
    QTest::newRow("extension again")
        << QByteArray("/a/") << QByteArray("x.si") << QByteArray("/a/x.si.si");
    QTest::newRow("root folder") << QByteArray("/") << QByteArray("x") << QByteArray("/x.si");
    QTest::newRow("blanks kept") << QByteArray("/a/") << QByteArray(" x ")
                                 << QByteArray("/a/ x .si");
    QTest::newRow("dots kept") << QByteArray("/a/") << QByteArray("..") << QByteArray("/a/...si");
    QTest::newRow("upper case kept")
        << QByteArray("/a/") << QByteArray("X.SI") << QByteArray("/a/X.SI.si");
}

void TestListFile::pathFor() {
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, path);
    QCOMPARE(ListFile::pathFor(folder, name), path);
}

void TestListFile::namesTakenAsTyped_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("file");

    QTest::newRow("extension again")
        << QByteArray("\xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE.si") << QString::fromUtf8("Лето.si.si");
    QTest::newRow("blanks") << QByteArray("  two  words ") << QStringLiteral("  two  words .si");
    QTest::newRow("dots") << QByteArray("a..") << QStringLiteral("a...si");
    QTest::newRow("characters other systems forbid")
        << QByteArray("a?*<>|:\\b") << QStringLiteral("a?*<>|:\\b.si");
    // The extension takes 3 bytes, so a name of NAME_MAX - 3 just fills the limit: with 255 that
    // is 252 + 3. One byte more is the refused row in cannotCreate_data.
    QTest::newRow("longest file name")
        << QByteArray(NAME_MAX - 3, 'n') << QString(NAME_MAX - 3, QLatin1Char('n')) + ".si";
}

void TestListFile::namesTakenAsTyped() {
    QFETCH(QByteArray, name);
    QFETCH(QString, file);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    ListFile::save(folderOf(dir), name, listOf({"A"}));
    QCOMPARE(namesIn(folderOf(dir)), QStringList{file});
    QCOMPARE(contentOf(folderOf(dir) + QFile::encodeName(file)), QByteArray("A\r\n"));
}

void TestListFile::replacesExistingFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = folderOf(dir) + "list.si";
    // The old text is far longer than the new, so any of it left behind would show in the
    // comparison.
    putFile(path, QByteArray(5000, 'o') + "\r\n");
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so finding it
    // after the save shows that the mode was carried over.
    QCOMPARE(::chmod(path.constData(), 0640), 0);

    ListFile::save(folderOf(dir), "list", listOf({"new"}));
    QCOMPARE(contentOf(path), QByteArray("new\r\n"));
    struct stat st {};
    QCOMPARE(::stat(path.constData(), &st), 0);
    // The mask drops the file type bits, which st_mode also holds.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(namesIn(folderOf(dir)), QStringList{"list.si"});
}

// What cannotCreate puts in the folder before it saves. A new value needs its own case in the
// switch there.
enum class Obstacle {
    None,
    SubFolder,
    ReadOnlyTarget,
    FolderAsTarget,
    FifoAsTarget,
    ReadOnlyFolder,
    HiddenTarget,
};
// Lets the enum travel through a test data column and QFETCH. It has to stand at global scope,
// after the enum.
Q_DECLARE_METATYPE(Obstacle)

void TestListFile::cannotCreate_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<Obstacle>("obstacle");

    // The sub-folder exists, so simply opening the joined path would succeed. The refusal has to
    // come from the slash in the name.
    QTest::newRow("slash, sub-folder exists") << QByteArray("sub/x") << Obstacle::SubFolder;
    QTest::newRow("slash, no sub-folder") << QByteArray("none/x") << Obstacle::None;
    QTest::newRow("leading slash") << QByteArray("/x") << Obstacle::None;
    // A C path would end at the NUL and the text would land in another file, "list". The length 6
    // keeps the NUL and the x in the name.
    QTest::newRow("NUL byte") << QByteArray("list\0x", 6) << Obstacle::None;
    QTest::newRow("file name too long") << QByteArray(NAME_MAX - 2, 'n') << Obstacle::None;
    // Renaming a new file over this one needs write permission on the folder only, so the target's
    // own mode has to be respected separately.
    QTest::newRow("read-only list file") << QByteArray("list") << Obstacle::ReadOnlyTarget;
    QTest::newRow("folder of that name") << QByteArray("list") << Obstacle::FolderAsTarget;
    QTest::newRow("FIFO of that name") << QByteArray("list") << Obstacle::FifoAsTarget;
    QTest::newRow("read-only folder") << QByteArray("list") << Obstacle::ReadOnlyFolder;
    // The chooser never shows hidden files: such a list could never be loaded.
    QTest::newRow("hidden name") << QByteArray(".list") << Obstacle::None;
    // With the extension added this becomes "...si", a hidden name. pathFor still builds that
    // path; it is saving that refuses it.
    QTest::newRow("dots only") << QByteArray("..") << Obstacle::None;
    QTest::newRow("hidden list file of that name") << QByteArray(".list") << Obstacle::HiddenTarget;
}

void TestListFile::cannotCreate() {
    QFETCH(QByteArray, name);
    QFETCH(Obstacle, obstacle);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = folderOf(dir);
    // Only the rows whose name is "list" use this path; the hidden target gets its own name in the
    // switch.
    const QByteArray target = folder + "list.si";

    switch (obstacle) {
    case Obstacle::None:
        break;
    case Obstacle::SubFolder:
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        break;
    case Obstacle::ReadOnlyTarget:
        putFile(target, "old\r\n");
        QCOMPARE(::chmod(target.constData(), 0444), 0);
        break;
    case Obstacle::FolderAsTarget:
        QVERIFY(QDir(dir.path()).mkdir("list.si"));
        break;
    case Obstacle::FifoAsTarget:
        QCOMPARE(::mkfifo(target.constData(), 0644), 0);
        break;
    case Obstacle::ReadOnlyFolder:
        putFile(target, "old\r\n");
        // Root is not held back by these permission bits, so this row needs an ordinary user.
        // Write permission returns after the save, so that the folder can be emptied and removed.
        QCOMPARE(::chmod(folder.constData(), 0555), 0);
        break;
    case Obstacle::HiddenTarget:
        putFile(folder + ".list.si", "hidden\r\n");
        break;
    }
    // Taken after the obstacle is in place, so the later comparison shows only what the save
    // itself did.
    const QStringList namesBefore = namesIn(folder);
    // Limited to the two rows with a regular list.si. Reading the target in the FIFO row would
    // block.
    const bool oldFile =
        obstacle == Obstacle::ReadOnlyTarget || obstacle == Obstacle::ReadOnlyFolder;
    const QByteArray oldContent = oldFile ? contentOf(target) : QByteArray();

    // The message is kept rather than checked at once, because a failed check returns from the
    // test and would skip the chmod that follows.
    const QString message = messageOf<FileCreateError>([&] {
        ListFile::save(folder, name, listOf({"A", "B"}));
    });
    ::chmod(folder.constData(), 0700);

    QCOMPARE(message, createMessage(ListFile::pathFor(folder, name)));
    QCOMPARE(namesIn(folder), namesBefore);
    if (obstacle == Obstacle::SubFolder)
        QCOMPARE(namesIn(folder + "sub/"), QStringList{});
    if (oldFile)
        QCOMPARE(contentOf(target), oldContent);
    if (obstacle == Obstacle::HiddenTarget)
        QCOMPARE(contentOf(folder + ".list.si"), QByteArray("hidden\r\n"));
}

void TestListFile::failedWriteKeepsOldFile_data() {
    QTest::addColumn<rlim_t>("limit");

    // A file-size limit makes the system refuse the write as a full disk would.
    QTest::newRow("nothing written") << rlim_t(0);
    // The list takes 100 * (200 + 2) = 20200 bytes, so the first 4096 can be accepted before the
    // system refuses the rest.
    QTest::newRow("short write") << rlim_t(4096);
}

void TestListFile::failedWriteKeepsOldFile() {
    QFETCH(rlim_t, limit);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = folderOf(dir);
    const QByteArray oldContent("/old/a.png\r\n/old/b.png\r\n");
    putFile(folder + "list.si", oldContent);
    const ByteList entries = listOf(QByteArrayList(100, QByteArray(200, 'e')));

    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ would kill the test program. While it is ignored, the write
    // fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit goes down. An ordinary process cannot raise a lowered hard limit, so the
    // restore below relies on leaving it alone.
    small.rlim_cur = limit;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Nothing is compared until limit and handler are back: a failed check returns early, and the
    // limit would then also hit later tests and a log written to a file.
    const QString message = messageOf<WriteError>([&] { ListFile::save(folder, "list", entries); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(message, QStringLiteral("Stream write error"));
    QCOMPARE(contentOf(folder + "list.si"), oldContent);
    QCOMPARE(namesIn(folder), QStringList{"list.si"});
}

// What cannotOpen finds at the path it reads; the last two values change the path itself.
enum class Thing { Missing, Folder, Fifo, Socket, Device, LinkToFifo, NulInPath, EmptyPath };
Q_DECLARE_METATYPE(Thing)

void TestListFile::cannotOpen_data() {
    QTest::addColumn<Thing>("thing");

    QTest::newRow("missing file") << Thing::Missing;
    QTest::newRow("folder") << Thing::Folder;
    QTest::newRow("FIFO") << Thing::Fifo;
    QTest::newRow("socket") << Thing::Socket;
    QTest::newRow("device") << Thing::Device;
    QTest::newRow("link to a FIFO") << Thing::LinkToFifo;
    QTest::newRow("NUL in path") << Thing::NulInPath;
    QTest::newRow("empty path") << Thing::EmptyPath;
}

void TestListFile::cannotOpen() {
    QFETCH(Thing, thing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray path = folderOf(dir) + "x.si";
    // Stays -1 in rows without a socket, which tells the clean-up whether there is one to close.
    int sock = -1;

    switch (thing) {
    case Thing::Missing:
        break;
    case Thing::Folder:
        QVERIFY(QDir(dir.path()).mkdir("x.si"));
        break;
    case Thing::Fifo:
        // Nobody ever opens the other end: opening this for reading would wait for ever.
        QCOMPARE(::mkfifo(path.constData(), 0644), 0);
        break;
    case Thing::Socket: {
        sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(sock >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Strictly less, because sun_path was zeroed and one byte must remain as its terminating
        // NUL.
        QVERIFY(size_t(path.size()) < sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        // Binding creates the socket file at the path. The descriptor stays open until the read
        // has been tried.
        QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        QCOMPARE(::listen(sock, 1), 0);
        break;
    }
    case Thing::Device:
        // If opened, this device would read as an empty file and pass for an empty list, so the
        // kind of file has to be checked.
        QCOMPARE(::symlink("/dev/null", path.constData()), 0);
        break;
    case Thing::LinkToFifo:
        QCOMPARE(::mkfifo((folderOf(dir) + "fifo").constData(), 0644), 0);
        // The link text is relative and is resolved from the link's own folder, where the FIFO was
        // just made.
        QCOMPARE(::symlink("fifo", path.constData()), 0);
        break;
    case Thing::NulInPath:
        // The part before the NUL exists, so a path cut short there would be read.
        putFile(path, "A\r\n");
        path += QByteArray("\0y", 2);
        break;
    case Thing::EmptyPath:
        path.clear();
        break;
    }

    // The system reports every opening of the FIFO: reading must not open it at all.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watcher >= 0);
    // The watch follows symbolic links, so for the linked row too it sits on the FIFO. The other
    // rows add no watch.
    if (thing == Thing::Fifo || thing == Thing::LinkToFifo)
        QVERIFY(::inotify_add_watch(watcher, path.constData(), IN_OPEN) >= 0);

    ByteList list = listOf({"kept", ""});
    const QString message = messageOf<FileOpenError>([&] { ListFile::read(path, list); });
    char event[sizeof(inotify_event) + NAME_MAX + 1];
    // The descriptor does not block, so -1 means that no event was waiting: nobody opened the
    // FIFO. An opening would give a positive byte count.
    const ssize_t opened = ::read(watcher, event, sizeof event);
    ::close(watcher);
    QCOMPARE(opened, ssize_t(-1));
    if (sock >= 0)
        ::close(sock);
    QCOMPARE(message, openMessage(path));
    // A failed read must leave the caller's list as it was, the empty entry included.
    QCOMPARE(entriesOf(list), (QByteArrayList{"kept", ""}));
    // Asked whether there is a list to read: none, and no error either.
    QVERIFY(!ListFile::readIfRegular(path).has_value());
}

void TestListFile::readsThroughSymlink() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    putFile(folderOf(dir) + "real", "A\r\nB\r\n");
    QCOMPARE(::symlink("real", (folderOf(dir) + "link.si").constData()), 0);

    ByteList list;
    ListFile::read(folderOf(dir) + "link.si", list);
    QCOMPARE(entriesOf(list), (QByteArrayList{"A", "B"}));
    // Returns the raw bytes, line ends included, where read splits them into entries.
    QCOMPARE(ListFile::readIfRegular(folderOf(dir) + "link.si"), QByteArray("A\r\nB\r\n"));
}

void TestListFile::savesThroughSymlink_data() {
    QTest::addColumn<QByteArrayList>("links"); // "name -> text" each, made in order
    QTest::addColumn<QByteArray>("target");    // the file the text goes to; empty: refused

    QTest::newRow("beside") << QByteArrayList{"list.si -> real"} << QByteArray("real");
    QTest::newRow("another folder, relative")
        << QByteArrayList{"list.si -> other/real"} << QByteArray("other/real");
    // The @ stands for the temporary folder, whose path is not known until the test runs.
    QTest::newRow("another folder, absolute")
        << QByteArrayList{"list.si -> @other/real"} << QByteArray("other/real");
    // Each link is resolved from the folder it lies in: "../real" is read from other/, so the
    // chain ends at "real" in the top folder.
    QTest::newRow("chain") << QByteArrayList{"list.si -> other/step", "other/step -> ../real"}
                           << QByteArray("real");
    QTest::newRow("target missing")
        << QByteArrayList{"list.si -> other/new"} << QByteArray("other/new");
    QTest::newRow("loop") << QByteArrayList{"list.si -> loop", "loop -> list.si"} << QByteArray();
    QTest::newRow("to a folder") << QByteArrayList{"list.si -> other"} << QByteArray();
}

// Saving over a list file that is a symbolic link replaces the file it leads to, by a new file
// renamed over it in that file's folder; the links stay as they were.
void TestListFile::savesThroughSymlink() {
    QFETCH(QByteArrayList, links);
    QFETCH(QByteArray, target);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = folderOf(dir);
    QVERIFY(QDir(dir.path()).mkdir("other"));
    putFile(folder + "real", "old\r\n");
    putFile(folder + "other/real", "old\r\n");
    QHash<QByteArray, QByteArray> made;
    for (const QByteArray &link : links) {
        // The separator is 4 characters long. In "list.si -> real" it is found at 7, so the link
        // text starts at 11.
        const qsizetype arrow = link.indexOf(" -> ");
        const QByteArray name = link.left(arrow);
        QByteArray text = link.mid(arrow + 4);
        if (text.startsWith('@'))
            text = folder + text.mid(1);
        QCOMPARE(::symlink(text.constData(), (folder + name).constData()), 0);
        made.insert(name, text);
    }
    struct stat before {};
    // False both for the missing target and for the refused rows, so the inode check and the list
    // of expected names can tell them apart.
    const bool existed = !target.isEmpty() && ::stat((folder + target).constData(), &before) == 0;
    const QStringList namesBefore = namesIn(folder), otherBefore = namesIn(folder + "other/");

    if (target.isEmpty()) {
        const QString message =
            messageOf<FileCreateError>([&] { ListFile::save(folder, "list", listOf({"new"})); });
        QCOMPARE(message, createMessage(folder + "list.si"));
    } else {
        ListFile::save(folder, "list", listOf({"new"}));
        QCOMPARE(contentOf(folder + target), QByteArray("new\r\n"));
        // Replaced, not written into: a reader holding the old file keeps it whole.
        struct stat after {};
        QCOMPARE(::stat((folder + target).constData(), &after), 0);
        // The old and the new file both exist at the moment of the rename, so they cannot share an
        // inode number.
        if (existed)
            QVERIFY(after.st_ino != before.st_ino);
    }
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        char text[PATH_MAX];
        const ssize_t n = ::readlink((folder + it.key()).constData(), text, sizeof text);
        // readlink adds no terminating NUL, so its count sets the length. A failure gives -1,
        // which becomes an empty text and fails the comparison.
        QCOMPARE(QByteArray(text, int(qMax<ssize_t>(n, 0))), it.value());
    }
    // Nothing else made or left, in either folder; files not led to keep their text.
    QStringList namesAfter = namesIn(folder), otherAfter = namesIn(folder + "other/");
    // The one row that makes a new file makes it in other/, so its bare name is taken out before
    // comparing: "other/new" gives "new".
    if (!existed && !target.isEmpty())
        otherAfter.removeOne(QString::fromLocal8Bit(target.mid(target.lastIndexOf('/') + 1)));
    QCOMPARE(namesAfter, namesBefore);
    QCOMPARE(otherAfter, otherBefore);
    for (const QByteArray &file : {QByteArray("real"), QByteArray("other/real")}) {
        // In the refused rows the target is empty, so both files are checked.
        if (file != target)
            QCOMPARE(contentOf(folder + file), QByteArray("old\r\n"));
    }
}

void TestListFile::refusedMemory_data() {
    QTest::addColumn<bool>("bufferFits");

    QTest::newRow("file buffer refused") << false;
    QTest::newRow("entry refused while filling") << true;
}

// The allocation is refused for real: a fresh copy of this program reads the file under an
// address-space limit (a fresh process, since a forked copy of a threaded one may hang).
void TestListFile::refusedMemory() {
    QFETCH(bool, bufferFits);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = folderOf(dir) + "big.si";
    // Two bytes a line make a file of 8 MiB, large enough for the limits below to decide where
    // reading fails.
    const qsizetype lines = 4 * 1024 * 1024;
    putFile(path, QByteArray("a\n").repeated(lines));
    // Room for the file's bytes and a quarter of the spans its lines need, or not even the bytes.
    const qsizetype headroomKb = bufferFits ? (2 * lines + 4 * lines) / 1024 : 1024;

    QProcess child;
    // Four arguments in the order main expects them. With the program name that makes the argc of
    // 5 it tests for.
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(readLimited), QFile::decodeName(path),
                 QString::number(headroomKb), QString::number(lines)});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    // The child returns 0 whatever the read did, so the outcome travels only in this text.
    const QByteArray verdict = child.readAllStandardOutput();
    QCOMPARE(verdict, bufferFits ? QByteArray("partial") : QByteArray("unchanged"));
}

namespace {
// The child's side of refusedMemory: prints "unchanged" when the list kept its old entry,
// "partial" when it holds a proper prefix of the file's lines, or what went wrong.
int readUnderLimit(const QByteArray &path, long headroomKb, qsizetype lines) {
    ByteList list = listOf({"kept"});
    // The limit covers the whole address space, libraries included, so the headroom is added to
    // what is already in use. At 50000 KB with 1024 KB of headroom it is 51024 * 1024 bytes.
    const rlim_t limit = rlim_t(virtualMemoryKb() + headroomKb) * 1024;
    const rlimit as{limit, limit};
    QByteArray verdict;
    if (::setrlimit(RLIMIT_AS, &as) != 0) {
        verdict = "setrlimit failed";
    } else {
        try {
            ListFile::read(path, list);
            verdict = "nothing thrown, " + QByteArray::number(list.count()) + " entries";
        } catch (const ListError &e) {
            // The message is checked first, so a wrong text is reported even if the list is in an
            // expected state.
            if (e.message() != QLatin1String("Unable to insert a line"))
                verdict = "message: " + e.message().toUtf8();
            else if (list.count() == 1 && list.at(0) == "kept")
                verdict = "unchanged";
            else if (list.count() > 0 && list.count() < lines)
                verdict = "partial";
            else
                verdict = "entries: " + QByteArray::number(list.count());
            // A mismatch overwrites the verdict, which also ends the loop. The old entry "kept"
            // left in front of the new ones would be caught here.
            for (qsizetype i = 0; verdict == "partial" && i < list.count(); ++i)
                if (list.at(i) != "a")
                    verdict = "entry " + QByteArray::number(i) + " is " + list.entry(i);
        } catch (const std::exception &e) {
            // A plain std::bad_alloc coming out of the read would end here, and its text makes the
            // parent's comparison fail.
            verdict = QByteArray("other exception: ") + e.what();
        }
    }
    // No line end is added, because the parent compares the output byte for byte.
    std::fwrite(verdict.constData(), 1, size_t(verdict.size()), stdout);
    return 0;
}
} // namespace

// The child role is settled before any QCoreApplication exists, so the child measures and limits a
// bare process, and Qt Test does not get to see an argument it does not know.
int main(int argc, char **argv) {
    if (argc == 5 && std::strcmp(argv[1], readLimited) == 0)
        return readUnderLimit(argv[2], std::atol(argv[3]), std::atol(argv[4]));
    QCoreApplication app(argc, argv);
    TestListFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_listfile.moc"
