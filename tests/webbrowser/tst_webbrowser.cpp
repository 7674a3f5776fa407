// The browser component on the real web engine under a real X server.
#include "Exception.h"
#include "InvalidLocations.h"
#include "RenderedFrames.h"
#include "TWebBrowser.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QMenu>
#include <QNetworkDatagram>
#include <QPainter>
#include <QPdfWriter>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUdpSocket>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>
#include <signal.h>

namespace {

const QString offlineText = QStringLiteral("Адрес не загружен: программа работает автономно.");
const QString terminatedText = QStringLiteral("Показ страницы прерван");
const QString serverText = QStringLiteral("Страница сервера");

QByteArray pngOf(const QColor &color, int width = 800, int height = 600) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A small HTTP server on 127.0.0.1 that records every connection and request it gets.
class HttpServer : public QObject {
public:
    HttpServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        if (!m_server.listen(QHostAddress::LocalHost))
            qFatal("cannot listen on 127.0.0.1: %s", qPrintable(m_server.errorString()));
    }

    QString base() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }

    int connections = 0;
    QStringList paths;
    QHash<QString, QByteArray> pages; // served as HTML in place of the server's own page

private:
    void serve(QTcpSocket *socket) {
        QByteArray &request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        paths << path;
        QByteArray type = "text/html; charset=utf-8";
        QByteArray body;
        if (pages.contains(path)) {
            body = pages.value(path);
        } else if (path.endsWith(QLatin1String(".png"))) {
            type = "image/png";
            body = pngOf(Qt::blue, 40, 40);
        } else {
            body = QStringLiteral("<!DOCTYPE html><html><body style=\"background:#00ff00\">"
                                  "<p>%1</p></body></html>")
                       .arg(serverText)
                       .toUtf8();
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type +
                      "\r\nSet-Cookie: visit=1; Max-Age=86400\r\nCache-Control: max-age=86400"
                      "\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
        m_requests.remove(socket);
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

// Waits for an answer the engine gives through a callback. The callback may come late (or, with
// a dead renderer, only when the page goes), so it owns what it writes to.
template <typename T, typename Ask> T answer(Ask ask) {
    struct State {
        T value{};
        bool done = false;
        QEventLoop loop;
    };
    auto state = std::make_shared<State>();
    ask([state](const T &value) {
        state->value = value;
        state->done = true;
        state->loop.quit();
    });
    if (!state->done) {
        QTimer::singleShot(2000, &state->loop, &QEventLoop::quit);
        state->loop.exec();
    }
    return state->value;
}

QVariant evaluate(QWebEnginePage *page, const QString &script) {
    return answer<QVariant>([&](const std::function<void(const QVariant &)> &done) {
        page->runJavaScript(script, done);
    });
}

QString pageText(QWebEnginePage *page) {
    return answer<QString>(
        [&](const std::function<void(const QString &)> &done) { page->toPlainText(done); });
}

bool near(const QColor &color, int r, int g, int b) {
    return qAbs(color.red() - r) < 16 && qAbs(color.green() - g) < 16 &&
           qAbs(color.blue() - b) < 16;
}

// True when the widget shows the colour in its middle and near its four corners.
bool shows(QWidget *widget, int r, int g, int b) {
    const QImage image = widget->grab().toImage();
    const int w = image.width(), h = image.height();
    const QPoint points[] = {{w / 2, h / 2},
                             {w / 8, h / 8},
                             {w * 7 / 8, h / 8},
                             {w / 8, h * 7 / 8},
                             {w * 7 / 8, h * 7 / 8}};
    for (const QPoint &p : points)
        if (!near(image.pixelColor(p), r, g, b))
            return false;
    return true;
}

} // namespace

class WebBrowserTest : public QObject {
    Q_OBJECT

public:
    explicit WebBrowserTest(const QString &home) : m_home(home) {}

private:
    QWebEnginePage *page() const { return m_browser->view()->page(); }
    QString writeFile(const QString &name, const QByteArray &content);
    bool navigateAndWait(const QString &location);
    QImage screen() const;
    QImage settledScreen() const;
    QString writeJpeg(const QString &name, const QImage &image);
    struct Photograph {
        QString path, title;
        QImage shown;
    };
    Photograph engineShowing(const QString &name, const QImage &image);
    bool waitForText(const QString &text);
    void clickWhenBlue();
    void chooseFromContextMenu(QWebEnginePage::WebAction action, QPoint at);

    const QString m_home;
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/webbrowser#1?-XXXXXX")};
    std::unique_ptr<TWebBrowser> m_browser;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void invalidLocationRaises_data();
    void invalidLocationRaises();
    void emptyLocationShowsBlankPage();
    void redPictureInFolderWithHashRenders();
    void smallPictureShowsPixelForPixel();
    void bigPictureFitsAndClickTogglesNaturalSize_data();
    void bigPictureFitsAndClickTogglesNaturalSize();
    void firstPictureFollowsTheWindowWhileItsBytesAreOnTheirWay();
    void picturesOneAfterAnotherLookAsTheEngineShowsThem();
    void reloadBackAndForwardShowThePhotographTheyName();
    void latestNavigateWins_data();
    void latestNavigateWins();
    void photographsWhileThePicturePageLoadsShowInIt();
    void photographsHandedOverTogetherEachReachTheScreen_data();
    void photographsHandedOverTogetherEachReachTheScreen();
    void browserGoesWhileTheFreshPicturePageIsOnItsWay();
    void localPageShowsLocalPictureAndFollowsLocalLink();
    void localPageStaysOffTheWebOnline();
    void pdfShowsInTheEnginesViewer();
    void fileTheEngineCannotShowGivesNotice_data();
    void fileTheEngineCannotShowGivesNotice();
    void enginePagesSpeakRussian();

    void offlineProperty();
    void offlineNavigateReachesNoServer();
    void offlinePageShowsAddressAsText();
    void offlineLocalPageFetchesNothing_data();
    void offlineLocalPageFetchesNothing();
    void offlineNavigationFromPageShowsOfflinePage_data();
    void offlineNavigationFromPageShowsOfflinePage();

    void pagesOpenNoWindows_data();
    void pagesOpenNoWindows();
    void offlineHandsNoLinkToOtherPrograms();
    void webRtcSendsNoUdp();
    void killedRendererShowsNoticeAndRecovers_data();
    void killedRendererShowsNoticeAndRecovers();
    void typingReachesThePage();
    void writesNothingToDisk();
};

QString WebBrowserTest::writeFile(const QString &name, const QByteArray &content) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

bool WebBrowserTest::navigateAndWait(const QString &location) {
    // A load still under way (a picture page that takes a photograph handed over meanwhile) would
    // end after the Navigate below and be taken for its load.
    if (!QTest::qWaitFor([this] { return !page()->isLoading(); }, 15000))
        return false;
    QSignalSpy loaded(page(), &QWebEnginePage::loadFinished);
    m_browser->Navigate(location);
    return loaded.wait(15000) && loaded.last().value(0).toBool();
}

// The browser's part of the screen, as the X server has it.
QImage WebBrowserTest::screen() const {
    const QPoint at = m_browser->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), m_browser->width(), m_browser->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The screen once two looks a tenth of a second apart agree.
QImage WebBrowserTest::settledScreen() const {
    QImage before = screen();
    for (int i = 0; i < 150; ++i) {
        QTest::qWait(100);
        const QImage now = screen();
        if (now == before)
            return now;
        before = now;
    }
    return {};
}

QString WebBrowserTest::writeJpeg(const QString &name, const QImage &image) {
    const QString path = m_dir.filePath(name);
    if (!image.save(path, "JPEG", 90))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A JPEG written as `name`, and the engine's own showing of that file with its title (`shown` is
// null if it never settled).
WebBrowserTest::Photograph WebBrowserTest::engineShowing(const QString &name, const QImage &image) {
    Photograph p;
    p.path = writeJpeg(name, image);
    p.title = QStringLiteral("%1 (%2×%3)").arg(name).arg(image.width()).arg(image.height());
    const QImage before = screen();
    // The engine's picture document shows its dark background, or still the picture before, for
    // a while after its title has changed: until it has decoded the photograph for the screen.
    const auto painted = [&] {
        const QImage now = screen();
        if (now == before)
            return false;
        const QPoint centre = now.rect().center();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((now.pixel(centre + QPoint(dx, dy)) & 0xffffff) != 0x0e0e0e)
                    return true;
        return false;
    };
    QSignalSpy loaded(page(), &QWebEnginePage::loadFinished);
    m_browser->view()->load(QUrl::fromLocalFile(p.path));
    if (loaded.wait(15000) && QTest::qWaitFor([&] { return page()->title() == p.title; }, 15000) &&
        QTest::qWaitFor(painted, 15000))
        p.shown = settledScreen();
    return p;
}

// Waits until the shown page's text holds `text`; on failure tells what the page showed. Counts
// real time: asking a dead renderer for its text takes its time.
bool WebBrowserTest::waitForText(const QString &text) {
    const QDeadlineTimer deadline(15000);
    QString shown;
    for (;;) {
        shown = pageText(page());
        if (shown.contains(text))
            return true;
        if (deadline.hasExpired())
            break;
        QTest::qWait(50);
    }
    qWarning("the page shows: %s", qPrintable(shown));
    return false;
}

// Clicks the middle of the page once it shows blue: before the page is on screen the engine may
// not place a click yet.
void WebBrowserTest::clickWhenBlue() {
    QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), 0, 0, 255), 15000);
    QWidget *input = m_browser->view()->focusProxy();
    QVERIFY(input);
    QTest::mouseClick(input, Qt::LeftButton, {}, input->rect().center());
}

// Opens the engine's context menu with a right click at `at` and clicks its item for `action`.
void WebBrowserTest::chooseFromContextMenu(QWebEnginePage::WebAction action, QPoint at) {
    QWidget *input = m_browser->view()->focusProxy();
    QVERIFY(input);
    QTest::mouseClick(input, Qt::RightButton, {}, at);
    QMenu *menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())),
                             15000);
    QAction *item = page()->action(action);
    QVERIFY(menu->actions().contains(item));
    QTRY_VERIFY_WITH_TIMEOUT(item->isEnabled(), 15000);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), 15000);
}

void WebBrowserTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(m_dir.path().contains(QLatin1Char('#')));
}

void WebBrowserTest::init() {
    m_browser = std::make_unique<TWebBrowser>();
    m_browser->resize(400, 300);
    m_browser->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_browser.get()));
}

void WebBrowserTest::cleanup() {
    m_browser.reset();
}

void WebBrowserTest::invalidLocationRaises_data() {
    addInvalidLocationRows();
}

void WebBrowserTest::invalidLocationRaises() {
    QFETCH(QString, location);
    QFETCH(QString, reason);
    QVERIFY(navigateAndWait(writeFile(QStringLiteral("before.html"), "<p>before</p>")));
    try {
        m_browser->Navigate(location);
        QFAIL("no error raised");
    } catch (const EngineError &error) {
        QVERIFY2(error.message().startsWith(reason), qPrintable(error.message()));
        QCOMPARE(error.kind(), "EngineError");
    }
    // The rejected location changed nothing.
    QTest::qWait(200);
    QCOMPARE(pageText(page()), QStringLiteral("before"));
}

void WebBrowserTest::emptyLocationShowsBlankPage() {
    QVERIFY(navigateAndWait(writeFile(QStringLiteral("red.png"), pngOf(Qt::red))));
    QTRY_VERIFY(shows(m_browser.get(), 255, 0, 0));
    QVERIFY(navigateAndWait(QString()));
    QCOMPARE(page()->url(), QUrl(QStringLiteral("about:blank")));
    QCOMPARE(pageText(page()), QString());
    QTRY_VERIFY(shows(m_browser.get(), 255, 255, 255));
}

void WebBrowserTest::redPictureInFolderWithHashRenders() {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/red#?x-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("red#1.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngOf(Qt::red));
    file.close();

    QVERIFY(!shows(m_browser.get(), 255, 0, 0));
    m_browser->Navigate(path);
    QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), 255, 0, 0), 15000);
    // Waited for as the picture is: on a busy machine the address has come after the picture.
    QTRY_COMPARE_WITH_TIMEOUT(page()->url(), QUrl::fromLocalFile(path), 15000);
    QCOMPARE(page()->url().toLocalFile(), path);
}

// A picture smaller than the browser reaches the screen as it is in the file: centred, not moved,
// scaled or blurred by a single pixel. Read from the screen.
void WebBrowserTest::smallPictureShowsPixelForPixel() {
    // Each pixel differs from its neighbours, so any shift or filtering shows.
    QImage image(100, 60, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y,
                           qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256,
                                (x * y * 7 + 91) % 256));
    const QString path = m_dir.filePath(QStringLiteral("pixels.png"));
    QVERIFY(image.save(path, "PNG"));
    const QRect at(150, 120, 100, 60); // centred in the 400 x 300 browser
    auto onScreen = [&] {
        const QPoint origin = m_browser->mapToGlobal(at.topLeft());
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, origin.x(), origin.y(), at.width(), at.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    m_browser->Navigate(path);
    QTRY_COMPARE_WITH_TIMEOUT(onScreen(), image, 15000);
}

void WebBrowserTest::bigPictureFitsAndClickTogglesNaturalSize_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("fitted");   // where it shows in the 400 x 300 browser
    QTest::addColumn<bool>("shrunk");    // fitted, it shows as its shrunk decode
    QTest::addColumn<bool>("turned");    // stored on its side, its EXIF orientation turning it
    QTest::newRow("four times the browser")
        << QSize(1600, 1200) << QRect(0, 0, 400, 300) << false << false;
    QTest::newRow("ten times") << QSize(4000, 3000) << QRect(0, 0, 400, 300) << true << false;
    QTest::newRow("wide") << QSize(6000, 1000) << QRect(0, 117, 400, 66) << true << false;
    QTest::newRow("tall") << QSize(1000, 4000) << QRect(162, 0, 75, 300) << true << false;
    QTest::newRow("wide, stored tall")
        << QSize(6000, 1000) << QRect(0, 117, 400, 66) << true << true;
}

// A picture larger than the browser shows as the engine shows a lone picture: shrunk to fit and
// centred on a dark background; a click shows it at its own size around the clicked point, the
// next click fitted again. Read from the screen.
void WebBrowserTest::bigPictureFitsAndClickTogglesNaturalSize() {
    QFETCH(QSize, size);
    QFETCH(QRect, fitted);
    QFETCH(bool, shrunk);
    QFETCH(bool, turned);
    // Left half red, right half blue, with a white stripe 8 pixels wide down the middle, which
    // only the natural size shows as such.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixel(x, y, x < size.width() / 2 + 4 ? qRgb(255, 255, 255) : qRgb(0, 0, 255));
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2 - 4; x < size.width() / 2; ++x)
            image.setPixel(x, y, qRgb(255, 255, 255));
    const QString path = m_dir.filePath(QStringLiteral("big #%1.jpg").arg(size.width()));
    QImageWriter writer(path, "jpeg");
    writer.setQuality(95);
    if (turned) {
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        image = image.transformed(QTransform().rotate(-90));
    }
    QVERIFY(writer.write(image));

    QWidget *input = nullptr;
    auto screen = [&] {
        const QPoint at = m_browser->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, at.x(), at.y(), m_browser->width(), m_browser->height())
            .toImage();
    };
    auto is = [](const QImage &shot, QPoint p, int r, int g, int b) {
        return shot.valid(p) && near(shot.pixelColor(p), r, g, b);
    };
    auto showsFitted = [&] {
        const QImage shot = screen();
        const QRect in = fitted.adjusted(3, 3, -3, -3);
        if (!is(shot, in.topLeft(), 255, 0, 0) || !is(shot, in.bottomLeft(), 255, 0, 0) ||
            !is(shot, in.topRight(), 0, 0, 255) || !is(shot, in.bottomRight(), 0, 0, 255))
            return false;
        // The background around it, where there is room for it.
        const QPoint around[] = {{fitted.left() - 3, fitted.center().y()},
                                 {fitted.right() + 3, fitted.center().y()},
                                 {fitted.center().x(), fitted.top() - 3},
                                 {fitted.center().x(), fitted.bottom() + 3}};
        for (const QPoint &p : around)
            if (shot.rect().adjusted(1, 1, -1, -1).contains(p) && !is(shot, p, 14, 14, 14))
                return false;
        return true;
    };
    // The stripe in full width near the middle, red on its left, blue on its right (left of the
    // scroll bar, which is nearly white too).
    auto showsNatural = [&] {
        const QImage shot = screen();
        for (const int y : {100, 250}) {
            int first = -1, white = 0;
            for (int x = 0; x < shot.width() - 30; ++x)
                if (is(shot, {x, y}, 255, 255, 255)) {
                    first = first < 0 ? x : first;
                    ++white;
                }
            if (white < 6 || white > 10 || qAbs(first - shot.width() / 2) > 40 ||
                !is(shot, {first - 10, y}, 255, 0, 0) ||
                !is(shot, {first + white + 10, y}, 0, 0, 255))
                return false;
        }
        return true;
    };
    auto clickMiddle = [&] {
        input = m_browser->view()->focusProxy();
        QVERIFY(input);
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(fitted.center().x(), 150));
    };

    m_browser->Navigate(path);
    QTRY_VERIFY_WITH_TIMEOUT(showsFitted(), 15000);
    QCOMPARE(evaluate(page(), QStringLiteral("document.images[0].src.startsWith('prosmotr-shrunk:')"))
                 .toBool(),
             shrunk);
    // The title comes with its own event, after the picture may already be on screen.
    QTRY_COMPARE_WITH_TIMEOUT(page()->title(), QStringLiteral("big #%1.jpg (%2×%3)")
                                                   .arg(size.width())
                                                   .arg(size.width())
                                                   .arg(size.height()),
                              15000);
    clickMiddle();
    QTRY_VERIFY_WITH_TIMEOUT(showsNatural(), 15000);
    clickMiddle();
    QTRY_VERIFY_WITH_TIMEOUT(showsFitted(), 15000);
}

// The first picture of a page is put in place once its bytes are there; a window changed after
// the page has placed it, before they come, shows it fitted to the window it comes into. The
// shrunk decode is held back until the window has changed.
void WebBrowserTest::firstPictureFollowsTheWindowWhileItsBytesAreOnTheirWay() {
    QImage image(4000, 3000, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() / 2; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    const QString path = writeJpeg(QStringLiteral("late.jpg"), image);
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore held;
    pool->setMaxThreadCount(1);
    pool->start([&held] { held.acquire(); });
    const auto release = qScopeGuard([&] {
        held.release();
        pool->waitForDone();
        pool->setMaxThreadCount(threads);
    });
    m_browser->Navigate(path);
    // The page has placed it at 400 x 300 and named it.
    QTRY_COMPARE_WITH_TIMEOUT(page()->title(), QStringLiteral("late.jpg (4000×3000)"), 15000);
    m_browser->resize(200, 300);
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page(), QStringLiteral("innerWidth")).toInt(), 200, 15000);
    QCOMPARE(evaluate(page(), QStringLiteral("document.images.length")).toInt(), 0);
    held.release();
    // Fitted to 200 x 150, in the middle of the window's height, on the dark background.
    auto showsFitted = [&] {
        const QImage shot = screen();
        auto is = [&](QPoint p, int r, int g, int b) {
            return shot.valid(p) && near(shot.pixelColor(p), r, g, b);
        };
        return is({3, 78}, 255, 0, 0) && is({3, 221}, 255, 0, 0) && is({196, 78}, 0, 0, 255) &&
               is({196, 221}, 0, 0, 255) && is({100, 71}, 14, 14, 14) &&
               is({100, 228}, 14, 14, 14);
    };
    QTRY_VERIFY_WITH_TIMEOUT(showsFitted(), 15000);
}

// A picture whose every pixel differs from its neighbours, so that any other scaling, filtering
// or shift shows; `seed` makes pictures of one size differ.
QImage detailed(QSize size, int seed) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgb((x * 37 + y * 11 + seed * 50) % 256, (x * 5 + y * 53) % 256,
                                (x * y * 7 + 91 + seed * 20) % 256));
    return image;
}

// Local JPEGs shown one after another, and again after a page of another kind, look on the
// screen exactly as the engine shows each file by itself, with its title.
void WebBrowserTest::picturesOneAfterAnotherLookAsTheEngineShowsThem() {
    QList<Photograph> pictures;
    const QSize sizes[] = {{1600, 1200}, {300, 200}, {700, 1000}, {1600, 1200}};
    for (int i = 0; i < 4; ++i) {
        // The engine's own showing of the file, as it came before.
        const Photograph p =
            engineShowing(QStringLiteral("p%1 #?.jpg").arg(i), detailed(sizes[i], i));
        QVERIFY2(!p.shown.isNull(), qPrintable(p.title));
        pictures << p;
    }
    QVERIFY(pictures[0].shown != pictures[3].shown);
    const QString green =
        writeFile(QStringLiteral("green.html"), "<body style=\"background:#00ff00\"></body>");
    for (int round = 0; round < 2; ++round) {
        // First a longer run, past the point where a fresh picture page takes over.
        for (int i = 0; i < (round == 0 ? 3 : 1) * pictures.size(); ++i) {
            const Photograph &p = pictures[i % pictures.size()];
            m_browser->Navigate(p.path);
            QTRY_COMPARE_WITH_TIMEOUT(page()->title(), p.title, 15000);
            QTRY_COMPARE_WITH_TIMEOUT(screen(), p.shown, 15000);
        }
        // Anything else goes to the engine as it is.
        QVERIFY(navigateAndWait(green));
        QCOMPARE(page()->url(), QUrl::fromLocalFile(green));
        QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), 0, 255, 0), 15000);
    }
}

// Photographs that took each other's place in one page are each an entry of the engine's history
// under their own address: the engine's "reload", "back" and "forward" show the photograph the
// entry names, and Navigate goes on from there.
void WebBrowserTest::reloadBackAndForwardShowThePhotographTheyName() {
    QList<Photograph> pictures;
    // Smaller than the browser: the page's own background around them takes the right click.
    for (int i = 0; i < 3; ++i) {
        const Photograph p =
            engineShowing(QStringLiteral("h%1 #?.jpg").arg(i), detailed(QSize(300, 200), i));
        QVERIFY2(!p.shown.isNull(), qPrintable(p.title));
        pictures << p;
    }
    const QString green =
        writeFile(QStringLiteral("green.html"), "<body style=\"background:#00ff00\"></body>");
    QVERIFY(navigateAndWait(green));
    auto showing = [&](int i) {
        QTRY_COMPARE_WITH_TIMEOUT(page()->title(), pictures[i].title, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(screen(), pictures[i].shown, 15000);
    };
    for (int i = 0; i < 3; ++i) {
        m_browser->Navigate(pictures[i].path);
        showing(i);
    }
    if (QTest::currentTestFailed())
        return;
    const QPoint background(5, 5);
    const struct {
        QWebEnginePage::WebAction action;
        int shows; // -1: the page before the photographs
    } steps[] = {{QWebEnginePage::Reload, 2},  {QWebEnginePage::Back, 1},
                 {QWebEnginePage::Back, 0},    {QWebEnginePage::Reload, 0},
                 {QWebEnginePage::Forward, 1}, {QWebEnginePage::Back, 0},
                 {QWebEnginePage::Back, -1},   {QWebEnginePage::Forward, 0}};
    for (const auto &step : steps) {
        // A reload shows what was there: the step is over only once its load has ended, or the
        // next right click may reach the page the reload is taking away.
        QSignalSpy loaded(page(), &QWebEnginePage::loadFinished);
        chooseFromContextMenu(step.action, background);
        if (QTest::currentTestFailed())
            return;
        if (step.action == QWebEnginePage::Reload)
            QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !page()->isLoading(), 15000);
        if (step.shows < 0)
            QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), 0, 255, 0), 15000);
        else
            showing(step.shows);
        if (QTest::currentTestFailed())
            return;
    }
    // Navigate takes over again from wherever the user went.
    m_browser->Navigate(pictures[2].path);
    showing(2);
    m_browser->Navigate(pictures[1].path);
    showing(1);
    chooseFromContextMenu(QWebEnginePage::Back, background);
    showing(2);
}

void WebBrowserTest::latestNavigateWins_data() {
    QTest::addColumn<QStringList>("locations"); // handed over at once, after the red photograph
    QTest::addColumn<QColor>("shown");
    QTest::newRow("photograph, then a page") << QStringList{"blue.jpg", "green.html"}
                                             << QColor(0, 255, 0);
    QTest::newRow("page, then a photograph") << QStringList{"green.html", "blue.jpg"}
                                             << QColor(0, 0, 255);
    QTest::newRow("photograph, then a picture of another kind")
        << QStringList{"blue.jpg", "green.png"} << QColor(0, 255, 0);
    QTest::newRow("two photographs") << QStringList{"green.jpg", "blue.jpg"} << QColor(0, 0, 255);
    QTest::newRow("page, then photographs, each cutting the picture page's load short")
        << QStringList{"green.html", "green.jpg", "red.jpg", "blue.jpg"} << QColor(0, 0, 255);
    QTest::newRow("web address while offline, then a photograph")
        << QStringList{"http://127.0.0.1:9/x.jpg", "blue.jpg"} << QColor(0, 0, 255);
}

// However quickly locations follow each other, the last one handed over stays on screen.
void WebBrowserTest::latestNavigateWins() {
    QFETCH(QStringList, locations);
    QFETCH(QColor, shown);
    auto solid = [](const QColor &color) {
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(color);
        return image;
    };
    const QString red = writeJpeg(QStringLiteral("red.jpg"), solid(Qt::red));
    writeJpeg(QStringLiteral("blue.jpg"), solid(Qt::blue));
    writeJpeg(QStringLiteral("green.jpg"), solid(Qt::green));
    writeFile(QStringLiteral("green.png"), pngOf(Qt::green));
    writeFile(QStringLiteral("green.html"), "<body style=\"background:#00ff00\"></body>");
    QVERIFY(navigateAndWait(red));
    QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), 255, 0, 0), 15000);
    for (const QString &location : locations)
        m_browser->Navigate(location.contains(QLatin1Char(':')) ? location
                                                                : m_dir.filePath(location));
    QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), shown.red(), shown.green(), shown.blue()),
                             15000);
    // Nothing that was still on its way takes its place.
    QTest::qWait(1000);
    QVERIFY(shows(m_browser.get(), shown.red(), shown.green(), shown.blue()));
}

// Photographs that come while the picture page is still loading wait for that page: were it
// loaded anew for each, every load would be cut short by the next, and a quick slide show would
// show nothing until it stopped.
namespace {
// Counts the engine's requests for the picture page, the page shown in the view itself.
class PageRequests : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
            info.requestUrl().path().endsWith(QLatin1String("/picture.html")))
            ++count;
    }
    int count = 0;
};
} // namespace

void WebBrowserTest::photographsWhileThePicturePageLoadsShowInIt() {
    const QString page = writeFile(QStringLiteral("green.html"),
                                   "<body style=\"background:#00ff00\"></body>");
    QStringList photographs;
    for (int i = 0; i < 5; ++i) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(i == 4 ? QColor(Qt::blue) : QColor(Qt::red));
        photographs << writeJpeg(QStringLiteral("p%1.jpg").arg(i), image);
    }
    QVERIFY(navigateAndWait(page));
    QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), 0, 255, 0), 15000);
    PageRequests requests;
    this->page()->setUrlRequestInterceptor(&requests);
    // Each handed over once the engine has taken up the one before: asked for the picture page,
    // or shows the photograph.
    for (int i = 0; i < photographs.size(); ++i) {
        const int before = requests.count;
        m_browser->Navigate(photographs[i]);
        QTRY_VERIFY_WITH_TIMEOUT(requests.count > before ||
                                     this->page()->title().startsWith(
                                         QStringLiteral("p%1.jpg").arg(i)),
                                 15000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(this->page()->title(), QStringLiteral("p4.jpg (640×480)"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), 0, 0, 255), 15000);
    // The next photograph goes into the same page.
    m_browser->Navigate(photographs[0]);
    QTRY_COMPARE_WITH_TIMEOUT(this->page()->title(), QStringLiteral("p0.jpg (640×480)"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), 255, 0, 0), 15000);
    this->page()->setUrlRequestInterceptor(nullptr);
    QCOMPARE(requests.count, 1);
}

// Records the colour in the middle of every frame the view renders, each time it changes.
class RenderedColours {
public:
    explicit RenderedColours(QWebEngineView *view)
        : m_frames(view, [this] {
              // Drawn on the processor: the widget's image is the frame just rendered.
              const QImage frame = m_frames.widget()->grab().toImage();
              const QColor c = frame.pixelColor(frame.width() / 2, frame.height() / 2);
              if (colours.isEmpty() || colours.back() != c)
                  colours << c;
          }) {}
    QList<QColor> colours;

private:
    RenderedFrames m_frames;
};

void WebBrowserTest::photographsHandedOverTogetherEachReachTheScreen_data() {
    QTest::addColumn<int>("before"); // photographs shown one by one in the picture page first
    QTest::newRow("in the page shown") << 1;
    QTest::newRow("across the fresh page that takes over") << 6;
}

// Photographs handed over one right after another, faster than frames come, each reach the
// screen in their order, the last one staying: none is swapped in before the one before it was
// painted.
void WebBrowserTest::photographsHandedOverTogetherEachReachTheScreen() {
    QFETCH(int, before);
    if (m_browser->view()->findChild<QQuickWidget *>() == nullptr ||
        m_browser->view()->findChild<QQuickWidget *>()->quickWindow()->rendererInterface()
                ->graphicsApi() != QSGRendererInterface::Software)
        QSKIP("frames are read where the view draws on the processor");
    auto solid = [&](const QString &name, const QColor &color) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(color);
        return writeJpeg(name, image);
    };
    const QString grey = solid(QStringLiteral("grey.jpg"), QColor(128, 128, 128));
    for (int i = 0; i < before; ++i) {
        m_browser->Navigate(grey);
        QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), 128, 128, 128), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(page()->title(), QStringLiteral("grey.jpg (320×240)"), 15000);
    }
    const QColor together[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    QStringList photographs;
    for (const QColor &c : together)
        photographs << solid(QStringLiteral("%1.jpg").arg(c.name().mid(1)), c);
    RenderedColours rendered(m_browser->view());
    for (const QString &photograph : photographs)
        m_browser->Navigate(photograph);
    QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), 255, 255, 0), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(page()->title(), QStringLiteral("ffff00.jpg (320×240)"), 15000);
    // Each of them, in order, in the frames rendered since they were handed over.
    QStringList seen;
    int next = 0;
    for (const QColor &c : rendered.colours) {
        seen << c.name();
        if (next < 4 && near(c, together[next].red(), together[next].green(),
                             together[next].blue()))
            ++next;
    }
    QVERIFY2(next == 4, qPrintable(seen.join(QLatin1Char(' '))));
}

// The picture page in use hands over what it has not shown yet before a fresh one loads; its
// answer, still on its way when the browser goes, comes to nothing.
void WebBrowserTest::browserGoesWhileTheFreshPicturePageIsOnItsWay() {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString red = writeJpeg(QStringLiteral("red.jpg"), image);
    image.fill(Qt::blue);
    const QString blue = writeJpeg(QStringLiteral("blue.jpg"), image);
    for (int i = 0; i < 8; ++i) {
        m_browser->Navigate(i % 2 ? blue : red);
        QTRY_COMPARE_WITH_TIMEOUT(page()->title(),
                                  (i % 2 ? QStringLiteral("blue") : QStringLiteral("red")) +
                                      QStringLiteral(".jpg (320×240)"),
                                  15000);
    }
    // The ninth: a fresh page.
    m_browser->Navigate(red);
    m_browser.reset();
    QTest::qWait(0);
}

void WebBrowserTest::localPageShowsLocalPictureAndFollowsLocalLink() {
    writeFile(QStringLiteral("red.png"), pngOf(Qt::red));
    writeFile(QStringLiteral("green.html"), "<body style=\"background:#00ff00\"></body>");
    const QString index = writeFile(
        QStringLiteral("index.html"),
        "<body style=\"margin:0\"><a id=\"next\" href=\"green.html\"><img src=\"red.png\" "
        "style=\"display:block;width:100vw;height:100vh\"></a></body>");

    QVERIFY(navigateAndWait(index));
    QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), 255, 0, 0), 15000);
    evaluate(page(), QStringLiteral("document.getElementById('next').click()"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), 0, 255, 0), 15000);
    QCOMPARE(page()->url().toLocalFile(), m_dir.filePath(QStringLiteral("green.html")));
}

// A one-page PDF filled with `color`.
QByteArray pdfOf(const QColor &color) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.fillRect(QRect(QPoint(), QSize(writer.width(), writer.height())), color);
    }
    return pdf;
}

void WebBrowserTest::pdfShowsInTheEnginesViewer() {
    m_browser->resize(600, 800);
    QVERIFY(navigateAndWait(writeFile(QStringLiteral("red.pdf"), pdfOf(Qt::red))));
    // The viewer draws the page inside its own frame, beside a column of thumbnails: count the
    // page's colour over the whole view.
    auto redShare = [this] {
        const QImage image = m_browser->grab().toImage();
        qsizetype red = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                red += near(image.pixelColor(x, y), 255, 0, 0);
        return double(red) / ((image.width() / 4) * (image.height() / 4));
    };
    QTRY_VERIFY_WITH_TIMEOUT(redShare() > 0.2, 15000);
}

void WebBrowserTest::fileTheEngineCannotShowGivesNotice_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // A TIFF scan (little-endian header, one empty directory) and a ZIP archive.
    QTest::newRow("tiff") << QStringLiteral("scan.tiff")
                          << QByteArray("II*\0\x08\0\0\0\0\0\0\0\0\0", 14);
    QTest::newRow("archive") << QStringLiteral("a.zip")
                             << QByteArray("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
}

// Shown after a picture, a file the engine offers only as a download replaces the picture with
// the notice.
void WebBrowserTest::fileTheEngineCannotShowGivesNotice() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QVERIFY(navigateAndWait(writeFile(QStringLiteral("red.png"), pngOf(Qt::red))));
    QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), 255, 0, 0), 15000);
    const QString path = writeFile(name, content);
    m_browser->Navigate(path);
    QVERIFY(waitForText(QStringLiteral("Файл не показан")));
    QVERIFY(waitForText(path));
    QTRY_VERIFY_WITH_TIMEOUT(!shows(m_browser.get(), 255, 0, 0), 15000);
}

// The engine's error page for a missing file, in Russian.
void WebBrowserTest::enginePagesSpeakRussian() {
    m_browser->Navigate(m_dir.filePath(QStringLiteral("missing.png")));
    QVERIFY(waitForText(QStringLiteral("ERR_FILE_NOT_FOUND")));
    const QString text = pageText(page());
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("[а-яА-Я]{4}"))), qPrintable(text));
}

void WebBrowserTest::localPageStaysOffTheWebOnline() {
    // A local page may read other local files, so it must not be able to send them away.
    HttpServer server;
    m_browser->setOffline(false);
    const QString path =
        writeFile(QStringLiteral("web.html"),
                  QStringLiteral("<img src=\"%1/img.png\">").arg(server.base()).toUtf8());
    QVERIFY(navigateAndWait(path));
    QTest::qWait(1000);
    QCOMPARE(server.connections, 0);
}

void WebBrowserTest::offlineProperty() {
    QVERIFY(m_browser->Offline());
    QCOMPARE(m_browser->property("Offline"), QVariant(true));
    QVERIFY(m_browser->setProperty("Offline", false));
    QVERIFY(!m_browser->Offline());
    m_browser->setOffline(true);
    QVERIFY(m_browser->Offline());
}

void WebBrowserTest::offlineNavigateReachesNoServer() {
    // Each time from a local picture, as when an address is typed while a playlist entry shows.
    HttpServer server;
    const QString address = server.base() + QStringLiteral("/page");
    const QString red = writeFile(QStringLiteral("red.png"), pngOf(Qt::red));

    QVERIFY(navigateAndWait(red));
    m_browser->Navigate(address);
    QVERIFY(waitForText(offlineText));
    QVERIFY(pageText(page()).contains(address));
    QTest::qWait(500);
    QCOMPARE(server.connections, 0);

    QVERIFY(navigateAndWait(red));
    m_browser->setOffline(false);
    m_browser->Navigate(address);
    QVERIFY(waitForText(serverText));
    QCOMPARE(server.paths.value(0), QStringLiteral("/page"));
    QTRY_VERIFY(shows(m_browser.get(), 0, 255, 0));
}

void WebBrowserTest::offlinePageShowsAddressAsText() {
    // A URL keeps "&" as it is, so an address can carry character references.
    HttpServer server;
    const QString tail = QStringLiteral("/a&amp;b&lt;i&gt;c?q=&quot;");
    m_browser->Navigate(server.base() + tail);
    QVERIFY(waitForText(offlineText));
    QVERIFY2(pageText(page()).contains(server.base() + tail), qPrintable(pageText(page())));
    QCOMPARE(evaluate(page(), QStringLiteral("document.getElementsByTagName('i').length")),
             QVariant(0));
    QCOMPARE(server.connections, 0);
}

void WebBrowserTest::offlineLocalPageFetchesNothing_data() {
    // Each page refers to the server in one way; %1 is the server's address.
    QTest::addColumn<QString>("html");

    QTest::newRow("image") << QStringLiteral("<img src=\"%1/img.png\">");
    QTest::newRow("stylesheet") << QStringLiteral("<link rel=\"stylesheet\" href=\"%1/s.css\">");
    QTest::newRow("script") << QStringLiteral("<script src=\"%1/s.js\"></script>");
    QTest::newRow("frame") << QStringLiteral("<iframe src=\"%1/frame\"></iframe>");
    QTest::newRow("css background")
        << QStringLiteral("<div style=\"width:9px;height:9px;background:url(%1/bg.png)\"></div>");
    QTest::newRow("font") << QStringLiteral(
        "<style>@font-face{font-family:F;src:url(%1/f.woff)}</style>"
        "<p style=\"font-family:F\">x</p>");
    QTest::newRow("prefetch") << QStringLiteral("<link rel=\"prefetch\" href=\"%1/next\">");
    QTest::newRow("preload") << QStringLiteral(
        "<link rel=\"preload\" as=\"image\" href=\"%1/pre.png\">");
    QTest::newRow("favicon") << QStringLiteral("<link rel=\"icon\" href=\"%1/icon.png\">");
    QTest::newRow("fetch") << QStringLiteral("<script>fetch('%1/fetch')</script>");
    QTest::newRow("XMLHttpRequest")
        << QStringLiteral("<script>var r = new XMLHttpRequest(); r.open('GET', '%1/xhr');"
                          " r.send()</script>");
    QTest::newRow("web socket") << QStringLiteral(
        "<script>new WebSocket('%1/ws'.replace('http:', 'ws:'))</script>");
    QTest::newRow("event source") << QStringLiteral(
        "<script>new EventSource('%1/events')</script>");
    QTest::newRow("beacon") << QStringLiteral(
        "<script>navigator.sendBeacon('%1/beacon', 'x')</script>");
    QTest::newRow("video") << QStringLiteral("<video src=\"%1/v.webm\" preload=\"auto\"></video>");
    QTest::newRow("object") << QStringLiteral("<object data=\"%1/obj.png\"></object>");
}

void WebBrowserTest::offlineLocalPageFetchesNothing() {
    QFETCH(QString, html);
    HttpServer server;
    const QString path = writeFile(QStringLiteral("refers.html"), html.arg(server.base()).toUtf8());
    // The engine keeps local pages off the web by itself; lift that here, so that what holds
    // them back below is the offline mode alone.
    page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);

    QVERIFY(navigateAndWait(path));
    QTest::qWait(1000);
    QVERIFY2(server.connections == 0, qPrintable(server.paths.join(QLatin1Char(' '))));

    // The same page online does reach the server, so the quiet above was the offline mode.
    m_browser->setOffline(false);
    QVERIFY(navigateAndWait(path));
    QTRY_VERIFY_WITH_TIMEOUT(server.connections > 0, 10000);
}

void WebBrowserTest::offlineNavigationFromPageShowsOfflinePage_data() {
    // A script that makes the shown page go to %1/next.
    QTest::addColumn<QString>("go");

    QTest::newRow("link followed")
        << QStringLiteral("var a = document.createElement('a'); a.href = '%1/next';"
                          " document.body.appendChild(a); a.click()");
    QTest::newRow("location set") << QStringLiteral("location.href = '%1/next'");
    QTest::newRow("refresh") << QStringLiteral(
        "document.head.insertAdjacentHTML('beforeend',"
        " '<meta http-equiv=\"refresh\" content=\"0; url=%1/next\">')");
    QTest::newRow("form sent") << QStringLiteral(
        "var f = document.createElement('form'); f.method = 'post';"
        " f.action = '%1/next'; document.body.appendChild(f); f.submit()");
}

void WebBrowserTest::offlineNavigationFromPageShowsOfflinePage() {
    QFETCH(QString, go);
    HttpServer server;
    go = go.arg(server.base());
    const QString next = server.base() + QStringLiteral("/next");

    // From a local page.
    const QString path = writeFile(
        QStringLiteral("leads.html"),
        QStringLiteral("<script>setTimeout(function() { %1 }, 100)</script>").arg(go).toUtf8());
    m_browser->Navigate(path);
    QVERIFY(waitForText(offlineText));
    QVERIFY(pageText(page()).contains(next));
    QTest::qWait(500);
    QCOMPARE(server.connections, 0);

    // From a web page shown before the viewer went offline.
    m_browser->setOffline(false);
    QVERIFY(navigateAndWait(server.base() + QStringLiteral("/start")));
    m_browser->setOffline(true);
    QTest::qWait(500);
    const QStringList before = server.paths;
    evaluate(page(), go);
    QVERIFY(waitForText(offlineText));
    QVERIFY(pageText(page()).contains(next));
    QTest::qWait(500);
    QCOMPARE(server.paths, before);

    // The same step online reaches the server.
    m_browser->setOffline(false);
    QVERIFY(navigateAndWait(server.base() + QStringLiteral("/start")));
    evaluate(page(), go);
    QTRY_VERIFY_WITH_TIMEOUT(server.paths.contains(QStringLiteral("/next")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(page()->url() == QUrl(next), 15000);
}

void WebBrowserTest::pagesOpenNoWindows_data() {
    // Each page sets its title to "done" as it tries to open a window at %1/popup.
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("click");

    QTest::newRow("script")
        << QStringLiteral("<script>window.open('%1/popup'); document.title = 'done'</script>")
        << false;
    QTest::newRow("button clicked")
        << QStringLiteral("<button style=\"position:fixed;inset:0;width:100%;height:100%;"
                          "border:0;background:#0000ff\" "
                          "onclick=\"window.open('%1/popup'); document.title = 'done'\">"
                          "</button>")
        << true;
    QTest::newRow("link to a new window clicked")
        << QStringLiteral("<a href=\"%1/popup\" target=\"_blank\" onclick=\"document.title = "
                          "'done'\" style=\"position:fixed;inset:0;background:#0000ff\"></a>")
        << true;
}

void WebBrowserTest::pagesOpenNoWindows() {
    QFETCH(QString, html);
    QFETCH(bool, click);
    HttpServer server;
    server.pages.insert(QStringLiteral("/opens"), html.arg(server.base()).toUtf8());
    const QString address = server.base() + QStringLiteral("/opens");
    m_browser->setOffline(false);
    const QWidgetList windowsBefore = QApplication::topLevelWidgets();

    QVERIFY(navigateAndWait(address));
    if (click) {
        clickWhenBlue();
        if (QTest::currentTestFailed())
            return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(page()->title(), QStringLiteral("done"), 10000);
    QTest::qWait(1000);
    QVERIFY2(!server.paths.contains(QStringLiteral("/popup")), "the pop-up was loaded");
    QCOMPARE(QApplication::topLevelWidgets(), windowsBefore);
    QCOMPARE(page()->url(), QUrl(address));
}

void WebBrowserTest::killedRendererShowsNoticeAndRecovers_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("picture the engine shows itself") << QStringLiteral("red.png");
    QTest::newRow("photograph in the picture page") << QStringLiteral("red.jpg");
}

void WebBrowserTest::killedRendererShowsNoticeAndRecovers() {
    QFETCH(QString, name);
    const QString red = m_dir.filePath(name);
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(red));
    QVERIFY(navigateAndWait(red));
    QTRY_VERIFY(shows(m_browser.get(), 255, 0, 0));
    const qint64 pid = page()->renderProcessPid();
    QVERIFY(pid > 0);

    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QVERIFY(waitForText(terminatedText));
    QTRY_VERIFY(!shows(m_browser.get(), 255, 0, 0));

    m_browser->Navigate(red);
    QTRY_VERIFY_WITH_TIMEOUT(shows(m_browser.get(), 255, 0, 0), 15000);
    QVERIFY(page()->renderProcessPid() != pid);
}

class UrlCatcher : public QObject {
    Q_OBJECT

public slots:
    void open(const QUrl &url) { urls << url; }

public:
    QList<QUrl> urls;
};

void WebBrowserTest::offlineHandsNoLinkToOtherPrograms() {
    // Links of schemes the engine does not know go to the desktop, and so to other programs.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("prosmotr-test"), &catcher, "open");
    const auto unset =
        qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("prosmotr-test")); });
    const QString path = writeFile(QStringLiteral("other.html"),
                                   "<a href=\"prosmotr-test:x\" style=\"position:fixed;inset:0;"
                                   "background:#0000ff\"></a>");

    QVERIFY(navigateAndWait(path));
    clickWhenBlue();
    QTest::qWait(1000);
    QCOMPARE(catcher.urls.size(), 0);
    QCOMPARE(page()->url(), QUrl::fromLocalFile(path));

    m_browser->setOffline(false);
    QVERIFY(navigateAndWait(path));
    clickWhenBlue();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.urls.size(), 1, 10000);
    QCOMPARE(catcher.urls.value(0), QUrl(QStringLiteral("prosmotr-test:x")));
}

void WebBrowserTest::webRtcSendsNoUdp() {
    // Peer connections look for their way out through STUN and TURN servers, over UDP that no
    // request interceptor sees.
    QUdpSocket stun;
    QVERIFY(stun.bind(QHostAddress::LocalHost));
    int datagrams = 0;
    connect(&stun, &QUdpSocket::readyRead, this, [&] {
        while (stun.hasPendingDatagrams()) {
            stun.receiveDatagram();
            ++datagrams;
        }
    });
    const QString path = writeFile(
        QStringLiteral("rtc.html"),
        QStringLiteral("<script>var c = new RTCPeerConnection({iceServers: [{urls: "
                       "'stun:127.0.0.1:%1'}, {urls: 'turn:127.0.0.1:%1', username: 'u', "
                       "credential: 'p'}]}); c.createDataChannel('d'); c.createOffer().then("
                       "function(o) { return c.setLocalDescription(o) }).then(function() { "
                       "document.title = 'offered' })</script>")
            .arg(stun.localPort())
            .toUtf8());

    QVERIFY(navigateAndWait(path));
    QTRY_COMPARE_WITH_TIMEOUT(page()->title(), QStringLiteral("offered"), 10000);
    QTest::qWait(3000);
    QCOMPARE(datagrams, 0);
}

void WebBrowserTest::typingReachesThePage() {
    QVERIFY(!m_browser->accessibleName().isEmpty());
    QVERIFY(!m_browser->view()->accessibleName().isEmpty());
    QVERIFY(navigateAndWait(writeFile(QStringLiteral("type.html"), "<input id=\"i\" autofocus>")));
    m_browser->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_browser.get()));
    m_browser->setFocus();
    QTRY_VERIFY(m_browser->view()->focusProxy()->hasFocus());
    // Keys go where the page has its focus: wait until the page has it and has put it into the
    // field (autofocus runs with the page's first drawing, after the load has finished).
    QTRY_COMPARE_WITH_TIMEOUT(
        evaluate(page(), QStringLiteral("document.hasFocus() && document.activeElement.id")),
        QVariant(QStringLiteral("i")), 15000);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    QTRY_COMPARE(evaluate(page(), QStringLiteral("document.getElementById('i').value")),
                 QVariant(QStringLiteral("abc")));
}

QStringList filesUnder(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

void WebBrowserTest::writesNothingToDisk() {
    HttpServer server;
    server.pages.insert(QStringLiteral("/store"),
                        "<img src=\"/img.png\"><script>localStorage.setItem('k', 'v');"
                        " sessionStorage.setItem('k', 'v'); document.cookie = 'c=1; max-age=86400';"
                        " indexedDB.open('db').onsuccess = function() { document.title = 'stored' }"
                        "</script>");
    const QString address = server.base() + QStringLiteral("/store");
    m_browser->setOffline(false);
    QVERIFY(navigateAndWait(address));
    QTRY_COMPARE_WITH_TIMEOUT(page()->title(), QStringLiteral("stored"), 10000);
    QVERIFY(navigateAndWait(writeFile(QStringLiteral("red.png"), pngOf(Qt::red))));
    m_browser.reset();
    QTest::qWait(1000);
    QCOMPARE(filesUnder(m_home).join(QLatin1Char(' ')), QString());

    // A profile that keeps its data writes them into the home folder that the test set.
    {
        QWebEngineProfile disk(QStringLiteral("disk"));
        QWebEnginePage stored(&disk);
        QSignalSpy loaded(&stored, &QWebEnginePage::loadFinished);
        stored.load(QUrl(address));
        QVERIFY(loaded.wait(15000));
        QTRY_COMPARE_WITH_TIMEOUT(stored.title(), QStringLiteral("stored"), 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!filesUnder(m_home).isEmpty(), 10000);
}

int main(int argc, char **argv) {
    // A home folder of its own, to see that the browser leaves nothing in the user's folders.
    QTemporaryDir home;
    if (!home.isValid())
        qFatal("no temporary folder");
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char *name :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qunsetenv(name);

    // The engine's switches must be set before the application exists.
    TWebBrowser::prepareEngine();
    QApplication app(argc, argv);
    WebBrowserTest test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webbrowser.moc"
