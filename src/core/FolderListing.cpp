/*
 * Lists a folder in two separate steps: reading collects the regular files whose case-folded name
 * fits the mask, and sorting then puts them in collation order. Each name carries its raw bytes,
 * the folded key used for matching and, once sorted, a collation key. The bytes stay the identity
 * of the file; the decoded forms serve only matching and ordering.
 */
#include "FolderListing.h"

#include <QFile>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace {
// Owns the directory stream, so it is closed on every way out of read(), exceptions included.
class FolderReader {
public:
    explicit FolderReader(const QByteArray &path) : m_dir(::opendir(path.constData())) {}
    ~FolderReader() {
        if (m_dir)
            ::closedir(m_dir);
    }
    FolderReader(const FolderReader &) = delete;
    FolderReader &operator=(const FolderReader &) = delete;
    DIR *get() const { return m_dir; }

private:
    DIR *m_dir;
};
} // namespace

QString FolderListing::keyOf(const QByteArray &name) {
    return QFile::decodeName(name).toCaseFolded();
}

// Both texts must be folded by the caller, as characters are compared exactly. For "abcb" and
// "*b", the first "b" fits but leaves "cb" over, so the star grows to "abc" and the last "b" ends
// the match.
bool FolderListing::matchesMask(QStringView name, QStringView mask) {
    // Iterative: on a mismatch, the last "*" takes one more character.
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left at the end match an empty run, so "a*" accepts "a".
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

namespace {
// Built on first use and shared, so direct comparisons and sort keys follow the same rules.
const QCollator &collator() {
    static const QCollator russian = [] {
        QCollator c{QLocale(QLocale::Russian, QLocale::Russia)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return russian;
}

void makeOrder(FolderListing::Name &name) {
    // An existing key is kept, so a name whose bytes change needs its key reset.
    if (!name.order)
        name.order.emplace(collator().sortKey(QFile::decodeName(name.bytes)));
}
} // namespace

bool FolderListing::before(const Name &a, const Name &b) {
    // Keys are compared only when both names have one; otherwise the names are decoded and
    // collated on the spot.
    const int order = a.order && b.order ? a.order->compare(*b.order)
                                         : collator().compare(QFile::decodeName(a.bytes),
                                                              QFile::decodeName(b.bytes));
    if (order != 0)
        return order < 0;
    // Names that differ only in case keep one fixed order.
    return a.bytes < b.bytes;
}

void FolderListing::sort(std::vector<Name> &names) {
    // Each name's key is made once, not at every comparison.
    for (Name &name : names)
        makeOrder(name);
    std::sort(names.begin(), names.end(), before);
}

std::vector<FolderListing::Name> FolderListing::read(const QByteArray &folder, const QString &mask,
                                                     const std::function<void(size_t)> &counted) {
    std::vector<Name> names;
    const QString folded = mask.toCaseFolded();
    const FolderReader dir(folder);
    if (!dir.get())
        return names;
    // The descriptor belongs to the stream and must not be closed separately.
    const int fd = ::dirfd(dir.get());
    while (const dirent *entry = ::readdir(dir.get())) {
        // Hidden names, "." and ".." included, are never listed.
        if (entry->d_name[0] == '.')
            continue;
        // Copied because the next readdir() may overwrite the entry.
        const QByteArray bytes(entry->d_name);
        QString key = keyOf(bytes);
        if (!matchesMask(key, folded))
            continue;
        if (entry->d_type != DT_REG) {
            // A link counts as what it points to; other kinds are known without a look.
            if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
                continue;
            // Looked up relative to the open folder, with flags 0 to follow links; a dangling link
            // fails here and is skipped.
            struct stat st {};
            if (::fstatat(fd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        names.push_back({bytes, std::move(key)});
        // Told the running total after each addition, starting at 1.
        if (counted)
            counted(names.size());
    }
    return names;
}
