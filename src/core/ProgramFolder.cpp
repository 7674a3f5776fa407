/*
 * Finds the executable's folder by reading a /proc link, unless a hosted folder, one value shared
 * by the whole process, has been set.
 */
#include "ProgramFolder.h"

#include "Exception.h"

#include <unistd.h>

namespace {
QByteArray executablePath() {
    static const char link[] = "/proc/self/exe";
    // The link's length is not known in advance; grow until the target fits with room to spare.
    for (qsizetype size = 256;; size *= 2) {
        QByteArray buffer(size, Qt::Uninitialized);
        const ssize_t n = ::readlink(link, buffer.data(), size_t(size));
        if (n < 0)
            throw cannotOpenFile(link);
        // readlink cuts a long target without an error, so a completely filled buffer may hold
        // only part of the path and is retried at double size.
        if (n < size) {
            buffer.truncate(n);
            return buffer;
        }
    }
}

QByteArray &hostedPath() {
    static QByteArray folder;
    return folder;
}
} // namespace

void ProgramFolder::setHostedPath(const QByteArray &folder) {
    hostedPath() = folder;
}

QByteArray ProgramFolder::folderOf(const QByteArray &executable) {
    return executable.left(executable.lastIndexOf('/') + 1);
}

QByteArray ProgramFolder::path() {
    if (!hostedPath().isEmpty())
        return hostedPath();
    return folderOf(executablePath());
}
