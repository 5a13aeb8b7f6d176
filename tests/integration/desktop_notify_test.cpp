// Notifications between complete clients: a call, chat text in a chat window the user is not
// reading, and a left message reach the desktop's notifier with the peer's name; a click brings
// the window up; the Settings window turns them off.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "integration/transfer_fixture.h"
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
    ASSERT_TRUE(
        WaitUntil([&] { return Transcript(annChat).contains(QStringLiteral("are you there?")); }));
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
    ASSERT_TRUE(
        WaitUntil([&] { return Transcript(annChat).contains(QStringLiteral("quiet now")); }));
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

using FileNotifyTest = TransferTest;

TEST_F(FileNotifyTest, OfferAndDownloadNotifyTheReceiverUntilTurnedOff) {
    Peer &ann = Add("Ann", "127.0.0.1");
    Peer &bob = Add("Bob", "127.0.0.2");
    Connect(ann, bob);
    // A name from a peer is text, whatever it looks like.
    const QString name = QStringLiteral("<b>report<b> & <img src=x>.bin");
    const QString from = MakeFile(name, TestBytes(20000));
    const QString to = SavePath(QStringLiteral("<i>saved<i>.bin"));

    Give(ann, 1, {}, from);
    frmAcceptFile *offer = WaitOffer(bob);
    ASSERT_NE(offer, nullptr);
    ASSERT_EQ(bob.notifier.count(QStringLiteral("file offered")), 1);
    const FakeNotifier::Shown offered = bob.notifier.shown.back();
    EXPECT_EQ(offered.name, QStringLiteral("Ann"));
    EXPECT_EQ(offered.text, name);
    // The user put the accept window away; the notification's click brings it back.
    offer->hide();
    ASSERT_TRUE(offered.click);
    offered.click();
    EXPECT_TRUE(offer->isVisible());

    Yes(bob, offer, to);
    ASSERT_TRUE(RunUntil([&] { return bob.notifier.count(QStringLiteral("file received")) == 1; }))
        << Lines(bob).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(HashOf(to), HashOf(from)) << "told only once the file is all there";
    const FakeNotifier::Shown received = bob.notifier.shown.back();
    EXPECT_EQ(received.name, QStringLiteral("<i>saved<i>.bin"));
    frmFileTransfer *progress = TrWins(bob).WindowOf(1);
    ASSERT_NE(progress, nullptr);
    progress->hide();
    ASSERT_TRUE(received.click);
    received.click();
    EXPECT_TRUE(progress->isVisible());
    // The sender is told nothing about its own file.
    ASSERT_TRUE(RunUntil(
        [&] { return Has(ann, QStringLiteral("Bob received ") + name + QStringLiteral(" OK")); }));
    EXPECT_EQ(ann.notifier.count(QStringLiteral("file offered")), 0);
    EXPECT_EQ(ann.notifier.count(QStringLiteral("file received")), 0);

    // Notifications off: the next file comes and goes without a word.
    CloseTransferWindows(ann);
    CloseTransferWindows(bob);
    bob.g().Notify = 0;
    const int before = static_cast<int>(bob.notifier.shown.size());
    const int okBefore = Count(bob, QStringLiteral("Received file ok..."));
    Give(ann, 1, {}, from);
    Yes(bob, WaitOffer(bob), SavePath(QStringLiteral("again.bin")));
    ASSERT_TRUE(RunUntil(
        [&] { return Count(bob, QStringLiteral("Received file ok...")) == okBefore + 1; }));
    EXPECT_EQ(static_cast<int>(bob.notifier.shown.size()), before);
}

}  // namespace
}  // namespace quorvex::test
