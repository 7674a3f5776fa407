#include "ByteList.h"

#include "Exception.h"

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
        m_data.truncate(offset);
        throw;
    }
}

void ByteList::clear() {
    m_spans = std::vector<Span>();
    m_data = QByteArray();
    m_bytes = 0;
}

void ByteList::adopt(QByteArray buffer) {
    clear();
    m_data = std::move(buffer);
}

void ByteList::appendSpan(qsizetype offset, qsizetype length) {
    Q_ASSERT(offset >= 0 && offset + length <= m_data.size());
    pushSpan(offset, length);
}
