#pragma once
// Cuts a TCP byte stream back into the packets the sender wrote.
//
// Packets carry no length, but every packet starts with one of two fixed 9-byte marks: the
// header enciphered under the built-in key (whole and secured packets alike) or the plain
// header (unenciphered packets). The stream is cut in front of every mark. The last piece of
// a read is handed on at once when the read was short, since a sender's write that fits in
// one segment arrives whole; after a long read it is held until the next mark arrives or the
// owner reports a quiet spell (flush()), because a big packet may still be on its way.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace quorvex {

class PacketReassembler {
public:
    struct Limits {
        qsizetype longRead = 1024;       // reads at least this long may end mid-packet
        qsizetype maxHeld = 4 << 20;     // a held piece never grows past this
    };

    PacketReassembler() = default;
    explicit PacketReassembler(Limits limits) : m_limits(limits) {}

    // Takes one read and returns the packets it completes, in order.
    QList<QByteArray> feed(QByteArrayView read);

    // True while a trailing piece is held back waiting for more.
    bool holding() const { return !m_held.isEmpty(); }

    // Hands back the held piece (empty when none) and forgets it.
    QByteArray flush();

    // Position of the first packet mark at or after from, or -1.
    static qsizetype findMark(QByteArrayView data, qsizetype from);

private:
    Limits m_limits;
    QByteArray m_held;
};

}  // namespace quorvex
