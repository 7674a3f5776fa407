// The texts the program shows: its title, the error box, the start-up failure box, each error.
#include "BoxTexts.h"
#include "Exception.h"

#include <QtTest>

#include <functional>

// Lets a function that makes an Exception travel as a column of the test data, which stores its
// cells by meta type.
Q_DECLARE_METATYPE(std::function<Exception()>)

class BoxTextsTest : public QObject {
    Q_OBJECT
private slots:
    // The title is the file name without its folder, cut at the first dot, with the first letter
    // in upper case and the rest in lower case: "/usr/local/bin/viewer.bin" gives "viewer", then
    // "Viewer".
    void title_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("title");
        QTest::newRow("dotted") << "My.Viewer"
                                << "My";
        // Two dots tell the first from the last: a cut at the last one would leave "My.Viewer".
        QTest::newRow("dotted exe") << "My.Viewer.exe"
                                    << "My";
        QTest::newRow("upper") << "VIEWER"
                               << "Viewer";
        QTest::newRow("ours") << "prosmotr"
                              << "Prosmotr";
        QTest::newRow("mixed") << "pRoSmOtR"
                               << "Prosmotr";
        QTest::newRow("folder cut") << "/usr/local/bin/viewer.bin"
                                    << "Viewer";
        QTest::newRow("one letter") << "x"
                                    << "X";
        // Nothing stands before the first dot, so the title is empty.
        QTest::newRow("leading dot") << ".hidden"
                                     << "";
        // Changing case has to work beyond ASCII too.
        QTest::newRow("cyrillic") << "ПРОСМОТР"
                                  << "Просмотр";
    }
    void title() {
        QFETCH(QString, fileName);
        QFETCH(QString, title);
        QCOMPARE(BoxTexts::titleFromFileName(fileName), title);
    }

    // A full stop is added after a letter, a digit, a question mark or a slash. A text ending in
    // "!", "." or ")" stays as it is, and an empty one stays empty rather than becoming a lone
    // stop.
    void errorBoxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Cannot open file /x"
                                << "Cannot open file /x.";
        // The question mark gets a stop although the exclamation mark in the next row does not;
        // both rows pin that difference.
        QTest::newRow("question") << "Why?"
                                  << "Why?.";
        QTest::newRow("exclamation") << "Stop!"
                                     << "Stop!";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("closing paren") << "Error (5)"
                                       << "Error (5)";
        QTest::newRow("digit") << "Error 5"
                               << "Error 5.";
        QTest::newRow("slash") << "path/"
                               << "path/.";
        QTest::newRow("cyrillic") << "Ошибка"
                                  << "Ошибка.";
    }
    void errorBoxText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(BoxTexts::errorBoxText(message), shown);
    }

    // The address is written in upper-case hex, padded with zeros to eight digits: 0x1a2b becomes
    // 00001A2B. The message follows on a line of its own, ended by the same rule as in the error
    // box, so "No engine" gains a stop and "No engine." does not get a second one.
    void startupFailureText_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<quintptr>("address");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "EngineError" << quintptr(0x1a2b) << "No engine"
                               << "Exception EngineError in module prosmotr at 00001A2B.\n"
                                  "No engine.";
        QTest::newRow("ends in stop") << "EngineError" << quintptr(0) << "No engine."
                                      << "Exception EngineError in module prosmotr at "
                                         "00000000.\nNo engine.";
        QTest::newRow("question") << "X" << quintptr(0xFFFFFFFF) << "Why?"
                                  << "Exception X in module prosmotr at FFFFFFFF.\nWhy?.";
        // With no message the text still ends in the line break, and no stop is added. Address 16
        // is 10 in hex, hence 00000010.
        QTest::newRow("empty") << "X" << quintptr(16) << ""
                               << "Exception X in module prosmotr at 00000010.\n";
    }
    void startupFailureText() {
        QFETCH(QString, kind);
        QFETCH(quintptr, address);
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(BoxTexts::startupFailureText(kind, QStringLiteral("prosmotr"), address, message),
                 text);
    }

    // Each row holds a function rather than a finished error, so the error is made inside the test
    // function that checks it.
    void errorTexts_data() {
        QTest::addColumn<std::function<Exception()>>("make");
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("create") << std::function<Exception()>([] {
            return cannotCreateFile("/tmp/a b/list.si");
        }) << QByteArray("FileCreateError")
                                << "Cannot create file /tmp/a b/list.si";
        // The path goes in as bytes in the local encoding and must come out as the same letters,
        // so this row needs a locale that can encode Cyrillic.
        QTest::newRow("create, cyrillic") << std::function<Exception()>([] {
            return cannotCreateFile(QString("/tmp/Список.si").toLocal8Bit());
        }) << QByteArray("FileCreateError")
                                          << "Cannot create file /tmp/Список.si";
        QTest::newRow("open") << std::function<Exception()>(
                                     [] { return cannotOpenFile("/proc/self/exe"); })
                              << QByteArray("FileOpenError") << "Cannot open file /proc/self/exe";
        QTest::newRow("write") << std::function<Exception()>([] { return streamWriteError(); })
                               << QByteArray("WriteError") << "Stream write error";
        QTest::newRow("insert") << std::function<Exception()>([] { return unableToInsertLine(); })
                                << QByteArray("ListError") << "Unable to insert a line";
        QTest::newRow("timers") << std::function<Exception()>([] { return notEnoughTimers(); })
                                << QByteArray("TimerError") << "Not enough timers available";
        QTest::newRow("url") << std::function<Exception()>([] { return invalidUrl("a b"); })
                             << QByteArray("EngineError") << "Invalid URL: a b";
    }
    void errorTexts() {
        QFETCH(std::function<Exception()>, make);
        QFETCH(QByteArray, kind);
        QFETCH(QString, message);
        const Exception error = make();
        // Both sides are made QByteArray, so the comparison is by content.
        QCOMPARE(QByteArray(error.kind()), kind);
        QCOMPARE(error.message(), message);
        // The bytes of what() must be UTF-8 and carry the same text as message(), for code that
        // catches the error as a standard exception.
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
};

// Runs the tests with a core application and no window system, so the texts can be checked without
// a display.
QTEST_GUILESS_MAIN(BoxTextsTest)
#include "tst_boxtexts.moc"
