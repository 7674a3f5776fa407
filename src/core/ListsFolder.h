#pragma once

#include <QByteArray>

// Where list files are kept: beside the executable when the user may write there, as with a copy
// in a folder of its own; otherwise, as for a copy installed in a system folder, in the user's
// data folder ($XDG_DATA_HOME/prosmotr, normally ~/.local/share/prosmotr).
namespace ListsFolder {

// The folder with its trailing "/". Throws FileOpenError as ProgramFolder::path() does.
QByteArray path();

// The per-user folder used when the program folder may not be written, with its trailing "/".
QByteArray userFolder();

// Makes the folder `path` returned, with its parents, when it is missing, so the first save can
// go there. A folder that cannot be made is left to the save, which then reports the file.
void prepare(const QByteArray &folder);

} // namespace ListsFolder
