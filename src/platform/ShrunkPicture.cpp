#include "ShrunkPicture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace shrunk {

#define SCHEME "prosmotr-shrunk"
const QByteArray Scheme = QByteArrayLiteral(SCHEME);

void registerScheme() {
    QWebEngineUrlScheme scheme(Scheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QSize jpegSize(const QUrl &url) {
    if (!url.isLocalFile())
        return {};
    QImageReader reader(url.toLocalFile());
    if (reader.format() != "jpeg")
        return {};
    QSize size = reader.size();
    // The engine turns a picture as its EXIF orientation says.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

QByteArray pageSource() {
    // The engine's own picture page, laid out alike: fitted while larger than the window, natural
    // size once the user clicks (centred on the click), back on the next click. Fitted, the shown
    // picture is the shrunk decode, asked again only when the window outgrows it. A page among
    // the files, not made in memory: the engine would give such a page a process of its own.
    return QByteArray(R"page(<html style="height: 100%;"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, minimum-scale=0.1"><title></title></head>
<body style="margin: 0px; background: #0e0e0e; height: 100%; display: flex"><img style="display: block;-webkit-user-select: none;margin: auto;flex: none;background-color: hsl(0, 0%, 90%);transition: background-color 300ms;"><script>
(function () {
  const query = new URLSearchParams(location.search);
  const W = +query.get("w"), H = +query.get("h"), ORIGINAL = query.get("src");
  const path = new URL(ORIGINAL).pathname;
  const SHRUNK = ")page" SCHEME R"page(:" + path;
  document.title = decodeURIComponent(path.substring(path.lastIndexOf("/") + 1)) +
                   " (" + W + "\u00d7" + H + ")";
  const img = document.images[0];
  let shrink = true, current = "", got = [0, 0];
  const fits = () => W <= innerWidth && H <= innerHeight;
  const scale = () => Math.min(innerWidth / W, innerHeight / H);
  function use(src) { if (src !== current) { current = src; img.src = src; } }
  function show() {
    if (fits()) {
      img.removeAttribute("width"); img.removeAttribute("height");
      img.style.cursor = ""; use(ORIGINAL); return;
    }
    if (!shrink) {
      img.width = W; img.height = H; img.style.cursor = "zoom-out"; use(ORIGINAL); return;
    }
    const s = scale(), w = Math.trunc(W * s), h = Math.trunc(H * s);
    img.width = w; img.height = h; img.style.cursor = "zoom-in";
    const pw = Math.ceil(w * devicePixelRatio), ph = Math.ceil(h * devicePixelRatio);
    if (current === ORIGINAL || current === "" || pw > got[0] || ph > got[1]) {
      got = [pw, ph]; use(SHRUNK + "?w=" + pw + "&h=" + ph);
    }
  }
  img.addEventListener("error", () => { if (current !== ORIGINAL) use(ORIGINAL); });
  img.addEventListener("click", (e) => {
    if (fits()) return;
    shrink = !shrink;
    const s = scale(), x = e.clientX - img.offsetLeft, y = e.clientY - img.offsetTop;
    show();
    if (!shrink) scrollTo(x / s - innerWidth / 2, y / s - innerHeight / 2);
  });
  addEventListener("resize", show);
  show();
})();
</script></body></html>
)page");
}

QUrl pageUrl(const QString &pagePath, const QUrl &file, QSize size) {
    QUrl url = QUrl::fromLocalFile(pagePath);
    url.setQuery(
        QStringLiteral("w=%1&h=%2&src=%3")
            .arg(size.width())
            .arg(size.height())
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(file.toString(QUrl::FullyEncoded)))),
        QUrl::StrictMode);
    return url;
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob *job) {
    const QUrl url = job->requestUrl();
    const QUrlQuery query(url);
    const QSize size(query.queryItemValue(QStringLiteral("w")).toInt(),
                     query.queryItemValue(QStringLiteral("h")).toInt());
    const QString path = url.path(QUrl::FullyDecoded);
    if (size.isEmpty() || size.width() > 16384 || size.height() > 16384) {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    QPointer<QWebEngineUrlRequestJob> guarded(job);
    QThreadPool::globalInstance()->start([guarded, path, size] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        QSize decoded = size;
        // The scaled size applies before the turn.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            decoded.transpose();
        QByteArray bytes;
        if (reader.format() == "jpeg") {
            reader.setScaledSize(decoded);
            const QImage image = reader.read();
            QBuffer out(&bytes);
            // BMP: the engine decodes it in no time, and nothing is lost on the way.
            if (image.isNull() || !out.open(QIODevice::WriteOnly) || !image.save(&out, "BMP"))
                bytes.clear();
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guarded, bytes] {
            if (!guarded)
                return; // the page went on meanwhile
            if (bytes.isEmpty()) {
                guarded->fail(QWebEngineUrlRequestJob::RequestFailed);
                return;
            }
            auto *buffer = new QBuffer(guarded);
            buffer->setData(bytes);
            buffer->open(QIODevice::ReadOnly);
            guarded->reply(QByteArrayLiteral("image/bmp"), buffer);
        });
    });
}

} // namespace shrunk
