/*
 * Shows a folder's file names by passing a sorted snapshot to a list model, whose rows a delegate
 * draws. Setting a folder, refreshing and changing the mask while a folder is listed all run
 * through setDirectory, which enters the folder before readNames fills the model. Selection and
 * current row are separate states here: the index and path methods follow the selection, while the
 * arrow keys can start from a current row that is not selected.
 */
#include "TFileListBox.h"

#include "FolderListing.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cerrno>

#include <unistd.h>

namespace {
// One row per name, the given height, the text 2 pixels from the left edge.
class NameDelegate : public QStyledItemDelegate {
public:
    explicit NameDelegate(TFileListBox *list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        return QSize(m_list->viewport()->width(), m_list->ItemHeight());
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group =
            !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (option.state & QStyle::State_Active) ? QPalette::Active
                                                    : QPalette::Inactive;
        if (selected)
            painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        painter->setFont(option.font);
        painter->setPen(
            option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        if ((option.state & QStyle::State_HasFocus) && m_list->hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.backgroundColor =
                option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
            m_list->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_list);
        }
    }

private:
    const TFileListBox *m_list;
};

// The busy pointer from a given moment until the reading ends, however it ends.
class BusyPointer {
public:
    void show() {
        // Qt stacks override cursors and the destructor pops just one, so repeated calls from the
        // reading callback must not push another.
        if (m_shown)
            return;
        m_shown = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyPointer() {
        if (m_shown)
            QApplication::restoreOverrideCursor();
    }

private:
    bool m_shown = false;
};

// Doubles the buffer until the path and its terminating null fit: a 300-byte path fails with
// ERANGE at 256 and succeeds at 512. Another error gives an empty array.
QByteArray currentFolder() {
    for (size_t size = 256;; size *= 2) {
        QByteArray buffer(qsizetype(size), Qt::Uninitialized);
        if (::getcwd(buffer.data(), size))
            return QByteArray(buffer.constData());
        if (errno != ERANGE)
            return QByteArray();
    }
}
} // namespace

int TFileListModel::rowCount(const QModelIndex &parent) const {
    // A flat list: rows have no children, so a valid parent reports none.
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant TFileListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= m_names.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QFile::decodeName(m_names[size_t(index.row())].bytes);
    return {};
}

void TFileListModel::reset(std::vector<Name> names) {
    // Sorted before the reset begins, so the view never sees unsorted rows. The reset also drops
    // the view's selection and current row.
    FolderListing::sort(names);
    beginResetModel();
    m_names = std::move(names);
    endResetModel();
}

TFileListBox::TFileListBox(QWidget *parent) : QListView(parent), m_model(new TFileListModel(this)) {
    setModel(m_model);
    setItemDelegate(new NameDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragEnabled(false);
}

void TFileListBox::setMask(const QString &mask) {
    m_mask = mask;
    if (!m_directory.isEmpty())
        refresh();
}

void TFileListBox::setItemHeight(int height) {
    m_itemHeight = height;
    // Uniform rows: the view asks the delegate again only after a layout change.
    doItemsLayout();
}

int TFileListBox::ItemIndex() const {
    // Asks for the selection, not the current index, which can stay valid with nothing selected.
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TFileListBox::setItemIndex(int i) {
    if (i < 0 || i >= Count()) {
        // Clears the selection but keeps the current index, from which keyPressEvent can pick up
        // again.
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(i);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

QByteArray TFileListBox::FileName() const {
    const int i = ItemIndex();
    if (i < 0)
        return QByteArray();
    QByteArray path = m_directory;
    // The root already ends in a slash: "/" and "a" give "/a", while "/home" and "a" give
    // "/home/a".
    if (!path.endsWith('/'))
        path += '/';
    return path + item(i);
}

void TFileListBox::setDirectory(const QByteArray &folder) {
    // A null byte would end the path early for chdir, so "a", null, "b" would enter "a"; it is
    // refused before the call.
    if (folder.isEmpty() || folder.contains('\0') || ::chdir(folder.constData()) != 0) {
        m_directory.clear();
        m_model->reset({});
        return;
    }
    // Read back after entering, so a relative path such as ".." is stored as an absolute one and a
    // later refresh does not depend on the current folder.
    m_directory = currentFolder();
    readNames();
}

void TFileListBox::refresh() {
    // A copy, because setDirectory takes a reference and overwrites or clears m_directory itself.
    const QByteArray folder = m_directory;
    setDirectory(folder);
}

void TFileListBox::readNames() {
    // Lives to the end of the method, so the pointer also covers sorting and the model reset, and
    // is restored if reading throws.
    BusyPointer busy;
    std::vector<TFileListModel::Name> names =
        FolderListing::read(m_directory, m_mask, [&](size_t n) {
            // With the limit at 100, a reported 100 changes nothing and 101 shows the busy
            // pointer.
            if (n > size_t(BusyFromRow))
                busy.show();
        });
    m_model->reset(std::move(names));
}

void TFileListBox::mouseDoubleClickEvent(QMouseEvent *event) {
    QListView::mouseDoubleClickEvent(event);
    // Emitted after the base class has handled the event, and without checking that a row was hit,
    // so a receiver must allow for an empty FileName.
    if (event->button() == Qt::LeftButton)
        emit DblClick();
}

void TFileListBox::keyPressEvent(QKeyEvent *event) {
    // With nothing selected an arrow picks the row under the caret first: in a list of one
    // row it would otherwise have nowhere to go, and Enter nothing to open.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // The keypad flag is masked out above, so keypad arrows count as plain ones; with Shift or
    // Ctrl held the base class decides.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && mods == Qt::NoModifier &&
        ItemIndex() < 0 && Count() > 0) {
        // If row 1 is current but unselected, Down selects row 1, not row 2; with no current row
        // it selects row 0.
        const QModelIndex at = currentIndex().isValid() ? currentIndex() : model()->index(0, 0);
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        scrollTo(at);
        return;
    }
    QListView::keyPressEvent(event);
}
