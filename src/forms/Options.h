#pragma once

#include "TForm.h"
#include "ui_Options.h"

// The settings window: the viewer's display mode and the browser's offline mode.
class TForm5 : public TForm, public Ui::TForm5 {
    Q_OBJECT
public:
    TForm5();

public slots:
    void RadioGroup1Click(); // display mode
    void CheckBox1Click();   // offline mode
};

extern TForm5 *Form5;
