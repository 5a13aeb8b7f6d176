// When a piece of a packet is whole for its code (net/shapes.h), on any bytes: the first byte
// of the input picks the side (bit 0: a directory request, else what a client receives) and
// whether the packet header goes in front of the rest (bit 1). Every prefix of the text is
// judged as a piece of its own, as the pieces of a packet that trickles in byte by byte are.
// What must hold:
// - a piece that is whole stays whole whatever follows it: nothing more can belong to it;
// - a piece that holds all its fields never goes back to wanting more, except chat text,
//   which is settled only while it ends with CR LF;
// - a piece that is all or part of the packet header waits for the rest;
// - the verdict does not change when the same piece is judged again.

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "net/packet.h"
#include "net/shapes.h"

using quorvex::kHeaderLength;
using quorvex::PacketIDHeader;
using quorvex::Wholeness;

namespace {

[[noreturn]] void Fail(const char *what, const QByteArray &piece) {
    std::fprintf(stderr, "packet shape property broken: %s for [%s]\n", what,
                 piece.toPercentEncoding().constData());
    std::abort();
}

const char *Name(Wholeness w) {
    switch (w) {
        case Wholeness::Partial: return "Partial";
        case Wholeness::Settle: return "Settle";
        case Wholeness::Whole: return "Whole";
    }
    return "?";
}

// Chat text is settled by its last two bytes only.
bool SettlesByItsEnd(bool directory, QByteArrayView piece) {
    if (directory || piece.size() <= kHeaderLength) return false;
    const char code = piece[kHeaderLength];
    return code == 'X' || code == 'Z';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const bool directory = (data[0] & 1) != 0;
    QByteArray text = (data[0] & 2) ? PacketIDHeader() : QByteArray();
    // Each prefix is judged whole, so the text is kept short enough for that to stay cheap.
    text.append(reinterpret_cast<const char *>(data + 1),
                static_cast<qsizetype>(std::min<size_t>(size - 1, 600)));
    auto judge = [directory](QByteArrayView piece) {
        return directory ? quorvex::DirectoryRequestWholeness(piece)
                         : quorvex::ClientPacketWholeness(piece);
    };

    const QByteArray header = PacketIDHeader();
    qsizetype wholeAt = -1, settledAt = -1;
    for (qsizetype k = 0; k <= text.size(); ++k) {
        // A copy of its own, so that a read past the piece's end is a read past its buffer.
        const QByteArray piece = text.first(k);
        const Wholeness w = judge(piece);
        if (judge(piece) != w) Fail("the verdict changed on a second look", piece);
        if (k <= kHeaderLength && header.startsWith(piece) && w != Wholeness::Partial)
            Fail("(part of) the header taken for more than a start", piece);
        if (wholeAt >= 0 && w != Wholeness::Whole) {
            std::fprintf(stderr, "whole at %lld bytes, %s at %lld\n",
                         static_cast<long long>(wholeAt), Name(w), static_cast<long long>(k));
            Fail("a whole piece wanted more after all", piece);
        }
        if (settledAt >= 0 && w == Wholeness::Partial && !SettlesByItsEnd(directory, piece)) {
            std::fprintf(stderr, "settled at %lld bytes, Partial at %lld\n",
                         static_cast<long long>(settledAt), static_cast<long long>(k));
            Fail("a piece with all its fields wanted more after all", piece);
        }
        if (w == Wholeness::Whole && wholeAt < 0) wholeAt = k;
        if (w != Wholeness::Partial && settledAt < 0 && !SettlesByItsEnd(directory, piece))
            settledAt = k;
    }
    return 0;
}
