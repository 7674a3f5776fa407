#pragma once

#include "FolderListing.h"

#include <QAbstractListModel>
#include <QListView>

#include <vector>

// The names a TFileListBox shows: bytes as the file system has them, decoded only for drawing.
class TFileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Name = FolderListing::Name;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const std::vector<Name> &names() const { return m_names; }
    // Replaces every name at once, put in the listing's order.
    void reset(std::vector<Name> names);

private:
    std::vector<Name> m_names;
};

// A list of the files of one folder whose names match a mask: a snapshot taken when the folder is
// set, sorted without regard to case, single selection, no icons. Folders, hidden names (a
// leading ".") and whatever is not a regular file (after following links) are never listed.
//
// Usable from Designer .ui files as a custom widget (extends QListView, header TFileListBox.h).
class TFileListBox : public QListView {
    Q_OBJECT
    Q_PROPERTY(QString Mask READ Mask WRITE setMask)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE setItemHeight)
public:
    explicit TFileListBox(QWidget *parent = nullptr);

    // Wildcards "*" and "?", matched without regard to case. Changing it reads the names again
    // when a folder is listed.
    QString Mask() const { return m_mask; }
    void setMask(const QString &mask);
    int ItemHeight() const { return m_itemHeight; }
    void setItemHeight(int height);

    // The listed folder as the system reports it once entered, without a trailing "/" (except
    // for the root); empty before a folder is set.
    const QByteArray &Directory() const { return m_directory; }
    // Makes `folder` the process's current folder (and leaves it there), takes the current
    // folder's path as the listed folder and reads its names. A folder that cannot be entered
    // leaves the list empty and nothing listed.
    void setDirectory(const QByteArray &folder);
    // Reads the names of the listed folder again.
    void refresh();

    int Count() const { return int(m_model->names().size()); }
    QByteArray item(int i) const { return m_model->names()[size_t(i)].bytes; }
    // The selected row, or -1.
    int ItemIndex() const;
    void setItemIndex(int i);
    // The listed folder + "/" + the selected name; empty when nothing is selected.
    QByteArray FileName() const;

    // Rows from this index on mark a long reading with the busy pointer.
    static constexpr int BusyFromRow = 100;

signals:
    void DblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void readNames();

    TFileListModel *m_model;
    QString m_mask = QStringLiteral("*");
    int m_itemHeight = 13;
    QByteArray m_directory;
};
