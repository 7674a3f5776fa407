#pragma once

#include "TForm.h"
#include "ui_ListNameDlg.h"

// The list-name dialog: asks for the name under which the save command stores the playlist.
// "Принять" is the default button and "Отмена" the cancel button; both act through their modal
// results.
class TForm6 : public TForm, public Ui::TForm6 {
    Q_OBJECT
public:
    TForm6();

public slots:
    void Edit1Change();

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

extern TForm6 *Form6;
