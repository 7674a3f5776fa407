#pragma once

#include <QByteArray>

// The folder of the running executable, where list files are kept. Paths are bytes, as the file
// system has them.
namespace ProgramFolder {

// The executable's folder with its trailing "/" (the root folder is "/"). Throws FileOpenError
// when the system does not report the executable's path.
QByteArray path();

// `executable` cut after its last "/".
QByteArray folderOf(const QByteArray &executable);

} // namespace ProgramFolder
