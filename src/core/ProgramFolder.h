#pragma once

#include <QByteArray>

// The folder of the running executable, where list files are kept. Paths are bytes, as the file
// system has them.
namespace ProgramFolder {

// The executable's folder with its trailing "/" (the root folder is "/"). Throws FileOpenError
// when the system does not report the executable's path.
QByteArray path();

// Makes path() report `folder` (with its trailing "/") instead of the executable's folder: for
// the program started inside a test or benchmark, whose executable stays in the build tree while
// its lists go to a folder of its own. An empty folder gives the executable's folder back.
void setHostedPath(const QByteArray &folder);

// `executable` cut after its last "/".
QByteArray folderOf(const QByteArray &executable);

} // namespace ProgramFolder
