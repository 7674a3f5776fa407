// The numeric field's text rules: the number a text reads as, the keys it takes, the range.
#include "IntegerTexts.h"
#include "NumberText.h"

#include <QtTest>

// Checks three rules for a numeric field: the integer a text reads as, the typed text it accepts,
// and how a value is brought into a range. Each rule has a table of rows and a test that runs once
// per row. Reading has two tests, because readsInteger turns "no number" into 1 and only noNumber
// can tell that from a real 1.
class NumberTextTest : public QObject {
    Q_OBJECT
private slots:
    // The rows come from a shared header and must have the columns "text" and "value".
    void readsInteger_data() { addIntegerTextRows(); }
    void readsInteger() {
        QFETCH(QString, text);
        QFETCH(int, value);
        // A text that is no number gives an empty result, which counts as 1 here: "12a" compares
        // as 1, not 12.
        QCOMPARE(NumberText::readInteger(text).value_or(1), value);
    }

    void noNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        // One more than INT_MAX, 2147483647: it must neither wrap round nor be cut to the limit.
        QTest::newRow("above int max") << "2147483648";
        QTest::newRow("letter after digits") << "12a";
        QTest::newRow("prefix only") << "$";
    }
    // The rows above that read as 1 do so because they are no number, not by reading "1".
    void noNumber() {
        QFETCH(QString, text);
        QVERIFY(!NumberText::readInteger(text).has_value());
    }

    void typeable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decimalPoint");
        QTest::addColumn<bool>("typeable");
        QTest::newRow("digit") << "7"
                               << "." << true;
        QTest::newRow("digits") << "42"
                                << "." << true;
        QTest::newRow("plus") << "+"
                              << "." << true;
        QTest::newRow("minus") << "-"
                               << "." << true;
        // The decimal point is accepted as a text of its own, but "1.5" below is refused.
        QTest::newRow("point") << "."
                               << "." << true;
        QTest::newRow("comma as the point") << ","
                                            << "," << true;
        QTest::newRow("comma where the point is a full stop") << ","
                                                              << "." << false;
        QTest::newRow("point among digits") << "1.5"
                                            << "." << false;
        QTest::newRow("letter") << "a"
                                << "." << false;
        QTest::newRow("dollar") << "$"
                                << "." << false;
        QTest::newRow("blank") << " "
                               << "." << false;
        // U+FF15 is a digit to QChar::isDigit, so a check built on that alone would fail this row.
        QTest::newRow("full-width digit") << QString(QChar(0xFF15)) << "." << false;
        QTest::newRow("nothing") << ""
                                 << "." << true;
    }
    void typeable() {
        QFETCH(QString, text);
        QFETCH(QString, decimalPoint);
        QFETCH(bool, typeable);
        QCOMPARE(NumberText::isTypeable(text, decimalPoint), typeable);
    }

    // The values are 64-bit so that a number beyond the int range reaches clamped unharmed.
    void clamped_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("min");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<qint64>("result");
        QTest::newRow("inside") << qint64(5) << qint64(1) << qint64(10) << qint64(5);
        QTest::newRow("below") << qint64(0) << qint64(1) << qint64(10) << qint64(1);
        QTest::newRow("above") << qint64(11) << qint64(1) << qint64(10) << qint64(10);
        // The cast comes before the addition, which would overflow in int. 2147483648 must come
        // back as 2147483647.
        QTest::newRow("past int max")
            << qint64(INT_MAX) + 1 << qint64(1) << qint64(INT_MAX) << qint64(INT_MAX);
        QTest::newRow("past int min")
            << qint64(INT_MIN) - 1 << qint64(INT_MIN) << qint64(0) << qint64(INT_MIN);
        // A range set the wrong way round: the lower end wins, as the field has always had it.
        QTest::newRow("min above max") << qint64(5) << qint64(10) << qint64(1) << qint64(10);
    }
    // With min 10 and max 1, the value 5 must give 10: the upper limit applied first gives 1, then
    // the lower raises it to 10. std::clamp leaves such a range undefined.
    void clamped() {
        QFETCH(qint64, value);
        QFETCH(qint64, min);
        QFETCH(qint64, max);
        QFETCH(qint64, result);
        QCOMPARE(NumberText::clamped(value, min, max), result);
    }
};

QTEST_GUILESS_MAIN(NumberTextTest)
#include "tst_numbertext.moc"
