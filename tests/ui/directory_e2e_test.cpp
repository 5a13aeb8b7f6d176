// Whole clients with their windows against the real directory server on 127.0.0.1: register,
// re-register, a taken name, login at start-up, a denied login, the password, the profile,
// log off and log in, exit.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include "client/client.h"
#include "support/real_directory.h"
#include "ui/frmChangePassword.h"
#include "ui/frmProfile.h"
#include "ui/frmRegisterUser.h"

namespace quorvex::test {
namespace {

// Adds to RealDirectory a first start that fills in and sends the register window.
class RealDirectoryClients : public RealDirectory {
protected:
    // A first start: the register window, filled in and sent. Returns the window.
    frmRegisterUser *Register(TestClient &c, const QString &name, const QString &password) {
        c.Start();
        // Without a stored identity the client opens the register window on start; null is
        // returned when it never appears, which callers assert.
        if (!WaitUntil([&] { return c.main().RegisterWindow() != nullptr; })) return nullptr;
        frmRegisterUser *reg = c.main().RegisterWindow();
        reg->findChild<QLineEdit *>("txtUserName")->setText(name);
        reg->findChild<QLineEdit *>("txtPassword")->setText(password);
        reg->findChild<QLineEdit *>("txtPassword2")->setText(password);
        // Returns right after the click; callers wait for the directory's answer themselves.
        reg->findChild<QPushButton *>("cmdRegister")->click();
        return reg;
    }
};

TEST_F(RealDirectoryClients, RegisterLogsInSavesAndExitLogsOutBeforeTheProgramEnds) {
    TestClient c(TestIni(port()));
    frmRegisterUser *reg = Register(c, "Carol", "Secret");
    ASSERT_NE(reg, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return c.g().bLoggedIn && Idle(c); }));
    EXPECT_EQ(Msg(reg), "Registration Completed.");
    const QByteArray id = c.g().Me().UserID;
    EXPECT_GT(id.toInt(), 0);
    EXPECT_EQ(reg->findChild<QLabel *>("lblID")->text(), QString::fromLatin1(id));
    EXPECT_EQ(c.main().windowTitle(), "Quorvex v0.3 (" + QString::fromLatin1(id) + ")");
    // Typed as Secret, the password is stored in lower case, while one changed later is kept as
    // typed.
    EXPECT_TRUE(c.IniText().contains("UserID=" + id + "\r\nUserName=Carol\r\nPassword=secret\r\n"));

    // The eighth Start menu entry, picked by position, ends the program; the wait and the log line
    // show the logout completed before it ended.
    c.main().mnuStart()->actions()[7]->trigger();
    ASSERT_TRUE(WaitUntil([&] { return c.ended == 1; }));
    EXPECT_TRUE(c.LogHas("Carol logged out."));
    EXPECT_FALSE(c.g().bLoggedIn);
}

TEST_F(RealDirectoryClients, ATakenNameIsRefusedAndTheRightPasswordReRegisters) {
    QByteArray id;
    {
        // This client is destroyed at the end of its block, leaving only its id for the checks on
        // re-registration.
        TestClient first(TestIni(port()));
        ASSERT_NE(Register(first, "Dave", "pw1"), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return first.g().bLoggedIn && Idle(first); }));
        id = first.g().Me().UserID;
    }
    TestClient taken(TestIni(port()));
    frmRegisterUser *reg = Register(taken, "Dave", "other");
    ASSERT_NE(reg, nullptr);
    // Waiting until the message leaves its in-progress text makes sure the directory's answer is
    // checked, not only idleness.
    ASSERT_TRUE(WaitUntil([&] { return Idle(taken) && Msg(reg) != "Registering user..."; }));
    EXPECT_EQ(Msg(reg), "That User Name is already being used.");
    EXPECT_TRUE(reg->findChild<QPushButton *>("cmdRegister")->isEnabled());
    EXPECT_TRUE(taken.LogHas("Registration Error - User Name exists already."));
    EXPECT_FALSE(taken.g().IsRegistered());

    TestClient again(TestIni(port()));
    reg = Register(again, "Dave", "pw1");
    ASSERT_NE(reg, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return again.g().bLoggedIn && Idle(again); }));
    EXPECT_EQ(Msg(reg), "Re-Registered existing user.");
    // The same id as the first client's shows the existing account was taken over rather than a
    // new one made.
    EXPECT_EQ(again.g().Me().UserID, id);
    EXPECT_EQ(again.g().RegisterCount, 0);
    EXPECT_TRUE(again.LogHas("User Re-Registered."));
}

TEST_F(RealDirectoryClients, StoredIdentityLogsInAtStartUpAndAWrongPasswordIsDenied) {
    QByteArray id;
    {
        TestClient first(TestIni(port()));
        ASSERT_NE(Register(first, "Erin", "pw"), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return first.g().bLoggedIn && Idle(first); }));
        id = first.g().Me().UserID;
    }
    // RegisteredUser writes the id, name and password into the ini, so Start logs in directly.
    TestClient later(TestIni(port(), RegisteredUser(id, "Erin", "pw")));
    later.Start();
    ASSERT_TRUE(WaitUntil([&] { return later.g().bLoggedIn && Idle(later); }));
    EXPECT_EQ(later.main().windowTitle(), "Quorvex v0.3 (" + QString::fromLatin1(id) + ")");

    // Log off and on again from the Start menu.
    later.main().mnuStart()->actions()[1]->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !later.g().bLoggedIn && Idle(later); }));
    EXPECT_TRUE(later.LogHas("Erin logged out."));
    // Entry 0 of the Start menu logs in again with the same identity.
    later.main().mnuStart()->actions()[0]->trigger();
    ASSERT_TRUE(WaitUntil([&] { return later.g().bLoggedIn && Idle(later); }));

    // Same id and name with a wrong password: the directory denies the login.
    TestClient wrong(TestIni(port(), RegisteredUser(id, "Erin", "nope")));
    wrong.Start();
    ASSERT_TRUE(WaitUntil([&] { return wrong.LogHas("Login Denied."); }));
    EXPECT_FALSE(wrong.g().bLoggedIn);
}

TEST_F(RealDirectoryClients, PasswordAndProfileChangesAreAnsweredInTheirWindows) {
    TestClient c(TestIni(port()));
    ASSERT_NE(Register(c, "Frank", "pw"), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return c.g().bLoggedIn && Idle(c); }));

    // Options menu entries by position: the third opens password change, the second the profile.
    c.main().mnuOptions()->actions()[2]->trigger();
    frmChangePassword *cp = c.main().ChangePasswordWindow();
    ASSERT_NE(cp, nullptr);
    auto *change = cp->findChild<QPushButton *>("cmdOK");
    auto fill = [&](const char *old, const char *neu) {
        cp->findChild<QLineEdit *>("txtOldPassword")->setText(old);
        cp->findChild<QLineEdit *>("txtNewPassword")->setText(neu);
        cp->findChild<QLineEdit *>("txtPassword2")->setText(neu);
        change->click();
    };
    // A wrong old password brings the directory's refusal into the window, leaves the button
    // usable and the stored password unchanged.
    fill("wrong", "NewPw");
    ASSERT_TRUE(WaitUntil([&] { return Msg(cp) == "Old Password Not Correct"; }));
    EXPECT_TRUE(change->isEnabled());
    EXPECT_EQ(c.g().Password, "pw");
    fill("pw", "NewPw");
    ASSERT_TRUE(WaitUntil([&] { return Msg(cp) == "Password Changed"; }));
    EXPECT_FALSE(change->isEnabled());
    EXPECT_EQ(c.g().Password, "NewPw");  // kept as typed

    c.main().mnuOptions()->actions()[1]->trigger();
    frmProfile *profile = c.main().ProfileWindow();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->findChild<QLineEdit *>("txtName")->text(), "Frank");
    EXPECT_EQ(profile->findChild<QLineEdit *>("txtStatus")->text(), "Online");
    profile->findChild<QLineEdit *>("txtEMail")->setText("frank@example.org");
    auto *update = profile->findChild<QPushButton *>("cmdUpdate");
    update->click();
    // The update button is disabled while the request is out and enabled again once the answer
    // shows.
    EXPECT_FALSE(update->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return Msg(profile) == "Profile updated"; }));
    EXPECT_TRUE(update->isEnabled());
    EXPECT_EQ(c.g().Me().EMail, "frank@example.org");
    // The ini holds both the new e-mail and the password as changed earlier, written with CR LF
    // line ends.
    EXPECT_TRUE(c.IniText().contains("UserEMail=frank@example.org\r\n"));
    EXPECT_TRUE(c.IniText().contains("Password=NewPw\r\n"));
}

}  // namespace
}  // namespace quorvex::test
