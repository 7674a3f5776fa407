#pragma once

#include <QByteArray>
#include <QList>

namespace UriList {
// The local file paths a text/uri-list names, in its order: one URI a line, lines beginning
// with "#" are comments. A file URI counts as local when it has no host, "localhost" or
// `hostName`; its path is percent-decoded to the bytes of the file name. Every other URI is
// left out, as is a path that is not absolute or holds a NUL.
QList<QByteArray> localPaths(const QByteArray &uriList, const QByteArray &hostName);
} // namespace UriList
