// libFuzzer target for the list-file reader: the byte scan, and the file path around it.
#include "ByteList.h"
#include "Exception.h"
#include "ListFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Entries = std::vector<std::string>;

// abort() is what makes libFuzzer report a crash and keep the input that caused it.
[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "listfile_fuzzer: %s\n", what);
    std::abort();
}

// Copies by length and not up to a NUL, so a stray NUL inside an entry reaches the comparison.
Entries entriesOf(const ByteList &list) {
    Entries entries;
    for (qsizetype i = 0; i < list.count(); ++i)
        entries.emplace_back(list.at(i).data(), size_t(list.at(i).size()));
    return entries;
}

// The reading rules written out as plainly as possible, to hold the real scan against.
Entries reference(const std::string &bytes) {
    Entries entries;
    size_t i = 0;
    // "a\r\n\nb\0c" gives "a", "" and "b": CR LF is one line end, the next LF ends an empty line,
    // and the NUL stops the scan. A final line end adds no entry, so "a\n" is just "a".
    while (i < bytes.size() && bytes[i] != '\0') {
        std::string line;
        while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != '\0')
            line += bytes[i++];
        entries.push_back(line);
        // CR is tried before LF, so CR LF counts once, but "a\n\rb" has two line ends and gives
        // "a", "", "b".
        if (i < bytes.size() && bytes[i] == '\r')
            ++i;
        if (i < bytes.size() && bytes[i] == '\n')
            ++i;
    }
    return entries;
}

Entries parsed(const QByteArray &bytes) {
    ByteList list;
    ListFile::parse(bytes, list);
    return entriesOf(list);
}

// Set once at start-up, with a closing slash. It is global because the exit handler below can
// capture nothing.
QByteArray folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Files go to a private folder in memory where there is one, so flushing costs nothing.
    char shm[] = "/dev/shm/listfile-fuzz-XXXXXX";
    // Arrays, not pointers to literals: mkdtemp() writes the name it chose over the X's.
    char tmp[] = "/tmp/listfile-fuzz-XXXXXX";
    const char *made = ::mkdtemp(shm);
    if (!made)
        made = ::mkdtemp(tmp);
    if (!made)
        fail("no temporary folder");
    folder = QByteArray(made) + '/';
    // The file goes first, since rmdir() removes only an empty folder.
    std::atexit([] {
        ::unlink((folder + "f.si").constData());
        ::rmdir(folder.constData());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const QByteArray input(bytes.data(), qsizetype(bytes.size()));
    try {
        ByteList list;
        ListFile::parse(input, list);
        const Entries entries = entriesOf(list);

        // The length 3 is needed: without it the set would end before its NUL.
        for (const std::string &e : entries)
            if (e.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
                fail("an entry holds CR, LF or NUL");
        if (entries != reference(bytes))
            fail("the scan differs from the reading rules");
        const qsizetype nul = input.indexOf('\0');
        if (nul >= 0 && parsed(input.left(nul)) != entries)
            fail("the bytes after the first NUL changed the result");

        const QByteArray text = ListFile::format(list);
        // Two bytes of line end follow each entry: "a" and "" make 3 + 2 = 5.
        qsizetype expected = 0;
        for (const std::string &e : entries)
            expected += qsizetype(e.size()) + 2;
        if (text.size() != expected)
            fail("the written text has the wrong size");
        if (parsed(text) != entries)
            fail("writing then reading changed the entries");

        // The same through real files: the input as a file reads as parse() found, and so does
        // the file that write() makes of the entries.
        const QByteArray path = folder + "f.si";
        // The path is reused for each input, so without O_TRUNC the tail of a longer one would
        // remain.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
            ::close(fd) != 0)
            fail("cannot put the input into a file");
        ByteList fromFile;
        ListFile::read(path, fromFile);
        if (entriesOf(fromFile) != entries)
            fail("reading the input from a file differs from the scan");
        ListFile::write(path, list);
        // `fromFile` still holds the first reading, so this also checks that read() replaces the
        // old entries.
        ListFile::read(path, fromFile);
        if (entriesOf(fromFile) != entries)
            fail("writing then reading a file changed the entries");
    } catch (const Exception &e) {
        // Any bytes are valid input here, so an exception counts as a failure.
        std::fprintf(stderr, "listfile_fuzzer: %s: %s\n", e.kind(), e.what());
        std::abort();
    }
    return 0;
}
