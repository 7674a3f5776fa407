#pragma once

#include "TForm.h"
#include "ui_LoadList.h"

// The list chooser: the list files of the lists folder, read once per run; a double-click on
// one, or Enter on the selected one, replaces the playlist with it and closes the chooser; Esc
// closes it.
class TForm7 : public TForm, public Ui::TForm7 {
    Q_OBJECT
public:
    TForm7();

public slots:
    void FileListBox1DblClick();

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent *event) override;
};

extern TForm7 *Form7;
