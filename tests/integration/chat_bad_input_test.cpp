// A peer that sends whatever it likes: malformed identity blocks, codes out of turn or outside
// the set, floods of "R" and "B", chat text with every byte value. Nothing may crash, open a
// window the call does not open, or disturb another connection.

#include "integration/chat_fixture.h"
#include "support/wire_peer.h"

namespace quorvex::test {
namespace {

class ChatBadInputTest : public ChatTest {};

struct IdentityCase {
    const char *block;
    bool rings;
};

TEST_F(ChatBadInputTest, MalformedIdentityBlocksFromACaller) {
    Peer &bob = AddPeer("Bob", "127.0.0.2");
    const IdentityCase cases[] = {
        {"1,Eve,2", false},        // three fields
        {"1,Ev,e,2,9", false},     // a comma in the name makes five
        {"", false},               // none
        {"1,Eve,2,9,", false},     // a trailing comma adds a fifth
        {"5,Eve,two,x", true},     // presence and mood that are no numbers read as 0
        {"5,Eve,99999,-7", true},  // out of range: clamped, never wrapped
    };
    auto ringing = [&] {
        for (int i = 1; i <= kMaxSlots; ++i)
            if (bob.g().Connections[i].Status == StatusIncomingRequest) return true;
        return false;
    };
    for (const IdentityCase &c : cases) {
        SCOPED_TRACE(c.block);
        // Each case starts once the last caller is gone.
        ASSERT_TRUE(WaitUntil([&] { return !ringing() && bob.AcceptWindow() == nullptr; }));
        WirePeer eve(QHostAddress(QStringLiteral("127.0.0.2")), m_port);
        ASSERT_TRUE(eve.Expect("W"));
        eve.Send("C", c.block);
        if (c.rings) {
            frmAcceptCall *w = bob.WaitAcceptWindow();
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(Find<QLabel>(w, "lblFrom")->text(), QStringLiteral("Eve"));
            EXPECT_FALSE(Find<QLabel>(w, "Image1")->pixmap().isNull());
            const int slot = w->UserIndex;
            EXPECT_GE(bob.g().Connections[slot].Mood, -32768);
            EXPECT_LE(bob.g().Connections[slot].UserStatus, 32767);
        } else {
            EXPECT_TRUE(
                bob.WaitLog(QStringLiteral(" (127.0.0.1) - Not correct answer parameters.")));
            EXPECT_EQ(bob.AcceptWindow(), nullptr);
        }
        bob.program->client().SendLog("-- next case --");
    }
    EXPECT_TRUE(bob.prompts.shown.isEmpty());
}

// A caller's name goes into the friends list and from there into Quorvex.ini: a line break in
// it would give the caller a setting of its choosing (a directory of its own) at the next start.
TEST_F(ChatBadInputTest, IdentityBlocksWithControlCharactersAreRefused) {
    Peer &bob = AddPeer("Bob", "127.0.0.2");
    const QByteArray blocks[] = {"5,Eve\r\nDirectoryServer=evil.example,2,9",
                                 "5\nDirectoryPort=1,Eve,2,9", "5,Eve\x01,2,9"};
    for (const QByteArray &block : blocks) {
        SCOPED_TRACE(block.constData());
        WirePeer eve(QHostAddress(QStringLiteral("127.0.0.2")), m_port);
        ASSERT_TRUE(eve.Expect("W"));
        const int refusals = bob.LogCount(
            QStringLiteral("***  (127.0.0.1) - Identity with control characters refused."));
        eve.Send("C", block);
        EXPECT_TRUE(WaitUntil([&] {
            return bob.LogCount(QStringLiteral(
                       "***  (127.0.0.1) - Identity with control characters refused.")) ==
                   refusals + 1;
        }));
        EXPECT_EQ(bob.AcceptWindow(), nullptr);
    }
    auto *list = Find<QAbstractItemView>(bob.main(), "ListView1");
    for (int r = 0; r < list->model()->rowCount(); ++r)
        EXPECT_FALSE(list->model()->index(r, 0).data().toString().contains("Eve")) << r;
    bob.program->client().SaveSettings();
    QFile ini(bob.g().AppDir + "Quorvex.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_FALSE(text.contains("evil")) << text.constData();
    EXPECT_FALSE(text.contains("DirectoryPort=1\r")) << text.constData();
}

TEST_F(ChatBadInputTest, FloodsAndStrayCodesLeaveOtherCallsAlone) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    Peer &bob = AddPeer("Bob", "127.0.0.2");
    // A real call that must not notice anything.
    Ring(ann, bob);
    Accept(bob);
    frmChat *annLine = ann.WaitChat(1);
    frmChat *bobLine = bob.WaitChat(1);
    ASSERT_NE(bobLine, nullptr);

    WirePeer eve(QHostAddress(QStringLiteral("127.0.0.2")), m_port);
    ASSERT_TRUE(eve.Expect("W"));
    eve.Send("C", "9,Eve,2,2");
    ASSERT_NE(bob.WaitAcceptWindow(), nullptr);
    for (int k = 0; k < 5; ++k) {
        eve.Send("R");
        eve.Send("B");
        eve.Send("C", "9,Eve,2,2");
        eve.Send("A", "9,Eve,2,2");
    }
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b) everyByte.append(char(b));
    eve.Send("X", everyByte);
    eve.Send("Z", QByteArray(200000, 'z'));
    eve.Send("M", "9,Eve,2,2,no NUL here");
    eve.Send("Q", "unknown");
    eve.Send("*");
    eve.Send("F", "PI1,file.txt,10");
    eve.Send("S", "C9,Eve,pw");
    eve.Send("D");  // ends Eve's own call, and only hers
    ASSERT_TRUE(eve.WaitClosed());
    ASSERT_TRUE(bob.WaitLog(QStringLiteral("Eve: Disconnected")));

    EXPECT_EQ(bob.LogCount(QStringLiteral("Eve (127.0.0.1) - Ready To Chat (R).")), 1);
    EXPECT_TRUE(bob.LogHas(QStringLiteral("*** Eve (127.0.0.1) - Error in setting! Mode =  3")));
    EXPECT_TRUE(
        bob.LogHas(QStringLiteral("*** Eve (127.0.0.1) - Ready to Chat (B) out of turn ignored.")));
    EXPECT_TRUE(
        bob.LogHas(QStringLiteral("*** Eve (127.0.0.1) - Call request out of turn ignored.")));
    EXPECT_TRUE(bob.LogHas(QStringLiteral("Chat Message Received when Not in Chat Mode.")));
    EXPECT_TRUE(bob.LogHas(QStringLiteral("Whisper Message Received when Not in Chat Mode.")));
    EXPECT_TRUE(bob.prompts.shown.isEmpty());
    EXPECT_EQ(bob.calls().LinesInUse(), QList<int>{1});
    EXPECT_EQ(bob.AcceptWindow(), nullptr);
    EXPECT_EQ(Members(bobLine), QStringList{QStringLiteral("Ann|No")});
    EXPECT_FALSE(Transcript(bobLine).contains(QStringLiteral("Eve")));

    Type(annLine, QStringLiteral("still fine"));
    PressSend(annLine);
    EXPECT_TRUE(WaitUntil(
        [&] { return Transcript(bobLine).endsWith(QStringLiteral("Ann: still fine\n")); }));
}

TEST_F(ChatBadInputTest, OddAnswersFromTheCalledSide) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.4")), m_port));
    auto dial = [&]() -> std::unique_ptr<WirePeer> {
        ann.SelectFriend("Zed", "127.0.0.4", "4");
        ann.PressCall();
        if (!WaitUntil([&] { return server.hasPendingConnections(); })) return nullptr;
        auto raw = std::make_unique<WirePeer>(server.nextPendingConnection());
        raw->Send("W");
        return raw;
    };

    // A recorded answer without its NUL is refused and the call ends.
    {
        auto zed = dial();
        ASSERT_TRUE(zed);
        ASSERT_TRUE(zed->Expect("C"));
        zed->Send("M", "4,Zed,4,2,away");
        EXPECT_TRUE(ann.WaitLog(QStringLiteral("Message didn't return 5 parameters.")));
        EXPECT_TRUE(zed->WaitClosed());
        EXPECT_EQ(ann.wins().CallWindow(), nullptr);
    }
    // An "A" with three fields still takes the call; "B" twice opens one line.
    auto zed = dial();
    ASSERT_TRUE(zed);
    const auto identity = zed->Expect("C");
    ASSERT_TRUE(identity);
    const ConnectionRecord &me = ann.g().Me();
    EXPECT_EQ(*identity, me.UserID + ",Ann," + QByteArray::number(me.UserStatus) + "," +
                             QByteArray::number(me.Mood));
    zed->Send("A", "4,Zed,2");
    EXPECT_TRUE(ann.WaitLog(QStringLiteral("Zed (127.0.0.4) - Not correct answer parameters.")));
    EXPECT_TRUE(ann.LogHas(QStringLiteral("Zed (127.0.0.4) - Accepting call.")));
    ASSERT_TRUE(zed->Expect("R"));
    zed->Send("B");
    zed->Send("B");
    frmChat *line = ann.WaitChat(1);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(ann.WaitLog(
        QStringLiteral("*** Zed (127.0.0.4) - Ready to Chat (B) out of turn ignored.")));
    EXPECT_EQ(ann.calls().LinesInUse(), QList<int>{1});

    // Text with every byte value, NULs included, and text that does not end the usual way.
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b) everyByte.append(char(b));
    zed->Send("X", everyByte + "\r\n");
    zed->Send("Z", "no line end");
    // Very long text is shown cut short rather than freezing the window.
    const qsizetype cap = CallService::kMaxShownMessage;
    const QByteArray big = QByteArray(cap + 100000, 'q') + "\r\n";
    zed->Send("X", big);
    const QByteArray cut =
        "Zed: " + QByteArray(cap, 'q') + "... (100002 more characters not shown)\r\n";
    EXPECT_TRUE(WaitUntil([&] { return ann.calls().Line(1).Transcript.endsWith(cut); }));
    const QByteArray &t = ann.calls().Line(1).Transcript;
    EXPECT_EQ(t,
              "Zed: " + everyByte + "\r\n<Whisper from Zed> <Not Secured> no line end\r\n" + cut);
    // The chat connection ends with a "D" as with a close.
    zed->Send("D");
    EXPECT_TRUE(
        WaitUntil([&] { return Transcript(line).endsWith(QStringLiteral("Zed has left...\n")); }));
    EXPECT_TRUE(ann.prompts.shown.isEmpty());
}

// The called side's identity (in a recorded answer or an acceptance) is refused the same way.
TEST_F(ChatBadInputTest, AnswersWithControlCharactersInTheIdentityAreRefused) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.4")), m_port));
    auto dial = [&]() -> std::unique_ptr<WirePeer> {
        ann.SelectFriend("Zed", "127.0.0.4", "4");
        ann.PressCall();
        if (!WaitUntil([&] { return server.hasPendingConnections(); })) return nullptr;
        auto raw = std::make_unique<WirePeer>(server.nextPendingConnection());
        raw->Send("W");
        return raw;
    };
    const QString refused =
        QStringLiteral("*** Zed (127.0.0.4) - Identity with control characters refused.");
    {
        auto zed = dial();
        ASSERT_TRUE(zed);
        ASSERT_TRUE(zed->Expect("C"));
        zed->Send("M", QByteArray("4,Zed\r\nDirectoryServer=evil,4,2,") + '\0' + "away");
        EXPECT_TRUE(ann.WaitLog(refused));
        EXPECT_TRUE(zed->WaitClosed());
        EXPECT_FALSE(ann.LogHas(QStringLiteral("Message didn't return 5 parameters.")));
    }
    auto zed = dial();
    ASSERT_TRUE(zed);
    ASSERT_TRUE(zed->Expect("C"));
    zed->Send("A", "4,Zed\nDirectoryPort=1,2,2");
    EXPECT_TRUE(WaitUntil([&] { return ann.LogCount(refused) == 2; }));
    // The call goes on under the name it was dialled with.
    EXPECT_TRUE(ann.WaitLog(QStringLiteral("Zed (127.0.0.4) - Accepting call.")));
    ASSERT_TRUE(zed->Expect("R"));
    bool named = false;
    for (int i = 1; i <= kMaxSlots; ++i)
        if (ann.g().Connections[i].Status == StatusAwaitingOutgoing)
            named = ann.g().Connections[i].UserName == "Zed";
    EXPECT_TRUE(named);
    ann.program->client().SaveSettings();
    QFile ini(ann.g().AppDir + "Quorvex.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_FALSE(text.contains("evil")) << text.constData();
    EXPECT_FALSE(text.contains("DirectoryPort=1\r")) << text.constData();
    EXPECT_TRUE(ann.prompts.shown.isEmpty());
}

}  // namespace
}  // namespace quorvex::test
