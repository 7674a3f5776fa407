/*
 * Builds the program's errors: the base constructor stores the message with its UTF-8 copy, the
 * kind and a module-relative code address, and the functions below pair each fixed wording with
 * its exception type. They return the exception rather than throw it, so the throw stays with the
 * caller.
 */
#include "Exception.h"

#include <QStringList>

#include <dlfcn.h>

namespace {
// Noinline so that the return address is the raising code, not this helper.
__attribute__((noinline)) quintptr relativeAddress(const void *code) {
    Dl_info info{};
    // When no module is found for the address, the absolute one is returned; null gives 0.
    if (code && dladdr(code, &info) && info.dli_fbase)
        return quintptr(code) - quintptr(info.dli_fbase);
    return quintptr(code);
}
} // namespace

// The UTF-8 copy is a member so that the pointer from what() lives as long as the exception. The
// kind is kept as a bare pointer, so it must outlive the exception, as a string literal does.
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

FileNameError lineBreakInName(const QList<QByteArray> &names) {
    QStringList shown;
    for (const QByteArray &name : names) {
        QString text = QString::fromLocal8Bit(name);
        // Written out as visible characters, a break cannot split the name over two lines of the
        // box.
        text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        shown << text;
    }
    const QString joined = shown.join(QStringLiteral(", "));
    // Any count but one, zero included, takes the plural wording.
    if (names.size() == 1)
        return FileNameError(QStringLiteral("Имя файла содержит перевод строки и не может быть "
                                            "сохранено в списке: ") +
                             joined);
    return FileNameError(QStringLiteral("Имена файлов содержат перевод строки и не могут быть "
                                        "сохранены в списке: ") +
                         joined);
}
