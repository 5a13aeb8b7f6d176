// The friends list holds 100 friends, as many as the settings file loads: a 101st is refused
// with a reason, and Friend lines the program did not show survive its saves.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "friends/friends.h"
#include "friends/friends_model.h"
#include "support/real_directory.h"
#include "ui/friends_part.h"
#include "ui/frmFind.h"

namespace quorvex::test {
namespace {

// Generates friends F1 to Fcount with IDs from 100001 upward, all with the same IP, icon, date and
// e-mail. For example, FriendLines(2) yields F1,100001 and F2,100002.
QByteArray FriendLines(int count) {
    QByteArray lines;
    for (int k = 1; k <= count; ++k)
        lines += "Friend=F" + QByteArray::number(k) + "," + QByteArray::number(100000 + k) +
                 ",127.0.0.1,1,today,f@x\r\n";
    return lines;
}

// Counts "\r\nFriend=", so a Friend line at the very start of a file would not be counted.
int FriendLinesIn(const QByteArray &file) { return static_cast<int>(file.count("\r\nFriend=")); }

class FriendsLimit : public RealDirectory {
protected:
    static FriendsListModel &List(TestClient &c) { return c.program().friends().friends().model(); }
};

TEST_F(FriendsLimit, TheHundredAndFirstFriendIsRefusedAndTheListSurvivesARestart) {
    const QByteArray me = AddUser("alice");
    const QByteArray bob = AddUser("bob");
    TestClient c(TestIni(port(), RegisteredUser(me, "alice") + FriendLines(100)));
    c.Start();
    ASSERT_TRUE(WaitUntil([&] { return c.g().bLoggedIn && Idle(c); }));
    ASSERT_EQ(List(c).rowCount(), 100);

    c.program().friends().ShowFind();
    frmFind *find = c.program().friends().FindWindow();
    ASSERT_NE(find, nullptr);
    find->findChild<QLineEdit *>("txtID")->setText(QString::fromLatin1(bob));
    find->findChild<QPushButton *>("cmdFind")->click();
    ASSERT_TRUE(WaitUntil([&] { return Msg(find) == " bob found"; }));
    // With 100 rows already listed, Add must refuse with the prompt below and leave the list
    // unchanged.
    find->findChild<QPushButton *>("cmdAddFriend")->click();
    EXPECT_EQ(c.prompts.shown,
              QStringList{"Your friends list is full (100 friends). Remove a friend before you "
                          "add another."});
    EXPECT_EQ(List(c).rowCount(), 100);
    EXPECT_EQ(List(c).FindById(bob), -1);

    // Twice: the first end saves, the second start reads it back and saves again.
    for (int run = 1; run <= 2; ++run) {
        // Restart ends the program, which saves, then starts it again, which reads the file back.
        c.Restart();
        EXPECT_EQ(List(c).rowCount(), 100) << run;
        EXPECT_EQ(List(c).Row(99).Text, "F100") << run;
    }
    c.client().SaveSettings();
    EXPECT_EQ(FriendLinesIn(c.IniText()), 100);
}

TEST_F(FriendsLimit, FriendLinesThatWereNotShownAreSavedBackAsTheyWere) {
    const QByteArray bad = "Friend=Smith, Jo,9,127.0.0.1,1,today,j@x\r\n";
    // 101 generated lines plus one whose name holds a comma make 102 Friend lines, of which the
    // list shows 100.
    TestClient c(TestIni(FreePort(), RegisteredUser() + FriendLines(101) + bad));
    c.Start();
    ASSERT_EQ(List(c).rowCount(), 100);
    for (int run = 1; run <= 2; ++run) {
        c.Restart();
        const QByteArray file = c.IniText();
        // Both lines the list did not show, F101 and the comma line, are written back unchanged
        // after each restart.
        EXPECT_EQ(FriendLinesIn(file), 102) << run << "\n" << file.constData();
        EXPECT_TRUE(file.contains("\r\nFriend=F101,100101,127.0.0.1,1,today,f@x\r\n")) << run;
        EXPECT_TRUE(file.contains("\r\n" + bad)) << run;
        EXPECT_EQ(List(c).rowCount(), 100) << run;
    }
}

}  // namespace
}  // namespace quorvex::test
