#include "Forms.h"

#include "Address.h"
#include "Index.h"
#include "ListNameDlg.h"
#include "LoadList.h"
#include "Main.h"
#include "Options.h"
#include "ShowSlide.h"
#include "TApplication.h"

#include <QIcon>

void createForms(TApplication &app) {
    // The resources live in a static library: make sure they are linked in and registered.
    Q_INIT_RESOURCE(resources);
    app.setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
    app.CreateForm(Form1);
    app.CreateForm(Form2);
    app.CreateForm(Form3);
    app.CreateForm(Form4);
    app.CreateForm(Form5);
    app.CreateForm(Form6);
    app.CreateForm(Form7);
}
