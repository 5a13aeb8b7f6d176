// Calls between complete clients: accepted in both handshake orders, declined, cancelled, the
// automatic new line, and the chat that follows.

#include "integration/chat_fixture.h"

namespace quorvex::test {
namespace {

// Ann's mood 9 travels in her identity block, so Bob's slot for her must report 9 further down;
// AddPeer sets each mood after registration, which resets it.
TEST_F(ChatTest, AcceptedCallOpensALineOnBothSidesAndCarriesText) {
    Peer &ann = AddPeer("Ann", "127.0.0.1", 9);
    Peer &bob = AddPeer("Bob", "127.0.0.2", 6);

    Ring(ann, bob);
    frmCall *calling = ann.wins().CallWindow();
    ASSERT_NE(calling, nullptr);
    EXPECT_EQ(calling->windowTitle(), QStringLiteral("Calling..."));
    // The label reaches this text only once the connection is under way, so it is polled rather
    // than read once.
    EXPECT_TRUE(WaitUntil([&] {
        return Find<QLabel>(calling, "lblMsg")->text() == QStringLiteral("Waiting for response...");
    }));
    // While a call is in progress the Call button stays disabled; it comes back once the call
    // window has gone.
    EXPECT_FALSE(Find<QPushButton>(ann.main(), "cmdCall")->isEnabled());
    frmAcceptCall *ringing = bob.WaitAcceptWindow();
    EXPECT_EQ(Find<QLabel>(ringing, "lblFrom")->text(), QStringLiteral("Ann"));
    EXPECT_EQ(Find<QLabel>(ringing, "lblIP")->text(), QStringLiteral("IP Address: 127.0.0.1"));
    EXPECT_TRUE(bob.LogHas(QStringLiteral(">Ann (127.0.0.1)")));

    Accept(bob);
    // Neither side has a line yet, so both open a new one without asking.
    frmChat *annChat = ann.WaitChat(1);
    frmChat *bobChat = bob.WaitChat(1);
    ASSERT_NE(annChat, nullptr);
    ASSERT_NE(bobChat, nullptr);
    EXPECT_EQ(annChat->windowTitle(), QStringLiteral("Quorvex - Line #1"));
    EXPECT_EQ(Members(annChat), QStringList{QStringLiteral("Bob|No")});
    EXPECT_EQ(Members(bobChat), QStringList{QStringLiteral("Ann|No")});
    for (Peer *p : {&ann, &bob}) EXPECT_TRUE(p->LogHas(QStringLiteral("Auto-Selecting New Line")));
    // Bob chose before Ann's "R" came: he answers it at once.
    EXPECT_TRUE(bob.LogHas(QStringLiteral("Ann (127.0.0.1) - Ready To Chat (R).")));
    EXPECT_FALSE(
        bob.LogHas(QStringLiteral("Ann (127.0.0.1) - Waiting for YOU to select a line...")));
    EXPECT_TRUE(ann.LogHas(QStringLiteral("Bob (127.0.0.2) - Accepting call.")));
    EXPECT_TRUE(ann.LogHas(QStringLiteral("Bob (127.0.0.2) - Ready to Chat (B).")));
    EXPECT_TRUE(ann.LogHas(QStringLiteral("Bob (127.0.0.2) - Quorvex - Line #1")));
    EXPECT_EQ(ann.wins().CallWindow(), nullptr);
    EXPECT_TRUE(Find<QPushButton>(ann.main(), "cmdCall")->isEnabled());
    const int annSlot = bob.calls().Line(1).UserIndex;
    EXPECT_EQ(bob.g().Connections[annSlot].Status, StatusIncomingCall);
    EXPECT_EQ(bob.g().Connections[annSlot].Mood, 9);
    EXPECT_EQ(ann.g().Connections[ann.calls().Line(1).UserIndex].Status, StatusOutgoingCall);

    // Enter sends (Auto-Send is on from the start).
    EXPECT_TRUE(Find<QCheckBox>(annChat, "chkAutoSend")->isChecked());
    // With Auto-Send on, Return sends and empties the box, and the sender's own transcript gets
    // the same "Name: text" line as the receiver's.
    auto *txtOut = Find<QPlainTextEdit>(annChat, "txtOut");
    txtOut->setPlainText(QStringLiteral("hello, Bob"));
    QTest::keyClick(txtOut, Qt::Key_Return);
    EXPECT_TRUE(txtOut->toPlainText().isEmpty());
    EXPECT_TRUE(
        WaitUntil([&] { return Transcript(bobChat) == QStringLiteral("Ann: hello, Bob\n"); }));
    EXPECT_EQ(Transcript(annChat), QStringLiteral("Ann: hello, Bob\n"));
    EXPECT_TRUE(ann.LogHas(QStringLiteral("Sent Msg to Bob (127.0.0.2)")));

    // A long message of several lines arrives whole, as one block.
    QString longText;
    // A line break follows every third piece (k = 2, 5, 8 and so on), so the text of about 16 KB
    // holds both commas and line breaks; a split on either would show up as a shorter transcript.
    for (int k = 0; k < 400; ++k)
        longText += QStringLiteral("line %1 of a long message, with commas, ").arg(k) +
                    (k % 3 == 2 ? QStringLiteral("\n") : QString());
    Type(bobChat, longText);
    PressSend(bobChat);
    EXPECT_TRUE(WaitUntil([&] {
        return Transcript(annChat).endsWith(QStringLiteral("Bob: ") + longText + QLatin1Char('\n'));
    }));
    // Neither side has set a password, so the "<Not Secured>" marker must not appear.
    EXPECT_FALSE(Transcript(annChat).contains(QStringLiteral("<Not Secured>")));
}

TEST_F(ChatTest, DeclinedCallTellsTheCaller) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    Peer &bob = AddPeer("Bob", "127.0.0.2");

    Ring(ann, bob);
    // cmdNo declines; Bob sends "D" and the caller's window reports the rejection.
    Find<QPushButton>(bob.WaitAcceptWindow(), "cmdNo")->click();
    frmCall *calling = ann.wins().CallWindow();
    ASSERT_NE(calling, nullptr);
    EXPECT_TRUE(WaitUntil([&] {
        return Find<QLabel>(calling, "lblMsg")->text() == QStringLiteral("User Rejected Call.");
    }));
    // After a rejection the Cancel button only dismisses the window, so its caption becomes OK.
    EXPECT_EQ(Find<QPushButton>(calling, "cmdCancel")->text(), QStringLiteral("OK"));
    EXPECT_TRUE(bob.LogHas(QStringLiteral("Rejecting call from Ann - 127.0.0.1")));
    // The accept window goes once "D" is out; the caller's close ends the connection.
    EXPECT_TRUE(WaitUntil([&] { return bob.AcceptWindow() == nullptr; }));
    EXPECT_TRUE(bob.WaitLog(QStringLiteral("Ann: Disconnected")));

    // The call has already ended, so pressing OK closes the window and frees the Call button
    // without logging a cancel.
    Find<QPushButton>(calling, "cmdCancel")->click();
    EXPECT_EQ(ann.wins().CallWindow(), nullptr);
    EXPECT_FALSE(ann.g().bCallInProgress);
    EXPECT_TRUE(Find<QPushButton>(ann.main(), "cmdCall")->isEnabled());
    EXPECT_FALSE(ann.LogHas(QStringLiteral("Cancelled call to 127.0.0.2")));
    for (Peer *p : {&ann, &bob}) EXPECT_TRUE(p->calls().LinesInUse().isEmpty());
}

TEST_F(ChatTest, CallerCancelsWhileItRings) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    Peer &bob = AddPeer("Bob", "127.0.0.2");

    Ring(ann, bob);
    // The slot is read first because the call window is gone once Cancel has been pressed.
    const int slot = ann.wins().CallWindow()->UserIndex;
    Find<QPushButton>(ann.wins().CallWindow(), "cmdCancel")->click();
    EXPECT_TRUE(ann.LogHas(QStringLiteral("Cancelled call to 127.0.0.2")));
    // Cancelling frees the caller's slot at once, before Bob has seen the connection close.
    EXPECT_EQ(ann.g().Connections[slot].Status, StatusFree);
    EXPECT_EQ(ann.wins().CallWindow(), nullptr);
    EXPECT_TRUE(Find<QPushButton>(ann.main(), "cmdCall")->isEnabled());
    // The callee's accept window goes with the connection.
    EXPECT_TRUE(bob.WaitLog(QStringLiteral("Ann: Disconnected")));
    EXPECT_EQ(bob.AcceptWindow(), nullptr);
}

TEST_F(ChatTest, SecondCallWhileCallingAndCallWithoutSelection) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    Peer &bob = AddPeer("Bob", "127.0.0.2");
    auto *list = Find<QAbstractItemView>(ann.main(), "ListView1");

    // With no row selected, Call only prompts and leaves the button enabled.
    ann.PressCall();
    EXPECT_EQ(ann.prompts.shown, QStringList{QStringLiteral("No friend selected.")});
    EXPECT_TRUE(Find<QPushButton>(ann.main(), "cmdCall")->isEnabled());

    Ring(ann, bob);
    EXPECT_FALSE(Find<QPushButton>(ann.main(), "cmdCall")->isEnabled());
    // A double-click reaches the call code even while the Call button is disabled, so this checks
    // the one-call-at-a-time guard itself.
    ann.DoubleClickFriend(bob);
    EXPECT_EQ(ann.prompts.shown.last(), QStringLiteral("You can only call one user at a time."));
    // The first call is untouched and still rings.
    ASSERT_NE(ann.wins().CallWindow(), nullptr);
    EXPECT_NE(bob.WaitAcceptWindow(), nullptr);
    // SelectFriend finds Bob's existing row instead of adding one, so the list still holds a
    // single row.
    EXPECT_EQ(list->model()->rowCount(), 1);
}

}  // namespace
}  // namespace quorvex::test
