#include "ListsFolder.h"

#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

QByteArray ListsFolder::userFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QFile::encodeName(data) + "/prosmotr/";
}

QByteArray ListsFolder::path() {
    const QByteArray program = ProgramFolder::path();
    // Asked with the rights the program runs under, so a copy run as another user is judged
    // for that user.
    if (::faccessat(AT_FDCWD, program.constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return program;
    return userFolder();
}

void ListsFolder::prepare(const QByteArray &folder) {
    if (!folder.contains('\0'))
        QDir().mkpath(QFile::decodeName(folder));
}
