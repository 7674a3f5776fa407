// The offline box for real: a small web server on the loopback interface counts what reaches it.
#include "XWindows.h"

#include "Address.h"
#include "Forms.h"
#include "Index.h"
#include "Main.h"
#include "Options.h"
#include "Program.h"
#include "TApplication.h"
#include "TWebBrowser.h"

#include <QBuffer>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

namespace {
// Serves /page (an HTML page) and /dot.png (a picture); counts every request it is sent.
class WebServer : public QObject {
public:
    // The picture is encoded once into m_png, and serve() sends those same bytes for each
    // /dot.png. The server lives in the test's own thread, so it accepts and answers only while a
    // wait in a test runs the event loop.
    WebServer() {
        QImage dot(4, 4, QImage::Format_RGB32);
        dot.fill(Qt::blue);
        QBuffer png(&m_png);
        png.open(QIODevice::WriteOnly);
        dot.save(&png, "PNG");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it yields null.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // No port is given, so the system picks a free one; url() gives a usable address only after
    // this has succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString url(const char *path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    QStringList requests; // request lines, in order

private:
    // TCP may deliver a request in pieces or several at once, so bytes gather per socket until a
    // blank line ends a head. "GET /page HTTP/1.1\r\nHost: x\r\n\r\n" is logged as "GET /page
    // HTTP/1.1" and its second word, /page, picks the answer. A line without a second word gives
    // an empty path and so a 404.
    void serve(QTcpSocket *socket) {
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        int end;
        while ((end = pending.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray head = pending.left(end);
            pending.remove(0, end + 4);
            const QByteArray line = head.left(head.indexOf("\r\n"));
            // Logged before the path is looked at, so a request answered with 404 counts as
            // network traffic too.
            requests << QString::fromLatin1(line);
            const QList<QByteArray> parts = line.split(' ');
            const QByteArray path = parts.value(1);
            QByteArray type = "text/html; charset=utf-8", body;
            QByteArray status = "200 OK";
            if (path == "/page") {
                body = "<html><head><title>served</title></head>"
                       "<body style='background:#c03'>served page</body></html>";
            } else if (path == "/dot.png") {
                type = "image/png";
                body = m_png;
            } else {
                status = "404 Not Found";
                body = "not here";
            }
            socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                          "\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the queued answer has been written out.
            socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    QByteArray m_png;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

// How long the engine may take to answer on a busy machine.
constexpr int LoadMs = 20000;

QWebEnginePage *page() {
    return Form1->WebBrowser1->view()->page();
}

// The engine hands the text over asynchronously, so the event loop runs until the callback has set
// done. The text returned on a timeout holds no address, so the offline test's check for one fails
// and prints it.
QString pageText() {
    QString text;
    bool done = false;
    page()->toPlainText([&](const QString &t) {
        text = t;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, LoadMs))
        return QStringLiteral("(no text from the page)");
    return text;
}

// The width the picture in the shown page was drawn with; 0 when it never came.
int pictureWidth() {
    // -1 means no answer yet. A timeout returns it as well, so a silent engine is not mistaken for
    // a picture of width 0; the served dot would give 4.
    int width = -1;
    page()->runJavaScript(QStringLiteral("document.images[0].naturalWidth"),
                          [&](const QVariant &v) { width = v.toInt(); });
    if (!QTest::qWaitFor([&] { return width >= 0; }, LoadMs))
        return -1;
    return width;
}

void enterInAddressWindow(const QString &text) {
    Form4->Edit1->setText(text);
    QTest::keyClick(Form4->Edit1, Qt::Key_Return);
}
} // namespace

class TestOffline : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    WebServer server;
    QString localPage;

    // Loads through the address window and waits for the engine to be done with it.
    bool show(const QString &location) {
        // Watching starts before Enter, so a load that ends at once is not missed. wait() sees
        // only signals that come after it is called; the count covers an earlier one. A failed
        // load also emits loadFinished, so true means ended, not succeeded.
        QSignalSpy finished(page(), &QWebEnginePage::loadFinished);
        enterInAddressWindow(location);
        return finished.wait(LoadMs) || finished.count() > 0;
    }

private slots:
    void init() { failOnConnectionWarnings(); }
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(server.listen());
        localPage = dir.filePath(QStringLiteral("local.html"));
        QFile f(localPage);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The page itself is local but its picture is on the server, so offline mode is tested on
        // what a page pulls in as well as on a typed address. The server must already be
        // listening, as its port goes into the text.
        f.write(QStringLiteral("<html><body><img src='%1'></body></html>")
                    .arg(server.url("/dot.png"))
                    .toUtf8());
        f.close();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Form2->N7->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(Form4));
    }

    void startsOfflineWithTheBoxTicked() {
        QVERIFY(Form5->CheckBox1->isChecked());
        QVERIFY(Form1->WebBrowser1->Offline());
    }

    // Relies on running before the test that goes online: the request log is never cleared and
    // must still be empty here.
    void offlineAPageFetchesNothingFromTheNetwork() {
        QVERIFY(show(localPage));
        QCOMPARE(pictureWidth(), 0);
        QVERIFY(show(server.url("/page")));
        // Time for a late request to arrive and be logged before the log is compared.
        QTest::qWait(300);
        QCOMPARE(server.requests, QStringList());
        const QString text = pageText();
        // The engine's error page names the address it could not load, which proves that the
        // navigation was tried and the local page is no longer shown.
        QVERIFY2(text.contains(QStringLiteral("127.0.0.1:")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("served page")));
    }

    void spaceOnTheBoxGoesOnline() {
        Form2->N8->trigger();
        QVERIFY(QTest::qWaitForWindowActive(Form5));
        QTRY_VERIFY(xw::active(Form5));
        // Qt hears of the activation after the X server has made it.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form5->CheckBox1));
        // A real key press goes to whichever window has the X focus, hence the waits above for
        // both the window and the box.
        xw::key(QStringLiteral("space"));
        QTRY_VERIFY(!Form5->CheckBox1->isChecked());
        QVERIFY(!Form1->WebBrowser1->Offline());

        QVERIFY(show(server.url("/page")));
        QTRY_COMPARE_WITH_TIMEOUT(page()->title(), QStringLiteral("served"), LoadMs);
        QVERIFY(pageText().contains(QStringLiteral("served page")));
        // Looks for the one line instead of comparing the whole log, as the browser may ask for
        // other things by itself.
        QVERIFY(server.requests.contains(QStringLiteral("GET /page HTTP/1.1")));
    }

    void tickingAgainGoesOffline() {
        xw::click(Form5->CheckBox1);
        QTRY_VERIFY(Form5->CheckBox1->isChecked());
        QVERIFY(Form1->WebBrowser1->Offline());
        // The log still holds the online test's requests, so only growth from here on counts.
        const qsizetype before = server.requests.size();
        QVERIFY(show(server.url("/page")));
        QTest::qWait(300);
        QCOMPARE(server.requests.size(), before);
        QVERIFY(!pageText().contains(QStringLiteral("served page")));
    }
};

int main(int argc, char **argv) {
    return runTests<TestOffline>(argc, argv);
}
#include "tst_offline.moc"
