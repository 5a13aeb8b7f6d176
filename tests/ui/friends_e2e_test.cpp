// The friends list of a whole client against the real directory server: the scan and its icons,
// Refresh, the pop-up look-up, finding and adding, the friend's profile, removal and the mood.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

#include "client/client.h"
#include "friends/friends.h"
#include "support/real_directory.h"
#include "ui/friends_part.h"
#include "ui/frmFind.h"
#include "ui/frmMood.h"
#include "ui/frmProfile.h"

namespace quorvex::test {
namespace {

// A real directory with alice registered before each test; clients built by Alice log in as her.
class Friendly : public RealDirectory {
protected:
    void SetUp() override {
        RealDirectory::SetUp();
        me = AddUser("alice");
    }
    // Alice with the given Friend lines; AutoScan as asked.
    std::unique_ptr<TestClient> Alice(const QByteArray &friendLines, bool autoScan = true) {
        QByteArray ini = TestIni(port(), RegisteredUser(me, "alice") + friendLines);
        // Switches AutoScan in the generated settings text, so the test decides whether the
        // friends are scanned at start.
        ini.replace("AutoScan=0", autoScan ? "AutoScan=1" : "AutoScan=0");
        auto c = std::make_unique<TestClient>(ini);
        c->Start();
        return c;
    }
    static FriendsListModel &List(TestClient &c) { return c.program().friends().friends().model(); }
    static QList<int> Icons(TestClient &c) {
        QList<int> icons;
        for (const FriendRow &r : List(c).Rows()) icons << r.Icon;
        return icons;
    }
    // Sets the current row of the main window's list, which is the row that Profile, Remove and
    // the pop-up look-up act on.
    static void Select(TestClient &c, int row) {
        QTreeView *view = c.main().ListView1();
        view->setCurrentIndex(view->model()->index(row, 0));
    }
    static QPushButton *Button(TestClient &c, const char *name) {
        return c.main().findChild<QPushButton *>(QLatin1String(name));
    }
    QByteArray me;
};

// Builds a Friend line with an empty IP, icon 3, and an empty last update and e-mail, so the row
// starts unknown until a look-up.
QByteArray FriendLine(const QByteArray &name, const QByteArray &id) {
    return "Friend=" + name + "," + id + ",,3,,\r\n";
}

TEST_F(Friendly, ScanShowsMoodOfflineAndMessageModeAndSavesThem) {
    const QByteArray bob = AddUser("bob"), cid = AddUser("cid"), dee = AddUser("dee");
    SetPresence(bob, 2, 7);
    SetPresence(dee, 4, 9);
    auto c = Alice(FriendLine("Bob", bob) + FriendLine("Cid", cid) + FriendLine("Dee", dee));
    EXPECT_EQ(Icons(*c), (QList<int>{3, 3, 3})) << "every friend starts unknown";
    ASSERT_TRUE(WaitUntil([&] { return c->LogHas("Done locating friends."); }));
    // Bob's presence 2,7 shows as icon 7. Cid, with no presence set, shows 1. Dee's 4,9 shows 4,
    // not the 9.
    EXPECT_EQ(Icons(*c), (QList<int>{7, 1, 4}));
    EXPECT_EQ(c->client().StatusLine(), " Friends List Refreshed");
    EXPECT_EQ(List(*c).Row(0).IP, "127.0.0.1");
    EXPECT_TRUE(c->LogHas("Locating Cid..."));
    // Waiting for idle before saving keeps a look-up still in flight from changing rows after the
    // save.
    ASSERT_TRUE(WaitUntil([&] { return Idle(*c); }));

    c->client().SaveSettings();
    const QByteArray ini = c->IniText();
    // Names as the directory stores them, with the icon and the last update of the scan.
    EXPECT_TRUE(ini.contains("Friend=bob," + bob + ",127.0.0.1,7,"));
    EXPECT_TRUE(ini.contains("Friend=cid," + cid + ",,1,"));
    // Saving keeps the order of the list.
    EXPECT_LT(ini.indexOf("Friend=bob"), ini.indexOf("Friend=cid"));
    EXPECT_LT(ini.indexOf("Friend=cid"), ini.indexOf("Friend=dee"));
}

TEST_F(Friendly, ScanStopsAtAnUnknownFriend) {
    const QByteArray bob = AddUser("bob"), dee = AddUser("dee");
    SetPresence(bob, 2, 6);
    SetPresence(dee, 2, 5);
    auto c = Alice(FriendLine("Bob", bob) + FriendLine("Ghost", "9999") + FriendLine("Dee", dee));
    ASSERT_TRUE(WaitUntil([&] { return c->LogHas("WhoIs: User Not Found"); }));
    ASSERT_TRUE(WaitUntil([&] { return Idle(*c); }));
    // The unknown Ghost ends the scan: Bob is updated, while Ghost and Dee keep icon 3 and Dee is
    // never asked for.
    EXPECT_EQ(Icons(*c), (QList<int>{6, 3, 3}));
    EXPECT_EQ(c->g().ScanIndex, 2);
    EXPECT_FALSE(c->LogHas("Locating Dee..."));
}

TEST_F(Friendly, EmptyListAndTheRefreshButton) {
    auto c = Alice({}, /*autoScan=*/false);
    ASSERT_TRUE(WaitUntil([&] { return c->g().bLoggedIn && Idle(*c); }));
    EXPECT_FALSE(c->LogHas("Done locating friends.")) << "no scan without AutoScan";

    Button(*c, "cmdRefresh")->click();
    // While the refresh runs, the Exit button reads Cancel; it returns to E&xit once every slot is
    // idle.
    EXPECT_EQ(c->client().ExitCaption(), "Cancel");
    ASSERT_TRUE(WaitUntil([&] { return c->LogHas("Done locating friends."); }));
    EXPECT_EQ(c->client().StatusLine(), " Friends List Refreshed");
    ASSERT_TRUE(WaitUntil([&] { return Idle(*c); }));
    EXPECT_EQ(c->client().ExitCaption(), "E&xit");
}

TEST_F(Friendly, PopUpLookUpUpdatesOneRow) {
    const QByteArray bob = AddUser("bob");
    auto c = Alice(FriendLine("Bob", bob), /*autoScan=*/false);
    ASSERT_TRUE(WaitUntil([&] { return c->g().bLoggedIn && Idle(*c); }));
    // The presence is set after login and without AutoScan, so only the look-up can bring icon 8.
    SetPresence(bob, 2, 8);
    QMenu *popUp = c->main().mnuFriendPopUp();

    // The second pop-up action is the look-up; with no row selected it only prompts.
    popUp->actions()[1]->trigger();  // nothing selected
    EXPECT_EQ(c->prompts.shown.last(), "No friend selected to lookup.");
    Select(*c, 0);
    popUp->actions()[1]->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Icons(*c) == QList<int>{8} && Idle(*c); }));
}

TEST_F(Friendly, FindByIdAndNameAddsAndRefusesDuplicates) {
    const QByteArray bob = AddUser("bob"), cid = AddUser("cid");
    SetPresence(bob, 2, 7);
    // Cid is listed with leading zeros, so the duplicate check below must match IDs despite them.
    auto c = Alice(FriendLine("Cid", "00" + cid), /*autoScan=*/false);
    ASSERT_TRUE(WaitUntil([&] { return c->g().bLoggedIn && Idle(*c); }));

    Button(*c, "cmdFind")->click();
    frmFind *find = c->program().friends().FindWindow();
    ASSERT_NE(find, nullptr);
    // The main Find button stays disabled while the find window is open.
    EXPECT_FALSE(Button(*c, "cmdFind")->isEnabled());
    auto *txtID = find->findChild<QLineEdit *>("txtID");
    auto *txtName = find->findChild<QLineEdit *>("txtName");
    auto *cmdFind = find->findChild<QPushButton *>("cmdFind");
    auto *cmdAdd = find->findChild<QPushButton *>("cmdAddFriend");

    txtName->setText("BOB");  // by name, whatever the case
    cmdFind->click();
    ASSERT_TRUE(WaitUntil([&] { return Msg(find) == " bob found"; }));
    EXPECT_EQ(find->findChild<QLabel *>("lblStatus")->text(), "Online");
    EXPECT_EQ(find->findChild<QLabel *>("lblID")->text(), QString::fromLatin1(bob));

    txtName->clear();
    txtID->setText("424242");
    cmdFind->click();
    // An unknown ID leaves Find enabled for another try.
    ASSERT_TRUE(WaitUntil([&] { return Msg(find) == " Friend not found"; }));
    EXPECT_TRUE(cmdFind->isEnabled());

    txtID->setText(cid);  // by ID: already listed as 00<id>
    cmdFind->click();
    ASSERT_TRUE(WaitUntil([&] { return Msg(find) == " cid found"; }));
    cmdAdd->click();
    // The ID matches the 00-prefixed entry, so Add is refused and disabled and the list keeps one
    // row.
    EXPECT_EQ(c->prompts.shown.last(), "This friend already exists in your list.");
    EXPECT_FALSE(cmdAdd->isEnabled());
    EXPECT_EQ(List(*c).rowCount(), 1);

    txtID->setText(bob);
    cmdFind->click();
    ASSERT_TRUE(WaitUntil([&] { return Msg(find) == " bob found"; }));
    cmdAdd->click();
    ASSERT_EQ(List(*c).rowCount(), 2);
    const FriendRow &added = List(*c).Row(1);
    EXPECT_EQ(added.Text, "bob");
    EXPECT_EQ(added.ID, bob);
    // The added row takes the directory's name and Bob's icon 7 from his presence.
    EXPECT_EQ(added.Icon, 7);
    EXPECT_TRUE(added.Tag.endsWith(","));
    EXPECT_TRUE(WaitUntil([&] { return Button(*c, "cmdFind")->isEnabled(); }))
        << "closing the find window gives Find back";
}

TEST_F(Friendly, ProfileOfAFriendNotLookedUp) {
    auto c = Alice("Friend=Eve,55,10.0.0.5,2,,eve@x\r\n", /*autoScan=*/false);
    // With no row selected, Profile only prompts and stays enabled.
    Button(*c, "cmdProfile")->click();
    EXPECT_EQ(c->prompts.shown.last(), "No friend selected.");
    EXPECT_TRUE(Button(*c, "cmdProfile")->isEnabled());

    Select(*c, 0);
    Button(*c, "cmdProfile")->click();
    frmProfile *p = c->program().friends().FriendProfileWindow();
    ASSERT_NE(p, nullptr);
    // Profile is disabled while the friend's profile window is open.
    EXPECT_FALSE(Button(*c, "cmdProfile")->isEnabled());
    auto text = [&](const char *name) { return p->findChild<QLineEdit *>(name)->text(); };
    EXPECT_EQ(text("txtName"), "Eve");
    // Without a look-up, the window shows the stored line: status Unknown, and Not Refreshed for
    // the empty last update.
    EXPECT_EQ(text("txtStatus"), "Unknown");
    EXPECT_EQ(text("txtLastUpdate"), "Not Refreshed");
    EXPECT_EQ(text("txtEMail"), "eve@x");
    p->close();
    EXPECT_TRUE(WaitUntil([&] { return Button(*c, "cmdProfile")->isEnabled(); }));
}

TEST_F(Friendly, RemovalAsksFirst) {
    auto c = Alice(FriendLine("Bob", "1") + FriendLine("Cid", "2"), /*autoScan=*/false);
    Button(*c, "cmdRemove")->click();
    EXPECT_EQ(c->prompts.shown.last(), "No friend selected to remove.");
    Select(*c, 1);
    // prompts.answers scripts the reply to the question. false declines, so both rows stay.
    c->prompts.answers = {false};
    Button(*c, "cmdRemove")->click();
    EXPECT_EQ(c->prompts.shown.last(), "Remove Cid from friends list?");
    EXPECT_EQ(c->prompts.questionTitles.last(), "Remove Friend");
    EXPECT_EQ(List(*c).rowCount(), 2);
    c->prompts.answers = {true};
    Button(*c, "cmdRemove")->click();
    ASSERT_EQ(List(*c).rowCount(), 1);
    EXPECT_EQ(List(*c).Row(0).Text, "Bob");
}

TEST_F(Friendly, MoodChoiceReachesTheDirectory) {
    auto c = Alice({}, /*autoScan=*/false);
    ASSERT_TRUE(WaitUntil([&] { return c->g().bLoggedIn && Idle(*c); }));
    // Emits the client's signal directly to open the mood window.
    emit c->client().moodWindowRequested();
    frmMood *mood = c->program().friends().MoodWindow();
    ASSERT_NE(mood, nullptr);
    auto *list = mood->findChild<QTreeWidget *>("lvMood");
    ASSERT_EQ(list->topLevelItemCount(), 6);
    // Faded is the sixth item, and choosing it sets Mood to 5.
    QTreeWidgetItem *faded = list->topLevelItem(5);
    EXPECT_EQ(faded->text(0), "Faded");
    list->setCurrentItem(faded);
    mood->findChild<QPushButton *>("cmdOK")->click();
    EXPECT_EQ(c->g().Me().Mood, 5);
    ASSERT_TRUE(WaitUntil([&] { return Idle(*c); }));
    // Asks the directory for alice's record, dropping the reply's first letter, to check that the
    // mood was stored there.
    const ParsedFields f = ParseFields(Ask("W#", me).mid(1));
    ASSERT_EQ(f.count(), 7);
    EXPECT_EQ(f[5], "5");
}

}  // namespace
}  // namespace quorvex::test
