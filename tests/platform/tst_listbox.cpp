// The playlist list box: when it raises its click, type-ahead, and what it keeps when memory runs
// out.
#include "Exception.h"
#include "TListBox.h"

#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <sys/resource.h>

namespace {
QList<QByteArray> entries(std::initializer_list<const char *> texts) {
    QList<QByteArray> out;
    for (const char *t : texts)
        out << QByteArray(t);
    return out;
}

// Child mode: append under a real address-space limit until memory is refused.
int refusedAllocation() {
    // Nothing here goes through Qt Test: the outcome travels as one printed line plus an exit
    // code, 0 once the refusal was caught and 3 if appendMany took the whole input.
    TListBox box;
    box.appendMany(entries({"first", "second"}));
    // One text of 4 MiB, held 400 times by reference. Stored separately, the entries would need
    // 1600 MiB, far beyond the 256 MiB of headroom granted below, so the refusal has to come
    // partway through.
    const QByteArray big(4 << 20, 'x');
    QList<QByteArray> many(400, big); // shared data: the input itself costs nothing more
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    QFile status(QStringLiteral("/proc/self/statm"));
    status.open(QIODevice::ReadOnly);
    // The first number in statm is the size of the whole address space in pages, the same quantity
    // that RLIMIT_AS bounds. It is read after the input was built, so the headroom is left for
    // appendMany.
    const qint64 pages = status.readAll().split(' ').front().toLongLong();
    limit.rlim_cur = rlim_t(pages * 4096 + (256 << 20));
    setrlimit(RLIMIT_AS, &limit);
    try {
        box.appendMany(many);
    } catch (const ListError &e) {
        // Lift the limit before anything else: converting and printing the message allocate too,
        // and could fail under it.
        limit.rlim_cur = RLIM_INFINITY;
        setrlimit(RLIMIT_AS, &limit);
        // All 402 entries would mean that nothing was refused, and 2 that nothing was appended. In
        // between, the old entries must stand unchanged and the last one must be whole, not cut
        // off where memory ran out.
        const bool kept = box.Count() > 2 && box.Count() < 402 && box.entry(0) == "first" &&
                          box.entry(1) == "second" && box.entry(box.Count() - 1) == big;
        // The model has to report the same number of rows as the store, even though the append was
        // broken off by an exception.
        const bool shown = box.model()->rowCount() == box.Count();
        std::printf("%s|%d|%d\n", e.message().toUtf8().constData(), int(kept), int(shown));
        return 0;
    }
    return 3;
}
} // namespace

// Each test gets a fresh box from init, filled with the same 13 entries. The row numbers in the
// tests refer to that order: "alpha" is 0, "Beta" 1, "bravo" 2, "echo" 5 and "lima" 12.
class TestListBox : public QObject {
    Q_OBJECT
    TListBox *box = nullptr;

    // The point is in viewport coordinates, so clicks have to be sent to the viewport and not to
    // the box itself.
    QPoint rowCentre(int row) { return box->visualRect(box->model()->index(row, 0)).center(); }

private slots:
    void init() {
        box = new TListBox;
        box->resize(200, 150);
        box->appendMany(entries({"alpha", "Beta", "bravo", "charlie", "delta", "echo", "foxtrot",
                                 "golf", "hotel", "india", "juliet", "kilo", "lima"}));
        box->show();
        box->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box));
        box->setFocus();
    }
    void cleanup() {
        // The box has no parent, so nothing else deletes it. Qt Test calls this after a failed
        // test as well.
        delete box;
        box = nullptr;
    }

    void mouseClicks() {
        QSignalSpy clicks(box, &TListBox::Click);
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, rowCentre(2));
        QCOMPARE(box->ItemIndex(), 2);
        QCOMPARE(clicks.count(), 1);
        // The entry already selected raises it again.
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, rowCentre(2));
        QCOMPARE(clicks.count(), 2);
        // Ctrl+click does not take the selection away.
        QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(2));
        QCOMPARE(box->ItemIndex(), 2);
        // Below the last entry there is nothing to click.
        box->Clear();
        box->appendMany(entries({"only"}));
        // Forget the clicks made so far; for the Ctrl+click just the selection was checked, not
        // whether it raised the signal.
        clicks.clear();
        // The box is 150 pixels high and holds one row at the top, so y = 140 falls on empty
        // space.
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(10, 140));
        QCOMPARE(clicks.count(), 0);
    }

    // In "from", -1 means nothing selected. In "to", -2 means any row beyond 1, because the length
    // of a page depends on the height of a row. A key that leaves the selection where it was is
    // expected to raise no click.
    void keys_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("clicks");
        QTest::newRow("down") << 0 << int(Qt::Key_Down) << 1 << 1;
        QTest::newRow("up") << 3 << int(Qt::Key_Up) << 2 << 1;
        QTest::newRow("home") << 5 << int(Qt::Key_Home) << 0 << 1;
        QTest::newRow("end") << 0 << int(Qt::Key_End) << 12 << 1;
        QTest::newRow("page down moves") << 0 << int(Qt::Key_PageDown) << -2 << 1;
        QTest::newRow("up at top stays") << 0 << int(Qt::Key_Up) << 0 << 0;
        QTest::newRow("end at end stays") << 12 << int(Qt::Key_End) << 12 << 0;
        QTest::newRow("down with nothing selected") << -1 << int(Qt::Key_Down) << 0 << 1;
        QTest::newRow("space changes nothing") << 4 << int(Qt::Key_Space) << 4 << 0;
    }
    void keys() {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        QFETCH(int, clicks);
        box->select(from);
        // Watch from here on, so that the count belongs to the key alone and not to the
        // preparation above.
        QSignalSpy spy(box, &TListBox::Click);
        QTest::keyClick(box, Qt::Key(key));
        if (to == -2)
            QVERIFY(box->ItemIndex() > 1);
        else
            QCOMPARE(box->ItemIndex(), to);
        QCOMPARE(spy.count(), clicks);
    }

    void selectFromCodeRaisesNothing() {
        QSignalSpy spy(box, &TListBox::Click);
        box->select(12);
        QCOMPARE(box->ItemIndex(), 12);
        // Scrolled into view.
        QVERIFY(box->viewport()->rect().intersects(box->visualRect(box->model()->index(12, 0))));
        box->select(-1);
        QCOMPARE(box->ItemIndex(), -1);
        QCOMPARE(spy.count(), 0);
    }

    void typeAhead() {
        QSignalSpy spy(box, &TListBox::Click);
        QTest::keyClicks(box, QStringLiteral("b"));
        QCOMPARE(box->ItemIndex(), 1); // "Beta": case does not matter
        // No entry starts with "r", so a search begun afresh would have stayed on "Beta". Landing
        // on "bravo" shows that the two letters were joined.
        QTest::keyClicks(box, QStringLiteral("r"));
        QCOMPARE(box->ItemIndex(), 2); // "br" within the interval: "bravo"
        QCOMPARE(spy.count(), 2);
        // Let the interval run out, or the next letter would extend the search to "brE", which
        // matches nothing.
        QTest::qWait(TListBox::TypeAheadMs + 100);
        QTest::keyClicks(box, QStringLiteral("E"));
        QCOMPARE(box->ItemIndex(), 5); // a new search: "echo"
        QTest::qWait(TListBox::TypeAheadMs + 100);
        QTest::keyClicks(box, QStringLiteral("z"));
        QCOMPARE(box->ItemIndex(), 5); // no match: the selection stays
        // Two clicks from "b" and "r" and one from "E"; the "z" without a match adds none.
        QCOMPARE(spy.count(), 3);
    }

    // Removing and moving leave the store sound: the search sees entries where they now are.
    void typeAheadAfterEdits() {
        box->select(1);
        QTest::keyClick(box, Qt::Key_Delete); // "Beta" goes, "bravo" takes its place
        QCOMPARE(box->entry(1), QByteArray("bravo"));
        QCOMPARE(box->ItemIndex(), 1);
        // With "Beta" gone the later entries have moved up by one: "echo" is now 4 and "foxtrot"
        // 5.
        box->select(5);
        QCOMPARE(box->entry(5), QByteArray("foxtrot"));
        QTest::keyClick(box, Qt::Key_Up, Qt::ControlModifier); // before "echo"
        QCOMPARE(box->ItemIndex(), 4);
        // Start away from "foxtrot", so that finding it at its new place has to move the selection
        // and raise a click.
        box->select(0);
        QSignalSpy spy(box, &TListBox::Click);
        QTest::keyClicks(box, QStringLiteral("f"));
        QCOMPARE(box->ItemIndex(), 4);
        QCOMPARE(box->entry(4), QByteArray("foxtrot"));
        QTest::qWait(TListBox::TypeAheadMs + 100);
        QTest::keyClicks(box, QStringLiteral("b"));
        QCOMPARE(box->ItemIndex(), 1); // "bravo": "Beta" is gone
        QCOMPARE(spy.count(), 2);
    }

    // After edits the list looks exactly like one filled with the same entries afresh.
    void drawsWhatIsLeftAfterEdits() {
        // Row 2 is "bravo". Its removal puts "charlie" there, and the move then swaps it with
        // "delta", leaving the selection on row 3.
        box->select(2);
        QTest::keyClick(box, Qt::Key_Delete);                    // "bravo" goes
        QTest::keyClick(box, Qt::Key_Down, Qt::ControlModifier); // "charlie" after "delta"
        QCOMPARE(box->ItemIndex(), 3);
        QList<QByteArray> now;
        for (qsizetype i = 0; i < box->Count(); ++i)
            now << box->entry(i);
        QCOMPARE(now.mid(0, 5), entries({"alpha", "Beta", "delta", "charlie", "echo"}));
        const QImage edited = box->grab().toImage();
        box->Clear();
        box->appendMany(now);
        // The selection is part of the picture, so the refilled list needs the same row selected
        // before the two are compared pixel by pixel.
        box->select(3);
        QCOMPARE(box->grab().toImage(), edited);
    }

    void appendKeepsSelection() {
        box->select(3);
        QSignalSpy spy(box, &TListBox::Click);
        // 13 entries and 3 more make 16. "mike" is given twice and must be kept twice, at 13 and
        // 15.
        box->appendMany(entries({"mike", "november", "mike"}));
        QCOMPARE(box->Count(), 16);
        QCOMPARE(box->entry(15), QByteArray("mike"));
        QCOMPARE(box->ItemIndex(), 3);
        QCOMPARE(spy.count(), 0);
        box->Clear();
        QCOMPARE(box->Count(), 0);
        QCOMPARE(box->ItemIndex(), -1);
    }

    void noSidewaysScrolling() {
        // 500 letters are far wider than the 200 pixels of the box. The scroll bar must still have
        // no range, so the Right key has nowhere to go.
        box->appendMany({QByteArray(500, 'w')});
        box->select(int(box->Count() - 1));
        QCOMPARE(box->horizontalScrollBar()->maximum(), 0);
        QTest::keyClick(box, Qt::Key_Right);
        QCOMPARE(box->horizontalScrollBar()->value(), 0);
    }

    void millionEntries() {
        QList<QByteArray> many;
        many.reserve(1000000);
        for (int i = 0; i < 1000000; ++i)
            many << QByteArray("/home/user/pictures/") + QByteArray::number(i) + ".jpg";
        box->appendMany(many);
        // The million comes on top of the 13 from init, so the last row is 1000012.
        QCOMPARE(box->Count(), 1000013);
        QCOMPARE(box->model()->rowCount(), 1000013);
        QTest::keyClick(box, Qt::Key_End);
        QCOMPARE(box->entry(box->ItemIndex()), QByteArray("/home/user/pictures/999999.jpg"));
        QTest::keyClick(box, Qt::Key_PageUp);
        QVERIFY(box->ItemIndex() < 1000012);
    }

    void refusedAllocationKeepsWhatWasAppended() {
        // The address-space limit holds for a whole process, so the refusal is provoked in a
        // second run of this same program. Offscreen, that run needs no display.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--refuse")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        // The message, then 1 for entries kept and 1 for the model agreeing with the store, as
        // refusedAllocation prints them.
        QCOMPARE(child.readAllStandardOutput().trimmed(),
                 QByteArray("Unable to insert a line|1|1"));
    }
};

int main(int argc, char **argv) {
    // Caught before Qt Test sees the arguments, since it would reject an option it does not know.
    // The child still needs a QApplication because it creates a widget.
    if (argc == 2 && qstrcmp(argv[1], "--refuse") == 0) {
        QApplication app(argc, argv);
        return refusedAllocation();
    }
    QApplication app(argc, argv);
    TestListBox test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_listbox.moc"
