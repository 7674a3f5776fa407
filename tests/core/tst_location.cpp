// Locations as the browser gets them: the URL each becomes, the errors, the schemes kept local.
#include "Exception.h"
#include "InvalidLocations.h"
#include "Location.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Checks the URL that locationToUrl makes of a text, the EngineError it raises for a bad one, and
// which schemes isLocalScheme accepts. Qt Test calls each _data function first and then runs the
// test of the same name once per row. urlOfLocation_data also writes files into m_dir, and
// urlOfLocation makes that folder the current one, because the rows with relative names depend on
// both.
class LocationTest : public QObject {
    Q_OBJECT
    QString writeFile(const QString &name, const QByteArray &content) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // qFatal ends the whole run: without the file, a row about an existing name would test
        // something else.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // "#" and "?" start the fragment and the query of a URL, so having them in the folder's name
    // makes every path below it test that they are kept as part of the name. The X's are replaced
    // by random characters.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/location#1?-XXXXXX")};

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Makes sure the folder really carries the awkward name the rows count on.
        QVERIFY(m_dir.path().contains(QLatin1Char('#')));
    }
    void urlOfLocation_data();
    void urlOfLocation();
    void invalidLocationRaises_data();
    void invalidLocationRaises();
    void localSchemes_data();
    void localSchemes();
};

void LocationTest::urlOfLocation_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QUrl>("url");

    const QString dir = m_dir.path();
    const QString hashed = writeFile(QStringLiteral("a#b?c.png"), "x");
    const QString trailing = writeFile(QStringLiteral("trailing "), "x");
    // The path is not kept, as the "existing relative file" row refers to this file by its bare
    // name.
    writeFile(QStringLiteral("pic#1.png"), "x");

    QTest::newRow("empty") << QString() << QUrl(QStringLiteral("about:blank"));
    QTest::newRow("blanks only") << QStringLiteral("   ") << QUrl(QStringLiteral("about:blank"));
    // fromLocalFile keeps "#" and "?" in the path, while QUrl built from the same text would split
    // it there.
    QTest::newRow("absolute path with # and ?") << hashed << QUrl::fromLocalFile(hashed);
    // The text is expected to be tried as it stands before blanks are cut: trimmed, it would name
    // a file that does not exist.
    QTest::newRow("existing name ending in a blank") << trailing << QUrl::fromLocalFile(trailing);
    QTest::newRow("missing absolute path")
        << QStringLiteral("/nonexistent/x#1.png")
        << QUrl::fromLocalFile(QStringLiteral("/nonexistent/x#1.png"));
    QTest::newRow("absolute path between blanks")
        << QStringLiteral("  /nonexistent/x.png  ")
        << QUrl::fromLocalFile(QStringLiteral("/nonexistent/x.png"));
    // Resolved against the current folder, which urlOfLocation sets to m_dir.
    QTest::newRow("existing relative file")
        << QStringLiteral("pic#1.png") << QUrl::fromLocalFile(dir + QStringLiteral("/pic#1.png"));
    // The leading "./" marks a path even though no such file exists; a bare "example.com" becomes
    // a host instead. The "./" is gone from the result.
    QTest::newRow("relative path that does not exist")
        << QStringLiteral("./missing.png")
        << QUrl::fromLocalFile(dir + QStringLiteral("/missing.png"));
    QTest::newRow("home folder") << QStringLiteral("~/x.png")
                                 << QUrl::fromLocalFile(QDir::homePath() +
                                                        QStringLiteral("/x.png"));
    QTest::newRow("http as it stands") << QStringLiteral("http://example.com/a?b#c")
                                       << QUrl(QStringLiteral("http://example.com/a?b#c"));
    // In a text that is already a URL the "#" does start a fragment, unlike in a plain path.
    QTest::newRow("file URL keeps its fragment")
        << QStringLiteral("file:///tmp/a#b") << QUrl(QStringLiteral("file:///tmp/a#b"));
    QTest::newRow("about") << QStringLiteral("about:blank") << QUrl(QStringLiteral("about:blank"));
    QTest::newRow("data") << QStringLiteral("data:text/html,<b>x</b>")
                          << QUrl(QStringLiteral("data:text/html,%3Cb%3Ex%3C/b%3E"));
    QTest::newRow("mailto") << QStringLiteral("mailto:a@example.com")
                            << QUrl(QStringLiteral("mailto:a@example.com"));
    QTest::newRow("bare host") << QStringLiteral("example.com")
                               << QUrl(QStringLiteral("http://example.com"));
    QTest::newRow("host between blanks")
        << QStringLiteral("  example.com  ") << QUrl(QStringLiteral("http://example.com"));
    // By URL syntax alone "localhost" would be the scheme and "8080" the path, so this form needs
    // its own treatment.
    QTest::newRow("host and port")
        << QStringLiteral("localhost:8080") << QUrl(QStringLiteral("http://localhost:8080"));
    QTest::newRow("address and port with path")
        << QStringLiteral("127.0.0.1:8080/a?b#c")
        << QUrl(QStringLiteral("http://127.0.0.1:8080/a?b#c"));
    QTest::newRow("host with path and blank")
        << QStringLiteral("www.example.com/a b")
        << QUrl(QStringLiteral("http://www.example.com/a%20b"));
}

// Qt Test runs this once for each row, with the row's files already written.
void LocationTest::urlOfLocation() {
    QFETCH(QString, location);
    QFETCH(QUrl, url);
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const QUrl got = locationToUrl(location);
    // The current folder belongs to the whole process. It is put back before the comparisons
    // because a failing QCOMPARE returns at once and would leave later tests in m_dir.
    QDir::setCurrent(before);
    QCOMPARE(got, url);
    // Compares the file name too, the form in which "#" and "?" must come back undamaged.
    if (url.isLocalFile())
        QCOMPARE(got.toLocalFile(), url.toLocalFile());
}

// The shared helper has to supply the columns "location" and "reason", which the test fetches.
void LocationTest::invalidLocationRaises_data() {
    addInvalidLocationRows();
}

void LocationTest::invalidLocationRaises() {
    QFETCH(QString, location);
    QFETCH(QString, reason);
    try {
        const QUrl url = locationToUrl(location);
        // Reached only when nothing was thrown; the URL in the message shows what the text was
        // taken for.
        QFAIL(qPrintable(QStringLiteral("no error raised, got ") + url.toString()));
    } catch (const EngineError &error) {
        // The reason is only the start of the message, so what follows it may vary.
        QVERIFY2(error.message().startsWith(reason), qPrintable(error.message()));
        QCOMPARE(error.kind(), "EngineError");
    }
}

// Schemes are compared without regard to case and as a whole: "FILE" is local, "fil" and the empty
// text are not.
void LocationTest::localSchemes_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("local");
    QTest::newRow("file") << "file" << true;
    QTest::newRow("upper case") << "FILE" << true;
    QTest::newRow("data") << "data" << true;
    QTest::newRow("blob") << "blob" << true;
    QTest::newRow("qrc") << "qrc" << true;
    QTest::newRow("about") << "about" << true;
    QTest::newRow("engine error page") << "chrome-error" << true;
    QTest::newRow("http") << "http" << false;
    QTest::newRow("https") << "https" << false;
    QTest::newRow("ftp") << "ftp" << false;
    QTest::newRow("web socket") << "ws" << false;
    QTest::newRow("mailto") << "mailto" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("prefix of a local one") << "fil" << false;
}

void LocationTest::localSchemes() {
    QFETCH(QString, scheme);
    QFETCH(bool, local);
    QCOMPARE(isLocalScheme(scheme), local);
}

QTEST_GUILESS_MAIN(LocationTest)
#include "tst_location.moc"
