#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// The start-up arguments: --help, --version, and files to show (as a launcher passes them).
namespace CommandLine {

// Answers --help and --version before any connection to the display, so they work where there
// is none. Returns the exit code when it answered; nothing when the arguments ask for more or
// hold anything this reading does not know (Qt's own options among them).
std::optional<int> answerAtOnce(int argc, char **argv);

// Reads the arguments left after Qt took its own (argv[0] first). Prints the help, the version or
// what is wrong and returns the exit code when the program is to end at once (0, or 2 for an
// unknown option); otherwise nothing, with the named files, as given, in `files`.
std::optional<int> parse(int argc, char **argv, QList<QByteArray> &files);

// Once the windows exist: a single list file (*.si) replaces the playlist as the list chooser
// would load it; any other files are appended as absolute paths, and the first is selected and
// shown.
void openAtStart(const QList<QByteArray> &files);

} // namespace CommandLine
