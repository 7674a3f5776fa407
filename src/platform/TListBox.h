#pragma once

#include "ByteList.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QListView>

#include <functional>

// The entries of a TListBox, kept as byte strings in one compact store; decoded only for drawing.
class TListBoxModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const ByteList &entries() const { return m_entries; }
    void appendMany(const QList<QByteArray> &texts);
    void clear();
    void removeAt(int row);
    void move(int from, int to);
    void replace(const std::function<void(ByteList &)> &fill);

private:
    ByteList m_entries;
    int m_rows = 0; // rows the view has been told about
};

// A single-selection list of byte-string entries that stays small and fast at a million entries.
// Click() is raised for every selection the user makes (left mouse button, navigation keys,
// type-ahead, an assistive technology), and never for a selection made from code. Delete removes
// the selected entry and Ctrl+Up/Ctrl+Down move it one place; none of them raises Click, so
// editing never shows anything.
class TListBox : public QListView {
    Q_OBJECT
public:
    explicit TListBox(QWidget *parent = nullptr);

    qsizetype Count() const { return m_model->entries().count(); }
    QByteArray entry(qsizetype i) const { return m_model->entries().entry(i); }
    const ByteList &entries() const { return m_model->entries(); }
    // The selected entry, or -1.
    int ItemIndex() const;
    // Selects entry i (or nothing for -1) and scrolls to it; raises no Click.
    void select(int i);
    // Appends the texts in their order in one step; the selection keeps its index. Throws
    // ListError when an entry cannot be taken; the entries appended before it stay.
    void appendMany(const QList<QByteArray> &texts);
    void Clear();
    // Removes entry i. When it was the selected one, the entry that takes its place (or the new
    // last one) becomes selected; otherwise the selection stays on its entry. Raises no Click.
    void removeEntry(int i);
    // Moves entry `from` to index `to`; the selection stays on its entry. Raises no Click.
    void moveEntry(int from, int to);
    // Replaces every entry by what `fill` adds, redrawing once; nothing is selected afterwards.
    void replace(const std::function<void(ByteList &)> &fill);

    // Type-ahead: characters typed less than this far apart extend one search.
    static constexpr int TypeAheadMs = 500;

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyboardSearch(const QString &search) override;
    void updateGeometries() override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;

private:
    struct OwnChange;

    TListBoxModel *m_model;
    int m_ownChanges = 0;
    bool m_pressedOnItem = false;
    QString m_search;
    QElapsedTimer m_lastTyped;
};
