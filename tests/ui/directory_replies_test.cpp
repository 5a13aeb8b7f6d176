// Replies the directory should not send, and replies for windows that are closed: none of them
// ends the program or opens a window; each is handled the described way or logged.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/client.h"
#include "support/client_harness.h"
#include "support/fake_directory.h"
#include "ui/frmChangePassword.h"
#include "ui/frmProfile.h"

namespace quorvex::test {
namespace {

int VisibleTopLevels() {
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible()) ++n;
    return n;
}

struct BadReply {
    const char *reply;     // what the directory answers to the start-up login
    const char *logLine;   // a line the log must then hold ("" for none)
    bool slotStaysOpen;    // left for the time-out to close
    bool loggedIn;
};

TEST(DirectoryReplies, MalformedRepliesToALoginAreHandledOrLogged) {
    const BadReply cases[] = {
        {"Q1,Bob,1.2.3.4,2,2,x", "WhoIs: Didn't get 7 tags? - Try updating software.", true, false},
        {"Q", "WhoIs: Didn't get 7 tags? - Try updating software.", true, false},
        {"L", "", true, false},
        {"Zjunk", "", true, false},
        {"R1", "*** Directory reply \"R\" does not answer this request. Ignored.", true, false},
        {"P1", "*** Directory reply \"P\" does not answer this request. Ignored.", true, false},
        {"U1", "*** Directory reply \"U\" does not answer this request. Ignored.", true, false},
        {"L1", "*** Server reported no readable IP address: []", false, true},
        {"L1not-an-address", "*** Server reported no readable IP address: [not-an-address]", false, true},
        {"Q99999,Bob,1.2.3.4,99999,-99999,when,mail", "", false, false},
        {"N", "WhoIs: User Not Found", true, false},  // the start-up login keeps its slot alive
    };
    FakeDirectory dir;
    for (const BadReply &k : cases) {
        dir.script = [&](const QByteArray &) { return QByteArray(k.reply); };
        TestClient c(TestIni(dir.port(), RegisteredUser()));
        c.Start();
        const int windows = VisibleTopLevels();
        ASSERT_TRUE(WaitUntil([&] { return dir.requests.size() > 0 && c.g().Connections[1].Status != 0; }));
        // The reply has been handled once the status line moved past the request.
        ASSERT_TRUE(WaitUntil([&] {
            return !k.slotStaysOpen ? c.g().Connections[1].Status == 0
                                    : (*k.logLine ? c.LogHas(k.logLine) : true);
        })) << k.reply;
        QTest::qWait(30);
        if (*k.logLine) EXPECT_TRUE(c.LogHas(k.logLine)) << k.reply;
        EXPECT_EQ(c.g().Connections[1].Status != 0, k.slotStaysOpen) << k.reply;
        EXPECT_EQ(c.g().bLoggedIn, k.loggedIn) << k.reply;
        EXPECT_EQ(c.g().Password, "pw") << k.reply;
        EXPECT_EQ(c.g().Me().UserID, "7") << k.reply;
        EXPECT_EQ(c.ended, 0) << k.reply;
        EXPECT_EQ(VisibleTopLevels(), windows) << k.reply;
        dir.requests.clear();
    }
}

TEST(DirectoryReplies, AFoundUserOnAKeptAliveSlotIsReportedAndTheSlotCloses) {
    FakeDirectory dir;
    dir.script = [](const QByteArray &) { return QByteArray("Q99999,Bob,1.2.3.4,99999,-99999,when,mail"); };
    TestClient c(TestIni(dir.port(), RegisteredUser()));
    c.Start();  // the start-up login runs with bAlive True
    ASSERT_TRUE(WaitUntil([&] { return c.g().Connections[1].Status == 0 && dir.requests.size() == 1; }));
    EXPECT_EQ(c.prompts.shown, QStringList({"Should have been KeepAlive = False!"}));
    EXPECT_EQ(c.ended, 0);
}

TEST(DirectoryReplies, RepliesForClosedWindowsChangeStateButOpenNothing) {
    FakeDirectory dir;
    dir.script = [](const QByteArray &r) -> QByteArray {
        if (r.startsWith("L")) return "L1127.0.0.1";
        if (r.startsWith("C")) return "P1";
        if (r.startsWith("U")) return "U1";
        return {};
    };
    TestClient c(TestIni(dir.port(), RegisteredUser()));
    c.Start();
    ASSERT_TRUE(WaitUntil([&] { return c.g().bLoggedIn && c.g().Connections[1].Status == 0; }));

    // Each window sends its request and is closed before the answer can arrive.
    c.main().ShowChangePassword();
    frmChangePassword *cp = c.main().ChangePasswordWindow();
    cp->findChild<QLineEdit *>("txtOldPassword")->setText("pw");
    cp->findChild<QLineEdit *>("txtNewPassword")->setText("Fresh");
    cp->findChild<QLineEdit *>("txtPassword2")->setText("Fresh");
    cp->findChild<QPushButton *>("cmdOK")->click();
    cp->close();
    c.main().BeginMyUserProfile();
    frmProfile *profile = c.main().ProfileWindow();
    profile->findChild<QLineEdit *>("txtEMail")->setText("a@b.c");
    profile->findChild<QPushButton *>("cmdUpdate")->click();
    profile->close();
    const int windows = VisibleTopLevels();

    ASSERT_TRUE(WaitUntil([&] { return c.LogHas("Password Changed.") && c.LogHas("Profile updated."); }));
    EXPECT_EQ(c.g().Password, "Fresh");
    EXPECT_EQ(c.g().Me().EMail, "a@b.c");
    EXPECT_TRUE(c.IniText().contains("UserEMail=a@b.c\r\n"));
    EXPECT_EQ(VisibleTopLevels(), windows);
    EXPECT_EQ(c.main().ChangePasswordWindow(), nullptr);
    EXPECT_EQ(c.main().ProfileWindow(), nullptr);
}

TEST(DirectoryReplies, AccountWindowsShowEveryOutcome) {
    struct Case { const char *reply; const char *message; };
    FakeDirectory dir;
    QByteArray answer;
    dir.script = [&](const QByteArray &r) -> QByteArray {
        return r.startsWith("L") ? QByteArray("L1127.0.0.1") : answer;
    };
    TestClient c(TestIni(dir.port(), RegisteredUser()));
    c.Start();
    ASSERT_TRUE(WaitUntil([&] { return c.g().bLoggedIn && c.g().Connections[1].Status == 0; }));
    c.main().BeginMyUserProfile();
    frmProfile *profile = c.main().ProfileWindow();
    auto *update = profile->findChild<QPushButton *>("cmdUpdate");
    auto *msg = profile->findChild<QLabel *>("lblMsg");
    for (const Case &k : {Case{"U0", "Unable to update profile - Incorrect password"},
                          Case{"U2Address refused", "Address refused"},
                          Case{"U1", "Profile updated"}}) {
        answer = k.reply;
        update->click();
        ASSERT_TRUE(WaitUntil([&] { return update->isEnabled(); })) << k.reply;
        EXPECT_EQ(msg->text(), k.message);
    }
    EXPECT_EQ(dir.requests.last(), "U7,pw,");

    c.main().ShowChangePassword();
    frmChangePassword *cp = c.main().ChangePasswordWindow();
    cp->findChild<QLineEdit *>("txtNewPassword")->setText("a");
    cp->findChild<QLineEdit *>("txtPassword2")->setText("b");
    cp->findChild<QPushButton *>("cmdOK")->click();
    EXPECT_EQ(cp->findChild<QLabel *>("lblMsg")->text(), "New passwords don't match each other.");
}

}  // namespace
}  // namespace quorvex::test
