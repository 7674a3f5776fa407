// The settings window's display modes inside the real program, checked on the real windows as the
// window manager reports them.
#include "XWindows.h"

#include "Address.h"
#include "Forms.h"
#include "Index.h"
#include "Main.h"
#include "Options.h"
#include "Program.h"
#include "TApplication.h"
#include "TRadioGroup.h"
#include "TWebBrowser.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

namespace {
enum Item { Normal, Minimized, Maximized, FullScreen };

TRadioGroup *group() {
    return Form5->RadioGroup1;
}

// The viewer as the window manager has it agrees with what the program recorded.
bool settled() {
    const bool max = Form1->recordedState() == Qt::WindowMaximized;
    const bool frame = Form1->BorderStyle() == TForm::bsSizeable;
    // Qt has heard the window manager out once it has the same size (its idea of the position
    // may lag by the width of a frame that went).
    // Maximized without a frame is the window manager's full-screen state.
    const bool fullScreen = xw::prop(Form1, "_NET_WM_STATE").contains(QLatin1String("FULLSCREEN"));
    return Form1->isVisible() && xw::viewable(Form1) && xw::maximized(Form1) == (max && frame) &&
           fullScreen == (max && !frame) && (frame ? xw::framed(Form1) : xw::frameless(Form1)) &&
           Form1->size() == xw::clientRect(Form1).size();
}

QByteArray form(const TForm *f) {
    QString out;
    QDebug(&out) << f->objectName() << "visible" << f->isVisible() << f->windowState()
                 << xw::prop(f, "WM_STATE").simplified() << xw::prop(f, "_NET_WM_STATE").trimmed()
                 << "viewable" << xw::viewable(f);
    return out.toLocal8Bit();
}

// What the window manager and the program say about the viewer, for failure messages.
QByteArray viewer() {
    QString out;
    QDebug(&out) << "recorded" << Form1->recordedState() << "qt" << Form1->windowState()
                 << Form1->BorderStyle() << Form1->geometry() << "x:" << xw::clientRect(Form1)
                 << xw::prop(Form1, "_NET_WM_STATE").trimmed() << xw::frameExtents(Form1)
                 << "active" << QApplication::activeWindow();
    return out.toLocal8Bit();
}

bool inMode(bool frame, bool max) {
    return settled() && (Form1->BorderStyle() == TForm::bsSizeable) == frame &&
           (Form1->recordedState() == Qt::WindowMaximized) == max;
}

void clickItem(int item) {
    xw::click(group()->Button(item));
    QTRY_COMPARE_WITH_TIMEOUT(group()->ItemIndex(), item, 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(settled(), viewer().constData(), 5000);
}

// The user's own maximize or restore: a double click on the viewer's title bar.
void toggleByTitleBar() {
    const bool before = xw::maximized(Form1);
    const QList<int> extents = xw::frameExtents(Form1);
    QVERIFY(extents.size() == 4 && extents[2] > 0);
    const QRect client = xw::clientRect(Form1);
    xw::clickAt(QPoint(client.center().x(), client.top() - extents[2] / 2), 2);
    QTRY_VERIFY_WITH_TIMEOUT(xw::maximized(Form1) != before, 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(settled(), viewer().constData(), 5000);
}
} // namespace

// The viewer paints the test document (its background colour) in the middle of the page.
bool showsDocument() {
    QWidget *view = Form1->WebBrowser1->view();
    const QImage shot = view->grab().toImage();
    return !shot.isNull() && shot.pixelColor(shot.rect().center()) == QColor(0x33, 0xaa, 0x66);
}

class TestSettings : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QUrl document;
    QRect designed;

    // Back to (sizeable, normal) with "Нормально" selected.
    void reset() {
        if (!Form5->isVisible()) {
            Form2->N8->trigger();
            QVERIFY(QTest::qWaitForWindowActive(Form5));
        }
        if (group()->ItemIndex() != Maximized)
            clickItem(Maximized);
        clickItem(Normal);
        QTRY_VERIFY2_WITH_TIMEOUT(inMode(true, false), viewer().constData(), 5000);
        // A viewer restored from full screen may keep the screen's size; put it back where its
        // title bar can be reached, as a user would.
        if (Form1->geometry() != designed) {
            Form1->setGeometry(designed);
            QTRY_VERIFY2_WITH_TIMEOUT(xw::clientRect(Form1).size() == designed.size() && settled(),
                                      viewer().constData(), 5000);
        }
    }

private slots:
    void init() { failOnConnectionWarnings(); }
    void initTestCase() {
        QVERIFY(dir.isValid());
        const QString page = dir.filePath(QStringLiteral("page.html"));
        QFile f(page);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html><body style='background:#33aa66'>shown</body></html>");
        f.close();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QVERIFY(navigateAndWait(page));
        QTRY_VERIFY_WITH_TIMEOUT(showsDocument(), 5000);
        document = Form1->WebBrowser1->view()->url();
        QTRY_VERIFY2_WITH_TIMEOUT(inMode(true, false), viewer().constData(), 5000);
        designed = Form1->geometry();
    }

    void firstShow() {
        QCOMPARE(group()->ItemIndex(), -1);
        QVERIFY(Form5->CheckBox1->isChecked());
        QVERIFY(Form1->WebBrowser1->Offline());
        QVERIFY(!Form5->isVisible());
        Form2->N8->trigger();
        // Qt counts a tool window active once any window of its owner has the focus: wait for
        // the focus itself.
        QVERIFY(waitForFocus(Form5));
        QTRY_COMPARE(Form5->frameGeometry().topLeft(), QPoint(20, 419));
        QCOMPARE(Form5->size(), QSize(133, 110));
        QVERIFY(xw::onTop(Form5));
        // The first showing gives the box the focus (the empty group is reached by Shift+Tab).
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form5->CheckBox1));

        // Again while visible: not even activated.
        Form2->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        Form2->N8->trigger();
        QTest::qWait(200);
        QVERIFY(Form2->isActiveWindow());
        QCOMPARE(group()->ItemIndex(), -1);
    }

    void transitions_data() {
        QTest::addColumn<QString>("setup"); // items clicked, T = the title bar's maximize/restore
        QTest::addColumn<bool>("fromFrame");
        QTest::addColumn<bool>("fromMax");
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("frame");
        QTest::addColumn<bool>("max");
        QTest::newRow("normal, Нормально") << "2T" << true << false << 0 << true << false;
        QTest::newRow("normal, Развёрнуто") << "" << true << false << 2 << true << true;
        QTest::newRow("normal, Максимально") << "" << true << false << 3 << false << true;
        QTest::newRow("maximized, Нормально") << "2" << true << true << 0 << true << false;
        QTest::newRow("maximized by title bar, Развёрнуто")
            << "T" << true << true << 2 << true << true;
        QTest::newRow("maximized, Максимально") << "2" << true << true << 3 << false << true;
        QTest::newRow("full screen, Нормально") << "3" << false << true << 0 << true << false;
        QTest::newRow("full screen, Развёрнуто") << "3" << false << true << 2 << false << true;
        QTest::newRow("full screen, Максимально") << "32" << false << true << 3 << false << true;
    }
    void transitions() {
        QFETCH(QString, setup);
        QFETCH(bool, fromFrame);
        QFETCH(bool, fromMax);
        QFETCH(int, item);
        QFETCH(bool, frame);
        QFETCH(bool, max);
        reset();
        for (QChar step : setup) {
            if (step == QLatin1Char('T'))
                toggleByTitleBar();
            else
                clickItem(step.digitValue());
        }
        QVERIFY2(inMode(fromFrame, fromMax), viewer().constData());
        QVERIFY(group()->ItemIndex() != item);

        QSignalSpy clicks(group(), &TRadioGroup::Click);
        xw::click(group()->Button(item));
        QTRY_COMPARE_WITH_TIMEOUT(clicks.count(), 1, 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(inMode(frame, max), viewer().constData(), 5000);
        if (frame == fromFrame && max == fromMax) {
            // Nothing to do: the viewer is neither shown nor activated.
            QTest::qWait(300);
            QVERIFY(inMode(frame, max));
            QVERIFY(xw::active(Form5));
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(xw::active(Form1), viewer().constData(), 5000);
            QTRY_VERIFY(Form1->isActiveWindow());
        }
        // The settings window stays reachable above the viewer; the document stays in the viewer.
        QVERIFY(xw::viewable(Form5));
        QVERIFY(xw::onTop(Form5));
        QCOMPARE(Form1->WebBrowser1->window(), static_cast<QWidget *>(Form1));
        QCOMPARE(Form1->WebBrowser1->view()->url(), document);
        QTRY_VERIFY_WITH_TIMEOUT(showsDocument(), 5000);
    }

    void clickOnTheSelectedItemDoesNothing() {
        reset();
        clickItem(Maximized);
        toggleByTitleBar(); // restored by the user, "Развёрнуто" still selected
        QVERIFY(inMode(true, false));
        QSignalSpy clicks(group(), &TRadioGroup::Click);
        xw::click(group()->Button(Maximized));
        QTest::qWait(300);
        QCOMPARE(clicks.count(), 0);
        QVERIFY(inMode(true, false));
    }

    void arrowKeysGoRound_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("frame");
        QTest::addColumn<bool>("max");
        QTest::newRow("Down from the last to the first") << 3 << "Down" << 0 << true << false;
        QTest::newRow("Up from the first to the last") << 0 << "Up" << 3 << false << true;
        QTest::newRow("Left from the last") << 3 << "Left" << 2 << false << true;
        QTest::newRow("Right from Развёрнуто") << 2 << "Right" << 3 << false << true;
    }
    void arrowKeysGoRound() {
        QFETCH(int, from);
        QFETCH(QString, key);
        QFETCH(int, to);
        QFETCH(bool, frame);
        QFETCH(bool, max);
        reset();
        if (group()->ItemIndex() != from)
            clickItem(from);
        // A second click gives the item the focus without raising anything.
        xw::click(group()->Button(from));
        QTRY_VERIFY_WITH_TIMEOUT(group()->Button(from)->hasFocus(), 5000);
        // The key goes where the X server has the focus, which the window manager moves on the
        // click while Qt may already count the tool window active.
        QVERIFY(waitForFocus(Form5));
        QTRY_VERIFY_WITH_TIMEOUT(xw::active(Form5), 5000);
        QSignalSpy clicks(group(), &TRadioGroup::Click);
        xw::key(key);
        QTRY_COMPARE_WITH_TIMEOUT(clicks.count(), 1, 5000);
        QCOMPARE(group()->ItemIndex(), to);
        QVERIFY(group()->Button(to)->isChecked());
        QTRY_VERIFY2_WITH_TIMEOUT(inMode(frame, max), viewer().constData(), 5000);
        QTest::qWait(200);
        QCOMPARE(clicks.count(), 1);
    }

    void minimizeTakesTheWholeProgramOffTheScreen() {
        reset();
        clickItem(FullScreen);
        QTRY_VERIFY2_WITH_TIMEOUT(inMode(false, true), viewer().constData(), 5000);
        Form2->N7->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(Form4));
        Form4->Edit1->setText(QStringLiteral("kept"));
        const QList<TForm *> shown = {Form1, Form2, Form4, Form5};
        for (TForm *form : shown)
            QTRY_VERIFY2_WITH_TIMEOUT(xw::viewable(form), ::form(form).constData(), 5000);

        // Placed by now: the outer frames at their designed places.
        for (const auto &[f, at] :
             {std::pair<TForm *, QPoint>{Form4, {276, 497}}, {Form5, {20, 419}}})
            QTRY_VERIFY_WITH_TIMEOUT(
                xw::framed(f) && xw::clientRect(f).topLeft() -
                                         QPoint(xw::frameExtents(f)[0], xw::frameExtents(f)[2]) ==
                                     at,
                10000);
        const QRect addressAt = xw::clientRect(Form4), settingsAt = xw::clientRect(Form5);
        xw::click(group()->Button(Minimized));
        QTRY_COMPARE_WITH_TIMEOUT(group()->ItemIndex(), int(Minimized), 5000);
        for (TForm *form : shown)
            QTRY_VERIFY2_WITH_TIMEOUT(!xw::viewable(form), ::form(form).constData(), 5000);
        QVERIFY(xw::iconic(Form1)); // the viewer stays as the program's taskbar entry
        QVERIFY(TApplication::instance()->isMinimized());

        xw::activate(Form1);
        for (TForm *form : shown)
            QTRY_VERIFY2_WITH_TIMEOUT(xw::viewable(form), ::form(form).constData(), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(inMode(false, true), viewer().constData(), 5000);
        QVERIFY(!TApplication::instance()->isMinimized());
        for (TForm *form : QList<TForm *>{Form2, Form4, Form5})
            QTRY_VERIFY_WITH_TIMEOUT(xw::onTop(form), 5000);
        QCOMPARE(Form4->Edit1->text(), QStringLiteral("kept"));
        QCOMPARE(xw::clientRect(Form4), addressAt);
        QCOMPARE(xw::clientRect(Form5), settingsAt);
        QCOMPARE(group()->ItemIndex(), int(Minimized));

        // "Свёрнуто" is still selected: clicking it again minimizes nothing.
        QSignalSpy clicks(group(), &TRadioGroup::Click);
        xw::click(group()->Button(Minimized));
        QTest::qWait(400);
        QCOMPARE(clicks.count(), 0);
        for (TForm *form : shown)
            QVERIFY(xw::viewable(form));
        Form4->close();
    }

    void downFromNormalMinimizes() {
        reset();
        xw::click(group()->Button(Normal)); // the focus onto the selected item
        QTRY_VERIFY_WITH_TIMEOUT(group()->Button(Normal)->hasFocus(), 5000);
        QVERIFY(waitForFocus(Form5));
        xw::key(QStringLiteral("Down"));
        QTRY_COMPARE_WITH_TIMEOUT(group()->ItemIndex(), int(Minimized), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(xw::iconic(Form1), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!xw::viewable(Form5), 5000);
        QVERIFY(!xw::viewable(Form2));
        xw::activate(Form1);
        QTRY_VERIFY_WITH_TIMEOUT(xw::viewable(Form5), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(inMode(true, false), viewer().constData(), 5000);
    }
};

int main(int argc, char **argv) {
    return runTests<TestSettings>(argc, argv);
}
#include "tst_settings.moc"
