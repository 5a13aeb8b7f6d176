// The socket slots over real connections on 127.0.0.1: the test plays the other end with raw
// sockets and controls exactly which bytes arrive together.

#include "core/transport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "net/cipher.h"
#include "net/packet.h"
#include "support/forgery.h"
#include "support/loopback.h"
#include "support/testsupport.h"

using namespace quorvex;
using quorvex::test::ForgingText;
using quorvex::test::FreePort;
using quorvex::test::LogCapture;
using quorvex::test::WaitUntil;

namespace {

// One packet as the handlers received it.
struct Routed {
    int index;
    QByteArray kind;  // "dir", "peer" or "file"
    QByteArray type;  // reply code or message type; empty for file data
    QByteArray body;
    bool operator==(const Routed &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Routed &r) {
    return os << "{" << r.index << " " << r.kind.toStdString() << " [" << r.type.toStdString()
              << "] " << r.body.size() << " bytes}";
}

QByteArray RandomBytes(qsizetype size, unsigned seed) {
    std::mt19937 rng(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char &c : out) c = static_cast<char>(rng());
    return out;
}

// A packet on a secured connection: header and type under the built-in key, the rest under
// the connection's password.
QByteArray SecuredPacket(const QByteArray &code, const QByteArray &body, const QByteArray &pw) {
    const QByteArray plain = PlainPacket(code, body);
    return EncryptText(plain.left(10), kDefaultKey) + EncryptText(plain.mid(10), pw);
}

class TransportTest : public ::testing::Test {
protected:
    // Pieces not known to be whole wait a short quiet spell here, not a slow link's.
    void SetUp() override {
        Transport::Options o;
        o.quietMs = 200;
        Make(o);
    }

    void Make(Transport::Options options) {
        t = std::make_unique<Transport>(g, options);
        QObject::connect(t.get(), &Transport::logLine, t.get(), log.sink());
        QObject::connect(t.get(), &Transport::directoryReply, t.get(),
                         [this](int i, const QByteArray &code, const QByteArray &body) {
                             routed.append({i, "dir", code, body});
                         });
        QObject::connect(t.get(), &Transport::peerMessage, t.get(),
                         [this](int i, const QByteArray &type, const QByteArray &body) {
                             routed.append({i, "peer", type, body});
                         });
        QObject::connect(t.get(), &Transport::fileData, t.get(),
                         [this](int i, const QByteArray &data) {
                             routed.append({i, "file", {}, data});
                         });
    }

    // Dials a server the test owns; returns the slot and the test's end of the connection.
    int Open(QTcpSocket **peer, const QByteArray &name = "Peer", int status = StatusOutgoingCall) {
        auto *server = new QTcpServer(&owner);
        if (!server->listen(QHostAddress::LocalHost, 0)) return 0;
        const int slot = t->Dial(name, "127.0.0.1", server->serverPort(), status);
        if (!WaitUntil([&] { return server->hasPendingConnections(); })) return 0;
        *peer = server->nextPendingConnection();
        (*peer)->setParent(&owner);
        if (!WaitUntil([&] { return t->State(slot) == Transport::Connected; })) return 0;
        return slot;
    }

    // Dials a peer that reads nothing more than a few KB, and sends it more than the system
    // can hold for it: the slot's send stays outstanding. Returns the slot (0 when the dial
    // failed).
    int OpenStalled(const QByteArray &name = "A", qsizetype bytes = 48 << 20) {
        QTcpSocket *stalled = nullptr;
        const int slot = Open(&stalled, name);
        if (slot <= 0) return slot;
        stalled->setReadBufferSize(4096);
        t->SendMsg(slot, QByteArray(bytes, 'x'), true);
        return slot;
    }

    // Reads the test's end of a connection until at least size bytes came (or the wait ran
    // out) and returns them.
    static QByteArray Receive(QTcpSocket *s, qsizetype size) {
        QByteArray got;
        WaitUntil([&] {
            got += s->readAll();
            return got.size() >= size;
        });
        return got;
    }

    // Starts the listen server of slot 0 on a free port of 127.0.0.1.
    quint16 Listen() {
        g.LocalIP = "127.0.0.1";
        g.LocalPort = FreePort();
        t->StartServer();
        return t->State(0) == Transport::Listening ? t->LocalPort(0) : 0;
    }

    QTcpSocket *Call(quint16 port) {
        auto *s = new QTcpSocket(&owner);
        s->connectToHost(QHostAddress::LocalHost, port);
        return s;
    }

    static void Write(QTcpSocket *s, const QByteArray &bytes) {
        s->write(bytes);
        s->flush();
    }

    QList<Routed> Of(const QByteArray &kind) const {
        QList<Routed> out;
        for (const Routed &r : routed)
            if (r.kind == kind) out << r;
        return out;
    }

    QObject owner;  // the test's own servers and sockets
    Global g;
    std::unique_ptr<Transport> t;
    LogCapture log;
    QList<Routed> routed;
};

const QByteArray kRejectLine =
    "*** Non-encrypted data found, and not in file download mode.\n*** Rejecting Message.";

// ---- routing of one packet ------------------------------------------------------------------

TEST_F(TransportTest, RoutesOnePacketByItsTypeCharacter) {
    const QByteArray wrongLetters = EncryptText(QByteArray("\0XY00001!Zbody", 14), kDefaultKey);
    const struct {
        QByteArray data;
        Routed expected;
    } cases[] = {
        {EncipheredPacket("X", "hello,world"), {5, "peer", "X", "hello,world"}},
        {EncipheredPacket("!", "Aok,1"), {5, "dir", "A", "ok,1"}},
        {EncipheredPacket("!"), {5, "dir", "", ""}},
        {EncipheredPacket("W"), {5, "peer", "W", ""}},
        {EncipheredPacket("F", "P#12,data"), {5, "peer", "F", "P#12,data"}},
        // Without a transfer only the NUL is checked, not the letters.
        {wrongLetters, {5, "peer", "Z", "body"}},
        // A lone NUL: no type and no body, still handed on.
        {EncryptText(QByteArray(1, '\0'), kDefaultKey), {5, "peer", "", ""}},
    };
    for (const auto &c : cases) {
        routed.clear();
        log.clear();
        t->RoutePacket(5, c.data, c.data.size());
        EXPECT_EQ(routed, QList<Routed>{c.expected}) << c.data.toHex().toStdString();
        EXPECT_TRUE(log.lines.isEmpty());
    }
}

TEST_F(TransportTest, RejectsWhatIsNotAPacket) {
    const QByteArray plain = PlainPacket("X", "hi");
    const QByteArray junk = "hello there";
    const QByteArray junkDeciphered = DecryptText(junk, kDefaultKey);

    t->RoutePacket(3, plain, plain.size());
    EXPECT_EQ(log.lines, (QList<QByteArray>{kRejectLine,
                                            "*** Unknown data received:", "*** [" + plain + "]"}));
    log.clear();
    t->RoutePacket(3, junk, junk.size());
    EXPECT_EQ(log.lines,
              (QList<QByteArray>{"*** Unknown data received:", "*** [" + junkDeciphered + "]"}));
    log.clear();
    t->RoutePacket(3, {}, 0);
    EXPECT_EQ(log.lines, (QList<QByteArray>{"*** Unknown data received:", "*** []"}));
    EXPECT_TRUE(routed.isEmpty());
}

TEST_F(TransportTest, ShortOrLongReadIsLoggedAndStillRouted) {
    const QByteArray p = EncipheredPacket("X", "abc");
    t->RoutePacket(2, p, p.size() + 40);
    EXPECT_EQ(log.lines, QList<QByteArray>{"Partial Packet Received."});
    EXPECT_EQ(routed, (QList<Routed>{{2, "peer", "X", "abc"}}));
}

TEST_F(TransportTest, SecuredSlotDeciphersTheBodyWithItsPassword) {
    g.Connections[7].SecurePassword = "hush-4417";
    t->RoutePacket(7, SecuredPacket("X", "secret text", "hush-4417"), 21);
    // A packet sent whole under the built-in key keeps its header and type, not its body.
    const QByteArray whole = EncipheredPacket("X", "secret text");
    t->RoutePacket(7, whole, whole.size());
    // Ten bytes or fewer never reach the connection's password.
    t->RoutePacket(7, EncipheredPacket("W"), 10);
    ASSERT_EQ(routed.size(), 3);
    EXPECT_EQ(routed[0], (Routed{7, "peer", "X", "secret text"}));
    EXPECT_EQ(routed[1].type, "X");
    EXPECT_EQ(routed[1].body.size(), 11);
    EXPECT_NE(routed[1].body, "secret text");
    EXPECT_EQ(routed[2], (Routed{7, "peer", "W", ""}));
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(TransportTest, TransferSlotRoutesByDownloadMode) {
    const int f = 9;
    g.Connections[4].FileIndex = f;
    const QByteArray plain = PlainPacket("FP#", "3,xyz");
    const QByteArray raw = "raw file bytes";
    const QByteArray wrongLetters = EncryptText(QByteArray("\0ZZ00001!Xyz", 12), kDefaultKey);

    // Upload side (not downloading): everything but real packets is rejected.
    g.Transfers[f].XferMode = 1;
    t->RoutePacket(4, plain, plain.size());
    t->RoutePacket(4, wrongLetters, wrongLetters.size());
    EXPECT_TRUE(routed.isEmpty());
    EXPECT_EQ(log.lines.first(), kRejectLine);
    EXPECT_EQ(log.lines.last(), "Error is Quorvex ID Header.  Packet rejected.");

    // Downloading: the plain packet is routed like any other, the rest goes to the file
    // receiver exactly as it came.
    g.Transfers[f].XferMode = 2;
    routed.clear();
    log.clear();
    t->RoutePacket(4, plain, plain.size());
    t->RoutePacket(4, raw, raw.size());
    t->RoutePacket(4, wrongLetters, wrongLetters.size());
    EXPECT_EQ(routed, (QList<Routed>{{4, "peer", "F", "P#3,xyz"},
                                     {4, "file", {}, raw},
                                     {4, "file", {}, wrongLetters}}));
    EXPECT_TRUE(log.lines.isEmpty());
}

// Whatever one packet holds, it is either handed to exactly one handler or logged.
TEST_F(TransportTest, AnyBytesAreRoutedOnceOrLogged) {
    QList<QByteArray> inputs = {QByteArray(),           QByteArray(1, '\0'),
                                QByteArray(3000, '\0'), QByteArray("\0Q", 2),
                                QByteArray("\0QV", 3),  PacketIDHeader(),
                                EncipheredHeader(),     RandomBytes(1 << 20, 1)};
    for (int c = 0; c < 256; ++c) inputs << QByteArray(1, static_cast<char>(c));
    for (int fileIndex : {0, 1}) {
        g.Connections[6].FileIndex = fileIndex;
        for (int mode : {0, 2}) {
            g.Transfers[1].XferMode = mode;
            for (const QByteArray &in : inputs) {
                routed.clear();
                log.clear();
                t->RoutePacket(6, in, in.size());
                EXPECT_TRUE(routed.size() + (log.lines.isEmpty() ? 0 : 1) == 1)
                    << in.left(16).toHex().toStdString() << " file " << fileIndex << " mode "
                    << mode;
            }
        }
    }
}

// ---- reassembly over a real connection ------------------------------------------------------

TEST_F(TransportTest, PacketsArrivingTogetherAreEachRoutedOnce) {
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer);
    ASSERT_GT(slot, 0);
    Write(peer, EncipheredPacket("W") + EncipheredPacket("X", "one") +
                    EncipheredPacket("!", "Bdone") + EncipheredPacket("X", QByteArray(3000, 'L')) +
                    EncipheredPacket("X", "two"));
    ASSERT_TRUE(WaitUntil([&] { return routed.size() >= 5; }));
    EXPECT_EQ(routed, (QList<Routed>{{slot, "peer", "W", ""},
                                     {slot, "peer", "X", "one"},
                                     {slot, "dir", "B", "done"},
                                     {slot, "peer", "X", QByteArray(3000, 'L')},
                                     {slot, "peer", "X", "two"}}));
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(TransportTest, PacketSplitByTcpArrivesWhole) {
    Transport::Options o;
    o.quietMs = 5000;  // only the packet boundaries may release the pieces here
    Make(o);
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer);
    ASSERT_GT(slot, 0);

    const QByteArray body = RandomBytes(20 * 1024, 2) + "\r\n";
    const QByteArray big = EncipheredPacket("X", body);
    // Long pieces, then a short last one: the packet goes on with the last piece.
    ASSERT_LT(big.size() % 5000, 1024);
    for (qsizetype at = 0; at < big.size(); at += 5000) {
        Write(peer, big.mid(at, 5000));
        QTest::qWait(20);
    }
    ASSERT_TRUE(WaitUntil([&] { return !routed.isEmpty(); }));
    EXPECT_EQ(routed, (QList<Routed>{{slot, "peer", "X", body}}));

    // Long last piece: it waits for the next packet, which it does not hold up.
    routed.clear();
    Write(peer, big.left(10240));
    QTest::qWait(20);
    Write(peer, big.mid(10240));
    QTest::qWait(20);
    Write(peer, EncipheredPacket("X", "next\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return routed.size() >= 2; }));
    EXPECT_EQ(routed, (QList<Routed>{{slot, "peer", "X", body}, {slot, "peer", "X", "next\r\n"}}));
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.first().left(80).toStdString();
}

// However the network cuts a packet, and however long the second part takes, the handlers get
// the packet whole.
TEST_F(TransportTest, PacketCutAnywhereArrivesWhole) {
    Transport::Options o;
    o.quietMs = 5000;
    o.settleMs = 20;
    Make(o);
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer);
    ASSERT_GT(slot, 0);
    const struct {
        QByteArray packet;
        Routed expected;
    } cases[] = {
        {EncipheredPacket("!", "!"), {slot, "dir", "!", ""}},
        {EncipheredPacket("!", "Q5,Ann,127.0.0.1,2,1,x,"),
         {slot, "dir", "Q", "5,Ann,127.0.0.1,2,1,x,"}},
        {EncipheredPacket("C", "12,Bob,2,0"), {slot, "peer", "C", "12,Bob,2,0"}},
        {EncipheredPacket("X", "hi there\r\n"), {slot, "peer", "X", "hi there\r\n"}},
    };
    for (const auto &c : cases) {
        for (qsizetype cut = 1; cut < c.packet.size(); ++cut) {
            routed.clear();
            Write(peer, c.packet.left(cut));
            QTest::qWait(50);  // longer than a read of the other end ever waited
            Write(peer, c.packet.mid(cut));
            ASSERT_TRUE(WaitUntil([&] { return !routed.isEmpty(); }));
            ASSERT_EQ(routed, QList<Routed>{c.expected}) << "cut at " << cut;
        }
    }
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.first().toStdString();
}

TEST_F(TransportTest, LongPacketGoesOnAfterAQuietSpell) {
    Transport::Options o;
    o.quietMs = 30;
    Make(o);
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer);
    ASSERT_GT(slot, 0);
    const QByteArray body(5000, 'q');
    Write(peer, EncipheredPacket("X", body));
    ASSERT_TRUE(WaitUntil([&] { return !routed.isEmpty(); }));
    EXPECT_EQ(routed, (QList<Routed>{{slot, "peer", "X", body}}));
}

// The rest of a long packet that reached the socket just before the quiet time ran out, in the
// same turn of the event loop, is not a quiet spell: the packet is still routed whole.
TEST_F(TransportTest, PacketRestWaitingInTheSocketIsNotAQuietSpell) {
    Transport::Options o;
    o.quietMs = 200;
    Make(o);
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer);
    ASSERT_GT(slot, 0);
    const QByteArray body(60000, 'q');
    const QByteArray packet = EncipheredPacket("X", body);
    Write(peer, packet.left(30000));
    QTest::qWait(5);  // the transport reads the first half, holds it and starts its quiet time
    // The rest goes out from a timer due before the quiet time ends; the loop is then kept busy
    // past both, so both fire in one turn, the write first.
    QTimer::singleShot(1, peer, [&] { Write(peer, packet.mid(30000)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(WaitUntil([&] { return !routed.isEmpty(); }));
    QTest::qWait(50);  // the second half of a cut packet would show up as unknown data
    EXPECT_EQ(routed, (QList<Routed>{{slot, "peer", "X", body}}));
    EXPECT_FALSE(log.contains("*** Unknown data received:"));
}

TEST_F(TransportTest, SecuredPacketsArrivingTogether) {
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer);
    ASSERT_GT(slot, 0);
    g.Connections[slot].SecurePassword = "pw";
    const QByteArray longText(4000, 's');
    Write(peer, SecuredPacket("X", "first", "pw") + SecuredPacket("Z", longText, "pw") +
                    SecuredPacket("X", "last", "pw"));
    ASSERT_TRUE(WaitUntil([&] { return routed.size() >= 3; }));
    EXPECT_EQ(routed, (QList<Routed>{{slot, "peer", "X", "first"},
                                     {slot, "peer", "Z", longText},
                                     {slot, "peer", "X", "last"}}));
}

TEST_F(TransportTest, UnencipheredPacketOutsideDownloadModeIsRejected) {
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer);
    ASSERT_GT(slot, 0);
    const QByteArray plain = PlainPacket("X", "plain");
    Write(peer, plain);
    ASSERT_TRUE(WaitUntil([&] { return log.lines.size() >= 3; }));
    EXPECT_EQ(log.lines, (QList<QByteArray>{kRejectLine,
                                            "*** Unknown data received:", "*** [" + plain + "]"}));
    // The connection keeps serving.
    Write(peer, EncipheredPacket("X", "still here"));
    ASSERT_TRUE(WaitUntil([&] { return !routed.isEmpty(); }));
    EXPECT_EQ(routed, (QList<Routed>{{slot, "peer", "X", "still here"}}));
    EXPECT_EQ(t->State(slot), Transport::Connected);
}

TEST_F(TransportTest, DownloadModeHandsDataOnAtOnce) {
    Transport::Options o;
    o.quietMs = 60000;  // nothing may wait for a quiet spell in download mode
    Make(o);
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer, "Sender", StatusFileTransfer);
    ASSERT_GT(slot, 0);
    g.Connections[slot].FileIndex = 3;
    g.Transfers[3].XferMode = 2;

    const QByteArray data = PlainPacket("FP#", "1,2048,") + RandomBytes(2048, 3);
    Write(peer, data);
    ASSERT_TRUE(WaitUntil([&] { return !routed.isEmpty(); }));
    EXPECT_EQ(routed.first().type, "F");

    const QByteArray rest = RandomBytes(8000, 4);
    routed.clear();
    Write(peer, rest);
    ASSERT_TRUE(WaitUntil([&] {
        QByteArray got;
        for (const Routed &r : Of("file")) got += r.body;
        return got.size() >= rest.size();
    }));
    QByteArray got;
    for (const Routed &r : Of("file")) got += r.body;
    EXPECT_EQ(got, rest);
    EXPECT_EQ(Of("file").size(), routed.size());
    EXPECT_TRUE(log.lines.isEmpty());
}

// Nothing a peer sends may stop the slot from serving: random bytes, a read of several
// megabytes, NULs, every byte value, a lone header.
TEST_F(TransportTest, GarbageOnTheWireIsLoggedAndTheSlotKeepsServing) {
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer);
    ASSERT_GT(slot, 0);
    QByteArray every(256, '\0');
    for (int c = 0; c < 256; ++c) every[c] = static_cast<char>(c);
    const QList<QByteArray> attacks = {RandomBytes(64 * 1024, 5), RandomBytes(6 << 20, 6),
                                       QByteArray(5000, '\0'),    every,
                                       EncipheredHeader(),        PacketIDHeader()};
    for (const QByteArray &bytes : attacks) {
        log.clear();
        routed.clear();
        Write(peer, bytes);
        Write(peer, EncipheredPacket("X", "ping"));
        ASSERT_TRUE(WaitUntil([&] {
            return routed.contains(Routed{slot, "peer", "X", "ping"});
        })) << bytes.size()
            << " bytes";
        EXPECT_FALSE(log.lines.isEmpty() && routed.size() == 1) << "not logged: " << bytes.size();
        EXPECT_EQ(t->State(slot), Transport::Connected);
    }
}

// A handler that ends the connection ends it for the packets behind, even when the slot is
// handed out again at once.
TEST_F(TransportTest, PacketsBehindAClosingPacketAreDropped) {
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer);
    ASSERT_GT(slot, 0);
    int reused = -1;
    QObject::connect(t.get(), &Transport::peerMessage, t.get(), [&](int i, const QByteArray &type) {
        if (type != "Q") return;
        t->CloseLine(i);
        reused = t->AllocateSlot("next", "127.0.0.1", 0, StatusDirLogin);
    });
    Write(peer, EncipheredPacket("X", "a") + EncipheredPacket("Q") + EncipheredPacket("X", "b"));
    ASSERT_TRUE(WaitUntil([&] { return reused >= 0; }));
    EXPECT_EQ(reused, slot);
    QTest::qWait(50);  // give a stray packet the chance to show up
    EXPECT_EQ(routed, (QList<Routed>{{slot, "peer", "X", "a"}, {slot, "peer", "Q", ""}}));
}

// ---- sending --------------------------------------------------------------------------------

TEST_F(TransportTest, PacketsOnOneSlotLeaveWholeAndInOrder) {
    QTcpSocket *peerA = nullptr, *peerB = nullptr;
    const int a = Open(&peerA, "A");
    const int b = Open(&peerB, "B");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    QByteArray expectA, expectB;
    for (int k = 0; k < 40; ++k) {
        QByteArray ma =
            PlainPacket("X", QByteArray::number(k) + QByteArray(k % 5 == 0 ? 20000 : k, 'a'));
        QByteArray mb =
            PlainPacket("Z", QByteArray::number(k) + QByteArray(k % 3 == 0 ? 9000 : k, 'b'));
        const QByteArray plainA = ma;
        t->SendMsg(a, ma);
        t->SendMsg(b, mb);
        EXPECT_EQ(ma, EncryptText(plainA, kDefaultKey)) << "the caller's copy is enciphered";
        expectA += ma;
        expectB += mb;
    }
    QByteArray gotA, gotB;
    ASSERT_TRUE(WaitUntil([&] {
        gotA += peerA->readAll();
        gotB += peerB->readAll();
        return gotA.size() >= expectA.size() && gotB.size() >= expectB.size();
    }));
    EXPECT_TRUE(gotA == expectA);
    EXPECT_TRUE(gotB == expectB);
    EXPECT_TRUE(WaitUntil([&] { return !t->IsSending(a) && !t->IsSending(b); }));
}

// A text from someone else that would put a packet mark on the wire never leaves: the peer
// would cut the packet there and act on the forged one behind it.
TEST_F(TransportTest, PacketWithAMarkInsideIsNotSent) {
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer, "Bob");
    ASSERT_GT(slot, 0);
    const QByteArray forged = ForgingText(kHeaderLength + 1 + 3, "!", "Q1,Bob,6.6.6.6,2,1,x,y", "");
    const QByteArray plainMark = "hi " + quorvex::test::EncipheringTo(13, PacketIDHeader());
    const struct {
        QByteArray msg;
        bool bDisableEncrypt;
    } cases[] = {
        {PlainPacket("X", "hi " + forged), false},
        {PlainPacket("X", plainMark + "tail"), false},
        // Built and enciphered by the caller (a secured chat packet is sent this way).
        {EncipheredPacket("X", "a") + EncipheredPacket("!", "L1"), true},
        {PlainPacket("X", QByteArray("text ") + PacketIDHeader()), true},
    };
    for (const auto &c : cases) {
        QByteArray msg = c.msg;
        t->SendMsg(slot, msg, c.bDisableEncrypt);
    }
    t->SendMsg(slot, PlainPacket("X", "after"));
    QByteArray got = Receive(peer, 15);
    QTest::qWait(20);
    got += peer->readAll();
    EXPECT_EQ(got, EncipheredPacket("X", "after"));
    const QByteArray line = "Bob: Packet not sent: it holds a packet mark at byte ";
    EXPECT_EQ(log.lines,
              (QList<QByteArray>{line + "13.", line + "13.", line + "11.", line + "15."}));

    // File data on an upload connection is taken by its length, marks and all.
    g.Connections[slot].FileIndex = 5;
    g.Transfers[5].XferMode = 1;
    const QByteArray data = PlainPacket("FP#", "1,9," + PacketIDHeader());
    t->SendMsg(slot, QByteArray(data), true);
    EXPECT_EQ(Receive(peer, data.size()), data);
}

TEST_F(TransportTest, EmptyPacketDoesNotHoldUpTheSlot) {
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer);
    ASSERT_GT(slot, 0);
    t->SendMsg(slot, QByteArray());
    t->SendMsg(slot, QByteArray(), true);
    t->SendMsg(slot, PlainPacket("X", "after"));
    const QByteArray expected = EncipheredPacket("X", "after");
    EXPECT_EQ(Receive(peer, expected.size()), expected);
}

TEST_F(TransportTest, NothingIsSentOnAFreeSlot) {
    QByteArray msg = PlainPacket("X", "x");
    const QByteArray plain = msg;
    t->SendMsg(12, msg);
    EXPECT_EQ(msg, EncryptText(plain, kDefaultKey));
    t->SendMsg(12, msg);
    EXPECT_EQ(msg, EncryptText(EncryptText(plain, kDefaultKey), kDefaultKey));
    EXPECT_FALSE(t->IsSending(12));
    EXPECT_FALSE(t->IsLoaded(12));
}

// A peer that stops reading holds up its own slot only.
TEST_F(TransportTest, StalledConnectionDoesNotHoldUpAnother) {
    QTcpSocket *peer = nullptr;
    const int a = OpenStalled("A");
    const int b = Open(&peer, "B");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    t->SendMsg(a, PlainPacket("X", "queued behind"));
    t->SendMsg(b, PlainPacket("X", "to b"));
    const QByteArray expected = EncipheredPacket("X", "to b");
    EXPECT_EQ(Receive(peer, expected.size()), expected);
    EXPECT_TRUE(t->IsSending(a));
    EXPECT_EQ(t->State(a), Transport::Connected);
}

TEST_F(TransportTest, StuckSendClosesTheConnection) {
    Transport::Options o;
    o.stuckSendMs = 200;
    Make(o);
    const int a = OpenStalled("A");
    ASSERT_GT(a, 0);
    ASSERT_TRUE(WaitUntil([&] { return g.Connections[a].Status == StatusFree; }, 10000));
    EXPECT_EQ(log.lines.first(), "127.0.0.1 stuck sending...Closing Connection.");
    EXPECT_TRUE(log.contains("A: Disconnected"));
    EXPECT_FALSE(t->IsSending(a));
    EXPECT_FALSE(t->IsLoaded(a));

    // The slot serves the next connection.
    QTcpSocket *peer = nullptr;
    const int again = Open(&peer, "B");
    ASSERT_EQ(again, a);
    t->SendMsg(again, PlainPacket("X", "fresh"));
    const QByteArray expected = EncipheredPacket("X", "fresh");
    EXPECT_EQ(Receive(peer, expected.size()), expected);
}

// A peer that reads nothing while we keep writing to it cannot make us hold more than the
// bound: its connection is closed, the others carry on.
TEST_F(TransportTest, OutputPastItsBoundClosesTheConnection) {
    Transport::Options o;
    o.maxQueuedBytes = 64 * 1024;
    Make(o);
    QTcpSocket *peer = nullptr;
    const int a = OpenStalled("A");  // in flight, never read
    const int b = Open(&peer, "B");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    for (int k = 0; k < 7; ++k) t->SendMsg(a, PlainPacket("X", QByteArray(9000, 'q')));
    EXPECT_TRUE(log.lines.isEmpty()) << "63 KB may wait";
    t->SendMsg(a, PlainPacket("X", QByteArray(9000, 'q')));
    ASSERT_TRUE(WaitUntil([&] { return g.Connections[a].Status == StatusFree; }));
    EXPECT_EQ(log.lines.first(), "A: More than 65536 bytes wait to be sent...Closing Connection.");
    EXPECT_TRUE(log.contains("A: Disconnected"));

    t->SendMsg(b, PlainPacket("X", "to b"));
    const QByteArray expected = EncipheredPacket("X", "to b");
    EXPECT_EQ(Receive(peer, expected.size()), expected);
}

// A packet that never ends, sent at once or a little at a time, is held only up to the bound.
TEST_F(TransportTest, InputPastItsBoundClosesTheConnection) {
    Transport::Options o;
    o.quietMs = 60000;
    o.reassembly.maxHeld = 64 * 1024;
    Make(o);
    for (const bool trickle : {false, true}) {
        log.clear();
        QTcpSocket *peer = nullptr;
        const int slot = Open(&peer, "Mallory");
        ASSERT_GT(slot, 0);
        // A left message has no end of its own: only the next mark or silence ends it.
        const QByteArray endless = EncipheredPacket("T", "Mallory,6," + QByteArray(80 * 1024, 'm'));
        if (trickle) {
            for (qsizetype at = 0; at < endless.size() && g.Connections[slot].Status != StatusFree;
                 at += 4096) {
                Write(peer, endless.mid(at, 4096));
                QTest::qWait(2);
            }
        } else {
            Write(peer, endless);
        }
        ASSERT_TRUE(WaitUntil([&] { return g.Connections[slot].Status == StatusFree; }))
            << "trickle " << trickle;
        EXPECT_EQ(log.lines.first(),
                  "Mallory: More than 65536 bytes without a whole packet...Closing Connection.");
        EXPECT_TRUE(routed.isEmpty());
    }
}

// ---- listening ------------------------------------------------------------------------------

TEST_F(TransportTest, StartServerListensOnceAndAcceptsCallers) {
    int firstStarts = 0;
    QObject::connect(t.get(), &Transport::firstServerStart, [&] { ++firstStarts; });
    QList<int> incoming;
    QObject::connect(t.get(), &Transport::incomingConnection, [&](int i) { incoming << i; });
    const quint16 port = Listen();
    ASSERT_NE(port, 0);
    EXPECT_EQ(log.lines,
              QList<QByteArray>{"Quorvex started on 127.0.0.1 [" + QByteArray::number(port) + "]"});
    EXPECT_EQ(g.Me().Status, StatusListenServer);
    EXPECT_EQ(g.Me().Port, port);

    log.clear();
    t->StartServer();
    EXPECT_EQ(log.lines, QList<QByteArray>{"Unable to start Quorvex Server."});
    EXPECT_EQ(t->State(0), Transport::Listening);
    EXPECT_EQ(t->LocalPort(0), port);
    EXPECT_EQ(firstStarts, 1);

    QTcpSocket *caller = Call(port);
    ASSERT_TRUE(WaitUntil([&] { return !incoming.isEmpty(); }));
    const int slot = incoming.first();
    EXPECT_EQ(g.Connections[slot].Status, StatusIncomingRequest);
    EXPECT_EQ(g.Connections[slot].IPAddress, "127.0.0.1");
    EXPECT_EQ(g.Connections[slot].Port, 0);
    Write(caller, EncipheredPacket("C", "12,Bob,2,0"));
    ASSERT_TRUE(WaitUntil([&] { return !routed.isEmpty(); }));
    EXPECT_EQ(routed, (QList<Routed>{{slot, "peer", "C", "12,Bob,2,0"}}));

    caller->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return g.Connections[slot].Status == StatusFree; }));
    EXPECT_TRUE(log.contains("<127.0.0.1>: Disconnected"));
}

TEST_F(TransportTest, PortInUseIsReportedLikeAFailedListen) {
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    g.LocalIP = "127.0.0.1";
    g.LocalPort = squatter.serverPort();
    g.Me().Status = StatusOffline;
    t->StartServer();
    ASSERT_EQ(log.lines.size(), 2);
    EXPECT_EQ(log.lines[0], "Unable to start Quorvex Server.");
    EXPECT_TRUE(log.lines[1].startsWith("Err #")) << log.lines[1].toStdString();
    EXPECT_TRUE(log.lines[1].contains(" - "));
    EXPECT_EQ(g.Me().Status, StatusOffline);
    EXPECT_NE(t->State(0), Transport::Listening);

    // Once the port is free the server starts.
    squatter.close();
    log.clear();
    t->StartServer();
    EXPECT_EQ(t->State(0), Transport::Listening);
    EXPECT_EQ(g.Me().Status, StatusListenServer);
}

TEST_F(TransportTest, CallerFindsNoSlotWhenAllAreTaken) {
    const quint16 port = Listen();
    ASSERT_NE(port, 0);
    for (int i = 1; i <= kMaxSlots; ++i)
        ASSERT_EQ(t->AllocateSlot("busy", "h", 0, StatusDirScan), i);
    EXPECT_EQ(t->AllocateSlot("one more", "h", 0, StatusDirScan), 0);
    log.clear();

    QTcpSocket *refused = Call(port);
    ASSERT_TRUE(WaitUntil([&] { return log.contains("Unable to connect 127.0.0.1."); }));
    ASSERT_TRUE(WaitUntil([&] { return refused->state() == QAbstractSocket::UnconnectedState; }));
    for (int i = 1; i <= kMaxSlots; ++i) ASSERT_EQ(g.Connections[i].UserName, "busy");

    // One slot given back: the next caller gets it.
    t->CloseLine(57);
    QTcpSocket *caller = Call(port);
    ASSERT_TRUE(WaitUntil([&] { return g.Connections[57].Status == StatusIncomingRequest; }));
    Write(caller, EncipheredPacket("C", "hi"));
    ASSERT_TRUE(WaitUntil([&] { return !routed.isEmpty(); }));
    EXPECT_EQ(routed.first(), (Routed{57, "peer", "C", "hi"}));
}

// Callers that never finish their set-up are closed after a while, and one address cannot
// hold more than a few such calls at once.
TEST_F(TransportTest, UnfinishedCallersAreBoundedInTimeAndPerAddress) {
    Transport::Options o;
    o.handshakeMs = 400;
    o.maxUnfinishedPerAddress = 2;
    Make(o);
    QList<int> incoming;
    QObject::connect(t.get(), &Transport::incomingConnection, [&](int i) { incoming << i; });
    const quint16 port = Listen();
    ASSERT_NE(port, 0);
    log.clear();
    Call(port);
    Call(port);
    ASSERT_TRUE(WaitUntil([&] { return incoming.size() == 2; }));
    QTcpSocket *third = Call(port);
    ASSERT_TRUE(WaitUntil([&] { return third->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(
        log.contains("Unable to connect 127.0.0.1: 2 of its calls are still being set up."));

    // Another address is not held up by that one.
    auto *other = new QTcpSocket(&owner);
    ASSERT_TRUE(other->bind(QHostAddress("127.0.0.2")));
    other->connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitUntil([&] { return incoming.size() == 3; }));
    EXPECT_EQ(g.Connections[incoming[2]].IPAddress, "127.0.0.2");

    // None of them says a word: all three are closed in time, and the address may call again.
    ASSERT_TRUE(WaitUntil([&] {
        return g.Connections[incoming[0]].Status == StatusFree &&
               g.Connections[incoming[1]].Status == StatusFree &&
               g.Connections[incoming[2]].Status == StatusFree;
    }));
    EXPECT_EQ(log.count("<127.0.0.1>: Call set-up not finished in time...Closing Connection."), 2);
    EXPECT_TRUE(
        log.contains("<127.0.0.2>: Call set-up not finished in time...Closing Connection."));
    Call(port);
    ASSERT_TRUE(WaitUntil([&] { return incoming.size() == 4; }));
}

// Callers, however many addresses they come from, leave slots for the program's own
// directory requests and calls.
TEST_F(TransportTest, CallersLeaveSlotsInReserve) {
    Transport::Options o;
    o.reservedSlots = 10;
    Make(o);
    int incoming = 0;
    QObject::connect(t.get(), &Transport::incomingConnection, [&](int) { ++incoming; });
    const quint16 port = Listen();
    ASSERT_NE(port, 0);
    for (int k = 0; k < kMaxSlots - 10; ++k) {
        auto *s = new QTcpSocket(&owner);
        ASSERT_TRUE(s->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(k + 1))));
        s->connectToHost(QHostAddress::LocalHost, port);
        if (k % 10 == 9) {
            ASSERT_TRUE(WaitUntil([&] { return incoming == k + 1; }));
        }
    }
    log.clear();
    QTcpSocket *refused = Call(port);
    ASSERT_TRUE(WaitUntil([&] { return refused->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(log.contains("Unable to connect 127.0.0.1."));
    EXPECT_EQ(incoming, kMaxSlots - 10);

    // The program itself still dials out.
    QTcpSocket *directory = nullptr;
    EXPECT_GT(Open(&directory, "Quorvex Directory", StatusDirLogin), kMaxSlots - 10);
}

TEST_F(TransportTest, FileServerGreetsEveryCallerOnASlotOfItsOwnUntilItCloses) {
    const int owner = t->AllocateSlot("Alice", "127.0.0.1", 0, StatusIncomingCall);
    g.Transfers[4].FileName = "photo.jpg";
    const int slot = t->SetupListenServer(owner, "127.0.0.1", 0, StatusFileServer, 4, true, "pw9");
    ASSERT_GT(slot, 0);
    ConnectionRecord &c = g.Connections[slot];
    EXPECT_EQ(c.Status, StatusFileServer);
    EXPECT_EQ(c.UserName, "Alice");
    EXPECT_EQ(c.UserID, "photo.jpg");
    EXPECT_EQ(c.SecurePassword, "pw9");
    EXPECT_EQ(c.IPAddress, "127.0.0.1");
    ASSERT_GT(c.Port, 0);
    EXPECT_EQ(t->LocalPort(slot), c.Port);
    EXPECT_EQ(log.lines, QList<QByteArray>{"Quorvex File Server started on 127.0.0.1 [" +
                                           QByteArray::number(c.Port) + "]"});
    // What the transfer gives its server once it runs.
    c.FileIndex = 4;
    c.FilePassword = "xfer-pw";

    // Two callers, each greeted on a new slot that carries the server's transfer and password;
    // neither has presented anything yet.
    const quint16 port = static_cast<quint16>(c.Port);
    QList<int> callerSlots;
    for (int k = 0; k < 2; ++k) {
        QTcpSocket *caller = Call(port);
        ASSERT_EQ(Receive(caller, 11), EncipheredPacket("SW"));
        EXPECT_EQ(log.count("Connection request for File Server."), k + 1);
        int found = 0;
        for (int i = 1; i <= kMaxSlots; ++i)
            if (i != slot && !callerSlots.contains(i) &&
                g.Connections[i].Status == StatusFileServer)
                found = i;
        ASSERT_GT(found, 0);
        callerSlots << found;
        const ConnectionRecord &a = g.Connections[found];
        EXPECT_EQ(a.UserName, "Alice");
        EXPECT_EQ(a.IPAddress, "127.0.0.1");
        EXPECT_EQ(a.UserID, "photo.jpg");
        EXPECT_EQ(a.FileIndex, 4);
        EXPECT_EQ(a.FilePassword, "xfer-pw");
        EXPECT_FALSE(a.bPasswordAccepted);
        EXPECT_EQ(t->State(found), Transport::Connected);
        EXPECT_EQ(t->State(slot), Transport::Listening);
    }

    // Once the server is closed, nobody else gets through; the callers keep their slots.
    t->CloseLine(slot);
    QTcpSocket *late = Call(port);
    ASSERT_TRUE(WaitUntil([&] { return late->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(late->error(), QAbstractSocket::ConnectionRefusedError);
    for (int i : callerSlots) EXPECT_EQ(t->State(i), Transport::Connected);
}

TEST_F(TransportTest, OtherListeningSlotsRefuseCallers) {
    const int slot = t->SetupListenServer(0, "127.0.0.1", 0, StatusListenServer, 0, false);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(g.Connections[slot].UserName, "Listen Server");
    QTcpSocket *caller = Call(t->LocalPort(slot));
    ASSERT_TRUE(WaitUntil([&] { return caller->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(log.contains("<127.0.0.1> Refused connection.  Port not in File Server mode."));
    EXPECT_EQ(t->State(slot), Transport::Listening);
}

TEST_F(TransportTest, FileServerThatCannotListenGivesItsSlotBack) {
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    for (const QByteArray &ip : {QByteArray("127.0.0.1"), QByteArray("not an address")}) {
        log.clear();
        EXPECT_EQ(t->SetupListenServer(0, ip, squatter.serverPort(), StatusFileServer, 1, false),
                  0);
        ASSERT_EQ(log.lines.size(), 2) << ip.toStdString();
        EXPECT_EQ(log.lines[0], "Unable to start Quorvex File Server.");
        EXPECT_TRUE(log.lines[1].startsWith("Err #")) << log.lines[1].toStdString();
        EXPECT_EQ(g.Connections[1].Status, StatusFree);
        EXPECT_FALSE(t->IsLoaded(1));
    }
    EXPECT_EQ(t->AllocateSlot("next", "h", 0, StatusDirLogin), 1);
}

// ---- dialling and closing -------------------------------------------------------------------

TEST_F(TransportTest, FailedDialEndsAtOnce) {
    QList<QPair<int, bool>> closing;
    QObject::connect(t.get(), &Transport::slotClosing, [&](int i, int, bool showError) {
        closing.append({i, showError});
    });
    QList<int> failed;
    QObject::connect(t.get(), &Transport::dialFailed, [&](int i, const QString &) { failed << i; });

    const struct {
        QByteArray name;
        qint32 port;
    } cases[] = {{"Refused", FreePort()}, {"NoPort", 0}, {"BigPort", 70000}};
    for (const auto &c : cases) {
        log.clear();
        failed.clear();
        closing.clear();
        const int slot = t->Dial(c.name, "127.0.0.1", c.port, StatusDirLogin);
        ASSERT_EQ(slot, 1);
        EXPECT_EQ(g.Connections[slot].Port, 0);
        ASSERT_TRUE(WaitUntil([&] { return !failed.isEmpty(); })) << c.name.toStdString();
        EXPECT_EQ(failed, QList<int>{slot});
        EXPECT_EQ(closing, (QList<QPair<int, bool>>{{slot, true}}));
        EXPECT_EQ(g.Connections[slot].Status, StatusFree);
        EXPECT_FALSE(t->IsLoaded(slot));
        ASSERT_EQ(log.lines.size(), 2);
        EXPECT_TRUE(log.lines[0].startsWith(c.name + ": Unable to connect - "));
        EXPECT_EQ(log.lines[1], c.name + ": Disconnected");
    }
}

TEST_F(TransportTest, CloseLineCleansUpTheSlot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer, "Bob  ", StatusFileTransfer);
    ASSERT_GT(slot, 0);
    TransferRecord &tr = g.Transfers[2];
    tr.InUse = 1;
    tr.File = std::make_unique<QFile>(dir.filePath("part.bin"));
    ASSERT_TRUE(tr.File->open(QIODevice::WriteOnly));
    tr.File->write("partial");
    ConnectionRecord &c = g.Connections[slot];
    c.FileIndex = 2;
    c.SecurePassword = "s";
    c.FilePassword = "f";
    QList<QPair<int, int>> closing;
    QObject::connect(t.get(), &Transport::slotClosing, [&](int i, int status, bool) {
        closing.append({i, status});
    });

    t->CloseLine(slot);
    EXPECT_EQ(closing, (QList<QPair<int, int>>{{slot, StatusFileTransfer}}));
    EXPECT_EQ(c.Status, StatusFree);
    EXPECT_EQ(c.FileIndex, 0);
    EXPECT_EQ(tr.File, nullptr);
    EXPECT_EQ(tr.InUse, 1) << "the transfer entry is released by the transfer itself";
    QFile written(dir.filePath("part.bin"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "partial");
    EXPECT_TRUE(c.SecurePassword.isEmpty());
    EXPECT_TRUE(c.FilePassword.isEmpty());
    EXPECT_FALSE(t->IsSending(slot));
    EXPECT_FALSE(t->IsLoaded(slot));
    EXPECT_EQ(log.lines.last(), "Bob: Disconnected");
    EXPECT_TRUE(WaitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));

    // A free slot still logs; while the program ends nothing happens at all.
    log.clear();
    t->CloseLine(slot);
    EXPECT_EQ(log.lines, QList<QByteArray>{"Bob: Disconnected"});
    g.bEnding = true;
    log.clear();
    t->CloseLine(slot);
    EXPECT_TRUE(log.lines.isEmpty());
}

// What another part keeps for a connection goes with it: the next connection on the same slot
// number starts with nothing of it.
TEST_F(TransportTest, SlotStateGoesWithTheConnection) {
    struct Texts : SlotState {
        QByteArray text;
    };
    EXPECT_EQ(t->StateOf<Texts>(5), nullptr) << "no state for a slot not in use";
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer, "A");
    ASSERT_GT(slot, 0);
    t->StateOf<Texts>(slot)->text = "the first connection's";
    EXPECT_EQ(t->StateOf<Texts>(slot)->text, "the first connection's");
    t->CloseLine(slot);
    EXPECT_EQ(t->StateOf<Texts>(slot), nullptr);

    QTcpSocket *next = nullptr;
    ASSERT_EQ(Open(&next, "B"), slot);
    ASSERT_NE(t->StateOf<Texts>(slot), nullptr);
    EXPECT_TRUE(t->StateOf<Texts>(slot)->text.isEmpty());
}

TEST_F(TransportTest, ClosedSlotIsClearedForTheNextConnection) {
    const int slot = OpenStalled("A");
    ASSERT_GT(slot, 0);
    ASSERT_TRUE(t->IsSending(slot));
    t->CloseLine(slot);
    EXPECT_FALSE(t->IsSending(slot));

    QTcpSocket *peer = nullptr;
    ASSERT_EQ(Open(&peer, "B"), slot);
    t->SendMsg(slot, PlainPacket("X", "new line"));
    const QByteArray expected = EncipheredPacket("X", "new line");
    EXPECT_EQ(Receive(peer, expected.size()), expected);
}

// A slot closed with bytes still to write keeps its socket open to send them; when the
// transport goes before the event loop runs again, that socket and its buffers go with it.
TEST_F(TransportTest, TransportTakesLingeringSocketsWithIt) {
    const int slot = OpenStalled("A", 8 << 20);
    ASSERT_GT(slot, 0);
    QList<QPointer<QTcpSocket>> sockets;
    for (QTcpSocket *s : t->findChildren<QTcpSocket *>()) sockets << s;
    ASSERT_EQ(sockets.size(), 1);
    t->CloseLine(slot);
    ASSERT_FALSE(sockets.first().isNull());
    EXPECT_EQ(sockets.first()->state(), QAbstractSocket::ClosingState);
    EXPECT_EQ(sockets.first()->parent(), t.get());

    t.reset();
    EXPECT_TRUE(sockets.first().isNull());
}

// What a peer sends just before it hangs up is still a packet.
TEST_F(TransportTest, LastPacketBeforeHangUpIsRouted) {
    Transport::Options o;
    o.quietMs = 60000;
    Make(o);
    QTcpSocket *peer = nullptr;
    const int slot = Open(&peer, "Carol");
    ASSERT_GT(slot, 0);
    const QByteArray body(3000, 'e');
    Write(peer, EncipheredPacket("X", body));
    peer->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return g.Connections[slot].Status == StatusFree; }));
    EXPECT_EQ(routed, (QList<Routed>{{slot, "peer", "X", body}}));
    EXPECT_EQ(log.lines, QList<QByteArray>{"Carol: Disconnected"});
}

}  // namespace
