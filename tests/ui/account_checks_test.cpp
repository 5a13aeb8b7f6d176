// What the account windows and the close box check before they bother the directory: a
// password the directory would refuse is explained in the window, and closing the program
// while it logs out sends one logout and lets a second close end at once.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/client.h"
#include "support/client_harness.h"
#include "support/fake_directory.h"
#include "ui/frmChangePassword.h"
#include "ui/frmRegisterUser.h"

namespace quorvex::test {
namespace {

int RequestsStartingWith(const FakeDirectory &dir, char code) {
    int n = 0;
    for (const QByteArray &r : dir.requests) n += r.startsWith(code) ? 1 : 0;
    return n;
}

bool LoggedInAndIdle(TestClient &c) {
    if (!c.g().bLoggedIn) return false;
    for (int i = 1; i <= kMaxSlots; ++i)
        if (c.g().Connections[i].Status != 0) return false;
    return true;
}

int LogoutSlots(TestClient &c) {
    int n = 0;
    for (int i = 1; i <= kMaxSlots; ++i) n += c.g().Connections[i].Status == StatusDirLogout;
    return n;
}

TEST(AccountChecks, ANewPasswordTheDirectoryWouldRefuseIsExplainedInTheWindow) {
    FakeDirectory dir;
    // What the directory answers to both: the same as for a wrong old password.
    dir.script = [](const QByteArray &r) {
        if (r.startsWith("L")) return QByteArray("L1127.0.0.1");
        if (r.startsWith("C")) return QByteArray("P0");
        return QByteArray();
    };
    TestClient c(TestIni(dir.port(), RegisteredUser()));
    c.Start();
    ASSERT_TRUE(WaitUntil([&] { return LoggedInAndIdle(c); }));
    c.main().ShowChangePassword();
    frmChangePassword *w = c.main().ChangePasswordWindow();
    ASSERT_NE(w, nullptr);
    const struct {
        QString password;
        QString message;
    } cases[] = {
        {"", "New password is blank."},
        {"new,pw", "A password cannot contain a comma."},
    };
    for (const auto &k : cases) {
        w->findChild<QLineEdit *>("txtOldPassword")->setText("pw");
        w->findChild<QLineEdit *>("txtNewPassword")->setText(k.password);
        w->findChild<QLineEdit *>("txtPassword2")->setText(k.password);
        w->findChild<QPushButton *>("cmdOK")->click();
        EXPECT_EQ(w->findChild<QLabel *>("lblMsg")->text(), k.message) << k.password.toStdString();
        EXPECT_TRUE(w->findChild<QPushButton *>("cmdOK")->isEnabled());
    }
    EXPECT_EQ(RequestsStartingWith(dir, 'C'), 0) << "nothing the directory would refuse is sent";
    EXPECT_EQ(c.g().Password, "pw");
}

TEST(AccountChecks, ARegistrationTheDirectoryWouldRefuseIsExplainedFirst) {
    FakeDirectory dir;
    dir.script = [](const QByteArray &r) {
        return r.startsWith("R") ? QByteArray("R3") : QByteArray();
    };
    TestClient c(TestIni(dir.port()));
    c.main().ShowRegisterWindow();
    frmRegisterUser *w = c.main().RegisterWindow();
    ASSERT_NE(w, nullptr);
    const struct {
        QString name, password, message;
    } cases[] = {
        {"Smith, Jo", "pw", "A user name cannot contain a comma."},
        {"Jo", "p,w", "A password cannot contain a comma."},
        {"Jo", "", "Password is blank."},
    };
    for (const auto &k : cases) {
        c.prompts.shown.clear();
        w->findChild<QLineEdit *>("txtUserName")->setText(k.name);
        w->findChild<QLineEdit *>("txtPassword")->setText(k.password);
        w->findChild<QLineEdit *>("txtPassword2")->setText(k.password);
        w->findChild<QPushButton *>("cmdRegister")->click();
        EXPECT_EQ(c.prompts.shown, QStringList{k.message}) << k.name.toStdString();
        EXPECT_TRUE(w->findChild<QPushButton *>("cmdRegister")->isEnabled());
    }
    EXPECT_EQ(dir.connections, 0) << "nothing the directory would refuse is sent";
}

TEST(Closing, OneLogoutAtATimeAndASecondCloseEndsAtOnce) {
    FakeDirectory dir;
    // The login is answered; the logout never is.
    dir.script = [](const QByteArray &r) {
        return r.startsWith("L") && !r.contains(",1,") ? QByteArray("L1127.0.0.1") : QByteArray();
    };
    TestClient c(TestIni(dir.port(), RegisteredUser()));
    c.Start();
    ASSERT_TRUE(WaitUntil([&] { return LoggedInAndIdle(c); }));

    c.main().close();
    EXPECT_EQ(LogoutSlots(c), 1);
    EXPECT_EQ(c.ended, 0) << "the program waits for the logout";
    ASSERT_TRUE(WaitUntil([&] { return RequestsStartingWith(dir, 'L') == 2; }));

    // Asked again while it waits: the program ends now, not after the time-out.
    c.main().close();
    EXPECT_EQ(c.ended, 1);
    EXPECT_EQ(LogoutSlots(c), 0);
    EXPECT_EQ(RequestsStartingWith(dir, 'L'), 2);
}

}  // namespace
}  // namespace quorvex::test
