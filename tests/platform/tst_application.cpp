// The placement rule of forms centred on the main form.
#include "TForm.h"

#include <QtTest>

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void centring_data() {
        QTest::addColumn<QRect>("on");
        QTest::addColumn<QSize>("own");
        QTest::addColumn<QPoint>("at");
        // Half the difference is added to the origin: 192 + (544 - 233) / 2 = 192 + 155 = 347 and
        // 107 + 190 / 2 = 202.
        QTest::newRow("designed viewer")
            << QRect(192, 107, 544, 375) << QSize(233, 185) << QPoint(347, 202);
        QTest::newRow("odd halves truncate")
            << QRect(0, 0, 101, 51) << QSize(50, 20) << QPoint(25, 15);
        QTest::newRow("negative becomes 0")
            << QRect(0, 0, 100, 100) << QSize(300, 300) << QPoint(0, 0);
        // (10 - 13) / 2 is -1, giving 9; rounding down would give 8.
        QTest::newRow("truncation toward zero")
            << QRect(10, 10, 10, 10) << QSize(13, 13) << QPoint(9, 9);
        // The axes are limited separately: x = -500 + 50 becomes 0, while y = 50 + 50 stays 100.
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
