/*
 * Checks PacketReassembler, which cuts a stream of reads into packets at the two fixed marks every
 * packet begins with, and the wholeness judges that tell it whether a piece may go on. Without a
 * judge, bytes are handed on at each mark. A short read releases everything held. The tail of a
 * long read is kept until the next mark arrives, flush() is called after a quiet spell, or the
 * holding bound is passed. ClientPacketWholeness and DirectoryRequestWholeness are checked case by
 * case on deciphered packets, and a reassembler given a deciphering client judge must then bring
 * every cut packet out whole.
 */
#include "net/reassembler.h"

#include <gtest/gtest.h>

#include <random>

#include "net/cipher.h"
#include "net/packet.h"

using namespace quorvex;

namespace {

// Body of size bytes all equal to fill; only its length matters to these tests.
QByteArray Body(int size, char fill = 'b') { return QByteArray(size, fill); }

TEST(PacketMarks, EveryPacketStartsWithOneOfTwoFixedMarks) {
    // Bodies of 5 and 5000 bytes show that the mark does not depend on the length of what follows
    // it.
    const QByteArray a = EncipheredPacket("X", "hello");
    const QByteArray b = EncipheredPacket("!", Body(5000));
    EXPECT_EQ(a.left(kHeaderLength), EncipheredHeader());
    EXPECT_EQ(b.left(kHeaderLength), EncipheredHeader());
    EXPECT_EQ(PlainPacket("FP#", "1").left(kHeaderLength), PacketIDHeader());
    // The plain mark is exactly these nine bytes, leading NUL included, and the
    // left(kHeaderLength) checks above compare against it.
    EXPECT_EQ(PacketIDHeader(), QByteArray("\0QV00001!", 9));
    // Deciphering with kDefaultKey gives back the plain packet, header and all, so the cipher
    // turns one mark into the other.
    EXPECT_EQ(DecryptText(a, kDefaultKey), PlainPacket("X", "hello"));
}

TEST(PacketMarks, FindMarkLocatesBothMarks) {
    const QByteArray enc = EncipheredHeader();
    const QByteArray plain = PacketIDHeader();
    // Each case gives the data, the offset to search from, and the offset the first mark should be
    // found at, or -1 for none.
    const struct {
        QByteArray data;
        qsizetype from, at;
    } cases[] = {
        {"", 0, -1},
        {enc, 0, 0},
        {enc, 1, -1},
        {enc.left(8), 0, -1},
        {"xx" + enc, 0, 2},
        {"xx" + plain + "yy", 0, 2},
        {plain + enc, 1, 9},
        {QByteArray(100, '\0') + plain, 0, 100},
        {"abc" + enc.left(8) + "z", 0, -1},
        {enc, -5, 0},
    };
    // A mark counts only when all of it is present: a cut-short mark such as enc.left(8) gives -1,
    // even with bytes after it. A negative start is taken as 0. Searching plain + enc from 1 skips
    // the plain mark at 0 and finds the enciphered one at 9.
    for (const auto &c : cases)
        EXPECT_EQ(PacketReassembler::findMark(c.data, c.from), c.at)
            << c.data.toHex().toStdString();
}

TEST(PacketReassembler, SplitsPacketsThatArriveTogether) {
    const QList<QByteArray> packets = {EncipheredPacket("W"), EncipheredPacket("X", "hi"),
                                       PlainPacket("FP#", "1,2,abc"), EncipheredPacket("!", "A")};
    PacketReassembler rx;
    // Four packets joined in one read come back as four pieces in the same order, with plain and
    // enciphered marks treated alike.
    EXPECT_EQ(rx.feed(packets.join()), packets);
    EXPECT_FALSE(rx.holding());
}

TEST(PacketReassembler, BytesBeforeTheFirstMarkComeOutOnTheirOwn) {
    const QByteArray p = EncipheredPacket("X", "hi");
    PacketReassembler rx;
    // Bytes ahead of the first mark form a piece of their own rather than being dropped or glued
    // to the packet.
    EXPECT_EQ(rx.feed("junk" + p), (QList<QByteArray>{"junk", p}));
}

TEST(PacketReassembler, ShortReadGoesOnAtOnce) {
    PacketReassembler rx;
    EXPECT_EQ(rx.feed("x"), QList<QByteArray>{"x"});
    const QByteArray p = EncipheredPacket("X", Body(900));
    EXPECT_EQ(rx.feed(p), QList<QByteArray>{p});
    EXPECT_TRUE(rx.feed({}).isEmpty());
    EXPECT_FALSE(rx.holding());
}

TEST(PacketReassembler, LongPacketSplitOverReadsComesOutWhole) {
    const QByteArray big = EncipheredPacket("X", Body(20 * 1024, 'z'));
    const QByteArray next = EncipheredPacket("Y", "after");

    // Ends on a short read: the packet goes on with it.
    PacketReassembler rx;
    // 8000 bytes is a long read, so the packet it starts is held and nothing comes out.
    EXPECT_TRUE(rx.feed(big.left(8000)).isEmpty());
    EXPECT_TRUE(rx.holding());
    EXPECT_TRUE(rx.feed(big.mid(8000, 12000)).isEmpty());
    // The last few hundred bytes make a short read, which releases the packet joined into one
    // piece.
    EXPECT_EQ(rx.feed(big.mid(20000)), QList<QByteArray>{big});
    EXPECT_FALSE(rx.holding());

    // Ends on a long read: held until the next packet starts.
    EXPECT_TRUE(rx.feed(big.left(4096)).isEmpty());
    // The rest here is over 16000 bytes, a long read, so the now complete packet still waits.
    EXPECT_TRUE(rx.feed(big.mid(4096)).isEmpty());
    // The next mark shows that big has ended, and next arrives in a short read, so both come out.
    EXPECT_EQ(rx.feed(next), (QList<QByteArray>{big, next}));

    // ... or until the owner reports a quiet spell.
    EXPECT_TRUE(rx.feed(big).isEmpty());
    // flush hands over the held bytes as one array and leaves nothing held.
    EXPECT_EQ(rx.flush(), big);
    EXPECT_FALSE(rx.holding());
    EXPECT_TRUE(rx.flush().isEmpty());
}

// The next packet's mark may itself be cut in two by the reads.
TEST(PacketReassembler, FindsAMarkSplitAcrossReads) {
    const QByteArray a = EncipheredPacket("X", Body(3000));
    const QByteArray b = EncipheredPacket("Y", Body(3000));
    const QByteArray stream = a + b;
    // Cuts run from a's last byte to one byte past b's mark, so every split of the mark and both
    // clean splits are tried.
    for (int cut = a.size() - 1; cut <= a.size() + kHeaderLength; ++cut) {
        PacketReassembler rx;
        QList<QByteArray> out = rx.feed(stream.left(cut));
        out += rx.feed(stream.mid(cut));
        // flush releases whatever the reads left held; removeAll drops the empty array it returns
        // when nothing was held, so each cut must give exactly a and then b.
        out.append(rx.flush());
        out.removeAll(QByteArray());
        EXPECT_EQ(out, (QList<QByteArray>{a, b})) << "cut at " << cut;
    }
}

// A stream of packets of every size, cut into long reads anywhere, comes back exactly.
TEST(PacketReassembler, RebuildsARandomStream) {
    // A fixed seed makes every round repeat the same stream and the same cuts.
    std::mt19937 rng(4417);
    for (int round = 0; round < 20; ++round) {
        QList<QByteArray> packets;
        QByteArray stream;
        for (int k = 0; k < 60; ++k) {
            QByteArray body(std::uniform_int_distribution<int>(0, 6000)(rng), '\0');
            for (char &c : body) c = static_cast<char>(rng());
            // Packets with k = 3, 10, 17 and so on are plain, so both marks are mixed in one
            // stream.
            packets << (k % 7 == 3 ? PlainPacket("FP#", body) : EncipheredPacket("X", body));
            stream += packets.last();
        }
        PacketReassembler rx;
        QList<QByteArray> out;
        for (qsizetype at = 0; at < stream.size();) {
            // Reads are 1024 to 9000 bytes long. std::min trims only the last one, and at may step
            // past the end, which ends the loop.
            const qsizetype n = std::uniform_int_distribution<qsizetype>(1024, 9000)(rng);
            out += rx.feed(QByteArrayView(stream).sliced(at, std::min(n, stream.size() - at)));
            at += n;
        }
        // Flush only when something is held, since an empty flush result would add an extra empty
        // piece.
        if (rx.holding()) out.append(rx.flush());
        ASSERT_EQ(out, packets) << "round " << round;
    }
}

TEST(PacketReassembler, NeverHoldsMoreThanItsBound) {
    // With the second limit at 10000, two 4000-byte reads with no mark are kept (8000 bytes). A
    // third would make 12000, so all three go on joined as one piece.
    PacketReassembler rx(PacketReassembler::Limits{1024, 10000});
    const QByteArray junk(4000, 'j');
    EXPECT_TRUE(rx.feed(junk).isEmpty());
    EXPECT_TRUE(rx.feed(junk).isEmpty());
    EXPECT_EQ(rx.feed(junk), QList<QByteArray>{junk + junk + junk});
    EXPECT_FALSE(rx.holding());

    // One huge read with no mark is handed on whole, not kept.
    PacketReassembler big;
    const QByteArray huge(8 << 20, 'h');
    // With the default limits, an 8 MiB read without a mark is passed on whole at once.
    EXPECT_EQ(big.feed(huge), QList<QByteArray>{huge});
    EXPECT_FALSE(big.holding());
}

}  // namespace

namespace {

using quorvex::Wholeness;

QByteArray Plain(const QByteArray &type, const QByteArray &body) { return PlainPacket(type, body); }

TEST(PacketShapes, ClientPacketsAreWholeByTheirCode) {
    using enum Wholeness;
    // Each case is a deciphered packet and its verdict. Whole means nothing more can belong to it,
    // Partial means wait for more, and Settle means a short quiet spell will do, as once a "!"
    // body reads "R142" or an "X" body ends in CR LF.
    const struct {
        QByteArray plain;
        Wholeness expected;
    } cases[] = {
        {PacketIDHeader().left(5), Partial},
        {PacketIDHeader(), Partial},
        // Longer, a piece that starts with NUL is judged by its code, so a short one waits.
        {QByteArray("\0Qx", 3), Partial},
        {QByteArray("\0QxYZ1234M", 10), Partial},
        {"junk that is no packet", Whole},
        {Plain("!", "!"), Whole},
        {Plain("!", ""), Partial},
        {Plain("!", "N"), Whole},
        {Plain("!", "L0"), Whole},
        {Plain("!", "L"), Partial},
        {Plain("!", "L1"), Partial},
        {Plain("!", "L1127.0.0.1"), Settle},
        {Plain("!", "R1"), Partial},
        {Plain("!", "R142"), Settle},
        {Plain("!", "R2142,ann"), Partial},
        {Plain("!", "R2142,ann,"), Settle},
        {Plain("!", "R4Directory busy"), Partial},
        {Plain("!", "U2Expected your ID"), Partial},
        {Plain("!", "Q1,ann,127.0.0.1,2,1,x"), Partial},
        {Plain("!", "Q1,ann,127.0.0.1,2,1,x,"), Settle},
        {Plain("!", "Q1,ann,127.0.0.1,2,1,x,a@b.c"), Settle},
        {Plain("W", ""), Whole},
        {Plain("D", ""), Whole},
        {Plain("C", "12,Bob,2,"), Partial},
        {Plain("C", "12,Bob,2,0"), Settle},
        {Plain("A", "12,B,ob,2,0"), Settle},
        {Plain("X", "hello"), Partial},
        {Plain("X", "hello\r\n"), Settle},
        {Plain("M", "1,Ann,4,2,") + QByteArray(1, '\0') + "away\r\n", Partial},
        {Plain("T", "Ann,1,see you\r\n"), Partial},
        {Plain("S", ""), Partial},
        {Plain("SW", ""), Whole},
        {Plain("SC", "f,Ann,pw"), Partial},
        // Transfer passwords are all of one length: once it is in, a short quiet spell will do.
        {Plain("SC", "f,Ann,"), Partial},
        {Plain("SC", "f,Ann," + QByteArray(19, 'x')), Partial},
        {Plain("SC", "f,Ann," + QByteArray(20, 'x')), Settle},
        {Plain("SC", "f,Ann," + QByteArray(20, 'x') + ","), Settle},
        {Plain("SC", "f," + QByteArray(30, 'x')), Partial},
        {Plain("FPP", "1,4000," + QByteArray(19, 'x')), Partial},
        {Plain("FPP", "1,4000," + QByteArray(20, 'x')), Settle},
        {Plain("FP", ""), Partial},
        {Plain("FPI", "1,a.txt,100,4096"), Settle},
        {Plain("FPP", "1,4000,pw"), Partial},
        {Plain("FPC", ""), Whole},
        {Plain("FPO", ""), Partial},
        {Plain("FPO", "17"), Whole},  // nobody reads the number; the next packet waits on it
        {Plain("FPA", "17"), Settle},
        {Plain("?", "anything"), Whole},
    };
    // A failing case prints the packet after its nine-byte mark.
    for (const auto &c : cases)
        EXPECT_EQ(ClientPacketWholeness(c.plain), c.expected) << c.plain.mid(9).toStdString();
}

TEST(PacketShapes, DirectoryRequestsAreWholeByTheirCode) {
    using enum Wholeness;
    // Unlike the client judge, a bare "W" waits here, while an unknown code is Whole on both
    // sides.
    const struct {
        QByteArray plain;
        Wholeness expected;
    } cases[] = {
        {QByteArray("\0\2", 2), Partial},
        {QByteArray("\0\2C1042\0\2C", 10), Partial},
        {Plain("L", "7,pw,2,1,127.0.0.1,"), Partial},
        {Plain("L", "7,pw,2,1,127.0.0.1,0"), Settle},
        {Plain("W", ""), Partial},
        {Plain("W#", ""), Partial},
        {Plain("W#", "7"), Settle},
        {Plain("WU", "ann"), Settle},
        // A password or an e-mail to store is never taken for whole before the sender is quiet.
        {Plain("R", "ann,pw"), Partial},
        {Plain("C", "7,old,new"), Partial},
        {Plain("U", "7,pw,a@b.c"), Partial},
        {Plain("Y", "unknown"), Whole},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DirectoryRequestWholeness(c.plain), c.expected) << c.plain.mid(9).toStdString();
}

PacketReassembler ClientSide() {
    // The judge deciphers each piece with the default key before asking ClientPacketWholeness; its
    // second argument is not used.
    return PacketReassembler({1024, 1 << 20}, [](QByteArrayView piece, qsizetype) {
        return ClientPacketWholeness(DecryptText(piece, kDefaultKey));
    });
}

// A packet cut in two anywhere is never handed on in part: it comes out whole with the rest,
// at once or after the quiet spell its code calls for.
TEST(PacketReassembler, PacketCutAnywhereComesOutWhole) {
    const QList<QByteArray> packets = {
        EncipheredPacket("!", "!"),
        EncipheredPacket("!", "Q12,Ann,127.0.0.1,2,1,2026-12-13 05:00:00 UTC,"),
        EncipheredPacket("W"),
        EncipheredPacket("C", "1042,Ann,2,9"),
        EncipheredPacket("X", QByteArray(3000, 'x') + "\r\n"),
        EncipheredPacket("M", "1,Ann,4,2," + QByteArray(1, '\0') + "Back soon.\r\n"),
        EncipheredPacket("T", "Ann,1,see you, tomorrow"),
    };
    for (const QByteArray &p : packets) {
        for (qsizetype cut = 1; cut < p.size(); ++cut) {
            PacketReassembler rx = ClientSide();
            // The first part never comes out, even when it is a short read, because the judge says
            // more belongs to it.
            ASSERT_TRUE(rx.feed(p.left(cut)).isEmpty()) << p.size() << " cut at " << cut;
            ASSERT_TRUE(rx.holding());
            QList<QByteArray> out = rx.feed(p.mid(cut));
            // Nothing out yet means the packet was judged Settle, and flush releases it as the
            // owner does after the quiet spell.
            if (out.isEmpty()) out.append(rx.flush());
            ASSERT_EQ(out, QList<QByteArray>{p}) << "cut at " << cut;
        }
    }
}

// What follows a packet that nothing more can belong to decides: the start of a mark waits
// for the rest of it, and the packet behind comes out whole too.
TEST(PacketReassembler, WholePacketWaitsWhenTheNextMarkIsCutInTwo) {
    const QByteArray w = EncipheredPacket("W");
    const QByteArray next = EncipheredPacket("X", "hi\r\n");
    for (qsizetype n = 0; n < kHeaderLength; ++n) {
        PacketReassembler rx = ClientSide();
        QList<QByteArray> out = rx.feed(w + next.left(n));
        // With n = 0, the W packet is Whole and goes on at once. With the first n bytes of a mark
        // behind it, W is held, since those bytes may begin a packet.
        EXPECT_EQ(out.isEmpty(), n > 0) << n;
        // settling() is true in just those cases where W is held behind the partial mark.
        EXPECT_EQ(rx.settling(), n > 0) << n;
        out += rx.feed(next.mid(n));
        if (rx.holding()) out.append(rx.flush());
        EXPECT_EQ(out, (QList<QByteArray>{w, next})) << n;
    }
}

}  // namespace
