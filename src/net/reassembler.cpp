#include "net/reassembler.h"

#include <algorithm>
#include <cstring>

#include "net/packet.h"

namespace quorvex {

qsizetype PacketReassembler::findMark(QByteArrayView data, qsizetype from) {
    const QByteArray &cipherMark = EncipheredHeader();
    const auto first0 = static_cast<unsigned char>(kPacketIdHeaderBytes[0]);
    const auto first1 = static_cast<unsigned char>(cipherMark[0]);
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
    const qsizetype last = data.size() - kHeaderLength;
    for (qsizetype k = from < 0 ? 0 : from; k <= last; ++k) {
        const unsigned char c = bytes[k];
        if (c == first0 && std::memcmp(bytes + k, kPacketIdHeaderBytes, kHeaderLength) == 0)
            return k;
        if (c == first1 && std::memcmp(bytes + k, cipherMark.constData(), kHeaderLength) == 0)
            return k;
    }
    return -1;
}

QList<QByteArray> PacketReassembler::feed(QByteArrayView read) {
    QList<QByteArray> packets;
    if (read.isEmpty()) return packets;

    // Only the new bytes and the 8 before them can hold a mark not seen yet; a mark at the very
    // start of the held bytes is the start of the packet being held, not a cut.
    const qsizetype searchFrom = std::max<qsizetype>(1, m_held.size() - (kHeaderLength - 1));
    m_held.append(read.data(), read.size());

    qsizetype start = 0;
    for (qsizetype mark = findMark(m_held, searchFrom); mark >= 0;
         mark = findMark(m_held, mark + 1)) {
        packets.append(m_held.sliced(start, mark - start));
        start = mark;
    }
    if (start > 0) {
        m_held.remove(0, start);
        m_judged = 0;
    }

    m_settling = false;
    bool handOn = m_held.size() >= m_limits.maxHeld;
    if (!handOn && !m_whole) handOn = read.size() < m_limits.longRead;
    const qsizetype known = m_judged;
    m_judged = m_held.size();
    if (!handOn && m_whole) {
        const Wholeness verdict = m_whole(m_held, known);
        // A whole packet followed by the first bytes of the next one's mark would lose that
        // mark if handed on now.
        m_settling =
            verdict == Wholeness::Settle || (verdict == Wholeness::Whole && endsInPartialMark());
        handOn = verdict == Wholeness::Whole && !m_settling;
    }
    if (handOn) {
        packets.append(m_held);
        m_held.clear();
        m_judged = 0;
    }
    return packets;
}

bool PacketReassembler::endsInPartialMark() const {
    const QByteArray &cipherMark = EncipheredHeader();
    const QByteArrayView plainMark(kPacketIdHeaderBytes, kHeaderLength);
    for (qsizetype n = std::min<qsizetype>(kHeaderLength - 1, m_held.size() - 1); n >= 1; --n) {
        const QByteArrayView tail = QByteArrayView(m_held).last(n);
        if (tail == QByteArrayView(cipherMark).first(n) || tail == plainMark.first(n)) return true;
    }
    return false;
}

QByteArray PacketReassembler::flush() {
    m_settling = false;
    m_judged = 0;
    QByteArray piece;
    piece.swap(m_held);
    return piece;
}

}  // namespace quorvex
