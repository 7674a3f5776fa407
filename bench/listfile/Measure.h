#pragma once

#include "ByteList.h"
#include "Median.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// What one run of a piece of work cost.
struct Figures {
    double seconds = 0;
    qint64 peakExtraBytes = 0; // highest resident memory during the work, above that before it
};

// Runs `work` in a forked copy of this process, so each run starts from the same heap, and
// measures its time and peak resident memory.
Figures measureInChild(const std::function<void()> &work);

// Wall-clock seconds of `work` in this process.
double timeOf(const std::function<void()> &work);

// A playlist like the open-file dialog gives: `count` absolute paths of about 58 bytes.
ByteList samplePlaylist(int count);

// Folder for the benchmark's files: argv[1] if given, else a new folder under the temporary one.
QByteArray benchFolder(int argc, char **argv);

// Where a benchmark of the windows keeps its files: the program folder, since the chooser lists
// that one; the program folder is made a folder of the benchmark's own (argv[1] if given, else a
// new one under the temporary folder).
struct ProgramPlace {
    QByteArray folder; // with its trailing "/"
    bool madeHere = false;
};
ProgramPlace runInBenchFolder(int argc, char **argv);
// Gives the program folder back and, when the benchmark made it, removes the folder (left empty
// by the benchmark).
void leaveBenchFolder(const ProgramPlace &place);
