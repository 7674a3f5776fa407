#include "LoadList.h"

#include "HandlerGuard.h"
#include "Index.h"
#include "ListFile.h"
#include "ListsFolder.h"

#include <QKeyEvent>

TForm7 *Form7 = nullptr;

TForm7::TForm7() {
    Form7 = this;
    setupUi(this);
}

void TForm7::FormShow() {
    QByteArray folder = ListsFolder::path();
    if (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    // The lists folder stays the same during a run, so the names are read at the first showing
    // only; later showings keep the snapshot and its selection. A folder not made yet (no list
    // saved so far) lists nothing and is looked at again next time.
    if (QString::fromLocal8Bit(folder).compare(QString::fromLocal8Bit(FileListBox1->Directory()),
                                               Qt::CaseInsensitive) == 0)
        return;
    FileListBox1->setDirectory(folder);
}

void TForm7::FileListBox1DblClick() try {
    // Nothing selected, or the file is gone since the names were read: nothing happens. Read
    // before the playlist is touched, so a file that cannot be read leaves it as it was.
    std::optional<QByteArray> text = ListFile::readIfRegular(FileListBox1->FileName());
    if (!text)
        return;
    Form2->ListBox1->replace(
        [&](ByteList &entries) { ListFile::parse(std::move(*text), entries); });
    close();
} catch (...) {
    showHandlerError();
}

void TForm7::keyPressEvent(QKeyEvent *event) {
    // The list leaves Enter and Esc to its window: the keyboard's way to load and to close.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (FileListBox1->ItemIndex() >= 0)
                FileListBox1DblClick();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
    }
    TForm::keyPressEvent(event);
}
