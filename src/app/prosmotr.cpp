// Prosmotr: shows pictures, HTML pages and web addresses in one window, from a playlist or as a
// timed slide show.
#include "CommandLine.h"
#include "Forms.h"
#include "HandlerGuard.h"
#include "TApplication.h"
#include "TWebBrowser.h"

#include <QTimer>

int main(int argc, char **argv) {
    if (const std::optional<int> code = CommandLine::answerAtOnce(argc, argv))
        return *code;
    TApplication::prepareFonts();
    TWebBrowser::prepareEngine();
    // Qt takes its own options (-display, -platform...) out of argv here.
    TApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(PROSMOTR_VERSION));
    QList<QByteArray> files;
    if (const std::optional<int> code = CommandLine::parse(argc, argv, files))
        return *code;
    return app.Run([&app, &files] {
        createForms(app);
        // Opened from the loop, so a list that cannot be read goes to the error box, as it
        // would from the chooser, and the program goes on.
        if (!files.isEmpty())
            QTimer::singleShot(0, &app, [files] {
                try {
                    CommandLine::openAtStart(files);
                } catch (...) {
                    showHandlerError();
                }
            });
    });
}
