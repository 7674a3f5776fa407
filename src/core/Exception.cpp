#include "Exception.h"

#include <dlfcn.h>

namespace {
// Noinline so that the return address is the raising code, not this helper.
__attribute__((noinline)) quintptr relativeAddress(const void *code) {
    Dl_info info{};
    if (code && dladdr(code, &info) && info.dli_fbase)
        return quintptr(code) - quintptr(info.dli_fbase);
    return quintptr(code);
}
} // namespace

Exception::Exception(const QString &message, const char *kind)
    : m_message(message), m_utf8(message.toUtf8()), m_kind(kind),
      m_address(relativeAddress(__builtin_return_address(0))) {}

FileCreateError cannotCreateFile(const QByteArray &path) {
    return FileCreateError(QStringLiteral("Cannot create file ") + QString::fromLocal8Bit(path));
}

FileOpenError cannotOpenFile(const QByteArray &path) {
    return FileOpenError(QStringLiteral("Cannot open file ") + QString::fromLocal8Bit(path));
}

WriteError streamWriteError() {
    return WriteError(QStringLiteral("Stream write error"));
}

ListError unableToInsertLine() {
    return ListError(QStringLiteral("Unable to insert a line"));
}

TimerError notEnoughTimers() {
    return TimerError(QStringLiteral("Not enough timers available"));
}

EngineError invalidUrl(const QString &text) {
    return EngineError(QStringLiteral("Invalid URL: %1").arg(text));
}
