#pragma once
// Cuts a TCP byte stream back into the packets the sender wrote.
//
// Packets carry no length, but every packet starts with one of two fixed 9-byte marks: the
// header enciphered under the built-in key (whole and secured packets alike) or the plain
// header (unenciphered packets). The stream is cut in front of every mark: what lies before
// a mark is a whole packet. The last piece of a read is handed on at once only when the
// owner's wholeness test says nothing more can belong to it; otherwise it is held until the
// next mark arrives or the owner reports a quiet spell (flush()): a short one when the piece
// holds all its fields (settling()), else one long enough for a slow link. Without a test the
// last piece goes on when the read was short, which only suits a peer known to write each
// packet in one go.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <functional>

#include "net/shapes.h"

namespace quorvex {

class PacketReassembler {
public:
    struct Limits {
        qsizetype longRead =
            1024;  // without a whole-packet test: reads this long may end mid-packet
        qsizetype maxHeld = 4 << 20;  // a held piece never grows past this
    };
    // How whole the held piece is, given as it came off the wire. known is how many leading
    // bytes of it the test saw last time (0 for a new piece), so that a piece that grows a
    // byte at a time need not be deciphered afresh each time.
    using WholeTest = std::function<Wholeness(QByteArrayView piece, qsizetype known)>;

    PacketReassembler() = default;
    explicit PacketReassembler(Limits limits, WholeTest whole = {})
        : m_limits(limits), m_whole(std::move(whole)) {}

    // Takes one read and returns the packets it completes, in order. A held piece that
    // reaches maxHeld is handed on as it is.
    QList<QByteArray> feed(QByteArrayView read);

    // True while a trailing piece is held back waiting for more.
    bool holding() const { return !m_held.isEmpty(); }
    // True when the held piece holds all its fields but more of it may still come, or when it
    // is whole but ends in bytes that may be the start of the next packet's mark: a short
    // quiet spell tells which.
    bool settling() const { return m_settling; }

    // Hands back the held piece (empty when none) and forgets it.
    QByteArray flush();

    // Position of the first packet mark at or after from, or -1.
    static qsizetype findMark(QByteArrayView data, qsizetype from);

private:
    bool endsInPartialMark() const;

    Limits m_limits;
    WholeTest m_whole;
    QByteArray m_held;
    qsizetype m_judged = 0;  // bytes of m_held the whole-packet test has seen
    bool m_settling = false;
};

}  // namespace quorvex
