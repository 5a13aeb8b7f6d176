#include "net/shapes.h"

#include <QByteArray>
#include <optional>

#include "net/packet.h"

namespace quorvex {

namespace {

using W = Wholeness;

// count fields with the last one not empty (or empty, when emptyLastOk) gives atLast; fewer
// give Partial. More fields than count can only come from commas inside a field: more bytes
// would not make the packet any more whole, so that is atLast too.
W Fields(QByteArrayView data, int count, W atLast, bool emptyLastOk = false) {
    qsizetype at = 0;
    int commas = 0;
    while (commas < count) {
        const qsizetype comma = data.indexOf(',', at);
        if (comma < 0) break;
        ++commas;
        at = comma + 1;
    }
    if (commas >= count) return atLast;
    if (commas < count - 1) return W::Partial;
    return (emptyLastOk || at < data.size()) ? atLast : W::Partial;
}

// A file transfer's password comes last and is checked, so a piece of it must never pass for
// all of it; it has no end of its own. Every password made for a transfer has the same length,
// though: once that much is in, only a short quiet spell is kept for a longer one, instead of
// the long wait that would hold up the start of every transfer.
W EndsInTransferPassword(QByteArrayView data, int count) {
    qsizetype at = 0;
    for (int field = 1; field < count; ++field) {
        const qsizetype comma = data.indexOf(',', at);
        if (comma < 0) return W::Partial;
        at = comma + 1;
    }
    return data.size() - at >= kTransferPasswordLength ? W::Settle : W::Partial;
}

W DirectoryReply(QByteArrayView reply) {
    if (reply.isEmpty()) return W::Partial;
    const char code = reply[0];
    const QByteArrayView data = reply.sliced(1);
    switch (code) {
        case '!':  // ready
        case 'N':  // no such user; anything after it is ignored
            return W::Whole;
        case 'Q': return Fields(data, 7, W::Settle, true);  // the e-mail last, only shown
        case 'R':
        case 'L':
        case 'P':
        case 'U': {
            if (data.isEmpty()) return W::Partial;
            const char sub = data[0];
            const QByteArrayView payload = data.sliced(1);
            if (code == 'R' && sub == '1') return Fields(payload, 1, W::Settle);
            if (code == 'R' && sub == '2') return Fields(payload, 3, W::Settle, true);
            if (code == 'L' && sub == '1') return Fields(payload, 1, W::Settle);
            // Texts shown to the user have no end of their own.
            if ((code == 'R' && sub == '4') || (code == 'U' && sub == '2')) return W::Partial;
            return W::Whole;  // a payload that is ignored, or a sub-code nobody acts on
        }
        default: return W::Whole;  // ignored, whatever follows
    }
}

W PeerMessage(QByteArrayView message) {
    const QByteArrayView data = message.sliced(1);
    switch (message[0]) {
        case 'W':
        case 'D':
        case 'R':
        case 'B':
        case '*': return W::Whole;  // these carry nothing
        case 'C':
        case 'A': return Fields(data, 4, W::Settle);  // the identity block, mood last
        case 'X':
        case 'Z':
            // Chat text always ends with CR LF; a line break inside it may too.
            return data.endsWith("\r\n") ? W::Settle : W::Partial;
        case 'M':  // the recorded answer and
        case 'T':  // a left message are free text
            return W::Partial;
        case 'S':
            if (data.isEmpty()) return W::Partial;
            if (data[0] == 'C') return EndsInTransferPassword(data.sliced(1), 3);
            return W::Whole;  // "SW" carries nothing; other sub-codes are ignored
        case 'F': {
            if (data.isEmpty()) return W::Partial;
            if (data[0] != 'P') return W::Whole;  // ignored
            if (data.size() < 2) return W::Partial;
            const QByteArrayView fields = data.sliced(2);
            switch (data[1]) {
                case 'I': return Fields(fields, 4, W::Settle);  // the packet size last
                case 'A': return Fields(fields, 1, W::Settle);
                // The next data packet waits on this acknowledgement, and its number is
                // never read: waiting to see whether more digits follow would only stall
                // the transfer.
                case 'O': return fields.isEmpty() ? W::Partial : W::Whole;
                case 'P': return EndsInTransferPassword(fields, 3);
                case '#':  // file data, taken by its length in download mode
                    return W::Partial;
                default: return W::Whole;  // "FPD", "FPC", "FPS", "FPX" carry nothing
            }
        }
        default: return W::Whole;  // ignored, whatever follows
    }
}

// A piece that does not start like a packet never becomes one, whatever follows: it goes on
// at once, to be logged. Past the header's length a piece that starts with NUL is judged by
// its code, so up to that length any piece that starts with NUL waits for the rest: taken
// for whole when short, it would be cut off from what it turns into once longer.
std::optional<W> JunkOrShort(QByteArrayView plain) {
    if (plain.isEmpty() || plain[0] == '\0')
        return plain.size() <= kHeaderLength ? std::optional<W>(W::Partial) : std::nullopt;
    return W::Whole;
}

}  // namespace

Wholeness ClientPacketWholeness(QByteArrayView plain) {
    if (const std::optional<W> verdict = JunkOrShort(plain)) return *verdict;
    const QByteArrayView rest = plain.sliced(kHeaderLength);
    if (rest[0] == '!') return DirectoryReply(rest.sliced(1));
    return PeerMessage(rest);
}

Wholeness DirectoryRequestWholeness(QByteArrayView plain) {
    if (const std::optional<W> verdict = JunkOrShort(plain)) return *verdict;
    const QByteArrayView rest = plain.sliced(kHeaderLength);
    const QByteArrayView data = rest.sliced(1);
    switch (rest[0]) {
        case 'L':
            return Fields(data, 6, W::Settle);  // the address check flag last
        // A password (registration, new password) or an e-mail to store last: never take
        // part of it for all of it.
        case 'R':
        case 'C':
        case 'U': return W::Partial;
        case 'W':
            if (data.isEmpty()) return W::Partial;
            if (data[0] == '#' || data[0] == 'U') return Fields(data.sliced(1), 1, W::Settle);
            return W::Whole;
        default: return W::Whole;
    }
}

}  // namespace quorvex
