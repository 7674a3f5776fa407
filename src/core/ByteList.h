#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// Compact storage for many byte-string entries: one byte buffer and one span per entry, so a
// million entries cost their bytes plus 12 bytes each instead of an object apiece.
class ByteList {
public:
    qsizetype count() const { return qsizetype(m_spans.size()); }
    bool isEmpty() const { return m_spans.empty(); }
    QByteArrayView at(qsizetype i) const {
        const Span &s = m_spans[size_t(i)];
        return QByteArrayView(m_data.constData() + s.offset, s.length);
    }
    QByteArray entry(qsizetype i) const { return at(i).toByteArray(); }

    // Appends one entry. Throws ListError ("Unable to insert a line") when memory is refused;
    // the entries appended before stay.
    void append(QByteArrayView text);
    void clear();
    // Takes entry i out. Never throws: its bytes stay in the buffer until they outweigh the
    // entries, and are then squeezed out when memory allows.
    void removeAt(qsizetype i);
    // Moves entry `from` to index `to`, the entries between shifting one place; no bytes move.
    void move(qsizetype from, qsizetype to);

    // Replaces the contents with `buffer` without copying it; entries are then added with
    // appendSpan() as ranges inside it. Used by the list-file reader.
    void adopt(QByteArray buffer);
    // Adds the range [offset, offset + length) of the adopted buffer as an entry; throws ListError
    // when memory is refused.
    void appendSpan(qsizetype offset, qsizetype length);

    // Total bytes of all entries, without separators.
    qsizetype bytes() const { return m_bytes; }

private:
    struct Span {
        qint64 offset;
        qint32 length;
    };
    void pushSpan(qint64 offset, qsizetype length);
    void compact() noexcept;

    QByteArray m_data;
    std::vector<Span> m_spans;
    qsizetype m_bytes = 0;
};
