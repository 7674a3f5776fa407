#include "TListBox.h"

#include "Exception.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <limits>

int TListBoxModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_rows;
}

QVariant TListBoxModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return QString::fromLocal8Bit(m_entries.at(index.row()));
    return {};
}

void TListBoxModel::appendMany(const QList<QByteArray> &texts) {
    const int first = m_rows;
    // Tell the view once, for whatever got in, also when an entry was refused.
    struct Announce {
        TListBoxModel *model;
        int first;
        ~Announce() {
            const int last = int(model->m_entries.count()) - 1;
            if (last >= first) {
                model->beginInsertRows(QModelIndex(), first, last);
                model->m_rows = last + 1;
                model->endInsertRows();
            }
        }
    } announce{this, first};
    for (const QByteArray &text : texts) {
        // Rows are ints in the view.
        if (m_entries.count() >= std::numeric_limits<int>::max())
            throw unableToInsertLine();
        m_entries.append(text);
    }
}

void TListBoxModel::clear() {
    if (m_rows == 0 && m_entries.isEmpty())
        return;
    beginResetModel();
    m_entries.clear();
    m_rows = 0;
    endResetModel();
}

void TListBoxModel::removeAt(int row) {
    Q_ASSERT(row >= 0 && row < m_rows);
    beginRemoveRows(QModelIndex(), row, row);
    m_entries.removeAt(row);
    --m_rows;
    endRemoveRows();
}

void TListBoxModel::move(int from, int to) {
    Q_ASSERT(from >= 0 && from < m_rows && to >= 0 && to < m_rows);
    if (from == to)
        return;
    // The view's destination is the row the entry goes before, counted before the move.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    m_entries.move(from, to);
    endMoveRows();
}

void TListBoxModel::replace(const std::function<void(ByteList &)> &fill) {
    beginResetModel();
    struct End {
        TListBoxModel *model;
        ~End() {
            model->m_rows =
                int(qMin<qsizetype>(model->m_entries.count(), std::numeric_limits<int>::max()));
            model->endResetModel();
        }
    } end{this};
    fill(m_entries);
}

TListBox::TListBox(QWidget *parent) : QListView(parent), m_model(new TListBoxModel(this)) {
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(false);
    // A selection that none of the list's own ways made comes from an assistive technology
    // (selecting a row, or a row's action): a user's pick like a click.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_ownChanges == 0 && ItemIndex() >= 0)
            emit Click();
    });
}

// Marks a change of the selection that the list makes or reports itself.
struct TListBox::OwnChange {
    explicit OwnChange(TListBox *list) : m_list(list) { ++m_list->m_ownChanges; }
    ~OwnChange() { --m_list->m_ownChanges; }
    OwnChange(const OwnChange &) = delete;
    OwnChange &operator=(const OwnChange &) = delete;
    TListBox *m_list;
};

int TListBox::ItemIndex() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TListBox::select(int i) {
    const OwnChange own(this);
    if (i == ItemIndex())
        return;
    if (i < 0 || i >= m_model->rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(i);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

void TListBox::appendMany(const QList<QByteArray> &texts) {
    const OwnChange own(this);
    m_model->appendMany(texts);
}

void TListBox::Clear() {
    const OwnChange own(this);
    m_model->clear();
}

void TListBox::removeEntry(int i) {
    const OwnChange own(this);
    if (i < 0 || i >= m_model->rowCount())
        return;
    const bool wasSelected = i == ItemIndex();
    m_model->removeAt(i);
    if (wasSelected)
        select(qMin(i, m_model->rowCount() - 1));
}

void TListBox::moveEntry(int from, int to) {
    const OwnChange own(this);
    const int rows = m_model->rowCount();
    if (from < 0 || from >= rows || to < 0 || to >= rows || from == to)
        return;
    m_model->move(from, to);
    scrollTo(m_model->index(to));
}

void TListBox::replace(const std::function<void(ByteList &)> &fill) {
    const OwnChange own(this);
    m_model->replace(fill);
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex &index,
                                                               const QEvent *event) const {
    // One entry is always selected by a user's pick; Ctrl+click or Space never deselect it.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    if (event && event->type() == QEvent::KeyPress &&
        static_cast<const QKeyEvent *>(event)->key() == Qt::Key_Space)
        return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect;
}

void TListBox::mousePressEvent(QMouseEvent *event) {
    // Only the left button picks an entry; a right click selects nothing.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    const OwnChange own(this);
    m_pressedOnItem = event->button() == Qt::LeftButton && indexAt(event->pos()).isValid();
    QListView::mousePressEvent(event);
}

void TListBox::mouseMoveEvent(QMouseEvent *event) {
    const OwnChange own(this);
    QListView::mouseMoveEvent(event);
}

void TListBox::mouseReleaseEvent(QMouseEvent *event) {
    const OwnChange own(this);
    QListView::mouseReleaseEvent(event);
    // Also the entry already selected: a click on it shows it again.
    if (event->button() == Qt::LeftButton && m_pressedOnItem && ItemIndex() >= 0) {
        m_pressedOnItem = false;
        emit Click();
    }
}

void TListBox::mouseDoubleClickEvent(QMouseEvent *event) {
    const OwnChange own(this);
    // The second press of a double-click is a click of its own.
    m_pressedOnItem = event->button() == Qt::LeftButton && indexAt(event->pos()).isValid();
    QListView::mouseDoubleClickEvent(event);
}

void TListBox::keyPressEvent(QKeyEvent *event) {
    const OwnChange own(this);
    const int before = ItemIndex();
    // The keypad's keys count as the main ones.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
        removeEntry(before);
        return;
    }
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        mods == Qt::ControlModifier) {
        if (before >= 0)
            moveEntry(before, event->key() == Qt::Key_Up ? before - 1 : before + 1);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            event->ignore();
            return;
        }
        if (before < 0 && m_model->rowCount() > 0 &&
            (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
            // With nothing selected an arrow picks the entry under the caret first.
            const QModelIndex at = currentIndex().isValid() ? currentIndex() : m_model->index(0);
            selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        } else {
            QListView::keyPressEvent(event);
            if (ItemIndex() < 0 && currentIndex().isValid())
                selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
        }
        if (ItemIndex() != before)
            emit Click();
        return;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void TListBox::keyboardSearch(const QString &search) {
    const OwnChange own(this);
    const int rows = m_model->rowCount();
    if (search.isEmpty() || rows == 0)
        return;
    const bool extend = m_lastTyped.isValid() && m_lastTyped.elapsed() < TypeAheadMs;
    m_lastTyped.start();
    m_search = extend ? m_search + search : search;

    const int before = ItemIndex();
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    // An extended search may stay on the current entry; a new one starts after it.
    int start = extend && current >= 0 ? current : current + 1;
    // The same character typed again steps to the next entry starting with it.
    const bool repeated =
        m_search.size() > 1 && m_search.count(m_search.front()) == m_search.size();
    const QString prefix = repeated ? QString(m_search.front()) : m_search;
    if (repeated)
        start = current + 1;
    const ByteList &entries = m_model->entries();
    for (int n = 0; n < rows; ++n) {
        const int row = (start + n) % rows;
        if (QString::fromLocal8Bit(entries.at(row)).startsWith(prefix, Qt::CaseInsensitive)) {
            const QModelIndex index = m_model->index(row);
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            scrollTo(index);
            if (row != before)
                emit Click();
            return;
        }
    }
}

void TListBox::updateGeometries() {
    QListView::updateGeometries();
    // Text wider than the list is cut off; the list never scrolls sideways.
    horizontalScrollBar()->setRange(0, 0);
}
