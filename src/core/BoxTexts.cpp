/*
 * Builds the title and the box texts purely from the arguments, with no state kept between calls.
 */
#include "BoxTexts.h"

QString BoxTexts::titleFromFileName(const QString &fileName) {
    QString title = fileName.section(QLatin1Char('/'), -1);
    const int dot = title.indexOf(QLatin1Char('.'));
    // A name such as "my.app.bin" gives "My"; one that starts with the dot gives an empty title.
    if (dot >= 0)
        title.truncate(dot);
    if (!title.isEmpty())
        title = title.left(1).toUpper() + title.mid(1).toLower();
    return title;
}

QString BoxTexts::errorBoxText(const QString &message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

QString BoxTexts::startupFailureText(const QString &kind, const QString &module, quintptr address,
                                     const QString &message) {
    // One arg() call fills all four places in a single pass, so a "%1" inside the message stays as
    // it is. Address 0x4f2a shows as 00004F2A.
    QString text =
        QStringLiteral("Exception %1 in module %2 at %3.\n%4")
            .arg(kind, module,
                 QStringLiteral("%1").arg(quint64(address), 8, 16, QLatin1Char('0')).toUpper(),
                 message);
    if (!message.isEmpty() && !message.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}
