/*
 * Fills the current Qt Test data table with a text column and an int column, so a test's data
 * function can call it and the test function fetches both by name. The rows cover blanks, signs,
 * hex prefixes, the two limits of int and malformed texts.
 */
#pragma once

#include <QtTest>

#include <climits>

// Texts of the numeric field and the value each reads as, 1 (the field's MinValue) where the
// text is no number: one table for the reading rule and for the field that uses it.
inline void addIntegerTextRows() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("leading blanks") << "  12" << 12;
    QTest::newRow("plus") << "+5" << 5;
    QTest::newRow("minus") << "-1" << -1;
    QTest::newRow("dollar hex") << "$1F" << 31;
    QTest::newRow("0x hex") << "0x10" << 16;
    QTest::newRow("x hex, small digits") << "x1f" << 31;
    QTest::newRow("0X hex") << "0X1a" << 26;
    // The sign stands before the prefix: $10 is 16, negated to -16.
    QTest::newRow("signed hex") << "-$10" << -16;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("minus zero") << "-0" << 0;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("int max") << "2147483647" << INT_MAX;
    QTest::newRow("above int max") << "2147483648" << 1;
    QTest::newRow("int min") << "-2147483648" << INT_MIN;
    QTest::newRow("below int min") << "-2147483649" << 1;
    QTest::newRow("hex int max") << "$7FFFFFFF" << INT_MAX;
    QTest::newRow("hex above int max") << "$80000000" << 1;
    // The magnitude 2147483648 is one above INT_MAX, so it fits only with the minus sign; the row
    // before has the same digits without it and reads as 1.
    QTest::newRow("hex int min") << "-0x80000000" << INT_MIN;
    QTest::newRow("twenty digits") << "99999999999999999999" << 1;
    QTest::newRow("letter after digits") << "12a" << 1;
    QTest::newRow("trailing blank") << "12 " << 1;
    QTest::newRow("blank between sign and digits") << "- 5" << 1;
    QTest::newRow("two signs") << "+-5" << 1;
    QTest::newRow("sign only") << "+" << 1;
    QTest::newRow("blanks only") << "   " << 1;
    QTest::newRow("prefix only") << "$" << 1;
    QTest::newRow("0x only") << "0x" << 1;
    QTest::newRow("hex digit without prefix") << "1F" << 1;
    QTest::newRow("decimal fraction") << "12.5" << 1;
    QTest::newRow("exponent") << "1e3" << 1;
    QTest::newRow("leading tab") << "\t5" << 1;
    // U+FF15 is a digit to Unicode, yet it must not read as 5.
    QTest::newRow("full-width digit") << QString(QChar(0xFF15)) << 1;
}
