// Lines with more than one call: the line window, a conference held by one user, whispers,
// members leaving, closing a full line, secured connections and running out of lines.

#include "integration/chat_fixture.h"

namespace quorvex::test {
namespace {

// A call leaves from the address its caller set (LocalIP), so the callee sees each caller at
// its own address.

class ChatLinesTest : public ChatTest {
protected:
    // A call from caller to callee that both put on a new line without being asked (neither
    // has a line open yet).
    void CallOnNewLines(Peer &caller, Peer &callee) {
        Ring(caller, callee);
        Accept(callee);
        ASSERT_TRUE(WaitUntil([&] {
            return caller.calls().LinesInUse().size() == 1 &&
                   callee.calls().LinesInUse().size() == 1;
        }));
    }
};

TEST_F(ChatLinesTest, ConferenceHeldByOneUserWithWhispersAndDepartures) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    Peer &bob = AddPeer("Bob", "127.0.0.2");
    Peer &carl = AddPeer("Carl", "127.0.0.3");
    CallOnNewLines(carl, bob);
    frmChat *bobLine = bob.WaitChat(1);

    // Ann calls Bob, who has a line open now and is asked; Ann has none and sends "R" at once.
    Ring(ann, bob);
    Accept(bob);
    frmLine *choose = bob.WaitLineWindow();
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->windowTitle(), QStringLiteral("Select Line"));
    auto *cmb = Find<QComboBox>(choose, "cmbList");
    ASSERT_EQ(cmb->count(), 2);
    EXPECT_EQ(cmb->itemText(0), QStringLiteral("New Line"));
    EXPECT_EQ(cmb->itemText(1), QStringLiteral("1"));
    // Bob chooses after Ann's "R" came.
    ASSERT_TRUE(
        bob.WaitLog(QStringLiteral("Ann (127.0.0.1) - Waiting for YOU to select a line...")));
    Peer::ChooseLine(choose, QStringLiteral("1"));
    ASSERT_TRUE(WaitUntil([&] { return Members(bobLine).size() == 2; }));
    EXPECT_EQ(Members(bobLine), (QStringList{QStringLiteral("Carl|No"), QStringLiteral("Ann|")}));
    EXPECT_TRUE(bob.LogHas(QStringLiteral("Ann (127.0.0.1) - Quorvex - Conference Line #1")));
    frmChat *annLine = ann.WaitChat(1);
    frmChat *carlLine = carl.WaitChat(1);
    ASSERT_NE(annLine, nullptr);

    // A member's text reaches the holder of the line only.
    Type(annLine, QStringLiteral("from Ann"));
    PressSend(annLine);
    ASSERT_TRUE(
        WaitUntil([&] { return Transcript(bobLine).contains(QStringLiteral("Ann: from Ann\n")); }));
    // The holder's text reaches every member.
    Type(bobLine, QStringLiteral("to all"));
    PressSend(bobLine);
    EXPECT_TRUE(
        WaitUntil([&] { return Transcript(annLine).endsWith(QStringLiteral("Bob: to all\n")); }));
    EXPECT_TRUE(
        WaitUntil([&] { return Transcript(carlLine).endsWith(QStringLiteral("Bob: to all\n")); }));
    EXPECT_FALSE(Transcript(carlLine).contains(QStringLiteral("from Ann")));
    EXPECT_TRUE(bob.LogHas(QStringLiteral("Sent Msg to Carl (127.0.0.3)")));
    EXPECT_TRUE(bob.LogHas(QStringLiteral("Sent Msg to Ann (127.0.0.1)")));

    // Whisper to Carl alone, then to both selected members.
    SelectMembers(bobLine, {0});
    Type(bobLine, QStringLiteral("psst Carl"));
    PressSend(bobLine);
    EXPECT_TRUE(WaitUntil([&] {
        return Transcript(carlLine).endsWith(QStringLiteral("<Whisper from Bob> psst Carl\n"));
    }));
    SelectMembers(bobLine, {0, 1});
    Type(bobLine, QStringLiteral("psst both"));
    PressSend(bobLine);
    for (frmChat *w : {annLine, carlLine})
        EXPECT_TRUE(WaitUntil([&] {
            return Transcript(w).endsWith(QStringLiteral("<Whisper from Bob> psst both\n"));
        }));
    EXPECT_FALSE(Transcript(annLine).contains(QStringLiteral("psst Carl")));
    EXPECT_TRUE(Transcript(bobLine).contains(QStringLiteral(
        "<Whisper to Carl> psst Carl\n<Whisper to Carl> psst both\n<Whisper to Ann> psst both\n")));
    EXPECT_TRUE(bob.LogHas(QStringLiteral("Whispered Msg to Ann (127.0.0.1)")));

    // Ann calls again: a second member of the same name. This time Bob chooses first and
    // Ann, who has a line now, is asked too.
    SelectMembers(bobLine, {});
    Ring(ann, bob);
    Accept(bob);
    Peer::ChooseLine(bob.WaitLineWindow(), QStringLiteral("1"));
    frmLine *annChoose = ann.WaitLineWindow();
    ASSERT_NE(annChoose, nullptr);
    Peer::ChooseLine(annChoose, QStringLiteral("New Line"));
    ASSERT_TRUE(WaitUntil([&] { return Members(bobLine).size() == 3; }));
    frmChat *annLine2 = ann.WaitChat(2);
    ASSERT_NE(annLine2, nullptr);
    EXPECT_EQ(bob.LogCount(QStringLiteral("Ann (127.0.0.1) - Waiting for YOU to select a line...")),
              1);

    // Ann's second window closes: only that connection's entry goes.
    annLine2->close();
    ASSERT_TRUE(WaitUntil([&] { return Members(bobLine).size() == 2; }));
    EXPECT_EQ(Members(bobLine), (QStringList{QStringLiteral("Carl|No"), QStringLiteral("Ann|")}));
    EXPECT_EQ(Transcript(bobLine).count(QStringLiteral("Ann has left...\n")), 1);
    EXPECT_TRUE(ann.LogHas(QStringLiteral("Closing Connection 127.0.0.2")));
    EXPECT_FALSE(ann.calls().LineInUse(2));

    // Carl leaves too; Bob's window stays with Ann.
    carlLine->close();
    ASSERT_TRUE(WaitUntil(
        [&] { return Transcript(bobLine).endsWith(QStringLiteral("Carl has left...\n")); }));
    EXPECT_EQ(Members(bobLine), QStringList{QStringLiteral("Ann|")});
    // Text to all still reaches Ann, though Carl opened the line.
    Type(bobLine, QStringLiteral("still here"));
    PressSend(bobLine);
    EXPECT_TRUE(WaitUntil(
        [&] { return Transcript(annLine).endsWith(QStringLiteral("Bob: still here\n")); }));
    EXPECT_FALSE(Transcript(bobLine).contains(QStringLiteral("Bob: still here")));
}

TEST_F(ChatLinesTest, ClosingALineWithThreeMembersEndsEveryConnection) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    Peer &bob = AddPeer("Bob", "127.0.0.2");
    Peer &carl = AddPeer("Carl", "127.0.0.3");
    CallOnNewLines(carl, bob);
    frmChat *bobLine = bob.WaitChat(1);
    for (int call = 0; call < 2; ++call) {
        Ring(ann, bob);
        Accept(bob);
        Peer::ChooseLine(bob.WaitLineWindow(), QStringLiteral("1"));
        if (call == 1) Peer::ChooseLine(ann.WaitLineWindow(), QStringLiteral("New Line"));
        ASSERT_TRUE(WaitUntil([&] { return Members(bobLine).size() == 2 + call; }));
    }
    ASSERT_TRUE(WaitUntil([&] { return ann.calls().LinesInUse().size() == 2; }));

    bobLine->close();
    EXPECT_EQ(bob.LogCount(QStringLiteral("Closing Connection 127.0.0.1")), 2);
    EXPECT_EQ(bob.LogCount(QStringLiteral("Closing Connection 127.0.0.3")), 1);
    EXPECT_FALSE(bob.calls().LineInUse(1));
    for (int i = 1; i <= kMaxSlots; ++i) EXPECT_EQ(bob.g().Connections[i].Status, StatusFree) << i;
    EXPECT_TRUE(WaitUntil([&] {
        return Transcript(carl.wins().ChatWin(1)).endsWith(QStringLiteral("Bob has left...\n")) &&
               Transcript(ann.wins().ChatWin(1)).endsWith(QStringLiteral("Bob has left...\n")) &&
               Transcript(ann.wins().ChatWin(2)).endsWith(QStringLiteral("Bob has left...\n"));
    }));

    // The freed number is the next new line's.
    Ring(carl, bob);
    Accept(bob);
    Peer::ChooseLine(carl.WaitLineWindow(), QStringLiteral("New Line"));
    EXPECT_NE(bob.WaitChat(1), nullptr);
}

TEST_F(ChatLinesTest, SecuredConnectionReadsOnlyWithTheSamePassword) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    Peer &bob = AddPeer("Bob", "127.0.0.2");
    CallOnNewLines(ann, bob);
    frmChat *annLine = ann.WaitChat(1);
    frmChat *bobLine = bob.WaitChat(1);

    auto secure = [](Peer &p, frmChat *w, const QString &password) {
        Find<QPushButton>(w, "cmdSecure")->click();
        frmPassword *pw = p.wins().PasswordWindow();
        ASSERT_NE(pw, nullptr);
        ASSERT_TRUE(pw->isVisible());
        auto *box = Find<QLineEdit>(pw, "txtPassword");
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
        QTest::keyClicks(box, password);
        Find<QPushButton>(pw, "cmdOK")->click();
        EXPECT_FALSE(pw->isVisible());
    };
    secure(ann, annLine, QStringLiteral("s3cret"));
    EXPECT_EQ(Find<QLabel>(ann.wins().PasswordWindow(), "lblMsg")->text(),
              QStringLiteral("Enter password to secure connection for Bob"));
    secure(bob, bobLine, QStringLiteral("s3cret"));
    EXPECT_EQ(Members(annLine), QStringList{QStringLiteral("Bob|Yes")});
    EXPECT_TRUE(ann.LogHas(QStringLiteral("Assigning encryption password to Bob")));

    Type(annLine, QStringLiteral("for your eyes only"));
    PressSend(annLine);
    EXPECT_TRUE(WaitUntil(
        [&] { return Transcript(bobLine).endsWith(QStringLiteral("Ann: for your eyes only\n")); }));
    EXPECT_TRUE(ann.LogHas(QStringLiteral("Sent Encrypted Msg to Bob (127.0.0.2)")));
    EXPECT_TRUE(ann.LogHas(QStringLiteral("Header Size =  10")));

    // Bob drops his password: Ann's next text is unreadable there.
    secure(bob, bobLine, QString());
    EXPECT_EQ(Members(bobLine), QStringList{QStringLiteral("Ann|No")});
    EXPECT_TRUE(bob.LogHas(QStringLiteral("Removing encryption password from Ann")));
    Type(annLine, QStringLiteral("can you read this"));
    PressSend(annLine);
    ASSERT_TRUE(WaitUntil(
        [&] { return Transcript(bobLine).contains(QStringLiteral("Ann:<Not Secured>: ")); }));
    EXPECT_FALSE(Transcript(bobLine).contains(QStringLiteral("can you read this")));
    // And Bob's plain text is unreadable for Ann, who still holds one.
    Type(bobLine, QStringLiteral("plain"));
    PressSend(bobLine);
    ASSERT_TRUE(WaitUntil(
        [&] { return Transcript(annLine).contains(QStringLiteral("Bob:<Not Secured>: ")); }));
}

TEST_F(ChatLinesTest, NoFreeLineClosesTheCall) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    Peer &bob = AddPeer("Bob", "127.0.0.2");
    CallOnNewLines(ann, bob);
    // Nineteen more lines at Bob, taken by the numbers.
    for (int n = 2; n <= 20; ++n) ASSERT_EQ(bob.g().ChatWinUsed.Take(), n);

    Ring(ann, bob);
    Accept(bob);
    frmLine *choose = bob.WaitLineWindow();
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(Find<QComboBox>(choose, "cmbList")->count(), 21);
    Peer::ChooseLine(choose, QStringLiteral("New Line"));
    Peer::ChooseLine(ann.WaitLineWindow(), QStringLiteral("New Line"));
    EXPECT_TRUE(bob.WaitLog(QStringLiteral("Ann (127.0.0.1) ** Unable to find a free line **")));
    EXPECT_TRUE(ann.WaitLog(QStringLiteral("Bob: Disconnected")));
    // The first call goes on.
    EXPECT_EQ(Members(bob.wins().ChatWin(1)), QStringList{QStringLiteral("Ann|No")});
    EXPECT_FALSE(ann.calls().LineInUse(2));
}

}  // namespace
}  // namespace quorvex::test
