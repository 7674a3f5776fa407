// Saving a 1,000,000-entry playlist (about 60 MB) against what a save must do at least: write the
// same bytes to a new file, flush it to the disk and rename it over the old one.
#include "ListFile.h"
#include "Measure.h"
#include "XScreen.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {
void bareWrite(const QByteArray &path, const QByteArray &bytes, bool flush) {
    // The temporary file sits beside the target, so the rename stays within one file system.
    // Without `flush` the target is truncated and written directly.
    const QByteArray temporary = flush ? path + ".new" : path;
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The order matters: the data is synced and the file closed before the rename gives it the
    // final name. A short write counts as a failure.
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
        (flush && ::fsync(fd) != 0) || ::close(fd) != 0 ||
        (flush && ::rename(temporary.constData(), path.constData()) != 0)) {
        std::perror("bare write");
        std::exit(1);
    }
}
} // namespace

int main(int argc, char **argv) {
    const int entries = 1000000;
    const int rounds = 7;
    const QByteArray folder = benchFolder(argc, argv);
    const ByteList playlist = samplePlaylist(entries);
    // Formatted once outside the timers, so the bare writes carry no formatting cost, while
    // ListFile::write is given the playlist itself.
    const QByteArray bytes = ListFile::format(playlist);
    const QByteArray savePath = folder + "saved.si";
    const QByteArray barePath = folder + "bare.si";

    std::vector<double> save, bare, bareFlushed;
    // The three variants take turns within each round, so a change in disk speed during the run
    // touches them all. From the second round on, each one replaces an existing file.
    for (int round = 0; round < rounds; ++round) {
        save.push_back(timeOf([&] { ListFile::write(savePath, playlist); }));
        bare.push_back(timeOf([&] { bareWrite(barePath, bytes, false); }));
        bareFlushed.push_back(timeOf([&] { bareWrite(barePath, bytes, true); }));
    }
    ::unlink(savePath.constData());
    ::unlink(barePath.constData());
    // Only a folder that benchFolder() created is removed, and only after both files are gone.
    if (argc <= 1)
        ::rmdir(folder.constData());

    const double s = median(save), b = median(bare), bf = median(bareFlushed);
    std::printf("save of %d entries, %.1f MB, median of %d rounds, in %s\n", entries,
                double(bytes.size()) / 1e6, rounds, folder.constData());
    std::printf("  ListFile::write (build, write, fsync, rename) %8.1f ms\n", s * 1e3);
    std::printf("  bare write of the same bytes                  %8.1f ms\n", b * 1e3);
    std::printf("  bare write + fsync + rename                   %8.1f ms\n", bf * 1e3);
    std::printf("  ratio to bare write + fsync + rename %.2fx (target <= 1.2x)\n", s / bf);
    std::printf("  ratio to bare write alone            %.2fx\n", s / b);
    // Milliseconds on both sides leave the ratio unchanged: 0.110 s against 0.100 s gives 1.10,
    // within 1.2. A missed target shows in the row, not in the exit status.
    bench::tableRow(QStringLiteral("save of a 1,000,000-entry playlist"), s * 1e3, bf * 1e3,
                    QStringLiteral("ms"), QStringLiteral("write + fsync + rename"), 1.2);
    return 0;
}
