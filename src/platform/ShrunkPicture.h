#pragma once

// A local JPEG larger than the viewer, shown the way the engine shows a lone picture (fitted,
// centred, a click toggles natural size) but served to the engine already decoded at the size it
// is shown. Below an eighth of its size the engine decodes such a picture whole and shrinks it,
// which takes seconds and hundreds of MiB for a camera's photograph; a scaled JPEG decode takes a
// fraction of that. The original is loaded only when the user zooms in.

#include <QSize>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace shrunk {

// The scheme of the shrunk decodes: "<scheme>:<path>?w=W&h=H" is the picture at <path> decoded at
// W x H. Local: only local pages may load it.
extern const QByteArray Scheme;

// Must run before the QApplication exists.
void registerScheme();

// The size at which a local JPEG shows, when `url` names one; an empty size otherwise.
QSize jpegSize(const QUrl &url);

// The page that shows a local JPEG, and its address (a copy of the page at `pagePath`) for the
// picture at `file`, of natural size `size`; fitted, it shows the shrunk decode if `mayShrink`.
// `load` marks the address as the browser's load of that number, read back by loadOf.
QByteArray pageSource();
QUrl pageUrl(const QString &pagePath, quint64 load, const QUrl &file, QSize size, bool mayShrink);
quint64 loadOf(const QUrl &url);
// Pictures that page keeps waiting for their turn on screen, one a frame; older ones give way.
constexpr int WaitingPictures = 4;
// The script that shows another picture in that page, once loaded.
QString showScript(const QUrl &file, QSize size, bool mayShrink);

// Answers requests of the scheme with decodes made off the user-interface thread.
class SchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override;
};

} // namespace shrunk
