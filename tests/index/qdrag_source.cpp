// A drag source as a file manager built on Qt is one: a small window that starts a QDrag of file
// URLs when the mouse is pressed on it, driven from outside by real pointer input.
// Usage: qdrag_source URI...   Prints "ready WINDOW-ID" once it is shown, "pressed" when the drag
// starts, and "done ACTION" (copy, move, link or ignore) when it has ended. It runs on, as a file manager does, since the
// target fetches the data after the drop; end it with SIGTERM.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {
class Source : public QWidget {
public:
    explicit Source(QList<QUrl> urls) : m_urls(std::move(urls)) {
        setWindowTitle(QStringLiteral("drag source"));
        resize(120, 80);
        move(40, 600);
    }

protected:
    void showEvent(QShowEvent *) override {
        std::printf("ready %llu\n", static_cast<unsigned long long>(winId()));
        std::fflush(stdout);
    }
    void mousePressEvent(QMouseEvent *) override {
        std::printf("pressed\n");
        std::fflush(stdout);
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setUrls(m_urls);
        drag->setMimeData(data);
        const Qt::DropAction action =
            drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        const char *name = action == Qt::CopyAction   ? "copy"
                           : action == Qt::MoveAction ? "move"
                           : action == Qt::LinkAction ? "link"
                                                      : "ignore";
        std::printf("done %s\n", name);
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_urls;
};
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls << QUrl::fromEncoded(argv[i]);
    Source source(urls);
    source.show();
    return app.exec();
}
