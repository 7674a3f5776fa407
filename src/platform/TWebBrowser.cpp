#include "TWebBrowser.h"

#include "Exception.h"
#include "Location.h"
#include "ShrunkPicture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <malloc.h>
#include <unistd.h>

namespace {

QString page(const QString &title, const QString &body) {
    return QStringLiteral("<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\">"
                          "<title>%1</title><style>body{font-family:sans-serif;margin:2em}"
                          "p{margin:0 0 1em}</style></head><body>%2</body></html>")
        .arg(title.toHtmlEscaped(), body);
}

// Whether OpenGL is drawn by the processor here (a virtual X server, a machine without a graphics
// driver), or missing.
bool openGLOnProcessor() {
    // The context that the others share exists already; making one more takes ten times longer.
    QOpenGLContext own;
    QOpenGLContext *context = QOpenGLContext::globalShareContext();
    if (!context) {
        if (!own.create())
            return true;
        context = &own;
    }
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!context->makeCurrent(&surface))
        return true;
    const QByteArray renderer =
        reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
    context->doneCurrent();
    for (const char *software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (renderer.contains(software))
            return true;
    return false;
}

// Without a graphics processor the engine draws its frames on the processor as well, and Qt
// Quick's own software renderer puts them on the screen as they are. Through OpenGL they would
// be copied once more, and the shaders for that compiled anew at every start, since the browser
// keeps no shader cache: that alone took longer than the rest of the engine's start.
void chooseSceneGraph() {
    static bool chosen = false;
    if (chosen)
        return;
    chosen = true;
    if (openGLOnProcessor())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace

// Blocks every request that would leave the machine while the browser is offline. The engine
// calls it on the UI thread.
class OfflineInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    OfflineInterceptor(const bool &offline, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_offline(offline) {}

    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        if (m_offline && !isLocalScheme(info.requestUrl().scheme()))
            info.block(true);
    }

private:
    const bool &m_offline;
};

class BrowserPage : public QWebEnginePage {
public:
    BrowserPage(QWebEngineProfile *profile, TWebBrowser *browser)
        : QWebEnginePage(profile, browser), m_browser(browser) {}

protected:
    // Pages open no windows, not even on a click.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override {
        if (!m_browser->m_offline || isLocalScheme(url.scheme())) {
            if (isMainFrame) {
                m_browser->m_pendingUrl = url;
                // Whatever it leads to, the picture page is not ready for the next picture
                // until this navigation has ended; and a picture page being loaded is gone
                // when the page goes elsewhere.
                m_browser->m_pictureReady = false;
                if (url != m_browser->m_pictureLoading)
                    m_browser->endPictureLoad();
            }
            return true;
        }
        // A link, script or refresh of a shown page leads to the network: say why nothing comes.
        // Not from inside the engine's navigation, and not over a later Navigate.
        if (isMainFrame) {
            const quint64 navigation = m_browser->m_navigation;
            QTimer::singleShot(0, m_browser, [browser = m_browser, url, navigation] {
                if (browser->m_navigation == navigation)
                    browser->showOfflinePage(url);
            });
        }
        return false;
    }

private:
    TWebBrowser *m_browser;
};

TWebBrowser::TWebBrowser(QWidget *parent)
    : QWidget(parent), m_scratch(QDir::tempPath() + QStringLiteral("/prosmotr-browser-XXXXXX")) {
    // Before the first profile: the engine picks its way of drawing when it starts.
    chooseSceneGraph();
    setAccessibleName(QStringLiteral("Браузер"));

    // A profile without a storage name is off the record: cache, cookies and storage live in
    // memory only and end with the process.
    m_profile = new QWebEngineProfile(this);
    // Even so the engine makes folders of its own, by default among the user's data.
    if (m_scratch.isValid())
        m_profile->setPersistentStoragePath(m_scratch.path());
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    m_interceptor = new OfflineInterceptor(m_offline, this);
    m_profile->setUrlRequestInterceptor(m_interceptor);
    m_profile->installUrlSchemeHandler(shrunk::Scheme, new shrunk::SchemeHandler(this));
    if (m_scratch.isValid()) {
        QFile page(m_scratch.filePath(QStringLiteral("picture.html")));
        if (page.open(QIODevice::WriteOnly) && page.write(shrunk::pageSource()) > 0 && page.flush())
            m_picturePage = page.fileName();
    }

    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    // Local pages read other local files (their pictures, frames, scripts); were they let onto
    // the web too, a page could send those files away. So they stay off it, online as well.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // PDF files show in the engine's own viewer, which needs plug-ins on.
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    // What the engine cannot show it offers as a download; the viewer saves nothing, and says so
    // instead of leaving the last picture on screen.
    connect(m_profile, &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest *download) {
                const bool shown =
                    download->page() == m_view->page() && download->url() == m_pendingUrl;
                download->cancel();
                if (shown)
                    showNotShownPage(download->url());
            });

    // The page belongs to the view, so it goes before the profile it was made in.
    m_view = new QWebEngineView(this);
    auto *page = new BrowserPage(m_profile, this);
    page->setParent(m_view);
    m_view->setPage(page);
    m_view->setAccessibleName(QStringLiteral("Показываемая страница"));
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &load) {
        // The picture page of the latest Navigate is loaded: the next picture can show in it.
        // That load itself, not one it cut short, which may end after the next one has started.
        const QUrl url = load.url();
        if (load.status() == QWebEngineLoadingInfo::LoadStartedStatus ||
            url.toLocalFile() != m_picturePage || shrunk::loadOf(url) != m_pictureNavigation)
            return;
        const QStringList pending = m_pendingPictures;
        const bool latest = m_pictureNavigation == m_navigation || !pending.isEmpty();
        endPictureLoad();
        if (load.status() != QWebEngineLoadingInfo::LoadSucceededStatus || !latest)
            return;
        m_pictureReady = true;
        // Pictures handed over while the page loaded show now, in their order, the latest last.
        for (const QString &script : pending) {
            ++m_picturesInPage;
            m_view->page()->runJavaScript(script);
        }
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        m_pictureReady = false;
        endPictureLoad();
        // The engine is still unwinding the dead renderer; load the notice afterwards.
        QTimer::singleShot(0, this, [this, navigation = m_navigation] {
            if (m_navigation == navigation)
                showTerminatedPage();
        });
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_view);

    setOffline(true);
    // The engine makes a page's contents (and starts its renderer) only from the event loop after
    // the view is first shown, and the viewer is shown last at start-up: made at the loop's first
    // turn instead, while the window manager maps the windows shown before it.
    QTimer::singleShot(0, page, [page] { page->runJavaScript(QString()); });
}

TWebBrowser::~TWebBrowser() {
    // The page answers the scripts still on their way as it goes: none of them may act then.
    endPictureLoad();
    // The engine wants every page of a profile gone before the profile.
    delete m_view;
    m_view = nullptr;
    delete m_profile;
    m_profile = nullptr;
}

void TWebBrowser::prepareEngine() {
    // The C library's allocator raises the size from which a block gets a mapping of its own
    // each time such a block is freed; blocks below it come from its heaps and stay there once
    // freed. After a large photograph 7 MiB of decode buffers stayed so. A fixed size gives
    // every block of 1 MiB or more back when it is freed.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // Chromium refuses to start as root with its sandbox on.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // On Linux the engine keeps a page's content from screen readers unless told otherwise; it
    // builds that tree only while one is running, so nothing is spent without one.
    qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The view draws through Qt Quick, whose shaders Qt and the system's OpenGL driver (Mesa)
    // would otherwise cache in the user's folders; the browser stores nothing.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    shrunk::registerScheme();
    // A page's WebRTC sends UDP past the request interceptor, and the engine can stop that only
    // for the whole process: so it never does. Switches already given for the engine stay.
    static const QByteArray noUdp = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--force-webrtc-ip-handling-policy"))
        flags += ' ' + noUdp;
    // The engine's own pages (a missing file, an unreachable site) speak the program's language.
    if (!flags.contains("--lang="))
        flags += " --lang=ru";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

void TWebBrowser::Navigate(const QString &location) {
    const QUrl url = locationToUrl(location);
    ++m_navigation;
    // A screen reader names the view after what it shows.
    m_view->setAccessibleName(location.trimmed().isEmpty() ? QStringLiteral("Показываемая страница")
                                                           : location);
    if (m_offline && !isLocalScheme(url.scheme())) {
        showOfflinePage(url);
        return;
    }
    // A local JPEG shows in the picture page; once that is loaded, without a new page.
    // A page holds on to what it has shown, a MiB or two a photograph: after a few, a new one.
    const bool ready = m_pictureReady && m_picturesInPage < PicturesPerPage;
    // A picture page still loading takes the picture once loaded: loading it anew for each
    // picture that comes meanwhile would cut each load short, and a quick slide show would
    // show nothing until it stops.
    const bool loading = !m_pictureLoading.isEmpty() && m_picturesInPage < PicturesPerPage;
    const bool renew = m_pictureReady && !ready;
    m_pictureReady = false;
    const bool picture = pictureIn(url, [&](const QUrl &file, QSize size, bool mayShrink) {
        if (ready) {
            m_pictureReady = true;
            ++m_picturesInPage;
            m_view->page()->runJavaScript(shrunk::showScript(file, size, mayShrink));
        } else if (loading) {
            m_pendingPictures << shrunk::showScript(file, size, mayShrink);
            keepLatestPending();
        } else {
            m_picturesInPage = 1;
            m_pictureNavigation = m_navigation;
            const QUrl page =
                shrunk::pageUrl(m_picturePage, m_navigation, file, size, mayShrink);
            endPictureLoad();
            m_pictureLoading = page;
            if (renew)
                renewPicturePage(shrunk::showScript(file, size, mayShrink));
            else
                m_view->load(page);
        }
    });
    if (!picture) {
        endPictureLoad();
        m_view->load(url);
    }
}

void TWebBrowser::renewPicturePage(const QString &script) {
    // The page shown stops first: a history entry it added while the new page loads would count
    // as that load's end. The pictures it had not shown yet show in the new page, in order.
    const QUrl page = m_pictureLoading;
    m_view->page()->runJavaScript(
        QStringLiteral("prosmotrStop()"), [this, page, script](const QVariant &result) {
            if (m_pictureLoading != page)
                return; // the browser has gone on meanwhile
            QStringList carried;
            QUrl first;
            for (const QVariant &picture : result.toList()) {
                const QVariantList a = picture.toList();
                if (a.size() != 4)
                    continue;
                const QUrl file(a[2].toString(), QUrl::StrictMode);
                const QSize size(a[0].toInt(), a[1].toInt());
                if (!file.isLocalFile() || size.isEmpty())
                    continue;
                if (first.isEmpty())
                    first = shrunk::pageUrl(m_picturePage, m_pictureNavigation, file, size,
                                            a[3].toBool());
                else
                    carried << shrunk::showScript(file, size, a[3].toBool());
            }
            if (!first.isEmpty()) {
                carried << script;
                m_pendingPictures = carried + m_pendingPictures;
                keepLatestPending();
                m_pictureLoading = first;
            }
            m_view->load(m_pictureLoading);
        });
}

bool TWebBrowser::pictureIn(const QUrl &url,
                            const std::function<void(const QUrl &, QSize, bool)> &show) const {
    if (m_picturePage.isEmpty())
        return false;
    const QSize picture = shrunk::jpegSize(url);
    if (!picture.isValid())
        return false;
    // A photograph that shows at less than an eighth of its size: the engine would decode it
    // whole to shrink it, where a shrunk decode takes a fraction of the time and memory. Closer
    // to its size the engine decodes it shrunk itself, faster than our decode and its way there.
    show(url, picture,
         picture.width() > 8 * m_view->width() || picture.height() > 8 * m_view->height());
    return true;
}

void TWebBrowser::keepLatestPending() {
    // As many as the page keeps waiting for their turn; older ones give way.
    while (m_pendingPictures.size() > shrunk::WaitingPictures)
        m_pendingPictures.removeFirst();
}

void TWebBrowser::endPictureLoad() {
    m_pictureLoading.clear();
    m_pendingPictures.clear();
}

void TWebBrowser::setOffline(bool offline) {
    m_offline = offline;
    QWebEngineSettings *settings = m_profile->settings();
    // Handing a link to another program is a way out too.
    if (offline)
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    else
        settings->resetUnknownUrlSchemePolicy();
}

void TWebBrowser::showOfflinePage(const QUrl &url) {
    m_pictureReady = false;
    endPictureLoad();
    m_view->setHtml(
        page(QStringLiteral("Автономная работа"),
             QStringLiteral("<p>Адрес не загружен: программа работает автономно.</p><p>%1</p>")
                 .arg(url.toDisplayString().toHtmlEscaped())));
}

void TWebBrowser::showNotShownPage(const QUrl &url) {
    m_pictureReady = false;
    endPictureLoad();
    m_view->setHtml(
        page(QStringLiteral("Файл не показан"),
             QStringLiteral("<p>Файл не показан: файлы этого вида просмотрщик не показывает.</p>"
                            "<p>%1</p>")
                 .arg(url.toDisplayString(QUrl::PreferLocalFile).toHtmlEscaped())));
}

void TWebBrowser::showTerminatedPage() {
    m_pictureReady = false;
    endPictureLoad();
    m_view->setHtml(
        page(QStringLiteral("Страница не показана"),
             QStringLiteral("<p>Показ страницы прерван: процесс отображения завершился.</p>"
                            "<p>Следующий адрес откроется как обычно.</p>")));
}
