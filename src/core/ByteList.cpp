/*
 * Keeps the entries' bytes in one shared buffer and finds each through its span, so the order of
 * entries is the order of spans, not of bytes. Appending grows the buffer and then records a span;
 * removing or moving an entry touches spans alone, until the unused bytes justify repacking. A
 * running total of live bytes has to match the sum of span lengths, since repacking sizes its new
 * buffer by it.
 */
#include "ByteList.h"

#include "Exception.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {
[[noreturn]] void refuse() {
    throw unableToInsertLine();
}
} // namespace

void ByteList::pushSpan(qint64 offset, qsizetype length) {
    if (length > std::numeric_limits<qint32>::max())
        refuse();
    try {
        m_spans.push_back(Span{offset, qint32(length)});
    } catch (const std::bad_alloc &) {
        refuse();
    }
    // Counted only once the span is stored, so a refused entry leaves the total right.
    m_bytes += length;
}

void ByteList::append(QByteArrayView text) {
    const qint64 offset = m_data.size();
    try {
        m_data.append(text.data(), text.size());
    } catch (const std::bad_alloc &) {
        refuse();
    }
    try {
        pushSpan(offset, text.size());
    } catch (...) {
        // Without its span the copied text would be unreachable, so the buffer goes back to its
        // old length.
        m_data.truncate(offset);
        throw;
    }
}

void ByteList::clear() {
    // Fresh objects give the memory back, where clearing the vector in place would keep its
    // capacity.
    m_spans = std::vector<Span>();
    m_data = QByteArray();
    m_bytes = 0;
}

void ByteList::removeAt(qsizetype i) {
    Q_ASSERT(i >= 0 && i < count());
    m_bytes -= m_spans[size_t(i)].length;
    m_spans.erase(m_spans.begin() + i);
    if (m_spans.empty()) {
        clear();
        return;
    }
    // Dead bytes (removed entries, a list file's line breaks) may stay as long as they do not
    // outweigh the live ones; a small list is not worth the copy.
    constexpr qsizetype Slack = 64 * 1024;
    // With 90 KiB live in a 200 KiB buffer, 110 KiB are dead: over both limits, so it is repacked.
    const qsizetype dead = m_data.size() - m_bytes;
    if (dead > Slack && dead > m_bytes)
        compact();
}

void ByteList::move(qsizetype from, qsizetype to) {
    Q_ASSERT(from >= 0 && from < count() && to >= 0 && to < count());
    const auto at = m_spans.begin();
    // Moving 1 to 3 turns A B C D into A C D B.
    if (from < to)
        std::rotate(at + from, at + from + 1, at + to + 1);
    else if (to < from)
        std::rotate(at + to, at + from, at + from + 1);
}

void ByteList::compact() noexcept {
    QByteArray packed;
    try {
        packed = QByteArray(m_bytes, Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        return; // keep the slack; the entries are intact
    }
    char *out = packed.data();
    qint64 offset = 0;
    // Past the allocation nothing can fail, so offsets and buffer change together.
    for (Span &s : m_spans) {
        if (s.length > 0)
            std::memcpy(out + offset, m_data.constData() + s.offset, size_t(s.length));
        s.offset = offset;
        offset += s.length;
    }
    m_data = std::move(packed);
}

void ByteList::adopt(QByteArray buffer) {
    clear();
    m_data = std::move(buffer);
}

void ByteList::appendSpan(qsizetype offset, qsizetype length) {
    Q_ASSERT(offset >= 0 && offset + length <= m_data.size());
    pushSpan(offset, length);
}
