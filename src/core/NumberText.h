#pragma once

#include <QString>

#include <optional>

// The numeric field's rules for its text.
namespace NumberText {

// Reads `text` as a signed 32-bit whole number: optional leading spaces, an optional sign, then
// decimal digits, or hexadecimal digits after "$", "x" or "0x"; nothing may follow. Empty when
// the text is no such number or the number does not fit.
std::optional<qint32> readInteger(const QString &text);

// Whether the field takes `text` from the keyboard: digits and signs, or the decimal point
// alone. Anything else only comes by pasting.
bool isTypeable(const QString &text, const QString &decimalPoint);

// `value` brought into min..max.
qint64 clamped(qint64 value, qint64 min, qint64 max);

} // namespace NumberText
