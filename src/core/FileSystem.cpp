#include "FileSystem.h"

#include <sys/stat.h>

bool FileSystem::isRegularFile(const QByteArray &path) {
    // A NUL inside would silently shorten the name the system sees.
    if (path.isEmpty() || path.contains('\0'))
        return false;
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileSystem::isFolder(const QByteArray &path) {
    if (path.isEmpty() || path.contains('\0'))
        return false;
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
