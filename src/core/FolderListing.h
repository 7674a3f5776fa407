#pragma once

#include <QByteArray>
#include <QCollator>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

// What the list chooser shows of a folder: the names of its regular files that match a mask, in
// their order. Names stay bytes as the file system has them.
namespace FolderListing {

struct Name {
    QByteArray bytes;
    QString key; // what the mask is matched on
    // What the names are ordered by; made by sort() when missing.
    std::optional<QCollatorSortKey> order = std::nullopt;
};

// The key of a name: decoded and case-folded.
QString keyOf(const QByteArray &name);

// Wildcards "*" (any run) and "?" (any one character) on texts already case-folded.
bool matchesMask(QStringView key, QStringView foldedMask);

// The order of the listing: Russian collation, the language of the program's texts in every
// locale (so "ёлка" stands beside "ель", before "жук"; Cyrillic before Latin), without regard to
// case; names that differ only in case in one fixed order.
bool before(const Name &a, const Name &b);
void sort(std::vector<Name> &names);

// The listed names of `folder` for `mask` (matched without regard to case), in no particular
// order. Hidden names (a leading ".") and whatever is not a regular file after following links
// are left out; a folder that cannot be read lists nothing. `counted` hears each name taken.
std::vector<Name> read(const QByteArray &folder, const QString &mask,
                       const std::function<void(size_t)> &counted = {});

} // namespace FolderListing
