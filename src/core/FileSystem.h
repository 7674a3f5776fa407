#pragma once

#include <QByteArray>

namespace FileSystem {
// True when `path` names an existing regular file, following symbolic links: a folder, a FIFO,
// a socket or a device does not count.
bool isRegularFile(const QByteArray &path);
// True when `path` names an existing folder, following symbolic links.
bool isFolder(const QByteArray &path);
} // namespace FileSystem
