#pragma once

#include <QString>

// The texts of the application's boxes and its title.
namespace BoxTexts {

// The executable's file name cut at its first full stop, capitalised: the first letter upper
// case, the others lower case.
QString titleFromFileName(const QString &fileName);

// The error box text: a full stop is added when the message is not empty and its last
// character's code is above that of the full stop.
QString errorBoxText(const QString &message);

// The start-up failure box text.
QString startupFailureText(const QString &kind, const QString &module, quintptr address,
                           const QString &message);

} // namespace BoxTexts
