#pragma once

#include "TForm.h"
#include "ui_Address.h"

// The address window: Enter in its one field shows the field's text in the viewer.
class TForm4 : public TForm, public Ui::TForm4 {
    Q_OBJECT
public:
    TForm4();

    // Every character typed into the field, before the field handles it; Key is never changed.
    void Edit1KeyPress(QObject *Sender, char &Key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

extern TForm4 *Form4;
