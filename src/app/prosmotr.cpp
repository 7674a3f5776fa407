// Prosmotr: shows pictures, HTML pages and web addresses in one window, from a playlist or as a
// timed slide show.
#include "Forms.h"
#include "TApplication.h"
#include "TWebBrowser.h"

int main(int argc, char **argv) {
    TWebBrowser::prepareEngine();
    TApplication app(argc, argv);
    return app.Run([&app] { createForms(app); });
}
