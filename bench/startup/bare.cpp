// The baseline of the start-up benchmark: a window of the viewer's size holding only a web view,
// set up the way the engine needs it on this machine and nothing more.
#include <QApplication>
#include <QWebEngineView>

#include <unistd.h>

int main(int argc, char **argv) {
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("bare view"));
    view.setGeometry(192, 107, 542, 350);
    view.show();
    return app.exec();
}
