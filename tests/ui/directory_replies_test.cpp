// Replies the directory should not send, and replies for windows that are closed: none of them
// ends the program or opens a window; each is handled the described way or logged.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "client/client.h"
#include "support/client_harness.h"
#include "support/fake_directory.h"
#include "ui/frmChangePassword.h"
#include "ui/frmProfile.h"
#include "ui/frmRegisterUser.h"

namespace quorvex::test {
namespace {

// Counts the visible top-level widgets. Tests take this count before and after a reply, so any
// window that a reply opens shows up as a higher count.
int VisibleTopLevels() {
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible()) ++n;
    return n;
}

// Holds one malformed or unexpected answer to the login that the client sends at start, together
// with what must follow from it.
struct BadReply {
    const char *reply;    // what the directory answers to the start-up login
    const char *logLine;  // a line the log must then hold ("" for none)
    // When true, the reply is ignored or only logged and Connections[1] keeps a nonzero Status.
    // The test then waits on the log line instead of on the slot closing.
    bool slotStaysOpen;   // left for the time-out to close
    // Whether bLoggedIn must be set afterwards. Among these cases it is true only for the three L1
    // replies that carry an unreadable address.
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
        {"L1not-an-address", "*** Server reported no readable IP address: [not-an-address]", false,
         true},
        // The address parser would skip the line break; the address is refused instead.
        {"L1127.0.0.1\r\n", "*** Server reported no readable IP address: [127.0.0.1??]", false,
         true},
        {"Q7,Al\r\nDirectoryServer=evil,1.2.3.4,2,2,when,mail",
         "*** Directory reply \"Q\" with control characters refused.", false, false},
        {"Q99999,Bob,1.2.3.4,99999,-99999,when,mail", "", false, false},
        {"N", "WhoIs: User Not Found", true, false},  // the start-up login keeps its slot alive
    };
    // One directory serves every case. Its script reads k by reference, so each pass answers with
    // that pass's reply.
    FakeDirectory dir;
    for (const BadReply &k : cases) {
        dir.script = [&](const QByteArray &) { return QByteArray(k.reply); };
        // A new client per case starts from the same registered user, whose settings hold the
        // password "pw" and the user ID "7" checked below.
        TestClient c(TestIni(dir.port(), RegisteredUser()));
        c.Start();
        const int windows = VisibleTopLevels();
        // Waits until the login has gone out and slot 1 is busy, so the next wait cannot pass on
        // the state from before the request.
        ASSERT_TRUE(
            WaitUntil([&] { return dir.requests.size() > 0 && c.g().Connections[1].Status != 0; }));
        // The reply has been handled once the status line moved past the request.
        ASSERT_TRUE(WaitUntil([&] {
            // Replies that close the slot are done when Status is back to 0. For ignored replies
            // the log line marks that the reply was handled; with no log line there is nothing
            // further to wait for.
            return !k.slotStaysOpen ? c.g().Connections[1].Status == 0
                                    : (*k.logLine ? c.LogHas(k.logLine) : true);
        })) << k.reply;
        // A short pause lets anything the reply still sets off, such as a window or a late log
        // line, happen before the checks.
        QTest::qWait(30);
        if (*k.logLine) {
            EXPECT_TRUE(c.LogHas(k.logLine)) << k.reply;
        }
        EXPECT_EQ(c.g().Connections[1].Status != 0, k.slotStaysOpen) << k.reply;
        EXPECT_EQ(c.g().bLoggedIn, k.loggedIn) << k.reply;
        // No reply here may change the stored password or user ID, whatever fields it carries.
        EXPECT_EQ(c.g().Password, "pw") << k.reply;
        EXPECT_EQ(c.g().Me().UserID, "7") << k.reply;
        // ended counts program ends in the harness; a malformed reply must leave it at 0.
        EXPECT_EQ(c.ended, 0) << k.reply;
        EXPECT_EQ(VisibleTopLevels(), windows) << k.reply;
        // Clearing the recorded requests lets the next case's first wait see its own login and not
        // this one.
        dir.requests.clear();
    }
}

// A directory that puts a line break into a name, an ID or an e-mail must not get a line of its
// choosing into Quorvex.ini (a DirectoryServer of its own, say, to receive the password).
TEST(DirectoryReplies, ControlCharactersInAFriendsScanNeverReachTheSettingsFile) {
    FakeDirectory dir;
    // Answers the login, then one look-up per friend. Bob, Cy and Di each get a line break in a
    // different field; Ed gets a clean reply.
    dir.script = [](const QByteArray &r) -> QByteArray {
        if (r.startsWith("L")) return "L1127.0.0.1";
        if (r == "W#8") return "Q8,Bob\r\nDirectoryServer=evil.example,127.0.0.1,2,2,when,bob@x";
        if (r == "W#9") return "Q9,Cy,127.0.0.1,2,2,when,cy@x\r\nDirectoryPort=1";
        if (r == "W#10") return "Q10,Di,127.0.0.1,2,2,when\n,di@x";
        if (r == "W#11") return "Q11,Ed,127.0.0.1,2,2,when,ed@x";
        return {};
    };
    // AutoScan=1 makes the client look up all four friends after it logs in.
    TestClient c(TestIni(dir.port(), RegisteredUser() + "AutoScan=1\r\n"
                                                        "Friend=Bob,8,127.0.0.1,1,then,\r\n"
                                                        "Friend=Cy,9,127.0.0.1,1,then,\r\n"
                                                        "Friend=Di,10,127.0.0.1,1,then,\r\n"
                                                        "Friend=Ed,11,127.0.0.1,1,then,\r\n"));
    c.Start();
    ASSERT_TRUE(WaitUntil([&] { return c.LogHas("Done locating friends."); }));
    // Exactly three refusals, one each for Bob, Cy and Di. Ed's reply must not be counted among
    // them.
    EXPECT_EQ(
        c.client().LogText().count("*** Directory reply \"Q\" with control characters refused."),
        3);
    // Saving writes the settings as they stand after the scan, so the file shows whether any
    // refused field got through.
    c.client().SaveSettings();
    const QByteArray ini = c.IniText();
    EXPECT_FALSE(ini.contains("evil")) << ini.constData();
    EXPECT_FALSE(ini.contains("DirectoryPort=1\r")) << ini.constData();
    // The number of line breaks is fixed by the settings lines plus the four Friend lines. A line
    // break carried in from a reply would raise it.
    EXPECT_EQ(ini.count("\n"), 13 + 4);
    // The refused friends stay as they were; the good answer is taken.
    EXPECT_TRUE(ini.contains("Friend=Bob,8,127.0.0.1,")) << ini.constData();
    // Bob's entry still ends with its old ",then," followed directly by Cy's entry, so neither
    // refused reply rewrote it.
    EXPECT_TRUE(ini.contains(",then,\r\nFriend=Cy,9,127.0.0.1,")) << ini.constData();
    // Ed's entry takes the new update time and e-mail from its accepted reply.
    EXPECT_TRUE(ini.contains(",when,ed@x\r\n")) << ini.constData();
}

TEST(DirectoryReplies, RegistrationAnswersWithControlCharactersAreRefused) {
    // The line break sits after the ID, after the name and after the e-mail, one reply per pass.
    for (const char *reply : {"R15\r\nDirectoryServer=evil", "R25,Eve\r\nDirectoryServer=evil,e@x",
                              "R25,Eve,e@x\nDirectoryPort=1"}) {
        SCOPED_TRACE(reply);
        FakeDirectory dir;
        // The script captures reply by reference, and the directory is rebuilt each pass, so every
        // pass answers registration with its own reply.
        dir.script = [&](const QByteArray &r) -> QByteArray {
            if (r.startsWith("R")) return reply;
            if (r.startsWith("L")) return "L1127.0.0.1";
            return {};
        };
        // With no registered user in the settings, the start opens the register window instead of
        // logging in.
        TestClient c(TestIni(dir.port()));
        c.Start();
        ASSERT_TRUE(WaitUntil(
            [&] { return c.main().RegisterWindow() && c.main().RegisterWindow()->isVisible(); }));
        QWidget *reg = c.main().RegisterWindow();
        reg->findChild<QLineEdit *>("txtUserName")->setText("Bob");
        reg->findChild<QLineEdit *>("txtPassword")->setText("pw");
        reg->findChild<QLineEdit *>("txtPassword2")->setText("pw");
        reg->findChild<QPushButton *>("cmdRegister")->click();
        ASSERT_TRUE(WaitUntil([&] {
            return c.LogHas("*** Directory reply \"R\" with control characters refused.");
        }));
        // A refused answer leaves the window ready for another try: the message, an enabled
        // button, no user ID, the typed name kept and no login.
        EXPECT_EQ(reg->findChild<QLabel *>("lblMsg")->text(), "Registration incomplete.");
        EXPECT_TRUE(reg->findChild<QPushButton *>("cmdRegister")->isEnabled());
        EXPECT_TRUE(c.g().Me().UserID.isEmpty());
        EXPECT_EQ(c.g().Me().UserName, "Bob");
        EXPECT_FALSE(c.g().bLoggedIn);
        c.client().SaveSettings();
        EXPECT_FALSE(c.IniText().contains("evil"));
        EXPECT_FALSE(c.IniText().contains("DirectoryPort=1\r"));
    }
}

TEST(DirectoryReplies, AFoundUserOnAKeptAliveSlotIsReportedAndTheSlotCloses) {
    FakeDirectory dir;
    dir.script = [](const QByteArray &) {
        return QByteArray("Q99999,Bob,1.2.3.4,99999,-99999,when,mail");
    };
    TestClient c(TestIni(dir.port(), RegisteredUser()));
    c.Start();  // the start-up login runs with bAlive True
    // Status back at 0 after a single request shows the reply closed the slot itself, without
    // waiting for a time-out or sending a second request.
    ASSERT_TRUE(
        WaitUntil([&] { return c.g().Connections[1].Status == 0 && dir.requests.size() == 1; }));
    // A found user on a slot kept alive is reported once as a prompt, and the program keeps
    // running.
    EXPECT_EQ(c.prompts.shown, QStringList({"Should have been KeepAlive = False!"}));
    EXPECT_EQ(c.ended, 0);
}

TEST(DirectoryReplies, RepliesForClosedWindowsChangeStateButOpenNothing) {
    FakeDirectory dir;
    dir.script = [](const QByteArray &r) -> QByteArray {
        if (r.startsWith("L")) return "L1127.0.0.1";
        // The change-password request, starting with C, is answered with P1, and the profile
        // update, starting with U, with U1.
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
    // Closing right after the click means the answer arrives while no change-password window is
    // open.
    cp->close();
    c.main().BeginMyUserProfile();
    frmProfile *profile = c.main().ProfileWindow();
    profile->findChild<QLineEdit *>("txtEMail")->setText("a@b.c");
    profile->findChild<QPushButton *>("cmdUpdate")->click();
    profile->close();
    // Counted after both windows are closed, so the count must stay the same while the two answers
    // are handled.
    const int windows = VisibleTopLevels();

    ASSERT_TRUE(
        WaitUntil([&] { return c.LogHas("Password Changed.") && c.LogHas("Profile updated."); }));
    // The answers still take effect: the new password, the new e-mail and the e-mail written to
    // the settings file.
    EXPECT_EQ(c.g().Password, "Fresh");
    EXPECT_EQ(c.g().Me().EMail, "a@b.c");
    EXPECT_TRUE(c.IniText().contains("UserEMail=a@b.c\r\n"));
    EXPECT_EQ(VisibleTopLevels(), windows);
    // After closing, the main window holds no pointer to either form.
    EXPECT_EQ(c.main().ChangePasswordWindow(), nullptr);
    EXPECT_EQ(c.main().ProfileWindow(), nullptr);
}

TEST(DirectoryReplies, AccountWindowsShowEveryOutcome) {
    struct Case {
        const char *reply;
        const char *message;
    };
    FakeDirectory dir;
    // The script reads answer on each request, so setting it before a click chooses the reply to
    // that update.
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
    for (const Case &k :
         {Case{"U0", "Unable to update profile - Incorrect password"},
          Case{"U2Address refused", "Address refused"}, Case{"U1", "Profile updated"}}) {
        answer = k.reply;
        update->click();
        // The update button comes back enabled once the reply is handled, which marks when the
        // message can be read.
        ASSERT_TRUE(WaitUntil([&] { return update->isEnabled(); })) << k.reply;
        EXPECT_EQ(msg->text(), k.message);
    }
    // The last profile update carries the user ID 7 and the password pw from the settings.
    EXPECT_EQ(dir.requests.last(), "U7,pw,");

    c.main().ShowChangePassword();
    frmChangePassword *cp = c.main().ChangePasswordWindow();
    cp->findChild<QLineEdit *>("txtNewPassword")->setText("a");
    cp->findChild<QLineEdit *>("txtPassword2")->setText("b");
    cp->findChild<QPushButton *>("cmdOK")->click();
    // The mismatch is caught in the window before any request goes out, so the message is set at
    // once with no wait.
    EXPECT_EQ(cp->findChild<QLabel *>("lblMsg")->text(), "New passwords don't match each other.");
}

}  // namespace
}  // namespace quorvex::test
