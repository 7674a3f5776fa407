// The playlist's store under editing: removing and moving entries, checked step by step against
// a plain list of the same entries.
#include "ByteList.h"
#include "ListFile.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {
// Reads the store back through count() and entry(), so that it can be compared whole with a plain
// list.
QByteArrayList contents(const ByteList &list) {
    QByteArrayList out;
    for (qsizetype i = 0; i < list.count(); ++i)
        out << list.entry(i);
    return out;
}

// Sums the entry lengths alone, with no separators: "a", "bb", "" and "dddd" make 7. The store's
// bytes() is held to this figure.
qsizetype totalBytes(const QByteArrayList &list) {
    qsizetype n = 0;
    for (const QByteArray &e : list)
        n += e.size();
    return n;
}
} // namespace

class ByteListTest : public QObject {
    Q_OBJECT
private slots:
    void removeAndMove_data();
    void removeAndMove();
    void editsMatchAPlainList_data();
    void editsMatchAPlainList();
};

// Each edit starts from "a", "bb", "", "dddd". The empty entry is there because it takes no bytes
// but still counts as an entry.
void ByteListTest::removeAndMove_data() {
    QTest::addColumn<QString>("edit"); // "remove i" or "move from to"
    QTest::addColumn<QByteArrayList>("after");
    QTest::newRow("remove first") << "remove 0" << QByteArrayList{"bb", "", "dddd"};
    QTest::newRow("remove middle") << "remove 1" << QByteArrayList{"a", "", "dddd"};
    QTest::newRow("remove the empty one") << "remove 2" << QByteArrayList{"a", "bb", "dddd"};
    QTest::newRow("remove last") << "remove 3" << QByteArrayList{"a", "bb", ""};
    QTest::newRow("move down one") << "move 0 1" << QByteArrayList{"bb", "a", "", "dddd"};
    QTest::newRow("move up one") << "move 3 2" << QByteArrayList{"a", "bb", "dddd", ""};
    // The target is the index the entry has after the move: "a" ends up at 3, the last place, as
    // with QList::move.
    QTest::newRow("move first to last") << "move 0 3" << QByteArrayList{"bb", "", "dddd", "a"};
    QTest::newRow("move last to first") << "move 3 0" << QByteArrayList{"dddd", "a", "bb", ""};
    QTest::newRow("move in place") << "move 2 2" << QByteArrayList{"a", "bb", "", "dddd"};
}

void ByteListTest::removeAndMove() {
    QFETCH(QString, edit);
    QFETCH(QByteArrayList, after);
    ByteList list;
    for (const char *e : {"a", "bb", "", "dddd"})
        list.append(e);
    const QStringList words = edit.split(' ');
    if (words[0] == "remove")
        list.removeAt(words[1].toInt());
    else
        list.move(words[1].toInt(), words[2].toInt());
    QCOMPARE(contents(list), after);
    QCOMPARE(list.bytes(), totalBytes(after));
    // Appending after an edit lands behind what is left.
    list.append("z");
    after << "z";
    QCOMPARE(contents(list), after);
}

void ByteListTest::editsMatchAPlainList_data() {
    QTest::addColumn<bool>("fromListFile");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("appended") << false << 1u;
    QTest::newRow("read from a list file") << true << 2u;
    QTest::newRow("appended, other seed") << false << 3u;
}

// Long entries, so that removals leave enough dead bytes for the store to squeeze them out.
void ByteListTest::editsMatchAPlainList() {
    QFETCH(bool, fromListFile);
    QFETCH(quint32, seed);
    // A fixed seed repeats the same entries and edits on every run, so a failure can be
    // reproduced.
    QRandomGenerator random(seed);
    auto text = [&random](int n) {
        // One to 2000 equal letters followed by the number n: 27 gives a run of "b" and then "27".
        // The number keeps entries distinct, so a mix-up of two shows.
        QByteArray t(1 + int(random.bounded(2000)), 'a' + char(n % 26));
        t += QByteArray::number(n);
        return t;
    };
    QByteArrayList plain;
    ByteList list;
    for (int n = 0; n < 400; ++n)
        plain << text(n);
    if (fromListFile) {
        QByteArray file;
        for (const QByteArray &e : plain)
            file += e + "\r\n";
        // Fills the list from file text with CR LF after each entry, so the edits also run on a
        // store that was not built by appending.
        ListFile::parse(file, list);
    } else {
        for (const QByteArray &e : plain)
            list.append(e);
    }
    QCOMPARE(contents(list), plain);
    for (int step = 0; step < 3000; ++step) {
        const quint32 what = random.bounded(10);
        // Of ten draws, 0 to 2 append, 3 to 6 remove and 7 to 9 move, so the list tends to shrink
        // from its 400 entries. An empty list must append, as there is no index to draw.
        if (plain.isEmpty() || what < 3) {
            // Numbers from 400 up do not repeat those of the first 400 entries.
            plain << text(400 + step);
            list.append(plain.back());
        } else if (what < 7) {
            const qsizetype i = random.bounded(int(plain.size()));
            plain.removeAt(i);
            list.removeAt(i);
        } else {
            const qsizetype from = random.bounded(int(plain.size()));
            const qsizetype to = random.bounded(int(plain.size()));
            plain.move(from, to);
            list.move(from, to);
        }
        // Count and size are compared after every step, the full contents only at every hundredth,
        // since that copies the whole list.
        QCOMPARE(list.count(), plain.size());
        QCOMPARE(list.bytes(), totalBytes(plain));
        if (step % 100 == 0)
            QCOMPARE(contents(list), plain);
    }
    QCOMPARE(contents(list), plain);
    // What is written back is what is left, in its order.
    QByteArray expected;
    for (const QByteArray &e : plain)
        expected += e + "\r\n";
    // The last entry ends in CR LF as well.
    QCOMPARE(ListFile::format(list), expected);
}

QTEST_APPLESS_MAIN(ByteListTest)
#include "tst_bytelist.moc"
