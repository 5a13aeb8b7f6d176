// Both ends of a transfer fed by hand through a fake link: no sockets, no windows.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/global.h"
#include "core/prompts.h"
#include "net/packet.h"
#include "transfer/file_transfers.h"
#include "transfer/transfer_link.h"

namespace quorvex {
namespace {

// One packet handed to the link, kept so a test can read back what the engine sent on each slot,
// in order, and whether it asked for encryption.
struct Sent {
    int slot;
    QByteArray packet;  // plain
    bool encipher;
};

// Stands in for the network by recording every Send and Close and by making up slots in the shared
// Global, so both ends can be driven by direct calls.
class FakeLink : public TransferLink {
public:
    explicit FakeLink(Global &g) : m_g(g) {}
    QList<Sent> sent;
    QList<int> closed;
    QByteArray peer = "127.0.0.2";
    int nextSlot = 5;

    void Send(int slot, const QByteArray &p, bool e) override { sent.append({slot, p, e}); }
    void Close(int slot) override { closed.append(slot); }
    // A file server and a dialled connection both take the next slot, so in each test the first
    // one made is slot 5.
    int StartFileServer(int, int) override { return Take(StatusFileServer); }
    // Slot 5 gives port 40005, the port the upload test expects in the sender's reply.
    quint16 LocalPort(int slot) const override { return static_cast<quint16>(40000 + slot); }
    bool Listening(int) const override { return false; }
    int DialFileServer(const QByteArray &, const QByteArray &, quint16) override {
        return Take(StatusFileTransfer);
    }
    QByteArray PeerAddress(int) const override { return peer; }
    void RoutePacket(int, const QByteArray &) override {}

    // The codes and fields of everything sent on a slot, as text.
    QList<QByteArray> On(int slot) const {
        QList<QByteArray> out;
        for (const Sent &s : sent)
            if (s.slot == slot) out.append(s.packet.mid(kHeaderLength));
        return out;
    }

private:
    // Marks the new slot with the given status and the user name "Ann", as if a peer had just
    // connected.
    int Take(int status) {
        const int s = nextSlot++;
        m_g.Connections[s].Status = status;
        m_g.Connections[s].UserName = "Ann";
        return s;
    }
    Global &m_g;
};

// Answers yes to every question and returns path for any file dialog, so the test picks where a
// download is written.
class SaveTo : public Prompts {
public:
    QString path;
    void Information(const QString &, Icon) override {}
    bool Question(const QString &, const QString &, bool) override { return true; }
    bool OkCancel(const QString &) override { return true; }
    QString OpenFile(const QString &, const QString &) override { return path; }
    QString SaveFile(const QString &, const QString &, const QString &) override { return path; }
};

// One NUL byte, which ends a data packet's number before its data.
QByteArray Nul() { return QByteArray(1, '\0'); }

TEST(TransferEngine, DownloadTakesPacketsApartHoweverTheyArrive) {
    Global g;
    g.Connections[1].Status = StatusIncomingCall;
    g.Connections[1].UserName = "Ann";
    FakeLink link(g);
    SaveTo prompts;
    QTemporaryDir dir;
    prompts.path = dir.filePath(QStringLiteral("got.bin"));
    FileTransfers t(g, link, prompts);
    int offered = 0;
    QObject::connect(&t, &FileTransfers::offerArrived, [&](int, int f, int) { offered = f; });

    // Sender's index 9, name a.bin, size 10, packet size 4: ten bytes in packets of four make
    // three packets, the last one two bytes long.
    t.HandleFileMessage(1, "F", "PI9,a.bin,10,4");
    ASSERT_EQ(offered, 1);
    t.AcceptOffer(offered);
    EXPECT_EQ(link.On(1), QList<QByteArray>{"FPA9"});  // the sender's own index comes back
    // Port and password from the sender; the engine dials, and the fake link hands it slot 5, tied
    // back to transfer 1.
    t.HandleFileMessage(1, "F", "PP9,5555,secret");
    const int file = 5;
    EXPECT_EQ(g.Connections[file].FileIndex, 1);
    // On "W" the receiver answers with the name it saves to, its user name and the password.
    t.HandleFileMessage(file, "S", "W");
    EXPECT_EQ(link.On(file), QList<QByteArray>{"SCgot.bin,Ann,secret"});

    // Packet 1 byte by byte, packet 2 and 3 in one read.
    const QByteArray stream = PacketIDHeader() + "FP#1" + Nul() + "ab" + Nul() + "d";
    // Feeding one byte per call checks that a packet split across reads is put back together
    // before it is written.
    for (char c : stream) t.OnRawData(file, QByteArray(1, c));
    EXPECT_EQ(link.On(file).last(), "FPO1");
    t.OnRawData(file, PacketIDHeader() + "FP#2" + Nul() + "efgh" + PacketIDHeader() + "FP#3" +
                          Nul() + "ij");
    // After packet 3 brings the last two bytes, "FPS" follows instead of a further
    // acknowledgement.
    EXPECT_EQ(link.On(file).mid(1), (QList<QByteArray>{"FPO1", "FPO2", "FPO3", "FPS"}));
    QFile got(prompts.path);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    // The NUL inside packet 1's data reaches the file unchanged.
    EXPECT_EQ(got.readAll(), QByteArray("ab") + Nul() + "defghij");
    EXPECT_GT(g.Transfers[1].PartialCount, 10);
}

TEST(TransferEngine, UploadSendsOnePacketPerAcknowledgement) {
    Global g;
    g.Connections[1].Status = StatusOutgoingCall;
    g.Connections[1].UserName = "Bob";
    FakeLink link(g);
    SaveTo prompts;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("up.bin"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123456789");
    f.close();
    FileTransfers t(g, link, prompts);
    // Packet size 4 over the ten-byte file gives three packets: "0123", "4567", "89".
    ASSERT_EQ(t.PutFile(1, path, 4), 1);
    EXPECT_EQ(link.On(1), QList<QByteArray>{"FPI1,up.bin,10,4"});
    t.HandleFileMessage(1, "F", "PA1");
    // The password only exists once the peer has accepted the offer.
    const QByteArray password = g.Transfers[1].XferPassword;
    ASSERT_EQ(password.size(), 20);
    EXPECT_EQ(link.On(1).last(), "FPP1,40005," + password);
    const int server = 5;
    // The password opens it from any address.
    link.peer = "127.0.0.9";
    t.HandleFileMessage(server, "S", "Cup.bin,Bob," + password);
    // The first packet goes out as soon as the password matches, without encryption.
    EXPECT_EQ(link.On(server), QList<QByteArray>{"FP#1" + Nul() + "0123"});
    EXPECT_FALSE(link.sent.last().encipher);
    // Each acknowledgement brings exactly one further packet, so after "PO2" packet 3 is sent.
    t.HandleFileMessage(server, "F", "PO1");
    t.HandleFileMessage(server, "F", "PO2");
    EXPECT_EQ(link.On(server).last(), "FP#3" + Nul() + "89");
    t.HandleFileMessage(server, "F", "PO3");
    // Once the last packet is acknowledged the sender sends "FPC" and no more data.
    EXPECT_EQ(link.On(server).last(), "FPC");
    EXPECT_EQ(link.On(server).size(), 4);
    // The server slot stays open until the receiver's "PS".
    EXPECT_TRUE(link.closed.isEmpty());
    t.HandleFileMessage(server, "F", "PS");
    EXPECT_EQ(link.closed, QList<int>{server});
}

}  // namespace
}  // namespace quorvex
