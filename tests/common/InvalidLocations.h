#pragma once

#include <QtTest>

// Locations that cannot become a URL and the start of the error each raises: one table for the
// rule and for the browser that applies it.
inline void addInvalidLocationRows() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unclosed IPv6 host")
        << QStringLiteral("http://[::1") << QStringLiteral("Expected ']'");
    QTest::newRow("blank in host")
        << QStringLiteral("http://exa mple.com") << QStringLiteral("Invalid hostname");
    QTest::newRow("port out of range")
        << QStringLiteral("http://example.com:99999/") << QStringLiteral("Invalid port");
    QTest::newRow("words") << QStringLiteral("a b c") << QStringLiteral("Invalid hostname");
}
