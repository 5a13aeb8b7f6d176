// Message mode between complete clients: a caller gets the recorded answer instead of ringing,
// may leave a message, and the answering side stores it and hangs up.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "chat_fixture.h"
#include "messages/message_store.h"
#include "ui/message_windows.h"
#include "ui/messages_part.h"

namespace quorvex::test {
namespace {

class MessageModeTest : public ChatTest {
protected:
    // from calls to, who is in message mode; returns from's answer window.
    frmShowMsg *CallAway(Peer &from, Peer &to) {
        from.SelectFriend(to);
        from.PressCall();
        // The wait's result is ignored, so a missing answer window comes back as nullptr for the
        // test to assert on.
        WaitUntil([&] { return from.program->messages().AnswerWindow() != nullptr; });
        return from.program->messages().AnswerWindow();
    }
    static QString Text(QWidget *w) { return Find<QPlainTextEdit>(w, "txtMsg")->toPlainText(); }
    // Only slots 1 to kMaxSlots are scanned; slot 0 is left out, and any nonzero Status counts as
    // a live call.
    static bool NoCalls(Peer &p) {
        for (int i = 1; i <= kMaxSlots; ++i)
            if (p.g().Connections[i].Status != 0) return false;
        return true;
    }
};

TEST_F(MessageModeTest, CallerGetsTheAnswerAndLeavesAMessageWhole) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    Peer &bob = AddPeer("Bob", "127.0.0.2");
    ann.program->client().ToggleMessageMode(true);
    // Waits for the log line so that Bob does not call before the mode has taken effect.
    ASSERT_TRUE(ann.WaitLog("Message mode turned ON."));

    frmShowMsg *answer = CallAway(bob, ann);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->windowTitle(), "Recorded Message");
    EXPECT_EQ(Text(answer), "Ann is not accepting calls currently.");
    EXPECT_EQ(ann.AcceptWindow(), nullptr) << "message mode never rings";
    // Bob's record of the connection now carries Ann's identity.
    EXPECT_EQ(bob.g().Connections[answer->UserIndex].UserName, "Ann");

    // Yes opens the leave-message window as a child of Bob's main window, and the answer window
    // then goes away.
    Find<QPushButton>(answer, "cmdYes")->click();
    frmLeaveMsg *leave = bob.main()->findChild<frmLeaveMsg *>();
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->windowTitle(), "Leave a Message for Ann");
    EXPECT_TRUE(WaitUntil([&] { return bob.program->messages().AnswerWindow() == nullptr; }));
    // The comma and the line break test that the body arrives whole; the stored copy has its line
    // break as "\r\n".
    Find<QPlainTextEdit>(leave, "txtMsg")->setPlainText("see you, tomorrow\nat six, ok?");
    Find<QPushButton>(leave, "cmdOK")->click();

    // The message comes in over the network, so Ann's log is waited on first.
    ASSERT_TRUE(ann.WaitLog("Text Message from Bob received."));
    ASSERT_EQ(ann.g().MessageCount(), 1);
    const MessageRecord &m = ann.g().Messages[0];
    EXPECT_EQ(m.MsgFrom, "Bob");
    EXPECT_EQ(m.MsgUserID, bob.g().Me().UserID);
    EXPECT_EQ(m.MsgBody, "see you, tomorrow\r\nat six, ok?");
    auto *counter = Find<QLabel>(ann.main(), "lblMessages");
    EXPECT_EQ(counter->text(), "1");
    // A red background on the counter marks unread messages.
    EXPECT_EQ(counter->palette().color(QPalette::Window), QColor(0xFF, 0, 0));
    // Ann hung up once the message was in; Bob's side follows.
    EXPECT_TRUE(WaitUntil([&] { return NoCalls(ann) && NoCalls(bob); }));
    EXPECT_TRUE(bob.LogHas("Sending Message to Ann"));

    ann.program->messages().ShowViewer();
    // Opening the viewer sets the counter's background back from red to 0xFFE0C0.
    EXPECT_EQ(counter->palette().color(QPalette::Window), QColor(0xFF, 0xE0, 0xC0));
}

TEST_F(MessageModeTest, RecordedTextAndDecliningToLeaveOne) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    Peer &bob = AddPeer("Bob", "127.0.0.2");
    // The recorded text is stored with "\r\n", and the answer window shows it with "\n".
    ann.program->messages().store().SetRecordedText("Gone fishing,\r\nback Monday");
    ann.program->client().ToggleMessageMode(false);

    frmShowMsg *answer = CallAway(bob, ann);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(Text(answer), "Gone fishing,\nback Monday");
    // Declining hangs up both sides with nothing stored.
    Find<QPushButton>(answer, "cmdNo")->click();
    EXPECT_TRUE(WaitUntil([&] { return NoCalls(ann) && NoCalls(bob); }));
    EXPECT_EQ(ann.g().MessageCount(), 0);
}

}  // namespace
}  // namespace quorvex::test
