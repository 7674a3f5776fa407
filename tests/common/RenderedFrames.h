#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <utility>

// Calls `rendered` right after each frame a web view renders, in the rendering thread, where the
// frame just drawn can still be read. The view makes the Qt Quick widget that renders the page
// with its first page and may make a new one later, so the hook looks again whenever a load
// starts or ends.
class RenderedFrames : public QObject {
public:
    RenderedFrames(QWebEngineView *view, std::function<void()> rendered)
        : m_view(view), m_rendered(std::move(rendered)) {
        connect(view->page(), &QWebEnginePage::loadStarted, this, [this] { hook(); });
        connect(view->page(), &QWebEnginePage::loadFinished, this, [this] { hook(); });
        hook();
    }
    // The widget rendering the view's frames; null while the view has none.
    QQuickWidget *widget() const { return m_hooked; }
    // Follows the view to the widget it renders through now.
    void hook() {
        QQuickWidget *widget = m_view->findChild<QQuickWidget *>();
        if (!widget || widget == m_hooked)
            return;
        if (m_hooked)
            disconnect(m_hooked->quickWindow(), nullptr, this, nullptr);
        m_hooked = widget;
        connect(widget->quickWindow(), &QQuickWindow::afterRendering, this,
                [this] { m_rendered(); }, Qt::DirectConnection);
    }

private:
    QWebEngineView *m_view;
    std::function<void()> m_rendered;
    QPointer<QQuickWidget> m_hooked;
};
