#pragma once

#include "TForm.h"
#include "ui_ListNameDlg.h"

class TForm6 : public TForm, public Ui::TForm6 {
    Q_OBJECT
public:
    TForm6();
};

extern TForm6 *Form6;
