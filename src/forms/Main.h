#pragma once

#include "TForm.h"
#include "ui_Main.h"

// The viewer window: holds nothing but the browser, which fills it. The program's main window.
class TForm1 : public TForm, public Ui::TForm1 {
    Q_OBJECT
public:
    TForm1();

    void FormKeyPress(QObject *Sender, char &Key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

extern TForm1 *Form1;
