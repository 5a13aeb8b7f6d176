/*
 * Tests the friends list model. Update finds a row by numeric id and rewrites it from a presence
 * reply, and the row icon follows presence and mood. The list round-trips through the Friend=
 * lines of Settings. The model shows three columns, with icons from an IconSet that falls back to
 * built-in pictures. A FriendRow is built as text, id, IP, icon and tag; an update reply is built
 * as id, name, IP, status, mood, last update and e-mail.
 */
#include "friends/friends_model.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/settings.h"
#include "friends/icons.h"
#include "support/testsupport.h"

using namespace quorvex;

namespace {

// Adds each row in order; the result of AddFriend is ignored here.
void Fill(FriendsListModel &m, std::initializer_list<FriendRow> rows) {
    for (const FriendRow &r : rows) m.AddFriend(r);
}

TEST(FriendsModel, UpdateMatchesIdsAsNumbers) {
    struct Case {
        QByteArray rowId, replyId;
        bool matches;
    };
    // Blanks and leading zeros still match. A row id that reads as 0, whether empty or
    // non-numeric, never matches, not even a reply of "0".
    const Case cases[] = {
        {"42", "42", true},  {"042", "42", true}, {"42", "0042", true}, {" 42", "42", true},
        {"42", "43", false}, {"abc", "0", false}, {"", "0", false},     {"42", "", false},
    };
    for (const Case &c : cases) {
        FriendsListModel m;
        Fill(m, {{"Ann", c.rowId, "1.2.3.4", 3, ","}});
        // Update returns the matched row's index, or a negative value when no row matches.
        const int row = m.Update({c.replyId, "Anna", "5.6.7.8", 1, 2, "today", "a@b"});
        EXPECT_EQ(row >= 0, c.matches) << c.rowId.constData() << " vs " << c.replyId.constData();
        if (c.matches) {
            EXPECT_EQ(m.Row(0).Text, "Anna");
            // On a match the row takes the reply's id text, so "042" becomes "42".
            EXPECT_EQ(m.Row(0).ID, c.replyId);
            EXPECT_EQ(m.Row(0).IP, "5.6.7.8");
            // The tag is rebuilt from the reply's last update and e-mail.
            EXPECT_EQ(m.Row(0).Tag, "today,a@b");
        } else {
            EXPECT_EQ(m.Row(0).Text, "Ann");
        }
    }
}

TEST(FriendsModel, IconFollowsPresenceOrMood) {
    FriendsListModel m;
    Fill(m, {{"A", "1", "", 3, ","}, {"B", "2", "", 3, ","}, {"C", "3", "", 3, ","}});
    m.Update({"1", "A", "", 2, 7, {}, {}});  // online, smoking
    m.Update({"2", "B", "", 1, 7, {}, {}});  // offline, whatever the mood
    m.Update({"3", "C", "", 4, 9, {}, {}});  // message mode
    EXPECT_EQ(m.Row(0).Icon, 7);
    // Offline shows icon 1 whatever the mood, and message mode shows 4.
    EXPECT_EQ(m.Row(1).Icon, 1);
    EXPECT_EQ(m.Row(2).Icon, 4);
    // A peer's update leaves no last update or e-mail behind.
    EXPECT_EQ(m.Row(0).Tag, ",");
}

TEST(FriendsModel, FillStartsUnknownAndSavesBackInOrder) {
    QTemporaryDir dir;
    Global g;
    // Settings writes Quorvex.ini under AppDir, so the test run stays inside the temporary folder.
    g.AppDir = dir.path() + "/";
    Settings settings(g, nullptr);
    // Friend= lines hold name, id, IP, icon, last update and e-mail; Bob's id has a leading zero
    // and he has no IP.
    for (const char *line : {"Friend=Ann,7,1.1.1.1,2,yesterday,ann@x", "Friend=Bob,08,,9,,"})
        settings.ApplySetting(line);
    FriendsListModel m;
    m.FillFriendsList(g.FriendsStore);
    ASSERT_EQ(m.rowCount(), 2);
    // Filling ignores Ann's stored icon 2 and starts the row at 3, Unknown.
    EXPECT_EQ(m.Row(0).Icon, 3);
    EXPECT_EQ(m.Row(0).Tag, "yesterday,ann@x");
    // The update matches Bob's "08" as 8, so his saved line carries id 8, the new IP and icon 5
    // from his online mood.
    m.Update({"8", "Bob", "9.9.9.9", 2, 5, {}, {}});
    // Removing row 0 drops Ann, so the file must list Bob and then Cy.
    m.RemoveFriend(0);
    m.AddFriend({"Cy", "12", "3.3.3.3", 4, "now,cy@x"});
    ASSERT_TRUE(settings.SaveSettings(m.ToFriendRecords()));
    QFile f(g.AppDir + "Quorvex.ini");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QList<QByteArray> friends;
    for (const QByteArray &l : lines)
        if (l.startsWith("Friend=")) friends.append(l.trimmed());
    EXPECT_EQ(friends,
              (QList<QByteArray>{"Friend=Bob,8,9.9.9.9,5,,", "Friend=Cy,12,3.3.3.3,4,now,cy@x"}));
}

TEST(FriendsModel, ColumnsAndIcons) {
    IconSet icons;
    test::LogCapture log;
    icons.LoadIcons(QCoreApplication::applicationDirPath(), log.sink());
    FriendsListModel m;
    Fill(m, {{"Ann", "1", "1.1.1.1", 7, ","}});
    m.SetIcons(&icons);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Friends");
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "ID #");
    EXPECT_EQ(m.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "IP Address");
    EXPECT_EQ(m.data(m.index(0, 2), Qt::DisplayRole).toString(), "1.1.1.1");
    const QIcon shown = m.data(m.index(0, 0), Qt::DecorationRole).value<QIcon>();
    // The two icons are compared through their 16-pixel images.
    EXPECT_EQ(shown.pixmap(16).toImage(), icons.Icon(7).pixmap(16).toImage());
    EXPECT_TRUE(log.lines.isEmpty()) << "the build puts every icon beside the executable";
}

// Nine distinct pictures in the folder beside the program; a missing or broken one falls back
// to the built-in copy and says so once.
TEST(Icons, MissingOrBrokenFilesFallBack) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/icons/16x16/";
    QDir().mkpath(folder);
    const QString shipped = QCoreApplication::applicationDirPath() + "/icons/16x16/";
    // Copies every shipped picture into a private folder, so one can be removed and another broken
    // without touching the build output.
    for (const char *name : IconSet::kFileNames) QFile::copy(shipped + name, folder + name);
    QFile::remove(folder + "facesad.ico");
    {
        QFile broken(folder + "msgd.ico");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("not a picture");
    }
    IconSet icons;
    test::LogCapture log;
    icons.LoadIcons(dir.path(), log.sink());
    // One log line for the missing file and one for the broken file.
    EXPECT_EQ(log.lines.size(), 2);
    for (int k = 1; k <= IconSet::kCount; ++k) {
        EXPECT_FALSE(icons.Icon(k).isNull()) << k;
        // facesad.ico is picture 3 and msgd.ico is picture 6 in kFileNames order.
        EXPECT_EQ(icons.IsFallback(k), k == 3 || k == 6) << k;
        // Each picture is compared with every earlier one, so a fallback that looked like another
        // icon fails the test.
        for (int j = 1; j < k; ++j)
            EXPECT_NE(icons.Icon(k).pixmap(16).toImage(), icons.Icon(j).pixmap(16).toImage())
                << k << " looks like " << j;
    }
    // Indexes outside 1 to kCount give a null icon.
    EXPECT_TRUE(icons.Icon(0).isNull());
    EXPECT_TRUE(icons.Icon(10).isNull());
}

TEST(Icons, NamesOfPresence) {
    EXPECT_EQ(StatusText(1), "Offline");
    EXPECT_EQ(StatusText(2), "Online");
    EXPECT_EQ(StatusText(4), "Message Mode");
    EXPECT_EQ(StatusText(3), "Unknown");
    EXPECT_EQ(PresenceName(3), "Unknown");
    // PresenceName takes an icon index, so a mood picture such as 7 names Online; StatusText takes
    // a status code.
    EXPECT_EQ(PresenceName(7), "Online");
    EXPECT_EQ(PresenceName(1), "Offline");
}

}  // namespace
