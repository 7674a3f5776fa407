// Loading a 1,000,000-entry list file (about 60 MB) against a bare read of the file into one
// buffer split into views of its lines (what holding the entries at least takes), in time and
// peak memory; a split into a million separate strings for comparison. The last row is the
// program's own load: a double-click in the list chooser filling the Index window's playlist, which
// is then drawn.
#include "Index.h"
#include "ListFile.h"
#include "LoadList.h"
#include "Measure.h"
#include "XScreen.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string bareRead(const QByteArray &path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::perror("bare read");
        std::exit(1);
    }
    std::string bytes(size_t(st.st_size), '\0');
    if (::read(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        std::perror("bare read");
        std::exit(1);
    }
    ::close(fd);
    return bytes;
}

// Splits at CR LF, the form the program writes.
template <typename Line> std::vector<Line> split(const std::string &bytes) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        const size_t stop = end > start && bytes[end - 1] == '\r' ? end - 1 : end;
        lines.emplace_back(bytes.data() + start, stop - start);
        start = end + 1;
    }
    return lines;
}

// Each loader reads the file at the path into something that holds its entries; the count it
// returns is checked against the file's.
struct Loader {
    const char *name;
    std::function<qsizetype(const QByteArray &path)> load;
};
} // namespace

int main(int argc, char **argv) {
    const int entries = 1000000;
    const int rounds = 5;
    // The chooser lists the program folder, so the file goes there.
    const ProgramPlace place = runInBenchFolder(argc, argv);
    const QByteArray path = place.folder + "load.si";
    ListFile::write(path, samplePlaylist(entries));
    const double fileBytes = double(ListFile::format(samplePlaylist(1)).size()) * entries;

    // On the X server, as the user has it: drawing there is what the user waits for.
    QApplication app(argc, argv);
    Form2 = new TForm2;
    Form7 = new TForm7;
    Form2->show();
    Form7->show();
    QApplication::processEvents();
    int row = -1;
    for (int i = 0; i < Form7->FileListBox1->Count(); ++i)
        if (Form7->FileListBox1->item(i) == "load.si")
            row = i;
    if (row < 0) {
        std::fprintf(stderr, "the chooser does not list load.si\n");
        return 1;
    }

    // The first is the baseline. A view that shows the entries goes at the end of this list.
    const std::vector<Loader> loaders = {
        {"bare read + split into vector<string_view>",
         [](const QByteArray &p) {
             const std::string bytes = bareRead(p);
             return qsizetype(split<std::string_view>(bytes).size());
         }},
        {"bare read + split into vector<string>",
         [](const QByteArray &p) { return qsizetype(split<std::string>(bareRead(p)).size()); }},
        {"ListFile::read into ByteList",
         [](const QByteArray &p) {
             ByteList list;
             ListFile::read(p, list);
             return list.count();
         }},
        {"chooser double-click into the playlist, drawn",
         [row](const QByteArray &) {
             Form7->FileListBox1->setItemIndex(row);
             Form7->FileListBox1DblClick();
             Form2->ListBox1->viewport()->repaint();
             return Form2->ListBox1->Count();
         }},
    };

    std::vector<std::vector<double>> seconds(loaders.size());
    std::vector<qint64> peak(loaders.size(), 0);
    for (const Loader &l : loaders) // warm the page cache and check the counts once
        if (l.load(path) != entries) {
            std::fprintf(stderr, "%s: wrong number of entries\n", l.name);
            return 1;
        }
    // Each measured load goes into a playlist that never held anything, as after a start.
    delete Form2;
    Form2 = new TForm2;
    Form2->show();
    QApplication::processEvents();
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < loaders.size(); ++i) {
            const Figures f = measureInChild([&] { loaders[i].load(path); });
            seconds[i].push_back(f.seconds);
            peak[i] = std::max(peak[i], f.peakExtraBytes);
        }
    delete Form7;
    delete Form2;
    ::unlink(path.constData());
    leaveBenchFolder(place);

    std::printf("load of %d entries, %.1f MB, median time of %d rounds, highest peak\n", entries,
                fileBytes / 1e6, rounds);
    const double baseTime = median(seconds[0]);
    for (size_t i = 0; i < loaders.size(); ++i) {
        const double t = median(seconds[i]);
        std::printf("  %-44s %7.1f ms (%.2fx)  peak extra %6.1f MB = %.2fx file size\n",
                    loaders[i].name, t * 1e3, t / baseTime, double(peak[i]) / 1e6,
                    double(peak[i]) / fileBytes);
    }
    std::printf("  targets: time <= 2x the baseline (first row), peak extra <= 2.5x file size\n");
    const QString baseline = QStringLiteral("read + split into views");
    bench::tableRow(QStringLiteral("load of a 1,000,000-entry list file into the playlist"),
                    median(seconds[3]) * 1e3, baseTime * 1e3, QStringLiteral("ms"), baseline, 2.0);
    bench::tableRow(QStringLiteral("peak memory of that load, extra"), double(peak[3]) / 1e6,
                    fileBytes / 1e6, QStringLiteral("MB"), QStringLiteral("file size"), 2.5);
    return 0;
}
