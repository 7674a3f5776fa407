#pragma once

#include "TForm.h"
#include "ui_Options.h"

class TForm5 : public TForm, public Ui::TForm5 {
    Q_OBJECT
public:
    TForm5();
};

extern TForm5 *Form5;
