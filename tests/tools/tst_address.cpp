// The address window inside the real program: what Enter hands to the browser, and the keys that
// stay in the field.
#include "XWindows.h"

#include "Address.h"
#include "FocusReturn.h"
#include "Forms.h"
#include "Index.h"
#include "Main.h"
#include "Modal.h"
#include "Program.h"
#include "TApplication.h"
#include "TWebBrowser.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

namespace {
QWebEnginePage *page() {
    return Form1->WebBrowser1->view()->page();
}

void writeFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The URLs whose loads came to their end (finished, failed or stopped) since it was made.
class EndedLoads : public QObject {
public:
    EndedLoads() {
        connect(
            page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo &info) {
                if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                    urls << info.url();
                static const char *const names[] = {"started", "stopped", "succeeded", "failed"};
                seen << QStringLiteral("%1 %2").arg(QLatin1String(names[info.status()]),
                                                    info.url().toString());
            });
    }
    // Every change of loading seen, for a failure's message.
    QByteArray text() const {
        return (seen.join(QStringLiteral("; ")) + QStringLiteral("; the page now at ") +
                page()->url().toString())
            .toUtf8();
    }
    QList<QUrl> urls;
    QStringList seen;
};

// A load's end, waited for as long as a busy machine may keep the engine from it.
constexpr int LoadMs = 20000;

void enter() {
    QTest::keyClick(Form4->Edit1, Qt::Key_Return);
}
} // namespace

class TestAddress : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    void type(const QString &text) {
        Form4->Edit1->clear();
        QTest::keyClicks(Form4->Edit1, text);
        QCOMPARE(Form4->Edit1->text(), text);
    }

private slots:
    void init() { failOnConnectionWarnings(); }
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
    }

    void showCommand() {
        QVERIFY(!Form4->isVisible());
        Form2->N7->trigger();
        // Qt counts a tool window active once any window of its owner has the focus: wait for
        // the focus itself.
        QVERIFY(waitForFocus(Form4));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form4->Edit1));
        QTRY_COMPARE(Form4->frameGeometry().topLeft(), QPoint(276, 497));
        // The client area wraps the field exactly and cannot be resized.
        QCOMPARE(Form4->size(), QSize(233, 21));
        QCOMPARE(Form4->Edit1->geometry(), QRect(0, 0, 233, 21));
        QCOMPARE(Form4->minimumSize(), Form4->maximumSize());
        QVERIFY(xw::onTop(Form4));
        QVERIFY(Form4->Edit1->text().isEmpty());

        // Again while visible: nothing, not even activation.
        Form4->Edit1->setText(QStringLiteral("typed before"));
        Form2->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        Form2->N7->trigger();
        QTest::qWait(200);
        QVERIFY(Form2->isActiveWindow());

        // Closing hides it; the next show brings back the text at the same place.
        const QPoint at = Form4->frameGeometry().topLeft();
        QVERIFY(Form4->close());
        QVERIFY(!Form4->isVisible());
        Form2->N7->trigger();
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        QCOMPARE(Form4->Edit1->text(), QStringLiteral("typed before"));
        QTRY_COMPARE(Form4->frameGeometry().topLeft(), at);
    }

    void blanksAroundAPathReachTheBrowser() {
        // A name with the blanks and one without: the URL tells which of them was asked for.
        QVERIFY(QDir::setCurrent(dir.path()));
        writeFile(dir.filePath(QStringLiteral(" page.html ")), "<title>with blanks</title>");
        writeFile(dir.filePath(QStringLiteral("page.html")), "<title>without</title>");
        type(QStringLiteral(" page.html "));
        QSignalSpy started(page(), &QWebEnginePage::loadStarted);
        QSignalSpy finished(page(), &QWebEnginePage::loadFinished);
        enter();
        QTRY_COMPARE_WITH_TIMEOUT(page()->url(),
                                  QUrl::fromLocalFile(dir.filePath(QStringLiteral(" page.html "))),
                                  LoadMs);
        QCOMPARE(Form4->Edit1->text(), QStringLiteral(" page.html "));
        // Each Enter navigates again, to the same place.
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, LoadMs);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, LoadMs);
        enter();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, LoadMs);
        QCOMPARE(page()->url(), QUrl::fromLocalFile(dir.filePath(QStringLiteral(" page.html "))));
        // Ended before the next test navigates: the engine reports a load begun while another
        // still runs as part of that one, so the next load's own start and end would not come.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, LoadMs);
    }

    void emptyFieldNavigatesToTheEmptyLocation() {
        const QString shown = dir.filePath(QStringLiteral("page.html"));
        // The page before is loaded to the end, so none of its signals comes late.
        EndedLoads before;
        Form1->WebBrowser1->Navigate(shown);
        QTRY_VERIFY2_WITH_TIMEOUT(before.urls.contains(QUrl::fromLocalFile(shown)),
                                  before.text().constData(), LoadMs);
        Form4->Edit1->clear();
        QSignalSpy started(page(), &QWebEnginePage::loadStarted);
        EndedLoads loads;
        enter();
        QTRY_VERIFY2_WITH_TIMEOUT(loads.urls.contains(QUrl(QStringLiteral("about:blank"))),
                                  loads.text().constData(), LoadMs);
        QCOMPARE(page()->url(), QUrl(QStringLiteral("about:blank")));
        QCOMPARE(started.count(), 1);
    }

    void missingPathStillGoesToTheBrowser() {
        const QString missing = dir.filePath(QStringLiteral("missing.png"));
        type(missing);
        ModalWatch boxes;
        QSignalSpy finished(page(), &QWebEnginePage::loadFinished);
        enter();
        QTRY_COMPARE_WITH_TIMEOUT(page()->requestedUrl(), QUrl::fromLocalFile(missing), LoadMs);
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() > 0, LoadMs); // the engine's own "not found" page
        QCOMPARE(boxes.texts, QStringList());
    }

    void rejectedNavigateShowsOneErrorBox() {
        type(QStringLiteral("http://["));
        const QUrl before = page()->requestedUrl();
        QSignalSpy started(page(), &QWebEnginePage::loadStarted);
        ModalWatch boxes;
        enter();
        QTRY_COMPARE(boxes.texts.size(), 1);
        QTest::qWait(300);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(!boxes.texts.front().isEmpty());
        QCOMPARE(Form4->Edit1->text(), QStringLiteral("http://["));
        QVERIFY(Form4->isVisible());
        QCOMPARE(page()->requestedUrl(), before);
        QCOMPARE(started.count(), 0);
    }

    // Called as its signal calls it, a failing handler shows the error box itself and returns:
    // nothing is left for the event loop's last net.
    void handlerShowsItsOwnError_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shown");
        QTest::newRow("unclosed host") << "http://["
                                       << "Expected ']' to match '[' in hostname;";
        QTest::newRow("blank in host") << "http://exa mple.com"
                                       << "Invalid hostname";
    }
    void handlerShowsItsOwnError() {
        QFETCH(QString, location);
        QFETCH(QString, shown);
        type(location);
        QString text;
        bool seen = false;
        whenModalOpens<QMessageBox>(
            [&](QMessageBox *box) {
                text = box->text();
                box->accept();
            },
            &seen);
        char key = '\r';
        QVERIFY_THROWS_NO_EXCEPTION(Form4->Edit1KeyPress(Form4->Edit1, key));
        QVERIFY(seen);
        QVERIFY2(text.startsWith(shown), qPrintable(text));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void menuKeysAndEscapeStayInTheField() {
        Form4->Edit1->clear();
        // The error boxes before gave the focus back to the window active before them; asked
        // meanwhile, the activation here may be taken back by that return (one that sees the
        // focus come back to the window it left takes it for the window manager's doing).
        QTRY_VERIFY_WITH_TIMEOUT(!FocusReturn::pendingWindow(), 5000);
        Form4->activateWindow();
        // Qt counts a tool window active while its owner is; the keys need the real focus.
        QVERIFY(waitForFocus(Form4));
        Form4->Edit1->setFocus();
        ModalWatch dialogs;
        // Typed on the real keyboard: O, S and L would open, save and load in the Index window.
        xw::type(QStringLiteral("osl"));
        xw::key(QStringLiteral("Escape"));
        QTRY_COMPARE(Form4->Edit1->text(), QStringLiteral("osl"));
        QTest::qWait(300);
        QCOMPARE(dialogs.texts, QStringList());
        QVERIFY(Form4->isVisible());
        QVERIFY(Form1->isVisible());
        QVERIFY(!TApplication::instance()->terminated());
    }
};

int main(int argc, char **argv) {
    return runTests<TestAddress>(argc, argv);
}
#include "tst_address.moc"
