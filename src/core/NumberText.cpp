/*
 * Reads text as a number, filters typed text and limits values to a range. The parser moves one
 * index over blanks, sign, base prefix and digits, in that order, and applies the sign only at the
 * end. The typing filter follows other rules: it passes "+-", which the parser refuses, and stops
 * "$", which the parser takes.
 */
#include "NumberText.h"

#include <limits>

namespace {
int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
} // namespace

std::optional<qint32> NumberText::readInteger(const QString &text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Empty text, or a sign or prefix without digits such as "-" or "0x", ends here.
    if (i == n)
        return std::nullopt;
    qint64 magnitude = 0;
    for (; i < n; ++i) {
        const int digit = digitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > qint64(1) << 31) // beyond every 32-bit value; stops an overflow here too
            return std::nullopt;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    // The loop lets 2147483648 through because its negative fits; without a minus it is refused
    // here.
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

bool NumberText::isTypeable(const QString &text, const QString &decimalPoint) {
    if (text == decimalPoint)
        return true;
    for (QChar c : text) {
        if (!(c.unicode() >= u'0' && c.unicode() <= u'9') && c != u'+' && c != u'-')
            return false;
    }
    return true;
}

qint64 NumberText::clamped(qint64 value, qint64 min, qint64 max) {
    if (value > max)
        value = max;
    // Tested last, so min wins when the bounds cross: 5 with min 10 and max 3 gives 10.
    if (value < min)
        value = min;
    return value;
}
