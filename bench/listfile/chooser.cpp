// Opening the list chooser on a folder of 10,000 list files against a bare listing of the folder
// (names, types, sorting in the chooser's order: Russian collation without regard to case, each
// name's key made once), and for comparison a listing sorted by bytes without regard to case.
#include "LoadList.h"
#include "Measure.h"
#include "XScreen.h"

#include <QApplication>
#include <QCollator>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// What a plain program would do: read the entries, keep the regular files ending in ".si" in any
// case that are not hidden, sort them: by the Russian collation when `collated`, as the chooser
// does (a key per name, then comparisons of keys), else by bytes without regard to case.
size_t bareListing(const QByteArray &folder, bool collated) {
    DIR *dir = ::opendir(folder.constData());
    if (!dir) {
        std::perror("opendir");
        std::exit(1);
    }
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        const size_t n = std::strlen(entry->d_name);
        if (entry->d_name[0] == '.' || n < 3 || ::strcasecmp(entry->d_name + n - 3, ".si") != 0)
            continue;
        if (entry->d_type != DT_REG) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        names.emplace_back(entry->d_name, n);
    }
    ::closedir(dir);
    if (!collated) {
        std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
            return ::strcasecmp(a.c_str(), b.c_str()) < 0;
        });
        return names.size();
    }
    static const QCollator russian = [] {
        QCollator c{QLocale(QLocale::Russian, QLocale::Russia)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    std::vector<std::pair<QCollatorSortKey, size_t>> keys;
    keys.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        keys.emplace_back(russian.sortKey(QFile::decodeName(QByteArray::fromRawData(
                              names[i].data(), qsizetype(names[i].size())))),
                          i);
    std::sort(keys.begin(), keys.end(),
              [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    return keys.size();
}
} // namespace

int main(int argc, char **argv) {
    const int files = 10000;
    const int rounds = 9;
    // The chooser lists the program folder, so the files go there.
    const ProgramPlace place = runInBenchFolder(argc, argv);
    std::vector<QByteArray> paths;
    for (int i = 0; i < files; ++i) {
        char name[64];
        // Mixed case and an order unlike the creation order, as lists named by people have.
        std::snprintf(name, sizeof name, "%s %05d.%s", i % 3 ? "Trip" : "album", (i * 7919) % files,
                      i % 5 ? "si" : "SI");
        paths.push_back(place.folder + name);
        const int fd = ::open(paths.back().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, "x\r\n", 3) != 3 || ::close(fd) != 0) {
            std::perror("creating the list files");
            return 1;
        }
    }

    // On the X server, as the user has it.
    QApplication app(argc, argv);

    std::vector<double> bare, bytewise, opening;
    size_t listed = 0, bareCount = 0, bytewiseCount = 0;
    bareListing(place.folder, true); // warm the folder's entries in the cache
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(timeOf([&] { bareCount = bareListing(place.folder, true); }));
        bytewise.push_back(timeOf([&] { bytewiseCount = bareListing(place.folder, false); }));
        // A new chooser each time, as at the first showing in a run: its show event reads the
        // names; the list is laid out and drawn before the time stops.
        auto *chooser = new TForm7;
        opening.push_back(timeOf([&] {
            chooser->show();
            chooser->FileListBox1->viewport()->repaint();
        }));
        listed = size_t(chooser->FileListBox1->Count());
        delete chooser;
        QApplication::processEvents();
    }
    for (const QByteArray &p : paths)
        ::unlink(p.constData());
    leaveBenchFolder(place);
    if (listed != size_t(files) || bareCount != size_t(files) || bytewiseCount != size_t(files)) {
        std::fprintf(stderr, "listed %zu, %zu and %zu names, not %d\n", listed, bareCount,
                     bytewiseCount, files);
        return 1;
    }

    const double b = median(bare), w = median(bytewise), o = median(opening);
    std::printf("chooser on %d list files, median of %d rounds\n", files, rounds);
    std::printf("  bare listing (readdir, types, collation keys, sort)  %7.2f ms\n", b * 1e3);
    std::printf("  bare listing sorted by bytes (strcasecmp)            %7.2f ms\n", w * 1e3);
    std::printf("  chooser opening (show, read, lay out, draw)          %7.2f ms (%.2fx, %.2fx)\n",
                o * 1e3, o / b, o / w);
    std::printf("  target: opening <= 2x the bare listing in the same order\n");
    bench::tableRow(QStringLiteral("list chooser opening on 10,000 list files"), o * 1e3, b * 1e3,
                    QStringLiteral("ms"), QStringLiteral("readdir + Russian collation sort"), 2.0);
    return 0;
}
