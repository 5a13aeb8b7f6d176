// File transfers that end early or meet a peer that does not play by the rules: No, Cancel on
// either side, a file that shrinks, a file that cannot be written, an impostor at the file
// server, scripted senders, hostile offers, full tables and time-outs.

#include <sys/resource.h>

#include <QMimeData>
#include <QTcpServer>
#include <QUrl>
#include <csignal>

#include "integration/transfer_fixture.h"

namespace quorvex::test {
namespace {

class TransferFaultsTest : public TransferTest {
protected:
    // The transfer this side runs in the given mode (1 upload, 2 download), or null.
    static TransferRecord *Running(Peer &p, int mode) {
        for (int f = 1; f <= kMaxTransfers; ++f)
            if (p.g().Transfers[f].InUse && p.g().Transfers[f].XferMode == mode)
                return &p.g().Transfers[f];
        return nullptr;
    }
    static frmFileTransfer *ProgressWindow(Peer &p) {
        for (int k = 1; k <= 20; ++k)
            if (auto *w = TrWins(p).TransWin(k); w && w->isVisible()) return w;
        return nullptr;
    }
    // Sends a message as the given peer's client would, on its chat connection.
    static void SendAs(Peer &p, const QByteArray &code, const QByteArray &body) {
        p.program->transport().SendMsg(MemberSlot(p, 1), PlainPacket(code, body));
    }
    // Ann gives a file of size bytes to Bob, who accepts; returns once data flows.
    void StartBigTransfer(Peer &ann, Peer &bob, const QString &path, const QString &saveAs) {
        Give(ann, 1, {}, path, QStringLiteral("1000"));
        Yes(bob, WaitOffer(bob), saveAs);
        ASSERT_TRUE(RunUntil([&] {
            TransferRecord *t = Running(bob, 2);
            return t && t->BytesDone > 0;
        }));
    }
};

TEST_F(TransferFaultsTest, NoRefusesAndCancelOnEitherSideEndsBothEnds) {
    Peer &ann = Add("Ann", "127.0.0.1");
    Peer &bob = Add("Bob", "127.0.0.2");
    Connect(ann, bob);
    const QString big = MakeFile(QStringLiteral("big.bin"), TestBytes(8 << 20));

    // No: the sender only learns of it in its log; the receiver's entry is free again.
    Give(ann, 1, {}, big);
    Find<QPushButton>(WaitOffer(bob), "cmdNo")->click();
    ASSERT_TRUE(RunUntil([&] {
        return Has(ann, QStringLiteral("Received ABort Message.  No Code here though..."));
    }));
    EXPECT_EQ(TransfersInUse(bob), 0);
    EXPECT_EQ(OfferWindow(bob), nullptr);
    EXPECT_EQ(Label(ProgressWindow(ann), "lblMsg1"), QStringLiteral("Waiting to upload big.bin"));
    CloseTransferWindows(ann);
    EXPECT_EQ(TransfersInUse(ann), 0);

    // Yes, then the save dialog cancelled: "FPD", logged with the name the dialog proposed.
    Give(ann, 1, {}, big);
    Yes(bob, WaitOffer(bob), QString());
    ASSERT_TRUE(RunUntil([&] { return Has(ann, QStringLiteral("Denied transfer...")); }));
    EXPECT_TRUE(Has(bob, QStringLiteral("Aborting transfer: big.bin")));
    EXPECT_TRUE(bob.prompts.shown.contains(QStringLiteral("Save Download File")));
    EXPECT_TRUE(ann.prompts.shown.contains(QStringLiteral("Select File to Upload to Bob")));
    EXPECT_EQ(TransfersInUse(bob), 0);
    EXPECT_EQ(Label(ProgressWindow(ann), "lblMsg1"), QStringLiteral("Waiting to upload big.bin"));
    CloseTransferWindows(ann);
    EXPECT_EQ(TransfersInUse(ann), 0);

    // Cancel at the sender while the data flows.
    StartBigTransfer(ann, bob, big, SavePath(QStringLiteral("one.bin")));
    Find<QPushButton>(ProgressWindow(ann), "cmdCancel")->click();
    ASSERT_TRUE(RunUntil([&] {
        return Has(bob, QStringLiteral("one.bin transfer with Ann aborted.")) &&
               Has(ann, QStringLiteral("ReSending Abort Msg..."));
    })) << Lines(bob).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Has(ann, QStringLiteral("Aborting transfer with Bob")));
    EXPECT_EQ(Label(ProgressWindow(bob), "lblMsg1"), QStringLiteral("one.bin aborted."));
    EXPECT_EQ(Find<QPushButton>(ProgressWindow(bob), "cmdCancel")->text(), QStringLiteral("OK"));
    EXPECT_EQ(Find<QProgressBar>(ProgressWindow(bob), "ProgressBar1")->value(), 0);
    EXPECT_FALSE(Has(bob, QStringLiteral("Received file ok...")));
    CloseTransferWindows(bob);
    EXPECT_TRUE(RunUntil([&] { return TransfersInUse(ann) == 0 && TransfersInUse(bob) == 0; }));

    // Cancel at the receiver while the data flows.
    StartBigTransfer(ann, bob, big, SavePath(QStringLiteral("two.bin")));
    Find<QPushButton>(ProgressWindow(bob), "cmdCancel")->click();
    ASSERT_TRUE(
        RunUntil([&] { return Has(ann, QStringLiteral("big.bin transfer with Bob aborted.")); }));
    EXPECT_TRUE(Has(bob, QStringLiteral("Aborting transfer with Ann")));
    EXPECT_EQ(Label(ProgressWindow(ann), "lblMsg1"), QStringLiteral("big.bin aborted."));
    EXPECT_EQ(ProgressWindow(bob), nullptr);
    CloseTransferWindows(ann);
    EXPECT_TRUE(RunUntil([&] { return TransfersInUse(ann) == 0 && TransfersInUse(bob) == 0; }));
    EXPECT_FALSE(Has(ann, QStringLiteral("Bob received big.bin OK")));
}

TEST_F(TransferFaultsTest, FailuresToReadOrWriteAbortAndAreNeverSuccess) {
    Peer &ann = Add("Ann", "127.0.0.1");
    Peer &bob = Add("Bob", "127.0.0.2");
    Connect(ann, bob);

    // The sender's file shrinks while it is being sent.
    const QString shrinking = MakeFile(QStringLiteral("shrink.bin"), TestBytes(4 << 20));
    StartBigTransfer(ann, bob, shrinking, SavePath(QStringLiteral("shrunk.bin")));
    QFile(shrinking).resize(1000);
    ASSERT_TRUE(RunUntil(
        [&] { return Has(bob, QStringLiteral("shrunk.bin transfer with Ann aborted.")); }));
    EXPECT_TRUE(
        Has(ann, QStringLiteral("Unable to read %1: the file is shorter than when it was offered.")
                     .arg(shrinking)));
    EXPECT_EQ(Label(ProgressWindow(ann), "lblMsg1"), QStringLiteral("shrink.bin aborted."));
    EXPECT_FALSE(Has(bob, QStringLiteral("Received file ok...")));
    CloseTransferWindows(ann);
    CloseTransferWindows(bob);

    // A save path that cannot even be created: under a regular file.
    const QString small = MakeFile(QStringLiteral("small.bin"), TestBytes(5000));
    const QString plain = MakeFile(QStringLiteral("plain"), "x");
    Give(ann, 1, {}, small);
    Yes(bob, WaitOffer(bob), plain + QStringLiteral("/small.bin"));
    ASSERT_TRUE(RunUntil([&] {
        return ProgressWindow(bob) &&
               Label(ProgressWindow(bob), "lblMsg1") == QStringLiteral("small.bin aborted.");
    }));
    EXPECT_TRUE(StartingWith(bob, QStringLiteral("Unable to write %1/small.bin: ").arg(plain)))
        << Lines(bob).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(RunUntil([&] {
        return Has(ann, QStringLiteral("Received ABort Message.  No Code here though..."));
    }));
    CloseTransferWindows(ann);
    CloseTransferWindows(bob);

    // The disk refuses more bytes part of the way (a file size limit on the process).
    const QString mid = MakeFile(QStringLiteral("mid.bin"), TestBytes(1 << 20));
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small64k = old;
    small64k.rlim_cur = 64 * 1024;
    Give(ann, 1, {}, mid);
    frmAcceptFile *offer = WaitOffer(bob);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small64k), 0);
    Yes(bob, offer, SavePath(QStringLiteral("limited.bin")));
    const bool aborted =
        RunUntil([&] { return Has(ann, QStringLiteral("mid.bin transfer with Bob aborted.")); });
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(Label(ProgressWindow(bob), "lblMsg1"), QStringLiteral("limited.bin aborted."));
    EXPECT_FALSE(Has(bob, QStringLiteral("Received file ok...")));
    EXPECT_FALSE(Has(ann, QStringLiteral("Bob received mid.bin OK")));
}

TEST_F(TransferFaultsTest, FileServerChecksThePasswordAndWhoPresentsNone) {
    Peer &ann = Add("Ann", "127.0.0.1");
    Peer &bob = Add("Bob", "127.0.0.2");
    Connect(ann, bob);
    const QByteArray content = TestBytes(10000);
    const QString file = MakeFile(QStringLiteral("secret.bin"), content);

    // Each round: Ann offers, Bob's side answers "FPA" by hand so that nobody but the test
    // dials the file server; then someone presents a password.
    struct Round {
        const char *from;
        QByteArray password;  // "<right>" for the one Ann sent
        bool accepted;
    } rounds[] = {
        {"127.0.0.9", "", false},        // an impostor presents none
        {"127.0.0.9", "<right>", true},  // the password opens it from anywhere
        {"127.0.0.2", "wrong", false},   // from the right address, a wrong password
        {"127.0.0.2", "", true},         // a receiver that presents none, at the offer's address
    };
    for (const Round &r : rounds) {
        SCOPED_TRACE(testing::Message() << r.from << " " << r.password.constData());
        const int served = Count(ann, QStringLiteral("Sending New Port for Transfer Server."));
        Give(ann, 1, {}, file);
        frmAcceptFile *offer = WaitOffer(bob);
        ASSERT_NE(offer, nullptr);
        const int f = [&] {
            for (int k = kMaxTransfers; k >= 1; --k)
                if (ann.g().Transfers[k].InUse && ann.g().Transfers[k].XferMode == 1) return k;
            return 0;
        }();
        SendAs(bob, "FPA", QByteArray::number(f));
        ASSERT_TRUE(RunUntil([&] {
            return Count(ann, QStringLiteral("Sending New Port for Transfer Server.")) ==
                   served + 1;
        }));
        // Bob had not said Yes: the port is not for any transfer of his.
        EXPECT_TRUE(RunUntil([&] {
            return Has(bob,
                       QStringLiteral("*** Ann - Transfer port for no accepted file ignored."));
        }));
        QByteArray port;
        for (const QString &line : Lines(ann))
            if (line.startsWith(QStringLiteral("Quorvex File Server started on ")))
                port = line.section(QLatin1Char('['), 1).chopped(1).toLatin1();
        // Someone who dials first and then says nothing keeps nobody out.
        WirePeer silent(QHostAddress::LocalHost, port.toUShort(),
                        QHostAddress(QStringLiteral("127.0.0.8")));
        ASSERT_TRUE(silent.WaitFor(PacketIDHeader() + "SW"));
        WirePeer caller(QHostAddress::LocalHost, port.toUShort(),
                        QHostAddress(QString::fromLatin1(r.from)));
        ASSERT_TRUE(caller.WaitFor(PacketIDHeader() + "SW"));
        const QByteArray password =
            r.password == "<right>" ? ann.g().Transfers[f].XferPassword : r.password;
        const int acceptedBefore =
            EndingWith(ann, QStringLiteral(" - File Transfer Password Accepted."));
        const int refusedBefore =
            EndingWith(ann, QStringLiteral(" - Incorrect File Transfer Password."));
        caller.Deliver("SC", "secret.bin,Bob," + password);
        if (r.accepted) {
            EXPECT_TRUE(caller.WaitRaw(PacketIDHeader() + "FP#1" + QByteArray(1, '\0') +
                                       content.left(6000)));
            EXPECT_EQ(EndingWith(ann, QStringLiteral(" - File Transfer Password Accepted.")),
                      acceptedBefore + 1);
            caller.socket()->abort();
        } else {
            EXPECT_TRUE(caller.WaitClosed());
            EXPECT_EQ(EndingWith(ann, QStringLiteral(" - Incorrect File Transfer Password.")),
                      refusedBefore + 1);
            EXPECT_EQ(EndingWith(ann, QStringLiteral(" - File Transfer Password Accepted.")),
                      acceptedBefore);
            // The impostor ended nothing: the server still waits, and the rightful receiver
            // gets the file.
            EXPECT_EQ(Label(ProgressWindow(ann), "lblMsg1"),
                      QStringLiteral("Waiting to upload secret.bin"));
            WirePeer rightful(QHostAddress::LocalHost, port.toUShort(),
                              QHostAddress(QStringLiteral("127.0.0.2")));
            ASSERT_TRUE(rightful.WaitFor(PacketIDHeader() + "SW"));
            rightful.Deliver("SC", "secret.bin,Bob," + ann.g().Transfers[f].XferPassword);
            EXPECT_TRUE(rightful.WaitRaw(PacketIDHeader() + "FP#1" + QByteArray(1, '\0') +
                                         content.left(6000)));
            EXPECT_EQ(EndingWith(ann, QStringLiteral(" - File Transfer Password Accepted.")),
                      acceptedBefore + 1);
            rightful.socket()->abort();
        }
        // Once the receiver is in, the server and the silent caller are gone.
        EXPECT_TRUE(silent.WaitClosed());
        WirePeer late(QHostAddress::LocalHost, port.toUShort(),
                      QHostAddress(QStringLiteral("127.0.0.9")));
        EXPECT_TRUE(late.WaitClosed());
        EXPECT_FALSE(late.Plain().contains(PacketIDHeader() + "SW"));
        // The receiver went away before the end: the upload has ended.
        ASSERT_TRUE(RunUntil([&] {
            return Label(ProgressWindow(ann), "lblMsg1") == QStringLiteral("secret.bin aborted.");
        }));
        CloseTransferWindows(ann);
        offer->close();
        ASSERT_TRUE(RunUntil([&] { return TransfersInUse(ann) == 0 && TransfersInUse(bob) == 0; }));
    }
}

// A sender played by the test: Ann's client carries the offer and the port on the chat line,
// the test's own server on Ann's address plays the file server.
class ScriptedSenderTest : public TransferFaultsTest {
protected:
    void SetUp() override {
        TransferFaultsTest::SetUp();
        ann = &Add("Ann", "127.0.0.1");
        bob = &Add("Bob", "127.0.0.2");
        Connect(*ann, *bob);
        ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    }
    // Offers a file as sender index 77, Bob accepts it into saveAs, the test's server takes
    // his call and answers the greeting.
    std::unique_ptr<WirePeer> Offer(const QByteArray &fields, const QString &saveAs) {
        SendAs(*ann, "FPI", "77," + fields);
        frmAcceptFile *w = WaitOffer(*bob);
        if (!w) return nullptr;
        const int accepted = Count(*bob, QStringLiteral("Sending Accept File Message..."));
        Yes(*bob, w, saveAs);
        if (!RunUntil([&] {
                return Count(*bob, QStringLiteral("Sending Accept File Message...")) ==
                       accepted + 1;
            }))
            return nullptr;
        SendAs(*ann, "FPP", "77," + QByteArray::number(server.serverPort()) + ",pw");
        if (!RunUntil([&] { return server.hasPendingConnections(); })) return nullptr;
        auto peer = std::make_unique<WirePeer>(server.nextPendingConnection());
        peer->Deliver("SW");
        if (!peer->WaitFor(PacketIDHeader() + "SC")) return nullptr;
        return peer;
    }
    static QByteArray Data(int number, const QByteArray &bytes) {
        return PacketIDHeader() + "FP#" + QByteArray::number(number) + QByteArray(1, '\0') + bytes;
    }

    Peer *ann = nullptr;
    Peer *bob = nullptr;
    QTcpServer server;
};

TEST_F(ScriptedSenderTest, PacketsInPiecesAndTooManyBytes) {
    // The saved name holds a comma: "SC" carries it with the comma replaced.
    const QString saveAs = SavePath(QStringLiteral("saved,1.bin"));
    auto s = Offer("data.bin,20,10", saveAs);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->Plain().contains(PacketIDHeader() + "SCsaved_1.bin,Ann,pw"));
    EXPECT_TRUE(Has(*bob, QStringLiteral("Dialing Ann (127.0.0.1) for File Transfer on Port # %1")
                              .arg(server.serverPort())));
    // Packet 1 in four pieces, the first ending before the NUL.
    const QByteArray first = Data(1, "ABCDEFGHIJ");
    for (const QByteArray &piece :
         {first.left(12), first.mid(12, 1), first.mid(13, 4), first.mid(17)}) {
        s->DeliverRaw(piece);
        RunUntil([] { return false; }, 30);
    }
    ASSERT_TRUE(s->WaitFor(PacketIDHeader() + "FPO1"));
    // Put aside three times: before the number was whole, before the NUL, before the data.
    EXPECT_EQ(Running(*bob, 2)->PartialCount, 3);
    // Bytes outside any packet: logged and kept out of the file.
    s->DeliverRaw("zzzzz");
    ASSERT_TRUE(
        RunUntil([&] { return Has(*bob, QStringLiteral("*** Too many bytes received!")); }));
    s->DeliverRaw(Data(2, "KLMNOPQRST"));
    ASSERT_TRUE(s->WaitFor(PacketIDHeader() + "FPO2"));
    ASSERT_TRUE(s->WaitFor(PacketIDHeader() + "FPS"));
    QFile got(saveAs);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), "ABCDEFGHIJKLMNOPQRST");
    // "FPC" after the end is answered with another "FPS".
    s->Deliver("FPC");
    ASSERT_TRUE(RunUntil([&] { return s->Plain().count(PacketIDHeader() + "FPS") == 2; }));
    // That was the sender's last word: the receiver closes its side.
    EXPECT_TRUE(s->WaitClosed());
    EXPECT_EQ(Label(ProgressWindow(*bob), "lblMsg1"),
              QStringLiteral("saved,1.bin succesfully downloaded."));
    CloseTransferWindows(*bob);

    // A sender that pours out far more than it announced is cut off.
    auto t = Offer("flood.bin,20,10", SavePath(QStringLiteral("flood.bin")));
    ASSERT_NE(t, nullptr);
    t->DeliverRaw(Data(1, "0123456789") + QByteArray(25, 'x'));
    ASSERT_TRUE(t->WaitFor(PacketIDHeader() + "FPX"))
        << Lines(*bob).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(t->WaitClosed());
    EXPECT_EQ(Label(ProgressWindow(*bob), "lblMsg1"), QStringLiteral("flood.bin aborted."));
    EXPECT_FALSE(Has(*bob, QStringLiteral("Received file ok...")) &&
                 Count(*bob, QStringLiteral("Received file ok...")) > 1);
}

TEST_F(ScriptedSenderTest, AnEmptyFileCompletesOnTheSendersClose) {
    const QString saveAs = SavePath(QStringLiteral("empty.bin"));
    QFile old(saveAs);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("left over from before");
    old.close();
    auto s = Offer("empty.bin,0,6000", saveAs);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(Has(*bob, QStringLiteral("Deleting ") + saveAs));
    s->Deliver("FPC");
    ASSERT_TRUE(s->WaitFor(PacketIDHeader() + "FPS"));
    EXPECT_TRUE(Has(*bob, QStringLiteral("Received file ok...")));
    EXPECT_EQ(QFileInfo(saveAs).size(), 0);
    EXPECT_EQ(Label(ProgressWindow(*bob), "lblMsg1"),
              QStringLiteral("empty.bin succesfully downloaded."));
    CloseTransferWindows(*bob);
    EXPECT_TRUE(RunUntil([&] { return TransfersInUse(*bob) == 0; }));
}

TEST_F(ScriptedSenderTest, HostileOffersAreRefusedAndFullTablesHold) {
    const QString denied = QStringLiteral("Denied transfer...");
    const struct {
        QByteArray fields;
    } refused[] = {
        {"77,a.bin,10"},     {"77,a.bin,10,6000,5"},   {"77,a.bin,-1,6000"}, {"77,a.bin,ten,6000"},
        {"77,a.bin,10,0"},   {"77,a.bin,10,16777217"}, {"77,..,10,6000"},    {"77,dir/,10,6000"},
        {"77,a\tb,10,6000"}, {"77,,10,6000"},
    };
    int n = 0;
    for (const auto &r : refused) {
        SCOPED_TRACE(r.fields.constData());
        SendAs(*ann, "FPI", r.fields);
        ++n;
        ASSERT_TRUE(RunUntil([&] { return Count(*ann, denied) == n; }));
    }
    EXPECT_EQ(OfferWindow(*bob), nullptr);
    EXPECT_EQ(TransfersInUse(*bob), 0);
    // A path is cut to its last part; a size past 2 GiB is a size like any other.
    SendAs(*ann, "FPI", "77,../../etc/x\\evil.sh,5000000000,6000");
    frmAcceptFile *w = WaitOffer(*bob);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Label(w, "lblFile"), QStringLiteral("evil.sh"));
    EXPECT_EQ(Label(w, "lblSize"), QStringLiteral("4768.37 Mb"));
    Find<QPushButton>(w, "cmdNo")->click();

    // All twenty accept windows taken: "FPD".
    for (int k = 0; k < 20; ++k) SendAs(*ann, "FPI", "77,w" + QByteArray::number(k) + ",1,1");
    ASSERT_TRUE(RunUntil([&] {
        int open = 0;
        for (int k = 1; k <= 20; ++k) open += TrWins(*bob).AcceptWin(k) ? 1 : 0;
        return open == 20;
    }));
    SendAs(*ann, "FPI", "77,one-too-many,1,1");
    ++n;
    ASSERT_TRUE(RunUntil([&] { return Count(*ann, denied) == n; }));
    // All hundred entries taken: no answer at all (the next refusal is the only one to come).
    for (int f = 1; f <= kMaxTransfers; ++f) bob->g().Transfers[f].InUse = 1;
    SendAs(*ann, "FPI", "77,unanswered,1,1");
    SendAs(*ann, "FPI", "77,a.bin,10");
    ++n;
    ASSERT_TRUE(RunUntil([&] { return Count(*ann, denied) == n; }));
    RunUntil([] { return false; }, 100);
    EXPECT_EQ(Count(*ann, denied), n);
}

TEST_F(TransferFaultsTest, IndexesThatNameNoEntryOfTheConnectionStartNothing) {
    Peer &ann = Add("Ann", "127.0.0.1");
    Peer &bob = Add("Bob", "127.0.0.2");
    Peer &carl = Add("Carl", "127.0.0.3");
    Connect(ann, bob);
    Ring(carl, ann);
    Accept(ann);
    Peer::ChooseLine(ann.WaitLineWindow(), QStringLiteral("New Line"));
    ASSERT_TRUE(RunUntil([&] { return ann.calls().LineInUse(2) && carl.calls().LineInUse(1); }));
    // Ann offers a file to Carl: entry 1 belongs to her connection with Carl.
    Give(ann, 2, {}, MakeFile(QStringLiteral("c.bin"), "carl's"));
    ASSERT_NE(WaitOffer(carl), nullptr);
    for (const QByteArray index : {"0", "101", "1", "x"}) {
        const int closed =
            EndingWith(ann, QStringLiteral("closed: the transfer index does not match."));
        SendAs(bob, "FPA", index);
        ASSERT_TRUE(RunUntil([&] {
            return EndingWith(ann, QStringLiteral("closed: the transfer index does not match.")) ==
                   closed + 1;
        })) << index.constData();
    }
    EXPECT_FALSE(Has(ann, QStringLiteral("Sending New Port for Transfer Server.")));
    for (int i = 1; i <= kMaxSlots; ++i) EXPECT_NE(ann.g().Connections[i].Status, StatusFileServer);
}

TEST_F(TransferFaultsTest, ServersNobodyReachesAndSilentConnectionsTimeOut) {
    m_transferOptions.serverWaitMs = 300;
    m_transferOptions.idleMs = 300;
    m_transferOptions.doneWaitMs = 300;
    Peer &ann = Add("Ann", "127.0.0.1");
    Peer &bob = Add("Bob", "127.0.0.2");
    Connect(ann, bob);
    Give(ann, 1, {}, MakeFile(QStringLiteral("t.bin"), TestBytes(100)));
    ASSERT_NE(WaitOffer(bob), nullptr);
    SendAs(bob, "FPA", "1");
    ASSERT_TRUE(RunUntil([&] {
        return Has(ann, QStringLiteral("File server for t.bin closed: nobody came for it."));
    }));
    EXPECT_EQ(Label(ProgressWindow(ann), "lblMsg1"), QStringLiteral("t.bin aborted."));
    for (int i = 1; i <= kMaxSlots; ++i) EXPECT_NE(ann.g().Connections[i].Status, StatusFileServer);

    // A file server that greets and then says nothing more.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    SendAs(ann, "FPI", "5,quiet.bin,100,10");
    frmAcceptFile *w = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        for (int k = 1; k <= 20; ++k)
            if (auto *a = TrWins(bob).AcceptWin(k);
                a && Label(a, "lblFile") == QStringLiteral("quiet.bin"))
                w = a;
        return w != nullptr;
    }));
    Yes(bob, w, SavePath(QStringLiteral("quiet.bin")));
    SendAs(ann, "FPP", "5," + QByteArray::number(server.serverPort()) + ",pw");
    ASSERT_TRUE(RunUntil([&] { return server.hasPendingConnections(); }));
    WirePeer s(server.nextPendingConnection());
    s.Deliver("SW");
    ASSERT_TRUE(s.WaitFor(PacketIDHeader() + "SC"));
    ASSERT_TRUE(s.WaitFor(PacketIDHeader() + "FPX"));
    EXPECT_TRUE(s.WaitClosed());
    EXPECT_TRUE(Has(
        bob,
        QStringLiteral("Nothing moved for 0.3 seconds on the transfer of quiet.bin; aborting.")));

    // A file server that sends the whole file and then neither says "FPC" nor closes: the
    // finished download does not hold its connection for ever.
    SendAs(ann, "FPI", "6,mute.bin,5,10");
    w = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        for (int k = 1; k <= 20; ++k)
            if (auto *a = TrWins(bob).AcceptWin(k);
                a && Label(a, "lblFile") == QStringLiteral("mute.bin"))
                w = a;
        return w != nullptr;
    }));
    Yes(bob, w, SavePath(QStringLiteral("mute.bin")));
    SendAs(ann, "FPP", "6," + QByteArray::number(server.serverPort()) + ",pw");
    ASSERT_TRUE(RunUntil([&] { return server.hasPendingConnections(); }));
    WirePeer m(server.nextPendingConnection());
    m.Deliver("SW");
    ASSERT_TRUE(m.WaitFor(PacketIDHeader() + "SC"));
    m.DeliverRaw(PacketIDHeader() + "FP#1" + QByteArray(1, '\0') + "abcde");
    ASSERT_TRUE(m.WaitFor(PacketIDHeader() + "FPS"));
    EXPECT_TRUE(m.WaitClosed());
    EXPECT_TRUE(Has(bob, QStringLiteral("Received file ok...")));
    EXPECT_FALSE(m.Plain().contains(PacketIDHeader() + "FPX"));
}

TEST_F(TransferFaultsTest, DroppedFilesGoToTheSelectedMembersAndShutdownClosesWindows) {
    Peer &ann = Add("Ann", "127.0.0.1");
    Peer &bob = Add("Bob", "127.0.0.2");
    Connect(ann, bob);
    frmChat *chat = ann.wins().ChatWin(1);
    const QString a = MakeFile(QStringLiteral("drop1.txt"), "one");
    const QString b = MakeFile(QStringLiteral("drop2.txt"), "two");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chat, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chat, &drop);
    ASSERT_TRUE(RunUntil([&] {
        int open = 0;
        for (int k = 1; k <= 20; ++k) open += TrWins(bob).AcceptWin(k) ? 1 : 0;
        return open == 2;
    }));
    EXPECT_TRUE(Has(ann, QStringLiteral("Uploading %1 to Bob").arg(a)));
    EXPECT_TRUE(Has(ann, QStringLiteral("Uploading %1 to Bob").arg(b)));

    // The packet size box says what it takes.
    Give(ann, 1, {}, a, QStringLiteral("0"));
    EXPECT_EQ(ann.prompts.shown.last(),
              QStringLiteral("The packet size must be a number from 1 to 16777216."));

    // The shutdown takes every transfer and accept window with it.
    ann.program->client().Unload();
    bob.program->client().Unload();
    EXPECT_TRUE(RunUntil([&] {
        for (int k = 1; k <= 20; ++k) {
            const QWidget *t = TrWins(ann).TransWin(k);
            const QWidget *a = TrWins(bob).AcceptWin(k);
            if ((t && t->isVisible()) || (a && a->isVisible())) return false;
        }
        return true;
    }));
}

}  // namespace
}  // namespace quorvex::test
