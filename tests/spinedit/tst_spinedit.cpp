/*
 * Drives the TSpinEdit integer field with keys, mouse, clipboard and input method events and
 * checks its text, Value() and Change signal. Interactive tests build a fresh Window, call
 * focusField to give SpinEdit1 a known text and the focus, and only then attach a spy or lambda to
 * Change, so the setup is not counted. Functions ending in _data supply the rows for the test of
 * the same name. Together the tests fix one rule: out-of-range text may stand while the user is
 * editing, and is brought into range by a step or by moving the focus within the window.
 */
#include "IntegerTexts.h"
#include "TSpinEdit.h"
#include "ui_FieldWindow.h"

#include <QAccessible>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <climits>

// Qt Test runs the private slots in declaration order and calls each X_data before X, then X once
// per row. The column names in a _data function must match the QFETCH names and types in its test.
class SpinEditTest : public QObject {
    Q_OBJECT

private slots:
    void readsText_data();
    void readsText();
    void typingOverSelection();
    void refusedKeys_data();
    void refusedKeys();
    void acceptedKeys_data();
    void acceptedKeys();
    void pasteAndCut();
    void inputMethodCommit_data();
    void inputMethodCommit();
    void stepping_data();
    void stepping();
    void heldArrowRepeats();
    void leavingCorrects_data();
    void leavingCorrects();
    void switchingWindowKeepsText();
    void popupKeepsText();
    void propertiesFromDesignerForm();
    void accessibleParts();
};

namespace {
// The fixture window from FieldWindow.ui: SpinEdit1 (defaults, text 1000), Button1, SpinEdit2.
struct Window {
    Window() {
        ui.setupUi(&widget);
        widget.move(200, 200);
    }
    // Helpers return bool because QVERIFY leaves the current function with a plain return, which
    // does not compile in a function with a result. The calling test wraps the result in QVERIFY
    // and so stops itself.
    bool showActive() {
        widget.show();
        widget.activateWindow();
        return QTest::qWaitForWindowActive(&widget);
    }
    // Shows the window with SpinEdit1 holding `text`, focused, the cursor at the end.
    bool focusField(const QString &text) {
        if (!showActive())
            return false;
        TSpinEdit *field = ui.SpinEdit1;
        // Set before the caller connects anything to Change, so a signal from this call is not
        // counted.
        field->setText(text);
        field->setFocus(Qt::OtherFocusReason);
        if (!QTest::qWaitFor([field] { return field->hasFocus(); }))
            return false;
        // With no selection and the cursor after the last character, a typed key appends: "1000"
        // and 7 give "10007". A leftover selection would be replaced instead.
        field->deselect();
        field->end(false);
        return true;
    }
    QWidget widget;
    Ui::FieldWindow ui;
};
} // namespace

// The rows come from a shared helper, which has to declare a QString column "text" and an int
// column "value" for the QFETCH calls below.
void SpinEditTest::readsText_data() {
    addIntegerTextRows();
}

void SpinEditTest::readsText() {
    QFETCH(QString, text);
    QFETCH(int, value);
    // The field is never shown or focused, so Value() has to work from the text alone.
    TSpinEdit field;
    field.setText(text);
    QCOMPARE(field.Value(), value);
}

void SpinEditTest::typingOverSelection() {
    Window window;
    QVERIFY(window.focusField("1000"));
    TSpinEdit *field = window.ui.SpinEdit1;
    field->selectAll();
    QList<int> values;
    // The lambda reads Value() inside the signal, which proves that the text is already updated
    // when Change is emitted.
    connect(field, &TSpinEdit::Change, field, [&] { values << field->Value(); });
    QTest::keyClicks(field, "2500");
    // The first key replaces the selected 1000 in a single change. If removing the selection were
    // reported separately, the list would start with an extra 1, since an empty field reads as the
    // minimum.
    QCOMPARE(values, (QList<int>{2, 25, 250, 2500}));
    QCOMPARE(field->text(), "2500");
}

// A key event carries both a key code and a text, so each row gives both. For the Cyrillic row the
// code is the capital letter and the text the small one.
void SpinEditTest::refusedKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("latin letter") << int(Qt::Key_A) << "a";
    QTest::newRow("cyrillic letter") << 0x42f << QString(QChar(0x44f));
    QTest::newRow("space") << int(Qt::Key_Space) << " ";
    QTest::newRow("asterisk") << int(Qt::Key_Asterisk) << "*";
    QTest::newRow("Enter") << int(Qt::Key_Return) << "\r";
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << "\r";
}

void SpinEditTest::refusedKeys() {
    QFETCH(int, key);
    QFETCH(QString, text);
    Window window;
    QVERIFY(window.focusField("1000"));
    TSpinEdit *field = window.ui.SpinEdit1;
    QSignalSpy changes(field, &TSpinEdit::Change);
    // Enter would leave the text of a line edit alone anyway, so for the two Enter rows this spy
    // is the telling check: the key must not reach returnPressed.
    QSignalSpy returns(field, &QLineEdit::returnPressed);
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key(key), text, Qt::NoModifier);
    QCOMPARE(field->text(), "1000");
    QCOMPARE(changes.count(), 0);
    QCOMPARE(returns.count(), 0);
}

void SpinEditTest::acceptedKeys_data() {
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QString>("expected");
    // The list is taken by value and copied into the row, so the one `keys` variable can be
    // cleared and refilled for the next row.
    auto row = [](const char *name, QTestEventList keys, const QString &expected) {
        QTest::newRow(name) << keys << expected;
    };
    QTestEventList keys;
    keys.addKeyClick('7');
    row("digit", keys, "10007");
    keys.clear();
    keys.addKeyClick('+');
    row("plus", keys, "1000+");
    keys.clear();
    keys.addKeyClick('-');
    row("minus", keys, "1000-");
    const QString point = QLocale::system().decimalPoint();
    // The separator depends on the system locale, and addKeyClick takes a plain char. The row is
    // therefore added only for a single ASCII character; with a comma it expects "1000,".
    if (point.size() == 1 && point.at(0).unicode() < 0x80) {
        keys.clear();
        keys.addKeyClick(point.at(0).toLatin1());
        row("decimal separator", keys, "1000" + point);
    }
    keys.clear();
    keys.addKeyClick(Qt::Key_Backspace);
    row("Backspace", keys, "100");
    keys.clear();
    // Deleting the leading 1 leaves "000": leading zeros are not tidied up while the user is
    // editing.
    keys.addKeyClick(Qt::Key_Home);
    keys.addKeyClick(Qt::Key_Delete);
    row("Home, Delete", keys, "000");
    keys.clear();
    // Left puts the cursor between 100 and the last 0, so the 9 lands there and gives "10090".
    keys.addKeyClick(Qt::Key_Left);
    keys.addKeyClick('9');
    row("Left, digit", keys, "10090");
    keys.clear();
    // Ctrl+A must still select everything although a plain A is refused as a letter.
    keys.addKeyClick(Qt::Key_A, Qt::ControlModifier);
    keys.addKeyClick('5');
    row("select all, digit", keys, "5");
}

void SpinEditTest::acceptedKeys() {
    QFETCH(QTestEventList, keys);
    QFETCH(QString, expected);
    Window window;
    QVERIFY(window.focusField("1000"));
    TSpinEdit *field = window.ui.SpinEdit1;
    QSignalSpy changes(field, &TSpinEdit::Change);
    keys.simulate(field);
    QCOMPARE(field->text(), expected);
    // Only a lower bound, because rows send different numbers of keys and some, such as Home and
    // Left, move the cursor without changing the text.
    QVERIFY(changes.count() >= 1);
}

void SpinEditTest::pasteAndCut() {
    Window window;
    QVERIFY(window.focusField("1000"));
    TSpinEdit *field = window.ui.SpinEdit1;
    QSignalSpy changes(field, &TSpinEdit::Change);
    // Pasting admits characters that a key press may not enter. "$1F" is read as hexadecimal: 1 *
    // 16 + 15 = 31.
    QGuiApplication::clipboard()->setText("$1F");
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field->text(), "$1F");
    QCOMPARE(field->Value(), 31);
    // Pasting over the selection counts as one change, not as a removal followed by an insertion.
    QCOMPARE(changes.count(), 1);

    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(field->text(), "");
    // The cut leaves the text empty, yet Value() gives the minimum, 1 for this field.
    QCOMPARE(field->Value(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), "$1F");
    QCOMPARE(changes.count(), 2);
}

void SpinEditTest::inputMethodCommit_data() {
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("digits") << "12"
                            << "100012";
    QTest::newRow("letters") << "abc"
                             << "1000";
    // A commit is taken whole or not at all: "1a" must not leave its digit behind as "10001".
    QTest::newRow("digits and a letter") << "1a"
                                         << "1000";
}

void SpinEditTest::inputMethodCommit() {
    QFETCH(QString, commit);
    QFETCH(QString, expected);
    Window window;
    QVERIFY(window.focusField("1000"));
    TSpinEdit *field = window.ui.SpinEdit1;
    QInputMethodEvent event;
    event.setCommitString(commit);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the text can be compared straight away.
    QCoreApplication::sendEvent(field, &event);
    QCOMPARE(field->text(), expected);
}

// A step reads the value, adds or subtracts the increment and then limits the result to
// 1..100000000. So 200000000 down is 199999999, limited to 100000000, and empty text reads as 1,
// so up gives 2, while down gives 0, limited to 1.
void SpinEditTest::stepping_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("expected");
    QTest::newRow("up") << "1000" << true << "1001";
    QTest::newRow("down") << "1000" << false << "999";
    QTest::newRow("up at max") << "100000000" << true << "100000000";
    QTest::newRow("down at min") << "1" << false << "1";
    QTest::newRow("up above max") << "200000000" << true << "100000000";
    QTest::newRow("down above max") << "200000000" << false << "100000000";
    QTest::newRow("up below min") << "-5" << true << "1";
    QTest::newRow("up from 0") << "0" << true << "1";
    QTest::newRow("up from empty") << "" << true << "2";
    QTest::newRow("down from empty") << "" << false << "1";
    QTest::newRow("up from no number") << "12a" << true << "2";
    QTest::newRow("up from blanks and digits") << "  12" << true << "13";
    QTest::newRow("down from hex") << "$1F" << false << "30";
    // The sum must not wrap around in int. A wrapped 2147483647 + 1 would be negative and end at 1
    // instead of the maximum; the next row checks the same at the other end.
    QTest::newRow("up at int max") << "2147483647" << true << "100000000";
    QTest::newRow("down at int min") << "-2147483648" << false << "1";
}

void SpinEditTest::stepping() {
    QFETCH(QString, text);
    QFETCH(bool, up);
    QFETCH(QString, expected);
    Window window;
    QVERIFY(window.focusField(text));
    TSpinEdit *field = window.ui.SpinEdit1;
    // Change follows the text, not the value: stepping down from empty text turns "" into "1" and
    // counts as a change although both read as 1.
    const int changesExpected = expected == text ? 0 : 1;

    QSignalSpy changes(field, &TSpinEdit::Change);
    QTest::keyClick(field, up ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(field->text(), expected);
    QCOMPARE(changes.count(), changesExpected);

    field->setText(text);
    // Clears what setText has just emitted, so only the button's step is counted.
    changes.clear();
    QToolButton *button = up ? field->upButton() : field->downButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCOMPARE(field->text(), expected);
    QCOMPARE(changes.count(), changesExpected);
}

void SpinEditTest::heldArrowRepeats() {
    Window window;
    QVERIFY(window.focusField("1000"));
    TSpinEdit *field = window.ui.SpinEdit1;
    // The focus is moved away first, so that finding it on the field later can only be the work of
    // the press on the arrow.
    window.ui.Button1->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(window.ui.Button1->hasFocus());

    // Held on the button: the first repeat comes after 400 ms, so after a mark at 300 ms.
    QObject context;
    QStringList log;
    // Tying the lambdas to `context` ends the connection and any pending single shot when the test
    // returns, even early from a failed check, so none can write to the destroyed log.
    connect(field, &TSpinEdit::Change, &context, [&] { log << "step"; });
    QToolButton *up = field->upButton();
    QElapsedTimer held;
    held.start();
    QTest::mousePress(up, Qt::LeftButton, {}, up->rect().center());
    QTimer::singleShot(300, Qt::PreciseTimer, &context, [&] { log << "300 ms"; });
    QVERIFY(field->hasFocus()); // a press on an arrow takes the focus to the field
    QTRY_VERIFY(log.count("step") >= 3);
    // The mark comes first only if neither the press itself nor an early repeat has stepped by
    // then.
    QCOMPARE(log.first(), "300 ms");
    // Three steps take 400 + 2 * 100 ms, less the 5 % slack of the repeat timer.
    QVERIFY2(held.elapsed() >= 500, qPrintable(QString::number(held.elapsed())));
    QTest::mouseRelease(up, Qt::LeftButton, {}, up->rect().center());
    const int steps = log.count("step");
    QCOMPARE(field->text(), QString::number(1000 + steps)); // the release stepped once more
    // At least three repeats plus the step on release; with exactly three the text is "1004".
    QVERIFY(steps >= 4);

    // Pointer moved off while held: no repeats, and no step on release.
    log.clear();
    QTest::mousePress(up, Qt::LeftButton, {}, up->rect().center());
    QTRY_VERIFY(log.count("step") >= 1);
    // A point left of the button, so moving there lifts the arrow while the mouse button is still
    // held.
    const QPoint outside(-20, up->height() / 2);
    QTest::mouseMove(up, outside);
    QTRY_VERIFY(!up->isDown());
    const QString textOff = field->text();
    // 500 ms is longer than both the first delay and the repeat interval, so a repeat still
    // running would have stepped before the mark and changed the text.
    QTimer::singleShot(500, Qt::PreciseTimer, &context, [&] { log << "mark"; });
    QTRY_VERIFY(log.contains("mark"));
    QTest::mouseRelease(up, Qt::LeftButton, {}, outside);
    QCOMPARE(field->text(), textOff);
    QCOMPARE(log.last(), "mark");
}

// Text that reads as a number is limited to the range on leaving. Empty text and "12a" stay as
// they are, unlike in stepping, where they count as the minimum.
void SpinEditTest::leavingCorrects_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    QTest::newRow("above max, Tab") << "200000000"
                                    << "tab"
                                    << "100000000";
    QTest::newRow("above max, click on the button") << "200000000"
                                                    << "click"
                                                    << "100000000";
    QTest::newRow("above max, Backtab") << "200000000"
                                        << "backtab"
                                        << "100000000";
    QTest::newRow("zero, Tab") << "0"
                               << "tab"
                               << "1";
    QTest::newRow("negative, click") << "-7"
                                     << "click"
                                     << "1";
    QTest::newRow("hex above max, Tab") << "$7FFFFFFF"
                                        << "tab"
                                        << "100000000";
    QTest::newRow("in range, Tab") << "50"
                                   << "tab"
                                   << "50";
    QTest::newRow("empty, Tab") << ""
                                << "tab"
                                << "";
    QTest::newRow("no number, click") << "12a"
                                      << "click"
                                      << "12a";
}

void SpinEditTest::leavingCorrects() {
    QFETCH(QString, text);
    QFETCH(QString, how);
    QFETCH(QString, expected);
    Window window;
    QVERIFY(window.focusField(text));
    TSpinEdit *field = window.ui.SpinEdit1;
    QPushButton *button = window.ui.Button1;
    QList<int> values;
    connect(field, &TSpinEdit::Change, field, [&] { values << field->Value(); });
    // Filled in while the button's clicked signal is handled, to show which text a handler would
    // find there.
    QString textWhenClicked;
    connect(button, &QPushButton::clicked, field, [&] { textWhenClicked = field->text(); });

    if (how == "tab")
        QTest::keyClick(field, Qt::Key_Tab);
    else if (how == "backtab")
        QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
    else
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QTRY_VERIFY(!field->hasFocus());
    QCOMPARE(field->text(), expected);
    // A correction emits Change exactly once, with the new value in place: 200000000 and Tab give
    // the list {100000000}. Text that stays the same emits nothing.
    if (expected == text)
        QCOMPARE(values, QList<int>{});
    else
        QCOMPARE(values, QList<int>{field->Value()});
    if (how == "click") // corrected before the button acts
        QCOMPARE(textWhenClicked, expected);
}

void SpinEditTest::switchingWindowKeepsText() {
    Window window;
    QVERIFY(window.focusField("200000000"));
    TSpinEdit *field = window.ui.SpinEdit1;
    QSignalSpy changes(field, &TSpinEdit::Change);
    QWidget other;
    // Owned by `other`; it gives that window a widget to take the focus, so the field really loses
    // it.
    auto *otherEdit = new QLineEdit(&other);
    other.move(600, 200);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY(otherEdit->hasFocus());
    QCOMPARE(field->text(), "200000000");

    // Coming back must not correct the text either: the focus returns to the field with the user's
    // unfinished input intact.
    QVERIFY(window.showActive());
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(field->text(), "200000000");
    QCOMPARE(changes.count(), 0);

    // Tab moves the focus inside the window, so the correction put off by the window switch
    // happens now, once.
    QTest::keyClick(field, Qt::Key_Tab);
    QCOMPARE(field->text(), "100000000");
    QCOMPARE(changes.count(), 1);
}

void SpinEditTest::popupKeepsText() {
    Window window;
    QVERIFY(window.focusField("200000000"));
    TSpinEdit *field = window.ui.SpinEdit1;
    QMenu menu;
    menu.addAction("Item");
    // popup() returns at once, unlike exec(), so the text can be checked while the menu is open.
    menu.popup(field->mapToGlobal(QPoint(0, field->height())));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QCOMPARE(field->text(), "200000000");
    menu.close();
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(field->text(), "200000000");
}

void SpinEditTest::propertiesFromDesignerForm() {
    Window window;
    TSpinEdit *defaults = window.ui.SpinEdit1;
    QCOMPARE(defaults->MinValue(), 1);
    QCOMPARE(defaults->MaxValue(), 100000000);
    QCOMPARE(defaults->Increment(), 1);
    QCOMPARE(defaults->text(), "1000");

    TSpinEdit *field = window.ui.SpinEdit2;
    QCOMPARE(field->MinValue(), -10);
    QCOMPARE(field->MaxValue(), 10);
    QCOMPARE(field->Increment(), 4);
    QCOMPARE(field->text(), "3");
    // The window is not shown here; the keys go straight to the field. With an increment of 4 and
    // a range of -10..10, 3 becomes 7, then 11 is limited to 10; below, -8 becomes -12, limited to
    // -10.
    QTest::keyClick(field, Qt::Key_Up);
    QCOMPARE(field->text(), "7");
    QTest::keyClick(field, Qt::Key_Up);
    QCOMPARE(field->text(), "10");
    field->setText("-8");
    QTest::keyClick(field, Qt::Key_Down);
    QCOMPARE(field->text(), "-10");
    field->setText("junk"); // no number reads as the minimum
    QCOMPARE(field->Value(), -10);
    // setValue limits the number at once, whereas setText above let "junk" stand in the field.
    field->setValue(99);
    QCOMPARE(field->text(), "10");
}

void SpinEditTest::accessibleParts() {
    Window window;
    QVERIFY(window.showActive());
    // Qt keeps the interface in its own cache, so the test must not delete it.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(window.ui.SpinEdit1);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QCOMPARE(iface->text(QAccessible::Name), "Interval");
    QStringList buttons;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        // Children with other roles are skipped, so only the two arrows are compared, the up arrow
        // first.
        if (child->role() == QAccessible::Button)
            buttons << child->text(QAccessible::Name);
    }
    QCOMPARE(buttons, (QStringList{"Увеличить", "Уменьшить"}));

    // A field that was given no accessible name must still report a default one.
    TSpinEdit unnamed;
    QCOMPARE(QAccessible::queryAccessibleInterface(&unnamed)->text(QAccessible::Name), "Число");
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(SpinEditTest)
#include "tst_spinedit.moc"
