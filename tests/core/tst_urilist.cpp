// Dropped URI lists: which entries are local files and the bytes of their names.
#include "UriList.h"

#include <QtTest>

// Checks how the text of a dropped URI list becomes local file paths, kept as bytes. Each row
// pairs a raw list with the paths expected from it, and entries that name no local file are
// dropped without affecting the others.
class UriListTest : public QObject {
    Q_OBJECT
private slots:
    void localPaths_data();
    void localPaths();
};

void UriListTest::localPaths_data() {
    QTest::addColumn<QByteArray>("uriList");
    QTest::addColumn<QByteArrayList>("paths");

    QTest::newRow("empty") << QByteArray() << QByteArrayList{};
    // The list's own order counts: sorted, "/a/1.png" would come first.
    QTest::newRow("in order, CR LF after each")
        << QByteArray("file:///b/2.png\r\nfile:///a/1.png\r\n")
        << QByteArrayList{"/b/2.png", "/a/1.png"};
    QTest::newRow("LF only, no last break")
        << QByteArray("file:///a\nfile:///b") << QByteArrayList{"/a", "/b"};
    QTest::newRow("duplicates kept")
        << QByteArray("file:///a\r\nfile:///a\r\n") << QByteArrayList{"/a", "/a"};
    QTest::newRow("comments and blank lines")
        << QByteArray("# from a file manager\r\n\r\n  file:///a  \r\n") << QByteArrayList{"/a"};
    QTest::newRow("localhost and this machine, any case")
        << QByteArray("file://localhost/a\r\nfile://MyHost/b\r\nfile://LOCALHOST/c\r\n")
        << QByteArrayList{"/a", "/b", "/c"};
    // The path belongs to a machine other than "myhost", the name the test passes in.
    QTest::newRow("another machine") << QByteArray("file://elsewhere/a\r\n") << QByteArrayList{};
    QTest::newRow("no authority") << QByteArray("file:/a/b\r\n") << QByteArrayList{"/a/b"};
    QTest::newRow("scheme in capitals") << QByteArray("FILE:///a\r\n") << QByteArrayList{"/a"};
    QTest::newRow("other schemes")
        << QByteArray("http://example.org/a.png\r\nhttps://x/y\r\nsmb://host/share/a\r\n"
                      "trash:/a\r\n/plain/path\r\n")
        << QByteArrayList{};
    QTest::newRow("relative or without a path")
        << QByteArray("file:a.png\r\nfile://\r\nfile://localhost\r\n") << QByteArrayList{};
    // The URI has to be split at "#" and "?" before decoding, or the name would end at "/a b".
    QTest::newRow("percent-encoded blank, # and ?")
        << QByteArray("file:///a%20b%23c%3Fd.png\r\n") << QByteArrayList{"/a b#c?d.png"};
    // A lone E9 byte is not valid UTF-8 and would be lost by decoding to QString as UTF-8.
    QTest::newRow("name bytes that are not UTF-8")
        << QByteArray("file:///caf%E9.png\r\n") << QByteArrayList{"/caf\xe9.png"};
    QTest::newRow("UTF-8 name") << QByteArray("file:///%D1%84%D0%BE%D1%82%D0%BE.jpg\r\n")
                                << QByteArrayList{"/фото.jpg"};
    QTest::newRow("query and fragment are not the name")
        << QByteArray("file:///a.png?x=1\r\nfile:///b.png#top\r\n")
        << QByteArrayList{"/a.png", "/b.png"};
    // No file name can hold a NUL, and a C string would end there as "/a"; the entry is dropped
    // whole.
    QTest::newRow("a NUL in the name")
        << QByteArray("file:///a%00b\r\nfile:///c\r\n") << QByteArrayList{"/c"};
}

// The host name is passed in, so the result does not depend on the machine running the test.
void UriListTest::localPaths() {
    QFETCH(QByteArray, uriList);
    QFETCH(QByteArrayList, paths);
    QCOMPARE(UriList::localPaths(uriList, "myhost"), paths);
}

QTEST_APPLESS_MAIN(UriListTest)
#include "tst_urilist.moc"
