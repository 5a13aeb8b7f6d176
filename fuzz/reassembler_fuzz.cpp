// Stream reassembly: a byte stream made of packet marks, parts of marks and other bytes,
// cut into reads of any length, with quiet-spell flushes between reads and small limits.
// What must hold for every input:
// - the pieces handed on, with what is still held, are exactly the stream: no byte lost,
//   duplicated or reordered;
// - a piece never holds a whole mark except at its start;
// - every cut is in front of a mark or at the end of a read (where a short read, the held
//   bound or a flush hands the rest on);
// - every mark in the stream is a cut, unless a read end fell inside it;
// - the held piece stays under its bound.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "net/packet.h"
#include "net/reassembler.h"

using quorvex::EncipheredHeader;
using quorvex::kHeaderLength;
using quorvex::PacketIDHeader;
using quorvex::PacketReassembler;

namespace {

[[noreturn]] void Fail(const char *what, qsizetype at) {
    std::fprintf(stderr, "reassembler property broken: %s (at %lld)\n", what,
                 static_cast<long long>(at));
    std::abort();
}

// Every place a whole mark starts.
std::set<qsizetype> Marks(const QByteArray &data) {
    std::set<qsizetype> marks;
    for (qsizetype k = PacketReassembler::findMark(data, 0); k >= 0;
         k = PacketReassembler::findMark(data, k + 1))
        marks.insert(k);
    return marks;
}

QByteArray BuildStream(FuzzedDataProvider &in) {
    const QByteArray marks[2] = {PacketIDHeader(), EncipheredHeader()};
    QByteArray stream;
    const int tokens = in.ConsumeIntegralInRange(0, 64);
    for (int t = 0; t < tokens && in.remaining_bytes() > 0; ++t) {
        switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0:
            case 1: stream += marks[in.ConsumeBool()]; break;
            case 2: {
                // The start or the end of a mark: the bytes that make a mark look split.
                const QByteArray &m = marks[in.ConsumeBool()];
                const int n = in.ConsumeIntegralInRange<int>(1, kHeaderLength - 1);
                stream += in.ConsumeBool() ? m.first(n) : m.last(n);
                break;
            }
            default: {
                const std::string bytes = in.ConsumeRandomLengthString(48);
                stream.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
            }
        }
    }
    return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    PacketReassembler::Limits limits;
    limits.longRead = in.ConsumeIntegralInRange<qsizetype>(1, 64);
    limits.maxHeld = in.ConsumeIntegralInRange<qsizetype>(1, 160);
    PacketReassembler rx(limits);

    const QByteArray stream = BuildStream(in);
    QByteArray out;                // everything handed on, in order
    std::set<qsizetype> cuts;      // stream positions where one piece ended and the next began
    std::set<qsizetype> readEnds;  // stream positions where a read ended
    auto take = [&](const QByteArray &piece) {
        if (piece.isEmpty()) return;
        if (!out.isEmpty()) cuts.insert(out.size());
        if (PacketReassembler::findMark(piece, 1) >= 0) Fail("mark inside a piece", out.size());
        if (!QByteArrayView(stream).sliced(out.size()).startsWith(piece))
            Fail("pieces differ from the stream", out.size());
        out += piece;
    };

    qsizetype fed = 0;
    while (fed < stream.size()) {
        const qsizetype n = in.ConsumeIntegralInRange<qsizetype>(1, stream.size() - fed);
        for (const QByteArray &piece : rx.feed(QByteArrayView(stream).sliced(fed, n))) take(piece);
        fed += n;
        readEnds.insert(fed);
        if (fed - out.size() >= limits.maxHeld) Fail("held piece past its bound", fed);
        if (rx.holding() != (fed > out.size())) Fail("holding() disagrees with the bytes", fed);
        if (in.ConsumeIntegralInRange(0, 7) == 0) take(rx.flush());
    }
    take(rx.flush());
    if (out != stream) Fail("bytes lost or duplicated", out.size());
    if (rx.holding()) Fail("held after the flush", out.size());

    const std::set<qsizetype> marks = Marks(stream);
    for (qsizetype cut : cuts)
        if (!marks.count(cut) && !readEnds.count(cut))
            Fail("cut neither at a mark nor a read end", cut);
    for (qsizetype mark : marks) {
        if (mark == 0 || cuts.count(mark)) continue;
        bool splitByRead = false;
        for (qsizetype k = mark + 1; k < mark + kHeaderLength; ++k)
            splitByRead = splitByRead || readEnds.count(k);
        if (!splitByRead) Fail("mark not cut", mark);
    }
    return 0;
}
