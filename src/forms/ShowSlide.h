#pragma once

#include "TForm.h"
#include "ui_ShowSlide.h"

class TForm3 : public TForm, public Ui::TForm3 {
    Q_OBJECT
public:
    TForm3();
};

extern TForm3 *Form3;
