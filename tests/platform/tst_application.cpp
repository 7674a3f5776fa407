// The texts and placement rules of the application object and forms.
#include "TApplication.h"
#include "TForm.h"

#include <QtTest>

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void title_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("title");
        QTest::newRow("dotted") << "My.Viewer"
                                << "My";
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
        QTest::newRow("leading dot") << ".hidden"
                                     << "";
        QTest::newRow("cyrillic") << "ПРОСМОТР"
                                  << "Просмотр";
    }
    void title() {
        QFETCH(QString, fileName);
        QFETCH(QString, title);
        QCOMPARE(TApplication::titleFromFileName(fileName), title);
    }

    void errorBoxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Cannot open file /x"
                                << "Cannot open file /x.";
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
        QCOMPARE(TApplication::errorBoxText(message), shown);
    }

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
        QTest::newRow("empty") << "X" << quintptr(16) << ""
                               << "Exception X in module prosmotr at 00000010.\n";
    }
    void startupFailureText() {
        QFETCH(QString, kind);
        QFETCH(quintptr, address);
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(
            TApplication::startupFailureText(kind, QStringLiteral("prosmotr"), address, message),
            text);
    }

    void centring_data() {
        QTest::addColumn<QRect>("on");
        QTest::addColumn<QSize>("own");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("designed viewer")
            << QRect(192, 107, 544, 375) << QSize(233, 185) << QPoint(347, 202);
        QTest::newRow("odd halves truncate")
            << QRect(0, 0, 101, 51) << QSize(50, 20) << QPoint(25, 15);
        QTest::newRow("negative becomes 0")
            << QRect(0, 0, 100, 100) << QSize(300, 300) << QPoint(0, 0);
        QTest::newRow("truncation toward zero")
            << QRect(10, 10, 10, 10) << QSize(13, 13) << QPoint(9, 9);
        QTest::newRow("left of screen")
            << QRect(-500, 50, 200, 200) << QSize(100, 100) << QPoint(0, 100);
    }
    void centring() {
        QFETCH(QRect, on);
        QFETCH(QSize, own);
        QFETCH(QPoint, at);
        QCOMPARE(TForm::centeredOn(on, own), at);
    }
};

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
