// The directory's replies handed straight to DirectoryClient::HandleDirectoryReply on a slot of
// a real socket layer (127.0.0.1), with the program around it faked: what each reply changes,
// tells, logs and whether it ends the request's connection.

#include <gtest/gtest.h>

#include <QStringList>

#include "core/global.h"
#include "core/transport.h"
#include "directory/directory_client.h"
#include "directory/directory_host.h"
#include "support/recording_friends.h"
#include "support/testsupport.h"

namespace quorvex {
namespace {

// Everything the directory client tells the program, in order, as text.
class RecordingHost : public DirectoryHost {
public:
    QStringList calls;
    QList<QByteArray> log;

    void SendLog(const QByteArray &line) override { log << line; }
    void SetStatusLine(const QString &text) override { calls << "status" + text; }
    void ShowTitle(const QString &suffix) override { calls << "title" + suffix; }
    void SetOwnName(const QString &text) override { calls << "name" + text; }
    void SetIpLabel(const QString &text) override { calls << "ip " + text; }
    void RequestStarted(int slot) override { calls << "started " + QString::number(slot); }
    void LoginAnswered(int slot) override { calls << "answered " + QString::number(slot); }
    void PresenceChanged() override { calls << "presence"; }
    void LogoutDenied() override { calls << "logout denied"; }
    void LogoutFinished() override { calls << "logout finished"; }
    void SaveSettings() override { calls << "save"; }
    bool RestartServer() override {
        calls << "restart";
        return true;
    }
};

struct ReplyCase {
    const char *name;
    int status;    // the request the slot made
    bool alive;    // bAlive of the slot
    bool exiting;  // the user asked to exit (a logout waits)
    QByteArray code;
    QByteArray data;
    QStringList calls;         // what the program is told, in order
    QList<QByteArray> logged;  // log lines, in order
    bool closes;
    bool loggedIn;  // bLoggedIn afterwards
};

class DirectoryReplyHandler : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(DirectoryReplyHandler, ChangeTellAndCloseAsTheReplySays) {
    const ReplyCase &p = GetParam();
    Global g;
    g.LocalIP = "127.0.0.1";
    g.DirectoryServer = "127.0.0.1";
    ConnectionRecord &me = g.Me();
    me.UserID = "1042";
    me.UserName = "Ann";
    me.IPAddress = "127.0.0.1";
    me.UserStatus = 1;
    g.bLoggedIn = p.code == "L" && p.status == StatusDirLogout;
    g.bExitRequested = p.exiting;
    Transport transport(g);
    test::FakePrompts prompts;
    RecordingHost host;
    test::RecordingFriends friends;
    DirectoryClient directory(g, transport, prompts, host, friends);
    QStringList found;
    QObject::connect(&directory, &DirectoryClient::findMessage,
                     [&](const QString &text) { found << "find message" + text; });
    QObject::connect(&directory, &DirectoryClient::findResult, [&](const DirectoryEntry &u) {
        const QByteArray numbers = QByteArray::number(u.Status) + ',' + QByteArray::number(u.Mood);
        found << "found " + u.ID + ',' + u.Name + ',' + u.IPAddress + ',' + numbers + ',' +
                     u.LastUpdate + ',' + u.EMail;
    });
    QObject::connect(&directory, &DirectoryClient::registerMessage,
                     [&](const QString &text, bool) { found << "register " + text; });

    const int slot = transport.AllocateSlot("Quorvex Directory", "127.0.0.1", 5000, p.status);
    ASSERT_GT(slot, 0);
    g.Connections[slot].bAlive = p.alive;
    directory.HandleDirectoryReply(slot, p.code, p.data);

    QStringList told = host.calls;
    told << found;
    EXPECT_EQ(told, p.calls);
    for (const QByteArray &line : p.logged)
        EXPECT_TRUE(host.log.contains(line)) << line.toStdString() << " not in\n"
                                             << host.log.join('\n').toStdString();
    EXPECT_EQ(g.Connections[slot].Status == StatusFree, p.closes);
    EXPECT_EQ(g.bLoggedIn, p.loggedIn);
    if (p.code == "Q" && p.closes && p.status == StatusDirWhoIs2) {
        ASSERT_EQ(friends.updates.size(), 1);
        EXPECT_EQ(friends.updates[0].Name, "Bob");
        EXPECT_EQ(friends.updates[0].IPAddress, "127.0.0.2");
        EXPECT_EQ(friends.updates[0].Mood, 9);
    } else {
        EXPECT_TRUE(friends.updates.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    DirectoryClient, DirectoryReplyHandler,
    ::testing::Values(
        ReplyCase{"LoginAccepted",
                  StatusDirLogin,
                  true,
                  false,
                  "L",
                  "1127.0.0.1",
                  {"answered 1", "status Information Updated", "presence", "title (1042)",
                   "name Ann", "ip 127.0.0.1", "save"},
                  {},
                  true,
                  true},
        ReplyCase{"LoginDenied",
                  StatusDirLogin,
                  true,
                  false,
                  "L",
                  "0",
                  {"answered 1", "status Login Denied"},
                  {"Login Denied."},
                  true,
                  false},
        ReplyCase{"LogoutAnswered",
                  StatusDirLogout,
                  true,
                  false,
                  "L",
                  "1127.0.0.1",
                  {"answered 1", "status Information Updated", "presence"},
                  {"Ann logged out."},
                  true,
                  false},
        ReplyCase{"LogoutAnsweredOnExit",
                  StatusDirLogout,
                  true,
                  true,
                  "L",
                  "1127.0.0.1",
                  {"answered 1", "status Information Updated", "presence", "logout finished"},
                  {"Ann logged out."},
                  true,
                  false},
        ReplyCase{"LogoutDeniedOnExit",
                  StatusDirLogout,
                  true,
                  true,
                  "L",
                  "0",
                  {"answered 1", "status Login Denied", "logout denied", "logout finished"},
                  {"Login Denied."},
                  true,
                  false},
        ReplyCase{"LoginReplyToALookUpIsIgnored",
                  StatusDirWhoIs,
                  true,
                  false,
                  "L",
                  "1127.0.0.1",
                  {},
                  {"*** Directory reply \"L\" does not answer this request. Ignored."},
                  false,
                  false},
        ReplyCase{"ReplyOnACallIsIgnored",
                  StatusIncomingRequest,
                  true,
                  false,
                  "L",
                  "1127.0.0.1",
                  {},
                  {"*** Directory reply on a connection that is no directory request. Ignored."},
                  false,
                  false},
        ReplyCase{"FriendRefreshed",
                  StatusDirWhoIs2,
                  false,
                  false,
                  "Q",
                  "1043,Bob,127.0.0.2,2,9,12-01-2026,bob@example.org",
                  {"status Friend Found."},
                  {},
                  true,
                  false},
        ReplyCase{
            "UserFoundForTheFindWindow",
            StatusDirWhoIs,
            false,
            false,
            "Q",
            "1043,Bob,127.0.0.2,2,9,12-01-2026,bob@example.org",
            {"status Friend Found.", "found 1043,Bob,127.0.0.2,2,9,12-01-2026,bob@example.org"},
            {},
            true,
            false},
        ReplyCase{"LookUpWithSixFieldsWaitsForItsTimeOut",
                  StatusDirWhoIs,
                  false,
                  false,
                  "Q",
                  "1043,Bob,127.0.0.2,2,9,12-01-2026",
                  {"status Friend Found.", "find message"},
                  {"WhoIs: Didn't get 7 tags? - Try updating software."},
                  false,
                  false},
        ReplyCase{"LookUpWithALineBreakIsRefused",
                  StatusDirWhoIs,
                  false,
                  false,
                  "Q",
                  "1043,Bob\nLocalIP=1.2.3.4,127.0.0.2,2,9,12-01-2026,bob@example.org",
                  {"find message"},
                  {"*** Directory reply \"Q\" with control characters refused."},
                  true,
                  false},
        ReplyCase{"NotFound",
                  StatusDirWhoIs,
                  false,
                  false,
                  "N",
                  "",
                  {"status Friend Not Found", "find message Friend not found"},
                  {"WhoIs: User Not Found"},
                  true,
                  false},
        ReplyCase{"NameTaken",
                  StatusDirRegister,
                  true,
                  false,
                  "R",
                  "0",
                  {"status", "register That User Name is already being used."},
                  {"Registration Error - User Name exists already."},
                  true,
                  false}),
    [](const ::testing::TestParamInfo<ReplyCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvex
