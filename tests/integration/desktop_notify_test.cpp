// Notifications between complete clients: a call, chat text in a chat window the user is not
// reading, and a left message reach the desktop's notifier with the peer's name; a click brings
// the window up; the Settings window turns them off.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "chat_fixture.h"
#include "ui/frmSettings.h"
#include "ui/message_windows.h"
#include "ui/messages_part.h"

namespace quorvex::test {
namespace {

class DesktopNotifyTest : public ChatTest {
protected:
    // Makes w the active window and waits until the platform says so.
    static bool Activate(QWidget *w) {
        w->show();
        w->raise();
        w->activateWindow();
        return WaitUntil([w] { return w->isActiveWindow(); });
    }
    static void Say(frmChat *w, const QString &text) {
        Type(w, text);
        PressSend(w);
    }
};

TEST_F(DesktopNotifyTest, CallAndChatTextNotifyUntilTurnedOff) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    Peer &bob = AddPeer("Bob", "127.0.0.2");

    Ring(bob, ann);
    ASSERT_EQ(ann.notifier.count(QStringLiteral("call")), 1);
    EXPECT_EQ(ann.notifier.shown[0].name, QStringLiteral("Bob"));
    EXPECT_EQ(bob.notifier.shown.size(), 0u) << "the caller is not told about its own call";
    // The user hid the accept window; the notification's click brings it back.
    frmAcceptCall *accept = ann.AcceptWindow();
    accept->hide();
    ASSERT_TRUE(ann.notifier.shown[0].click);
    ann.notifier.shown[0].click();
    EXPECT_TRUE(accept->isVisible());

    Accept(ann);
    frmChat *annChat = ann.WaitChat(1);
    frmChat *bobChat = bob.WaitChat(1);
    ASSERT_NE(annChat, nullptr);
    ASSERT_NE(bobChat, nullptr);

    // Ann reads her main window, not the chat: Bob's text is announced.
    ASSERT_TRUE(Activate(ann.main()));
    Say(bobChat, QStringLiteral("hello <b>Ann</b>"));
    ASSERT_TRUE(WaitUntil([&] { return ann.notifier.count(QStringLiteral("chat")) == 1; }));
    const FakeNotifier::Shown &chat = ann.notifier.shown.back();
    EXPECT_EQ(chat.name, QStringLiteral("Bob"));
    EXPECT_EQ(chat.text, QStringLiteral("hello <b>Ann</b>"));
    annChat->hide();
    chat.click();
    EXPECT_TRUE(annChat->isVisible());

    // Ann reads the chat: no notification for what she sees arrive.
    ASSERT_TRUE(Activate(annChat));
    Say(bobChat, QStringLiteral("are you there?"));
    ASSERT_TRUE(WaitUntil([&] { return Transcript(annChat).contains(QStringLiteral("are you there?")); }));
    EXPECT_EQ(ann.notifier.count(QStringLiteral("chat")), 1);

    // Notifications off in the Settings window: stored, and nothing more is announced.
    ann.program->window().ShowSettings();
    frmSettings *settings = ann.program->window().SettingsWindow();
    ASSERT_NE(settings, nullptr);
    auto *notify = Find<QCheckBox>(settings, "chkNotify");
    ASSERT_NE(notify, nullptr);
    EXPECT_TRUE(notify->isChecked());
    notify->setChecked(false);
    Find<QPushButton>(settings, "cmdOK")->click();
    EXPECT_EQ(ann.g().Notify, 0);
    ASSERT_TRUE(Activate(ann.main()));
    Say(bobChat, QStringLiteral("quiet now"));
    ASSERT_TRUE(WaitUntil([&] { return Transcript(annChat).contains(QStringLiteral("quiet now")); }));
    EXPECT_EQ(ann.notifier.count(QStringLiteral("chat")), 1);
}

TEST_F(DesktopNotifyTest, LeftMessageNotifiesAndTheClickOpensTheViewer) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    Peer &bob = AddPeer("Bob", "127.0.0.2");
    ann.program->client().ToggleMessageMode(true);
    bob.SelectFriend(ann);
    bob.PressCall();
    ASSERT_TRUE(WaitUntil([&] { return bob.program->messages().AnswerWindow() != nullptr; }));
    EXPECT_EQ(ann.notifier.count(QStringLiteral("call")), 0) << "message mode never rings";
    Find<QPushButton>(bob.program->messages().AnswerWindow(), "cmdYes")->click();
    frmLeaveMsg *leave = bob.main()->findChild<frmLeaveMsg *>();
    ASSERT_NE(leave, nullptr);
    Find<QPlainTextEdit>(leave, "txtMsg")->setPlainText("call me");
    Find<QPushButton>(leave, "cmdOK")->click();

    ASSERT_TRUE(WaitUntil([&] { return ann.notifier.count(QStringLiteral("message")) == 1; }));
    const FakeNotifier::Shown &left = ann.notifier.shown.back();
    EXPECT_EQ(left.name, QStringLiteral("Bob"));
    EXPECT_EQ(ann.main()->findChild<frmViewMessages *>(), nullptr);
    left.click();
    frmViewMessages *viewer = ann.main()->findChild<frmViewMessages *>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
}

}  // namespace
}  // namespace quorvex::test
