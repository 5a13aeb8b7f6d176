/*
 * Builds packets as the ID header, then the code, then the body, and enciphers whole packets under
 * kDefaultKey.
 */
#include "net/packet.h"

#include "net/cipher.h"
#include "net/reassembler.h"

namespace quorvex {

QByteArray PlainPacket(QByteArrayView code, QByteArrayView body) {
    QByteArray packet;
    packet.reserve(kHeaderLength + code.size() + body.size());
    packet.append(kPacketIdHeaderBytes, kHeaderLength).append(code).append(body);
    return packet;
}

QByteArray EncipheredPacket(QByteArrayView code, QByteArrayView body) {
    return EncryptText(PlainPacket(code, body), kDefaultKey);
}

const QByteArray &EncipheredHeader() {
    // Computed once, on first use.
    static const QByteArray header = EncryptText(PacketIDHeader(), kDefaultKey);
    return header;
}

// Starting at 1 skips the mark at offset 0 that every packet begins with.
qsizetype InnerMarkAt(QByteArrayView wire) { return PacketReassembler::findMark(wire, 1); }

}  // namespace quorvex
