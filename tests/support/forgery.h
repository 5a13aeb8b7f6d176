#pragma once
// Texts a hostile user would choose: bytes that, at a given place in a packet enciphered whole
// under the built-in key, put a packet mark on the wire and a forged packet behind it.

#include <QByteArray>
#include <QByteArrayView>

#include "net/cipher.h"
#include "net/packet.h"

namespace quorvex::test {

// Bytes that encipher to target when they stand at wire position at of a packet enciphered
// whole under the built-in key.
inline QByteArray EncipheringTo(qsizetype at, QByteArrayView target) {
    const QByteArray stream = EncryptText(QByteArray(at + target.size(), '\0'), kDefaultKey);
    QByteArray out(target.size(), Qt::Uninitialized);
    for (qsizetype k = 0; k < target.size(); ++k) out[k] = char(stream[at + k] ^ target[k]);
    return out;
}

// A text for wire position at that makes the wire carry, from a packet mark on, the packet
// forgedCode + forgedBody enciphered whole: a receiver that cuts at the mark reads it as a
// packet of its own. A few padding letters go first so that the text holds none of the bytes
// in avoid; empty when no padding helps.
inline QByteArray ForgingText(qsizetype at, const QByteArray &forgedCode,
                              const QByteArray &forgedBody, QByteArrayView avoid) {
    const QByteArray forged = EncipheredPacket(forgedCode, forgedBody);
    for (qsizetype pad = 0; pad < 200; ++pad) {
        const QByteArray text = QByteArray(pad, 'a') + EncipheringTo(at + pad, forged);
        bool clean = true;
        for (char c : avoid) clean = clean && !text.contains(c);
        if (clean) return text;
    }
    return {};
}

}  // namespace quorvex::test
