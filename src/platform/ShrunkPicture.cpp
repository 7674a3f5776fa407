/*
 * Shows pictures in a local HTML page that can take a decode of just the size needed instead of
 * the whole file. The page is opened with the address from pageUrl(), and further pictures are
 * handed to it by running the text from showScript(). For a fitted picture that may be shrunk, the
 * page requests an address of the program's own scheme; SchemeHandler decodes the file on a pool
 * thread and replies on the application's thread. If that fails, the page turns to the file
 * itself. registerScheme() has to run before any web engine object is created.
 */
#include "ShrunkPicture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace shrunk {

// Macros rather than constants, because adjacent string literals are joined into the page's text
// at compile time. Nothing is expanded inside a raw string, so the literal in pageSource() is
// closed and reopened around each of them.
#define SCHEME "prosmotr-shrunk"
#define WAITING "4"
// The script needs the count as text and the C++ side as a number; changing only one of them stops
// the build here.
static_assert(WaitingPictures == 4, "the page's count is WAITING");
const QByteArray Scheme = QByteArrayLiteral(SCHEME);

void registerScheme() {
    QWebEngineUrlScheme scheme(Scheme);
    // Path syntax means no host or port: what follows the colon is the file's path, as the page
    // builds it from the picture's address.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // As a local scheme it ranks with file addresses: the picture page, itself a local file, may
    // load from it, and pages from the network may not.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// Gives the size as shown on screen, taken from the file's header without decoding the picture. An
// empty size stands for everything else: an address that is not local, a file that cannot be read,
// another format.
QSize jpegSize(const QUrl &url) {
    if (!url.isLocalFile())
        return {};
    QImageReader reader(url.toLocalFile());
    if (reader.format() != "jpeg")
        return {};
    // This is the size as stored. The Rotate90 bit tested next is set for both quarter turns,
    // mirrored or not, so one test is enough: 4000 x 3000 becomes 3000 x 4000.
    QSize size = reader.size();
    // The engine turns a picture as its EXIF orientation says.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

// In the script, p is the picture on screen, img its element, and turns holds those waiting. An
// example for place(): in a 1000 x 800 window a 4000 x 3000 picture gets the scale min(0.25,
// 0.267), so 1000 x 750; at a device pixel ratio of 1.5 the decode is requested at 1500 x 1125.
// That size is kept in got, so a smaller window goes on using the same source and only a larger
// need makes a new request.
QByteArray pageSource() {
    // The engine's own picture page, laid out alike: fitted while larger than the window, natural
    // size once the user clicks (centred on the click), back on the next click. Fitted, a picture
    // the browser says may be shrunk shows as its shrunk decode, asked again only when the window
    // outgrows it. A page among the files, not made in memory: the engine would give such a page
    // a process of its own. The browser shows the next picture in the same page, which takes a
    // third less time than a new page; the picture before stays on screen until the next one's
    // bytes are there, as it does while the engine loads a new page.
    return QByteArray(R"page(<html style="height: 100%;"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, minimum-scale=0.1"><title></title></head>
<body style="margin: 0px; background: #0e0e0e; height: 100%; display: flex"><script>
(function () {
  const STYLE = "display: block;-webkit-user-select: none;margin: auto;flex: none;" +
                "background-color: hsl(0, 0%, 90%);transition: background-color 300ms;";
  let p = null, img = null, shrink = true, current = "", asked = 0, shown = 0;
  function picture(w, h, original, mayShrink) {
    const path = new URL(original).pathname;
    return { w: w, h: h, original: original, mayShrink: mayShrink, got: [0, 0],
             shrunk: ")page" SCHEME R"page(:" + path,
             name: decodeURIComponent(path.substring(path.lastIndexOf("/") + 1)) };
  }
  const fits = (q) => q.w <= innerWidth && q.h <= innerHeight;
  const scale = (q) => Math.min(innerWidth / q.w, innerHeight / q.h);
  // What element `el` shows of picture q: source, size, pointer.
  function place(el, q, zoomed, src) {
    if (fits(q)) {
      el.removeAttribute("width"); el.removeAttribute("height"); el.style.cursor = "";
      return q.original;
    }
    if (zoomed) {
      el.width = q.w; el.height = q.h; el.style.cursor = "zoom-out"; return q.original;
    }
    const s = scale(q), w = Math.trunc(q.w * s), h = Math.trunc(q.h * s);
    el.width = w; el.height = h; el.style.cursor = "zoom-in";
    if (!q.mayShrink) return q.original;
    const pw = Math.ceil(w * devicePixelRatio), ph = Math.ceil(h * devicePixelRatio);
    if (src.startsWith(q.shrunk + "?") && pw <= q.got[0] && ph <= q.got[1]) return src;
    q.got = [pw, ph];
    return q.shrunk + "?w=" + pw + "&h=" + ph;
  }
  function use(el, src) { if (el.getAttribute("src") !== src) el.src = src; }
  function show() {
    current = place(img, p, !shrink, current); use(img, current);
  }
  function element(q) {
    const el = document.createElement("img");
    el.setAttribute("style", STYLE);
    el.addEventListener("error", () => {
      // A shrunk decode that failed gives way to the file itself.
      if (el.getAttribute("src") !== q.original) {
        if (el === img) current = q.original;
        use(el, q.original);
      } else if (el.arrived) {
        el.arrived();
      }
    });
    el.addEventListener("load", () => { if (el.arrived) el.arrived(); });
    el.addEventListener("click", (e) => {
      if (el !== img || fits(p)) return;
      shrink = !shrink;
      const s = scale(p), x = e.clientX - img.offsetLeft, y = e.clientY - img.offsetTop;
      show();
      if (!shrink) scrollTo(x / s - innerWidth / 2, y / s - innerHeight / 2);
    });
    return el;
  }
  // Each picture shown is an entry of the page's history, its address naming the picture, as
  // when the engine showed each file itself: a reload, back and forward show what they name.
  const query = new URLSearchParams(location.search);
  function entry(q) {
    query.set("w", q.w); query.set("h", q.h); query.set("shrink", q.mayShrink ? "1" : "0");
    query.set("src", q.original);
    return "?" + query.toString();
  }
  function showFrom(search) {
    const at = new URLSearchParams(search);
    showPicture(+at.get("w"), +at.get("h"), at.get("src"), at.get("shrink") === "1", false);
  }
  function showPicture(w, h, original, mayShrink, newEntry, args) {
    const q = picture(w, h, original, mayShrink), el = element(q), mine = ++asked;
    const src = place(el, q, false, ""), placed = innerWidth + "x" + innerHeight;
    const title = q.name + " (" + q.w + "\u00d7" + q.h + ")";
    const done = () => {
      if (mine < shown || el === img) return false; // a later picture is on screen already
      shown = mine; p = q; shrink = true; current = el.getAttribute("src");
      if (document.title !== title) document.title = title;
      if (newEntry) history.pushState(null, "", entry(q));
      if (img) img.replaceWith(el); else document.body.appendChild(el);
      img = el;
      scrollTo(0, 0);
      return true;
    };
    if (mine > 1) {
      // Swapped in once its bytes are there, not decoded by the page: the engine then decodes
      // it for the screen at the size shown, as it does for a picture file of its own.
      const turn = { swap: done, ready: false, args: args };
      turns.push(turn);
      if (turns.length > )page" WAITING R"page() turns.shift();
      el.arrived = () => {
        if (!turn.ready) turn.at = performance.now();
        turn.ready = true;
        take(false);
      };
      use(el, src);
    } else {
      // The page's first picture holds the turn until its bytes are there and it is painted.
      // Named at once, as the engine names a picture file it shows; put in place once all its
      // bytes are there: put in place before, a 12-megapixel photograph took a decode's time
      // longer to reach the screen in one load of three.
      holding = true;
      document.title = title;
      const arrive = (inFrame) => {
        if (!el.arrived) return;
        el.arrived = null;
        done();
        if (placed !== innerWidth + "x" + innerHeight) show(); // the window changed meanwhile
        afterFrames(inFrame ? 1 : 2);
      };
      el.arrived = () => arrive(false);
      use(el, src);
      // Its load event may come once the next frame has begun: looked at as each frame begins.
      const look = () => {
        if (!el.arrived) return;
        if (el.complete && el.naturalWidth) arrive(true); else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    }
  }
  // Pictures handed over and not on screen yet, in their order. One new picture a frame: of two
  // swapped in before the same frame, the first would never be on screen. Each waits for its
  // bytes and for the ones before it, though not for long: a slow decode before it gives way, as
  // do the oldest of too many, so the latest shows last and soon.
  const turns = [];
  let holding = false, stopped = false, later = 0;
  function take(inFrame) {
    while (!holding && !stopped && turns.length) {
      if (!turns[0].ready) {
        const ready = turns.find((t) => t.ready);
        const wait = ready ? ready.at + 30 - performance.now() : 0;
        if (wait <= 0 && ready) {
          turns.shift();
          continue;
        }
        if (ready && !later) later = setTimeout(() => { later = 0; take(false); }, wait);
        return;
      }
      if (!turns.shift().swap()) continue;
      holding = true;
      // A frame runs its animation callbacks before it paints: a swap made in one is painted in
      // that frame, a swap made before a frame in the next one.
      afterFrames(inFrame ? 1 : 2);
    }
  }
  function afterFrames(n) {
    requestAnimationFrame(() => {
      if (n > 1) return afterFrames(n - 1);
      holding = false;
      take(true);
    });
  }
  // The page stops showing pictures and gives those handed over but not shown yet, oldest first.
  window.prosmotrStop = () => {
    stopped = true;
    return turns.filter((t) => t.args).map((t) => t.args);
  };
  window.prosmotrShow = (...args) => {
    if (!stopped) showPicture(...args, true, args);
  };
  addEventListener("resize", () => { if (img) show(); });
  addEventListener("popstate", () => showFrom(location.search));
  showFrom(location.search);
})();
</script></body></html>
)page");
}

// The names w, h, shrink and src must match those that showFrom() reads in the page. The load
// number is not used by the script, but entry() changes only the other four, so it stays in the
// address of each later history entry and loadOf() still finds it.
QUrl pageUrl(const QString &pagePath, quint64 load, const QUrl &file, QSize size, bool mayShrink) {
    QUrl url = QUrl::fromLocalFile(pagePath);
    // The source comes last because each arg() searches the whole text for place markers, and an
    // escape such as %20 would look like one. It is encoded a second time, %20 becoming %2520,
    // since URLSearchParams takes one layer off and must leave a valid address; this also keeps an
    // ampersand in a file name from splitting the query.
    url.setQuery(
        QStringLiteral("load=%1&w=%2&h=%3&shrink=%4&src=%5")
            .arg(load)
            .arg(size.width())
            .arg(size.height())
            .arg(mayShrink ? 1 : 0)
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(file.toString(QUrl::FullyEncoded)))),
        QUrl::StrictMode);
    return url;
}

// An address with no load number, or with one that cannot be read, gives 0.
quint64 loadOf(const QUrl &url) {
    return QUrlQuery(url).queryItemValue(QStringLiteral("load")).toULongLong();
}

QString showScript(const QUrl &file, QSize size, bool mayShrink) {
    // The order is that of the first four parameters of the page's showPicture().
    const QJsonArray arguments{size.width(), size.height(), file.toString(QUrl::FullyEncoded),
                               mayShrink};
    return QStringLiteral("prosmotrShow(...%1)")
        .arg(QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
}

// Returns before the picture is decoded; the job stays open until the reply or failure comes from
// the application's thread, so a large photograph does not hold up the windows.
void SchemeHandler::requestStarted(QWebEngineUrlRequestJob *job) {
    const QUrl url = job->requestUrl();
    const QUrlQuery query(url);
    const QSize size(query.queryItemValue(QStringLiteral("w")).toInt(),
                     query.queryItemValue(QStringLiteral("h")).toInt());
    // The path is needed as the file system knows it, with %20 turned back into a space; the size
    // in the query is not part of it.
    const QString path = url.path(QUrl::FullyDecoded);
    // A missing or unreadable number became 0 above and counts as empty, as a negative one does.
    // The upper limit bounds the memory of one decode: 16384 x 16384 at four bytes a pixel is 1
    // GiB.
    if (size.isEmpty() || size.width() > 16384 || size.height() > 16384) {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    // The engine may delete the job while the decode is running. The worker only carries this
    // pointer along; it is looked into on the application's thread.
    QPointer<QWebEngineUrlRequestJob> guarded(job);
    QThreadPool::globalInstance()->start([guarded, path, size] {
        QImageReader reader(path);
        // The BMP sent back has no orientation of its own, so the pixels must already be upright.
        reader.setAutoTransform(true);
        // The page asks in upright measures: for 750 x 1000 from a picture stored on its side, the
        // decode is made at 1000 x 750 and then turned.
        QSize decoded = size;
        // The scaled size applies before the turn.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            decoded.transpose();
        // Stays empty when the format is another, or when decoding or writing fails; the reply
        // below takes empty as failure.
        QByteArray bytes;
        if (reader.format() == "jpeg") {
            // Has to be set before read(): the JPEG decoder can then reduce while it decodes,
            // which is much quicker than scaling a full picture afterwards.
            reader.setScaledSize(decoded);
            const QImage image = reader.read();
            QBuffer out(&bytes);
            // BMP: the engine decodes it in no time, and nothing is lost on the way.
            if (image.isNull() || !out.open(QIODevice::WriteOnly) || !image.save(&out, "BMP"))
                bytes.clear();
        }
        // Called from a pool thread for an object of the application's thread, so the function is
        // queued and runs there, where the job may be used.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guarded, bytes] {
            if (!guarded)
                return; // the page went on meanwhile
            if (bytes.isEmpty()) {
                // The page's error listener answers this by loading the original file.
                guarded->fail(QWebEngineUrlRequestJob::RequestFailed);
                return;
            }
            // The engine reads from the buffer after reply() has returned, so it must live as long
            // as the job; as the job's child it is deleted with it.
            auto *buffer = new QBuffer(guarded);
            buffer->setData(bytes);
            // The device must be open for reading when it is handed over.
            buffer->open(QIODevice::ReadOnly);
            guarded->reply(QByteArrayLiteral("image/bmp"), buffer);
        });
    });
}

} // namespace shrunk
