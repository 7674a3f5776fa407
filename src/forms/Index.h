#pragma once

#include "TForm.h"
#include "ui_Index.h"

#include <QByteArray>
#include <QStringList>

// The Index window: the playlist, the open, exit and clear commands, and the program's menu.
class TForm2 : public TForm, public Ui::TForm2 {
    Q_OBJECT
public:
    TForm2();

    void FormCreate() override;
    void FormCloseQuery(bool &canClose) override;

    // Which menu command a key press is, matched on the key itself: a bare O, S, L or Esc,
    // whatever the keyboard layout. Returns nullptr for any other key.
    QAction *menuKey(const QKeyEvent *event) const;

    // Appends files chosen, dropped or named at start, except those a list file could not hold,
    // which it then names in a FileNameError.
    void appendFiles(const QList<QByteArray> &files);

public slots:
    void Button1Click();  // open
    void Button2Click();  // exit
    void BitBtn1Click();  // clear
    void ListBox1Click(); // show the selected entry
    void N6Click();       // slides window
    void N7Click();       // address window
    void N8Click();       // settings window
    void N9Click();       // save the list
    void N10Click();      // load a list

protected:
    void FormResize() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Files dragged in from a file manager are appended as the open command appends them.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The open-file dialog remembers the filter and first file of the last accepted opening.
    QString m_openFilter;
    QString m_openFile;
    QStringList m_openHistory;
    bool m_dropWanted = false; // the drag under way carries files to add
};

extern TForm2 *Form2;
