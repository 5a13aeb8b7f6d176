// A call that cannot start says so, and the friends list's pop-up "&Call" starts calls the way
// the list itself does.

#include <QAction>
#include <QMenu>
#include <QRegularExpression>

#include "chat_fixture.h"

namespace quorvex::test {
namespace {

TEST_F(ChatTest, ACallWhoseDialFailsIsReportedAndEndsTheCallingWindow) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    const struct {
        QByteArray name;
        QByteArray address;  // nobody listens there, or no address at all
        QString error;
    } cases[] = {
        {"Zed", "127.0.0.3", QStringLiteral("Connection refused")},
        {"Nobody", "", QStringLiteral("Host not found")},
    };
    auto *call = Find<QPushButton>(ann.main(), "cmdCall");
    for (const auto &k : cases) {
        ann.SelectFriend(k.name, k.address);
        call->click();
        ASSERT_TRUE(WaitUntil([&] { return ann.wins().CallWindow() == nullptr; }))
            << k.name.constData() << ": the calling window still counts";
        EXPECT_TRUE(call->isEnabled()) << k.name.constData();
        EXPECT_FALSE(ann.g().bCallInProgress) << k.name.constData();
        EXPECT_TRUE(ann.LogHas(QStringLiteral("Unable to open connection."))) << k.name.constData();
        const QStringList errors = ann.Log().filter(QRegularExpression("^Err # \\d+ - "));
        ASSERT_FALSE(errors.isEmpty()) << k.name.constData();
        EXPECT_TRUE(errors.last().endsWith(QStringLiteral(" - ") + k.error))
            << errors.last().toStdString();
        EXPECT_EQ(Find<QLabel>(ann.main(), "lblNS")->text(), QStringLiteral(" Error: ") + k.error);
        // The failed call's slot is free again.
        EXPECT_TRUE(WaitUntil([&] {
            for (int i = 1; i <= kMaxSlots; ++i)
                if (ann.g().Connections[i].Status == StatusAwaitingOutgoing) return false;
            return true;
        }));
        EXPECT_TRUE(ann.prompts.shown.isEmpty()) << ann.prompts.shown.join('|').toStdString();
    }
}

TEST_F(ChatTest, ThePopUpCallFollowsTheListNotTheButton) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    Peer &bob = AddPeer("Bob", "127.0.0.2");
    auto *call = Find<QPushButton>(ann.main(), "cmdCall");
    QAction *popUpCall = static_cast<frmMain *>(ann.main())->mnuFriendPopUpCall();

    // A call from the pop-up leaves the Call button as it was.
    ann.SelectFriend(bob);
    popUpCall->trigger();
    ASSERT_NE(bob.WaitAcceptWindow(), nullptr);
    ASSERT_NE(ann.wins().CallWindow(), nullptr);
    EXPECT_TRUE(call->isEnabled());

    // During a call the pop-up says why nothing happens, and the first call goes on.
    const int slot = ann.wins().CallWindow()->UserIndex;
    popUpCall->trigger();
    EXPECT_EQ(ann.prompts.shown,
              QStringList{QStringLiteral("You can only call one user at a time.")});
    ASSERT_NE(ann.wins().CallWindow(), nullptr);
    EXPECT_EQ(ann.wins().CallWindow()->UserIndex, slot);
    EXPECT_EQ(ann.g().Connections[slot].Status, StatusAwaitingOutgoing);

    // The same from a call started with the button, which stays disabled while it runs.
    Find<QPushButton>(ann.wins().CallWindow(), "cmdCancel")->click();
    ASSERT_TRUE(WaitUntil([&] { return bob.AcceptWindow() == nullptr; }));
    ann.prompts.shown.clear();
    Ring(ann, bob);
    EXPECT_FALSE(call->isEnabled());
    popUpCall->trigger();
    EXPECT_EQ(ann.prompts.shown,
              QStringList{QStringLiteral("You can only call one user at a time.")});
    EXPECT_NE(ann.wins().CallWindow(), nullptr);
}

}  // namespace
}  // namespace quorvex::test
