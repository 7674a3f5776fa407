#pragma once

#include "Location.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <functional>

class QWebEngineProfile;
class QWebEngineView;
class OfflineInterceptor;

// The viewer's browser: a web view that fills the widget, in a private off-the-record profile.
// The program reaches it only through Navigate and Offline.
class TWebBrowser : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Offline READ Offline WRITE setOffline)

public:
    explicit TWebBrowser(QWidget *parent = nullptr);
    ~TWebBrowser() override;

    // Must run before the QApplication exists: the engine reads these settings at its start.
    static void prepareEngine();

    // Starts loading the location and returns at once.
    void Navigate(const QString &location);

    // While offline, nothing is fetched from the network; starts true.
    bool Offline() const { return m_offline; }
    void setOffline(bool offline);

    // The web view inside, for tests that look at what is shown.
    QWebEngineView *view() const { return m_view; }

private:
    void showOfflinePage(const QUrl &url);
    void showTerminatedPage();
    void showNotShownPage(const QUrl &url);
    // Whether `url` is a local JPEG that the picture page shows; if so, `show` gets it, its size
    // and whether it may show as its shrunk decode.
    bool pictureIn(const QUrl &url,
                   const std::function<void(const QUrl &, QSize, bool)> &show) const;

    bool m_offline = true;
    quint64 m_navigation = 0; // counts Navigate calls, so late page events don't override one
    QUrl m_pendingUrl;        // the main frame's latest accepted navigation
    QTemporaryDir m_scratch;  // the engine's own scratch folders, gone with the browser
    QString m_picturePage;    // shows local JPEGs, one after another
    quint64 m_pictureNavigation = 0; // the Navigate that loaded the picture page
    bool m_pictureReady = false;     // the picture page is shown and can show the next picture
    QUrl m_pictureLoading;           // the picture page being loaded by Navigate, until it ends
    QStringList m_pendingPictures;   // later pictures' scripts, run once that page is loaded
    int m_picturesInPage = 0;        // pictures the picture page has shown
    static constexpr int PicturesPerPage = 8;
    void endPictureLoad();
    // Drops the oldest pending pictures beyond those the page keeps waiting.
    void keepLatestPending();
    // Loads the fresh picture page m_pictureLoading once the page shown has stopped; `script`
    // shows this Navigate's picture.
    void renewPicturePage(const QString &script);
    QWebEngineProfile *m_profile = nullptr;
    OfflineInterceptor *m_interceptor = nullptr;
    QWebEngineView *m_view = nullptr;

    friend class BrowserPage;
};
