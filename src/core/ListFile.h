#pragma once

#include "ByteList.h"

#include <QByteArray>

#include <optional>

// List files: one entry per line, each line ended by CR LF, bytes as they are. Failures are thrown
// as FileCreateError, WriteError, FileOpenError or ListError with the texts the error box shows.
namespace ListFile {

// folder + name + ".si", nothing added, removed or normalised.
QByteArray pathFor(const QByteArray &folder, const QByteArray &name);

// Writes the list called `name` into `folder` (ending in "/"). A name that could reach outside the
// folder or be cut short (a "/" or NUL byte in it), or a hidden name (a leading "."), which the
// chooser never shows, is refused before anything is touched.
void save(const QByteArray &folder, const QByteArray &name, const ByteList &entries);

// Whether a list file can hold `entry` so that it reads back as the same entry: no CR, LF or NUL.
bool canHold(QByteArrayView entry);

// Where writing `path` puts the text: the end of its chain of symbolic links, or `path` itself.
QByteArray linkTarget(const QByteArray &path);

// Replaces the file at `path` with the entries. A symbolic link stays: the file it leads to is
// replaced. The text goes to a new file beside it, which
// replaces the old one only once every byte is written and flushed, so a failure leaves the old
// file as it was. An existing target that is not a regular file or is read-only (no write bit, or
// not writable by this process), a folder that may not be written to, or a file name longer than
// the folder allows gives "Cannot create file <path>"; a failed or short write "Stream write
// error".
void write(const QByteArray &path, const ByteList &entries);

// Replaces `out` with the lines of the regular file at `path`. Anything else (missing, a folder,
// FIFO, socket or device, unreadable) gives "Cannot open file <path>" and leaves `out` as it was.
// Memory refused while filling gives "Unable to insert a line"; the lines appended so far stay.
void read(const QByteArray &path, ByteList &out);

// The whole content of the file at `path` when it is a regular file (after following links),
// nothing when it is not one or is missing. Throws FileOpenError when it is one but cannot be
// read, or ListError when the buffer is refused.
std::optional<QByteArray> readIfRegular(const QByteArray &path);

// The whole content of the regular file at `path`: what read() parses. Throws FileOpenError as
// read() does, or ListError when the buffer is refused; for a caller that must know the file was
// read before it touches the list.
QByteArray readBytes(const QByteArray &path);

// The file's bytes for `entries`: a measuring pass, then one buffer of exactly that size.
QByteArray format(const ByteList &entries);

// Replaces `out` with the lines of `text`, which `out` keeps as its storage. CR LF, CR, LF each
// end a line; a NUL byte ends the list.
void parse(QByteArray text, ByteList &out);

} // namespace ListFile
