#pragma once

#include "TForm.h"
#include "ui_LoadList.h"

// The list chooser: the list files of the lists folder, read once per run; a double-click on
// one replaces the playlist with it and closes the chooser.
class TForm7 : public TForm, public Ui::TForm7 {
    Q_OBJECT
public:
    TForm7();

public slots:
    void FileListBox1DblClick();

protected:
    void FormShow() override;
};

extern TForm7 *Form7;
