#include "Index.h"

#include "Address.h"
#include "Exception.h"
#include "FileSystem.h"
#include "HandlerGuard.h"
#include "ListFile.h"
#include "ListNameDlg.h"
#include "ListsFolder.h"
#include "LoadList.h"
#include "Main.h"
#include "ModalScope.h"
#include "Options.h"
#include "ShowSlide.h"
#include "TApplication.h"
#include "UriList.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QSysInfo>

TForm2 *Form2 = nullptr;

namespace {
// The open-file dialog's filters. Patterns match without regard to case, as users of pictures
// named PHOTO.JPG expect; "Все файлы" shows every file, dotted or not.
QString caseless(const QString &pattern) {
    QString out;
    for (QChar c : pattern) {
        if (c.isLetter())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

QStringList openFilters() {
    QStringList pictures;
    for (const char *p :
         {"*.bmp", "*.jpg", "*.jpeg", "*.gif", "*.tif", "*.tiff", "*.png", "*.webp", "*.svg"})
        pictures << caseless(QLatin1String(p));
    // Pages on Linux are mostly named .html.
    const QString pages =
        caseless(QStringLiteral("*.htm")) + QLatin1Char(' ') + caseless(QStringLiteral("*.html"));
    return {QStringLiteral("Все файлы (*)"),
            QStringLiteral("Картинки (%1)").arg(pictures.join(QLatin1Char(' '))),
            QStringLiteral("Web (%1)").arg(pages)};
}

// X keycodes of the keys that carry O, S, L and Esc on the standard PC keyboard, for layouts
// (Cyrillic, for one) where those keys give no Latin letter.
constexpr quint32 KeycodeO = 32, KeycodeS = 39, KeycodeL = 46, KeycodeEsc = 9;

bool isLatinOrControlKey(int key) {
    return key < 0x100 || (key >= Qt::Key_Escape && key <= Qt::Key_Direction_R);
}

// The local files a drag carries, folders left out (their files are not taken either).
QList<QByteArray> droppedFiles(const QMimeData *data) {
    QList<QByteArray> files;
    const QString uriList = QStringLiteral("text/uri-list");
    if (!data || !data->hasFormat(uriList))
        return files;
    for (QByteArray &path :
         UriList::localPaths(data->data(uriList), QSysInfo::machineHostName().toUtf8())) {
        if (!FileSystem::isFolder(path))
            files << std::move(path);
    }
    return files;
}

// A drop is only ever a copy, so the source never deletes its files because we took them.
bool takeAsCopy(QDropEvent *event, bool wanted) {
    if (wanted && !QApplication::activeModalWidget() &&
        (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return true;
    }
    event->ignore();
    return false;
}
} // namespace

TForm2::TForm2() {
    Form2 = this;
    setupUi(this);
    N3->setSeparator(true);
    // The menu keys are matched by the window itself (eventFilter), not by Qt's shortcut map,
    // which misses them under non-Latin layouts; the shortcuts stay for display in the menu.
    for (QAction *a : {N2, N9, N10, N4})
        a->setShortcutContext(Qt::WidgetShortcut);
    qApp->installEventFilter(this);
}

void TForm2::FormCreate() {
    BitBtn1->setText(QString());
}

QAction *TForm2::menuKey(const QKeyEvent *event) const {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return nullptr;
    const int key = event->key();
    if (isLatinOrControlKey(key)) {
        switch (key) {
        case Qt::Key_O:
            return N2;
        case Qt::Key_S:
            return N9;
        case Qt::Key_L:
            return N10;
        case Qt::Key_Escape:
            return N4;
        default:
            return nullptr;
        }
    }
    switch (event->nativeScanCode()) {
    case KeycodeO:
        return N2;
    case KeycodeS:
        return N9;
    case KeycodeL:
        return N10;
    case KeycodeEsc:
        return N4;
    default:
        return nullptr;
    }
}

bool TForm2::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this) {
        auto *key = static_cast<QKeyEvent *>(event);
        // While the menu bar has the keyboard the keys are its own: Esc leaves it.
        if (watched == MainMenu1 || MainMenu1->hasFocus())
            return TForm::eventFilter(watched, event);
        // F10 opens the menu bar at its first menu, as on the desktop around it.
        if (type == QEvent::KeyPress && key->key() == Qt::Key_F10 &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            MainMenu1->setActiveAction(N1->menuAction());
            return true;
        }
        // Menu keys go before the focused control sees them.
        if (QAction *action = menuKey(key)) {
            if (type == QEvent::ShortcutOverride) {
                key->accept();
                return false;
            }
            action->trigger();
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

void TForm2::FormResize() {
    // The rule works on the outer height, caption, menu bar and borders included.
    const int H = frameGeometry().height();
    ListBox1->setGeometry(0, 0, ClientArea->width(), qMax(0, H - 80));
    for (QWidget *button : {static_cast<QWidget *>(Button1), static_cast<QWidget *>(Button2),
                            static_cast<QWidget *>(BitBtn1)})
        button->move(button->x(), H - 73);
}

void TForm2::FormCloseQuery(bool &canClose) {
    canClose = false;
}

void TForm2::Button1Click() try {
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(openFilters());
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!m_openFilter.isEmpty())
        dialog.selectNameFilter(m_openFilter);
    if (!m_openFile.isEmpty())
        dialog.selectFile(m_openFile);
    // The folders visited before, for this run only: nothing of the dialog is stored.
    dialog.setHistory(m_openHistory);
    int result;
    {
        ModalScope modal;
        result = dialog.exec();
    }
    if (result != QDialog::Accepted)
        return;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return;
    m_openFilter = dialog.selectedNameFilter();
    m_openFile = files.front();
    m_openHistory = dialog.history();
    QList<QByteArray> entries;
    entries.reserve(files.size());
    for (const QString &file : files)
        entries << QFile::encodeName(QFileInfo(file).absoluteFilePath());
    appendFiles(entries);
} catch (...) {
    showHandlerError();
}

void TForm2::appendFiles(const QList<QByteArray> &files) {
    // A name with a line break would come back from a list file as other entries, naming
    // nothing; such files are left out and named in the error box.
    QList<QByteArray> entries, refused;
    entries.reserve(files.size());
    for (const QByteArray &file : files)
        (ListFile::canHold(file) ? entries : refused) << file;
    ListBox1->appendMany(entries);
    if (!refused.isEmpty())
        throw lineBreakInName(refused);
}

void TForm2::ListBox1Click() try {
    const int selected = ListBox1->ItemIndex();
    if (selected < 0)
        return;
    const QByteArray entry = ListBox1->entry(selected);
    if (!FileSystem::isRegularFile(entry))
        return;
    Form1->WebBrowser1->Navigate(QFile::decodeName(entry));
} catch (...) {
    showHandlerError();
}

void TForm2::Button2Click() {
    Form1->close();
}

void TForm2::BitBtn1Click() {
    ListBox1->Clear();
}

void TForm2::N6Click() {
    Form3->Show();
}

void TForm2::N7Click() {
    Form4->Show();
}

void TForm2::N8Click() {
    Form5->Show();
}

void TForm2::N9Click() try {
    if (Form6->ShowModal() != mrOk)
        return;
    // The dialog has closed by now; a failure goes to the error box.
    const QByteArray folder = ListsFolder::path();
    ListsFolder::prepare(folder);
    ListFile::save(folder, QFile::encodeName(Form6->Edit1->text()), ListBox1->entries());
} catch (...) {
    showHandlerError();
}

void TForm2::N10Click() {
    Form7->ShowModal();
}

void TForm2::dragEnterEvent(QDragEnterEvent *event) {
    m_dropWanted = !droppedFiles(event->mimeData()).isEmpty();
    takeAsCopy(event, m_dropWanted);
}

void TForm2::dragMoveEvent(QDragMoveEvent *event) {
    takeAsCopy(event, m_dropWanted);
}

void TForm2::dropEvent(QDropEvent *event) try {
    const QList<QByteArray> files = droppedFiles(event->mimeData());
    if (takeAsCopy(event, !files.isEmpty()))
        appendFiles(files);
} catch (...) {
    showHandlerError();
}
