// The program's windows and controls as an assistive technology sees them from inside the
// program: roles, names, the spin button's value, and actions that run the same handlers as the
// mouse and the keyboard, once.
#include "Program.h"

#include "Address.h"
#include "Index.h"
#include "ListNameDlg.h"
#include "LoadList.h"
#include "Main.h"
#include "Options.h"
#include "ShowSlide.h"
#include "TListBox.h"
#include "TRadioGroup.h"
#include "TSpinEdit.h"
#include "TWebBrowser.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QWindow>
#include <QtTest>

namespace {
// Qt owns and caches the interface, so callers must not delete it. It is null for an object that
// has none; act() and the list test check for that, and the other tests take it as given.
QAccessibleInterface *accessible(QObject *object) {
    return QAccessible::queryAccessibleInterface(object);
}

// QVERIFY returns only from the function it stands in. A failure here marks the test as failed and
// skips the action, but the calling test goes on to its next line, so the checks after act() may
// fail as well.
void act(QObject *object, const QString &action) {
    QAccessibleInterface *iface = accessible(object);
    QVERIFY(iface && iface->actionInterface());
    // The action has to be among the names the control offers now; on failure the message lists
    // those names.
    QVERIFY2(iface->actionInterface()->actionNames().contains(action),
             qPrintable(iface->actionInterface()->actionNames().join(u',')));
    iface->actionInterface()->doAction(action);
}

// A tick as the user or an assistive technology gives it.
void tick(QAbstractButton *button, const QString &how) {
    if (how == QLatin1String("action")) {
        act(button, QAccessibleActionInterface::toggleAction());
    } else if (how == QLatin1String("click")) {
        // Near the left edge and at half the height, where the indicator is drawn: a button 20
        // pixels high is clicked at (6, 10). The middle of a wide button could lie beyond its
        // text, where a click does not toggle it.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    } else {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
    }
}

// The settings window stays open from one data row to the next, so the menu command is triggered
// only when the window is hidden. As in act(), a failed wait does not stop the calling test.
void showSettings() {
    if (!Form5->isVisible()) {
        Form2->N8->trigger();
        QVERIFY(QTest::qWaitForWindowActive(Form5));
    }
}
} // namespace

// The tests share one running program and its windows, so each puts back what it changed: the
// interval to 1000, the mode to item 0, the offline box to its earlier state, the list to empty. A
// new test has to do the same, or the ones after it start from the wrong state.
class TestActions : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each data row too, not just once per test function.
    void init() { failOnConnectionWarnings(); }

    void windowsAreFramesAndDialogs_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("viewer") << "TForm1" << int(QAccessible::Window) << "Просмотр";
        QTest::newRow("Index") << "TForm2" << int(QAccessible::Window) << "Index";
        QTest::newRow("slides") << "TForm3" << int(QAccessible::Window) << "Слайды";
        QTest::newRow("address") << "TForm4" << int(QAccessible::Window) << "Адрес сайта или файла";
        QTest::newRow("settings") << "TForm5" << int(QAccessible::Window) << "Настройки";
        QTest::newRow("name dialog") << "TForm6" << int(QAccessible::Dialog) << "Название";
        QTest::newRow("chooser") << "TForm7" << int(QAccessible::Dialog) << "Выберите список";
    }
    void windowsAreFramesAndDialogs() {
        QFETCH(QString, form);
        QFETCH(int, role);
        QFETCH(QString, name);
        TForm *window = nullptr;
        for (TForm *f : TApplication::instance()->forms()) {
            if (f->objectName() == form)
                window = f;
        }
        // Stays null when no form has the row's object name; stopping here keeps the lines below
        // from using a null pointer.
        QVERIFY(window);
        QAccessibleInterface *iface = accessible(window);
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
        // Every window is the application's child, whichever window owns it.
        QCOMPARE(iface->parent(), accessible(qApp));
    }

    void onlyTheProgramsWindowsAreListed() {
        QAccessibleInterface *app = accessible(qApp);
        QCOMPARE(int(app->role()), int(QAccessible::Application));
        QList<QObject *> listed;
        for (int i = 0; i < app->childCount(); ++i) {
            listed << app->child(i)->object();
            QVERIFY(qobject_cast<QWidget *>(listed.back()));
            // Going down by index and looking the child up again must agree, as an assistive
            // technology walks the tree both ways.
            QCOMPARE(app->indexOfChild(app->child(i)), i);
        }
        QVERIFY(listed.contains(Form1) && listed.contains(Form2));
        // The engine has windows of its own, which are not among them.
        bool engineWindow = false;
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            QAccessibleInterface *root = w->accessibleRoot();
            if (root && root->object() && !root->object()->isWidgetType())
                engineWindow = !listed.contains(root->object());
        }
        // The flag starts false, so the test also fails when no engine window exists; otherwise it
        // would pass without having compared anything.
        QVERIFY(engineWindow);
    }

    void intervalFieldIsASpinButton() {
        TSpinEdit *field = Form3->SpinEdit1;
        QAccessibleInterface *iface = accessible(field);
        QCOMPARE(int(iface->role()), int(QAccessible::SpinBox));
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Время (миллисекунды)"));
        QAccessibleValueInterface *value = iface->valueInterface();
        QVERIFY(value);
        // Relies on the field still holding its starting value, which is why the test ends by
        // writing 1000 again.
        QCOMPARE(value->currentValue().toInt(), 1000);
        QCOMPARE(value->minimumValue().toInt(), 1);
        QCOMPARE(value->maximumValue().toInt(), 100000000);
        QCOMPARE(value->minimumStepSize().toInt(), 1);
        QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()),
                 QStringLiteral("1000"));
        // Setting the value writes it as the arrows do, brought into range; the interval follows.
        QSignalSpy changes(field, &TSpinEdit::Change);
        // Twice the maximum, so it is brought down to 100000000; the 0 below is brought up to the
        // minimum, 1.
        value->setCurrentValue(200000000);
        QCOMPARE(field->text(), QStringLiteral("100000000"));
        QCOMPARE(Form3->Timer1->Interval(), 100000000u);
        value->setCurrentValue(0);
        QCOMPARE(field->text(), QStringLiteral("1"));
        value->setCurrentValue(1000);
        // Three writes, three signals: correcting an out-of-range value must not raise a second
        // Change.
        QCOMPARE(changes.count(), 3);
        // Replaces characters 0 to 4, the whole of "1000", as typing over the text would; the
        // timer must follow this path as well.
        iface->editableTextInterface()->replaceText(0, 4, QStringLiteral("250"));
        QCOMPARE(field->text(), QStringLiteral("250"));
        QCOMPARE(Form3->Timer1->Interval(), 250u);
        value->setCurrentValue(1000);
    }

    void tickRunsTheModeHandlerOnce_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("assistive technology's Toggle") << "action";
        QTest::newRow("mouse click") << "click";
        QTest::newRow("space bar") << "space";
    }
    void tickRunsTheModeHandlerOnce() {
        QFETCH(QString, how);
        showSettings();
        TRadioGroup *group = Form5->RadioGroup1;
        // Done before the spy exists, so nothing this reset may raise is counted. It also makes
        // item 2 a real change in every row.
        group->setItemIndex(0);
        QSignalSpy clicks(group, &TRadioGroup::Click);
        QRadioButton *maximized = group->Button(2);
        // Each way runs its handler before it returns.
        tick(maximized, how);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(group->ItemIndex(), 2);
        // The handler has already run, but the window's state may be recorded only after further
        // events, hence the retrying compare.
        QTRY_COMPARE(Form1->recordedState(), Qt::WindowStates(Qt::WindowMaximized));
        // The item already selected: nothing at all.
        tick(maximized, how);
        QCOMPARE(clicks.count(), 1);
        // Checks the way back and leaves the viewer in its normal state for the next row.
        tick(group->Button(0), how);
        QCOMPARE(clicks.count(), 2);
        QTRY_COMPARE(Form1->recordedState(), Qt::WindowStates(Qt::WindowNoState));
    }

    // Borrows the same three ways of ticking: action, click and space.
    void tickRunsTheOfflineHandler_data() { tickRunsTheModeHandlerOnce_data(); }
    void tickRunsTheOfflineHandler() {
        QFETCH(QString, how);
        showSettings();
        QCheckBox *box = Form5->CheckBox1;
        const bool before = box->isChecked();
        // The box and the browser must agree before the first tick, or the comparisons below would
        // prove nothing.
        QCOMPARE(Form1->WebBrowser1->Offline(), before);
        tick(box, how);
        QCOMPARE(box->isChecked(), !before);
        QCOMPARE(Form1->WebBrowser1->Offline(), !before);
        // The second tick undoes the first: from unchecked, the box and Offline() both go to true
        // and then both back to false.
        tick(box, how);
        QCOMPARE(box->isChecked(), before);
        QCOMPARE(Form1->WebBrowser1->Offline(), before);
    }

    // With nothing selected, Tab stops at the group itself; an arrow there selects an item.
    void tabReachesTheEmptyGroup_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("item");
        // With nothing selected, Down and Right enter at the first item, Up and Left at the last,
        // item 3.
        QTest::newRow("Down") << int(Qt::Key_Down) << 0;
        QTest::newRow("Right") << int(Qt::Key_Right) << 0;
        QTest::newRow("Up") << int(Qt::Key_Up) << 3;
        QTest::newRow("Left") << int(Qt::Key_Left) << 3;
    }
    void tabReachesTheEmptyGroup() {
        QFETCH(int, key);
        QFETCH(int, item);
        showSettings();
        TRadioGroup *group = Form5->RadioGroup1;
        // -1 means no item is selected. Set before the spy is made, so that only the keys below
        // are counted.
        group->setItemIndex(-1);
        Form5->CheckBox1->setFocus();
        QSignalSpy clicks(group, &TRadioGroup::Click);
        // Shift+Tab from the check box, as the group comes just before it in the tab order.
        QTest::keyClick(Form5->CheckBox1, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(group->hasFocus());
        // Arriving by keyboard must not select an item or run the mode handler.
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(int(accessible(group)->role()), int(QAccessible::Grouping));
        QVERIFY(accessible(group)->state().focused);
        QTest::keyClick(group, Qt::Key(key));
        QCOMPARE(group->ItemIndex(), item);
        QCOMPARE(clicks.count(), 1);
        // The item has the window's focus (the viewer may have taken the window's activation).
        QCOMPARE(Form5->focusWidget(), static_cast<QWidget *>(group->Button(item)));
        // Once an item is selected, Tab reaches the group at that item only.
        QVERIFY(!(group->focusPolicy() & Qt::TabFocus));
        // Back to normal through the ring, for the next row.
        if (item != 0) {
            // Down on the last item, 3, wraps round to 0 and counts as a second click. Rows that
            // ended on item 0 are there already.
            QTest::keyClick(group->Button(item), Qt::Key_Down);
            QCOMPARE(group->ItemIndex(), 0);
            QCOMPARE(clicks.count(), 2);
        }
        QCOMPARE(Form1->BorderStyle(), TForm::bsSizeable);
    }

    // A right click selects nothing and shows nothing; the left button picks the entry.
    void rightClickSelectsNothing() {
        TListBox *list = Form2->ListBox1;
        list->Clear();
        list->appendMany({"/nonexistent/a", "/nonexistent/b", "/nonexistent/c"});
        QSignalSpy clicks(list, &TListBox::Click);
        // visualRect() is in viewport coordinates, so the clicks are sent to the viewport and not
        // to the list itself.
        const QPoint row1 = list->visualRect(list->model()->index(1, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, row1);
        QCOMPARE(list->ItemIndex(), -1);
        QCOMPARE(clicks.count(), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row1);
        QCOMPARE(list->ItemIndex(), 1);
        QCOMPARE(clicks.count(), 1);
        // The first right click began with no selection; this one checks that an existing
        // selection on row 1 does not move to row 2.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                          list->visualRect(list->model()->index(2, 0)).center());
        QCOMPARE(list->ItemIndex(), 1);
        QCOMPARE(clicks.count(), 1);
        list->Clear();
    }

    // An entry selected by an assistive technology is a user's pick: it is shown; a selection
    // from code raises nothing.
    void accessibleSelectionShowsTheEntry() {
        QVERIFY(m_dir.isValid());
        const QString page = m_dir.filePath(QStringLiteral("shown.html"));
        QFile f(page);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html><body>shown</body></html>");
        // Closing flushes the page to disk before the viewer is asked to load it.
        f.close();
        TListBox *list = Form2->ListBox1;
        list->Clear();
        list->appendMany({"/nonexistent/a", QFile::encodeName(page)});
        QSignalSpy clicks(list, &TListBox::Click);
        // Selects the other row first, so the toggle below moves the selection from 0 to 1 and its
        // one click cannot come from this call.
        list->select(0);
        QCOMPARE(clicks.count(), 0);
        // The list has one column and no header, so the child's index is the row.
        QAccessibleInterface *cell = accessible(list)->child(1);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), page);
        cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(list->ItemIndex(), 1);
        QCOMPARE(clicks.count(), 1);
        // Read without waiting: the pick must have reached the viewer by the time doAction()
        // returns.
        QCOMPARE(Form1->WebBrowser1->view()->accessibleName(), page);
        list->Clear();
    }

    // Every caption fits its label in the fonts the program uses.
    void labelsFitTheirText() {
        int labels = 0;
        for (TForm *form : TApplication::instance()->forms()) {
            for (QLabel *label : form->findChildren<QLabel *>()) {
                // findChildren() goes down into child windows too; a label there belongs to
                // another window and would be measured against the wrong form.
                if (label->text().isEmpty() || label->window() != form)
                    continue;
                // A form never shown may not have its style and font applied yet, and the text
                // would be measured in the wrong font.
                ensurePolished(label);
                ++labels;
                const int needed = label->fontMetrics().horizontalAdvance(label->text());
                QVERIFY2(label->contentsRect().width() >= needed,
                         qPrintable(QStringLiteral("%1 in %2: %3 of %4 pixels")
                                        .arg(label->text(), form->objectName())
                                        .arg(label->contentsRect().width())
                                        .arg(needed)));
                // right() is left + width - 1: a label at 10 and 90 wide ends at 99 and still fits
                // a form 100 wide.
                QVERIFY(label->geometry().right() < form->width());
            }
        }
        // Guards against passing with no label measured.
        QVERIFY(labels > 0);
    }

private:
    static void ensurePolished(QWidget *w) { w->ensurePolished(); }

    // A member rather than a local, so the page stays on disk while the viewer may still have it
    // open; the directory is removed with the test object.
    QTemporaryDir m_dir;
};

int main(int argc, char **argv) {
    return runTests<TestActions>(argc, argv);
}
#include "tst_actions.moc"
