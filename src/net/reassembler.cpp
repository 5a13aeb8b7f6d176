#include "net/reassembler.h"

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
    if (start > 0) m_held.remove(0, start);

    if (read.size() < m_limits.longRead || m_held.size() >= m_limits.maxHeld) {
        packets.append(m_held);
        m_held.clear();
    }
    return packets;
}

QByteArray PacketReassembler::flush() {
    QByteArray piece;
    piece.swap(m_held);
    return piece;
}

}  // namespace quorvex
