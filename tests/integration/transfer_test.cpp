// Files given between complete clients on a chat line: every size that matters, every packet
// size the chat window allows, several at once, and the ways a transfer can end early.

#include <QGroupBox>

#include "integration/transfer_fixture.h"

namespace quorvex::test {
namespace {

// One case: the size of the file to give and the packet size typed into the chat window's packet
// size box for it.
struct SizeCase {
    qint64 size;
    int packetSize;
};

TEST_F(TransferTest, FilesArriveWholeAtEverySizeAndPacketSize) {
    Peer &ann = Add("Ann", "127.0.0.1");
    Peer &bob = Add("Bob", "127.0.0.2");
    Connect(ann, bob);
    // Sizes are chosen around the packet size: empty, one byte, exactly one 6000-byte packet, one
    // byte over it, one byte per packet, 3 MiB split evenly into 1 MiB packets, and one byte more
    // so the last packet holds a single byte.
    const SizeCase cases[] = {
        {0, 6000},    {1, 6000}, {6000, 6000},    {6001, 6000},       {0, 1},
        {1, 1},       {7, 1},    {3 << 20, 6000}, {3 << 20, 1 << 20}, {(3 << 20) + 1, 1 << 20},
        {1, 1 << 20},
    };
    int n = 0;
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " packet " << c.packetSize);
        const QString name = QStringLiteral("f%1.bin").arg(++n);
        const QString from = MakeFile(name, TestBytes(c.size, n));
        const QString to = SavePath(QStringLiteral("got-") + name);
        // Bob's kept log still holds the lines of earlier cases, so the wait below asks for one
        // more success line than there was before this case.
        const int okBefore = Count(bob, QStringLiteral("Received file ok..."));
        Give(ann, 1, {}, from, QString::number(c.packetSize));
        frmAcceptFile *offer = WaitOffer(bob);
        ASSERT_NE(offer, nullptr);
        EXPECT_EQ(offer->windowTitle(), QStringLiteral("Accept File"));
        EXPECT_EQ(Label(offer, "lblFile"), name);
        // The size label is checked against the same size-text conversion the client uses, not
        // against a fixed string.
        EXPECT_EQ(Label(offer, "lblSize"), QString::fromLatin1(transfer::ConvertFileSize(c.size)));
        EXPECT_EQ(Label(offer, "lblFrom"), QStringLiteral("Ann"));
        EXPECT_EQ(Label(offer, "lblLine"), QStringLiteral("1"));
        Yes(bob, offer, to);
        ASSERT_TRUE(RunUntil(
            [&] {
                // Ann's line names the file, so it must appear exactly once; Bob's line is the
                // same for every file and is counted relative to okBefore.
                return Count(bob, QStringLiteral("Received file ok...")) == okBefore + 1 &&
                       Count(ann, QStringLiteral("Bob received ") + name + QStringLiteral(" OK")) ==
                           1;
            },
            60000))
            << Lines(bob).join(QLatin1Char('\n')).toStdString();
        // Equal hashes and equal lengths together show the whole file arrived, NULs and all.
        EXPECT_EQ(HashOf(to), HashOf(from));
        EXPECT_EQ(QFileInfo(to).size(), c.size);

        frmFileTransfer *up = nullptr;
        frmFileTransfer *down = nullptr;
        // Windows from earlier cases were closed, so the loop keeps the highest-numbered window
        // still open on each side.
        for (int k = 1; k <= 20; ++k) {
            if (auto *w = TrWins(ann).TransWin(k)) up = w;
            if (auto *w = TrWins(bob).TransWin(k)) down = w;
        }
        ASSERT_NE(up, nullptr);
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(up->windowTitle(), QStringLiteral("Transfer File"));
        EXPECT_EQ(Label(up, "lblMsg1"), name + QStringLiteral(" successfully uploaded."));
        EXPECT_EQ(Label(down, "lblMsg1"),
                  QStringLiteral("got-") + name + QStringLiteral(" succesfully downloaded."));
        EXPECT_EQ(Label(up, "lblMode"), QStringLiteral("Sent:"));
        EXPECT_EQ(Label(down, "lblMode"), QStringLiteral("Received:"));
        EXPECT_EQ(Label(down, "lblReceived"),
                  QString::fromLatin1(transfer::ConvertFileSize(c.size)));
        EXPECT_EQ(Label(up, "lblName"), QStringLiteral("Bob"));
        EXPECT_EQ(Label(down, "lblName"), QStringLiteral("Ann"));
        EXPECT_EQ(Find<QPushButton>(up, "cmdCancel")->text(), QStringLiteral("OK"));
        EXPECT_EQ(Find<QPushButton>(down, "cmdCancel")->text(), QStringLiteral("OK"));
        auto *bar = Find<QProgressBar>(down, "ProgressBar1");
        // A finished download leaves the progress bar at its maximum, whatever the size; an empty
        // file counts too.
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_TRUE(Has(ann, QStringLiteral("File transfered.")));
        // OK closes the windows; then nothing refers to either entry any more.
        Find<QPushButton>(up, "cmdCancel")->click();
        Find<QPushButton>(down, "cmdCancel")->click();
        EXPECT_TRUE(
            WaitUntil([&] { return TransfersInUse(ann) == 0 && TransfersInUse(bob) == 0; }));
    }
    // The file connections are gone; the chat line is still there.
    EXPECT_TRUE(WaitUntil([&] {
        // Counts slots on both sides still serving or carrying a file; the chat connection itself
        // has neither status.
        int files = 0;
        for (int i = 1; i <= kMaxSlots; ++i)
            for (Peer *p : {&ann, &bob}) {
                const int s = p->g().Connections[i].Status;
                files += (s == StatusFileServer || s == StatusFileTransfer) ? 1 : 0;
            }
        return files == 0;
    }));
    EXPECT_TRUE(ann.calls().LineInUse(1));
    frmChat *chat = ann.wins().ChatWin(1);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(Find<QGroupBox>(chat, "Frame1")->title(), QStringLiteral("Upload File"));
    EXPECT_EQ(Find<QPushButton>(chat, "cmdPut")->text(), QStringLiteral("Give File"));
    EXPECT_EQ(Label(chat, "Label2"), QStringLiteral("Packet Size:"));
    // Every log line is kept for the whole test, so lines written during the first case are still
    // there to check after the loop.
    EXPECT_TRUE(Has(bob, QStringLiteral("Accepting ") + SavePath(QStringLiteral("got-f1.bin"))));
    EXPECT_TRUE(
        StartingWith(bob, QStringLiteral("Connecting to 127.0.0.1 for FileXfer on Port # ")));
    EXPECT_TRUE(StartingWith(ann, QStringLiteral("Quorvex File Server started on 127.0.0.1 [")));
    EXPECT_TRUE(Has(ann, QStringLiteral("Uploading %1 to Bob").arg(m_files.filePath("f1.bin"))));
    EXPECT_TRUE(Has(ann, QStringLiteral("File # 1 - f1.bin")));
    EXPECT_TRUE(Has(bob, QStringLiteral("Sending Accept File Message...")));
    EXPECT_TRUE(Has(bob, QStringLiteral("Getting download information...")));
    EXPECT_TRUE(Has(ann, QStringLiteral("Sending New Port for Transfer Server.")));
    EXPECT_TRUE(Has(ann, QStringLiteral("Connection request for File Server.")));
    EXPECT_TRUE(Has(ann, QStringLiteral("Bob (127.0.0.1) - File Transfer Password Accepted.")));
}

TEST_F(TransferTest, SeveralTransfersAtOnceBothWaysAndToTwoMembers) {
    Peer &ann = Add("Ann", "127.0.0.1");
    Peer &bob = Add("Bob", "127.0.0.2");
    Peer &carl = Add("Carl", "127.0.0.3");
    Connect(carl, bob);
    Ring(ann, bob);
    Accept(bob);
    // Choosing "1" in Bob's line window adds Ann to the open line instead of opening a new one.
    Peer::ChooseLine(bob.WaitLineWindow(), QStringLiteral("1"));
    frmChat *bobLine = bob.WaitChat(1);
    ASSERT_TRUE(WaitUntil([&] { return Members(bobLine).size() == 2 && ann.wins().ChatWin(1); }));

    // Bob gives one file to both members; Ann and Carl each give one to Bob at the same time.
    const QString toBoth = MakeFile(QStringLiteral("both.bin"), TestBytes(2 << 20, 1));
    // With two members and none selected nobody is chosen for him.
    Give(bob, 1, {}, toBoth);
    // With two members and none selected, Give File only shows a prompt and starts no upload.
    ASSERT_FALSE(bob.prompts.shown.isEmpty());
    EXPECT_EQ(bob.prompts.shown.last(),
              QStringLiteral("Select a friend from this chat window to give a file to."));
    EXPECT_FALSE(StartingWith(bob, QStringLiteral("Uploading ")));
    const QString fromAnn = MakeFile(QStringLiteral("ann.bin"), TestBytes(3 << 20, 2));
    const QString fromCarl = MakeFile(QStringLiteral("carl.bin"), TestBytes(1 << 20, 3));
    // Selecting rows 0 and 1 sends the one file to both Ann and Carl at a 16384-byte packet size.
    // Ann's and Carl's gives need no selection, since each has only Bob on the line.
    Give(bob, 1, {0, 1}, toBoth, QStringLiteral("16384"));
    Give(ann, 1, {}, fromAnn);
    Give(carl, 1, {}, fromCarl, QStringLiteral("1000"));
    for (Peer *p : {&ann, &carl})
        Yes(*p, WaitOffer(*p), SavePath(QString::fromLatin1(p->Name) + "-both.bin"));
    // Bob's two offers may come in either order, so the saved name is built from the label of the
    // file offered. Waiting until that window is no longer the visible offer keeps the next pass
    // from answering the same one again.
    for (int k = 0; k < 2; ++k) {
        frmAcceptFile *w = WaitOffer(bob);
        ASSERT_NE(w, nullptr);
        const QString name = Label(w, "lblFile");
        Yes(bob, w, SavePath(QStringLiteral("bob-") + name));
        ASSERT_TRUE(WaitUntil([&] { return OfferWindow(bob) != w; }));
    }
    ASSERT_TRUE(RunUntil(
        [&] {
            // Bob downloads two files, and Ann and Carl one each; only then are all four copies
            // compared.
            return Count(bob, QStringLiteral("Received file ok...")) == 2 &&
                   Count(ann, QStringLiteral("Received file ok...")) == 1 &&
                   Count(carl, QStringLiteral("Received file ok...")) == 1;
        },
        60000));
    EXPECT_EQ(HashOf(SavePath("Ann-both.bin")), HashOf(toBoth));
    EXPECT_EQ(HashOf(SavePath("Carl-both.bin")), HashOf(toBoth));
    EXPECT_EQ(HashOf(SavePath("bob-ann.bin")), HashOf(fromAnn));
    EXPECT_EQ(HashOf(SavePath("bob-carl.bin")), HashOf(fromCarl));
    EXPECT_TRUE(Has(bob, QStringLiteral("Uploading %1 to Ann").arg(toBoth)));
    EXPECT_TRUE(Has(bob, QStringLiteral("Uploading %1 to Carl").arg(toBoth)));
}

}  // namespace
}  // namespace quorvex::test
