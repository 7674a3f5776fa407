/*
 * Turns a location string into a URL by trying one reading after another: an existing file, path
 * shorthands, text with a scheme, and last a guess by QUrl::fromUserInput. The first reading that
 * fits wins, so the order of the tests decides what ambiguous text means. Text that fits none
 * leaves as an exception.
 */
#include "Location.h"

#include "Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

bool isLocalScheme(const QString &scheme) {
    static const QStringList local = {
        QStringLiteral("file"),
        QStringLiteral("data"),
        QStringLiteral("blob"),
        QStringLiteral("qrc"),
        QStringLiteral("about"),
        QStringLiteral("chrome-error"),
        QStringLiteral("chrome"),
        QStringLiteral("chrome-extension"),
        QStringLiteral("prosmotr-shrunk"), // the browser's own shrunk pictures
    };
    return local.contains(scheme, Qt::CaseInsensitive);
}

QUrl locationToUrl(const QString &location) {
    // File names may hold blanks, "#" and "?", so names that exist are taken as they stand.
    const QFileInfo given(location);
    // A folder counts only with a leading "/". A relative name must be a file, so a bare word that
    // matches a folder in the current directory still goes on to address completion.
    if ((location.startsWith(QLatin1Char('/')) && given.exists()) || given.isFile())
        return QUrl::fromLocalFile(given.absoluteFilePath());

    const QString text = location.trimmed();
    if (text.isEmpty())
        return QUrl(QStringLiteral("about:blank"));
    if (text.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(text);
    // mid(1) drops only the "~", so "~/a.png" becomes the home path plus "/a.png"; "~name" is not
    // expanded.
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        return QUrl::fromLocalFile(QDir::homePath() + text.mid(1));
    if (text == QLatin1String(".") || text == QLatin1String("..") ||
        text.startsWith(QLatin1String("./")) || text.startsWith(QLatin1String("../")))
        return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());

    // "host:port" is an address to complete, not a scheme.
    static const QRegularExpression scheme(
        QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:(?!\\d+(?:[/?#]|$))"));
    // "localhost:8080/a" fails the match, as digits up to "/", "?", "#" or the end follow its
    // colon; "about:blank" matches.
    if (scheme.match(text).hasMatch()) {
        const QUrl url(text, QUrl::TolerantMode);
        if (!url.isValid())
            throw EngineError(url.errorString());
        return url;
    }

    const QUrl url = QUrl::fromUserInput(text);
    if (url.isValid())
        return url;
    // fromUserInput keeps no reason; the completion it tried does.
    for (const QString &attempt : {text, QStringLiteral("http://") + text}) {
        const QUrl failed(attempt, QUrl::TolerantMode);
        if (!failed.isValid() && !failed.errorString().isEmpty())
            throw EngineError(failed.errorString());
    }
    throw invalidUrl(text);
}
