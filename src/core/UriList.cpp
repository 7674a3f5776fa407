/*
 * Picks the local file paths out of a URI list. The line loop hands each URI to a helper that
 * answers with an empty path for anything it refuses, and empty answers are dropped. Duplicates
 * stay.
 */
#include "UriList.h"

namespace {
QByteArray localPath(const QByteArray &uri, const QByteArray &hostName) {
    const QByteArray scheme = "file:";
    if (uri.left(scheme.size()).toLower() != scheme)
        return {};
    QByteArray rest = uri.mid(scheme.size());
    if (rest.startsWith("//")) {
        // For "//localhost/a%20b" the slash is found at 11, which gives the host "localhost" and
        // leaves "/a%20b".
        const qsizetype slash = rest.indexOf('/', 2);
        if (slash < 0)
            return {};
        const QByteArray host = rest.mid(2, slash - 2).toLower();
        if (!host.isEmpty() && host != "localhost" && host != hostName.toLower())
            return {};
        rest = rest.mid(slash);
    }
    // "?" and "#" end the path; in a file name they come percent-encoded.
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == '?' || rest[i] == '#') {
            rest.truncate(i);
            break;
        }
    }
    // Decoding has to follow the cut, so that "%23" stays in the name as "#", and precede the NUL
    // test, since "%00" becomes a NUL only here.
    const QByteArray path = QByteArray::fromPercentEncoding(rest);
    if (!path.startsWith('/') || path.contains('\0'))
        return {};
    return path;
}
} // namespace

QList<QByteArray> UriList::localPaths(const QByteArray &uriList, const QByteArray &hostName) {
    QList<QByteArray> paths;
    for (const QByteArray &line : uriList.split('\n')) {
        const QByteArray uri = line.trimmed();
        if (uri.isEmpty() || uri.startsWith('#'))
            continue;
        QByteArray path = localPath(uri, hostName);
        if (!path.isEmpty())
            paths << std::move(path);
    }
    return paths;
}
