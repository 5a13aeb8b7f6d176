// How a directory answer reads, what the Find a Friend window shows of it and adds to the
// friends list, and the moods the Mood window offers.
#include <gtest/gtest.h>

#include "core/friend_directory.h"
#include "core/global.h"
#include "friends/found_user.h"
#include "friends/friends_model.h"
#include "friends/icons.h"
#include "friends/mood.h"
#include "net/fields.h"

using namespace quorvex;

namespace {

// Builds a seven-field directory answer in the order id, name, IP, status, mood, last update,
// e-mail; only the id, status and mood vary.
QList<QByteArray> Answer(const QByteArray &id, const QByteArray &status, const QByteArray &mood) {
    return {id, "bob", "127.0.0.9", status, mood, "2026-12-13 08:00", "bob@example.org"};
}

// The answer's fields as the directory client reads them off the wire.
std::optional<FoundUser> Read(const QList<QByteArray> &fields) {
    // Joins and reparses the fields so they pass through the same comma splitter as a real reply;
    // a rejected entry gives no user.
    const std::optional<DirectoryEntry> entry = ReadDirectoryEntry(ParseFields(fields.join(',')));
    if (!entry) return std::nullopt;
    return FoundUser{*entry};
}

// rowIcon is the friend-row icon. Online (status 2) takes the mood's picture, offline 1 and
// message mode 4 keep their own index, status 3 gives 3, and an empty status reads 0, which gives
// icon 0.
TEST(FoundUser, ReadsTheSevenFieldsAndWordsThePresence) {
    const struct {
        QList<QByteArray> fields;
        int status, mood;
        QByteArray shown;
        int rowIcon;
    } cases[] = {
        {Answer("17", "2", "7"), 2, 7, "Online", 7},
        {Answer("17", "1", "7"), 1, 7, "Offline", 1},
        {Answer("17", "4", "9"), 4, 9, "Message Mode", 4},
        {Answer("17", "3", "2"), 3, 2, "Unknown", 3},
        {Answer("17", " 2x", "08"), 2, 8, "Online", 8},  // numbers read leniently
        {Answer("17", "", "abc"), 0, 0, "Unknown", 0},
    };
    for (const auto &k : cases) {
        const std::optional<FoundUser> u = Read(k.fields);
        // Fields 3 and 4 are the status and mood, and they name the case in each failure message.
        const std::string what = (k.fields[3] + "/" + k.fields[4]).toStdString();
        ASSERT_TRUE(u.has_value()) << what;
        EXPECT_EQ(u->ID, "17") << what;
        EXPECT_EQ(u->Name, "bob") << what;
        EXPECT_EQ(u->IPAddress, "127.0.0.9") << what;
        EXPECT_EQ(u->Status, k.status) << what;
        EXPECT_EQ(u->Mood, k.mood) << what;
        EXPECT_EQ(u->LastUpdate, "2026-12-13 08:00") << what;
        EXPECT_EQ(u->EMail, "bob@example.org") << what;
        EXPECT_EQ(u->StatusShown(), k.shown) << what;
        // PictureIndex is the mood whatever the status, unlike the row icon.
        EXPECT_EQ(u->PictureIndex(), k.mood) << what << ": the picture is the mood";
        EXPECT_EQ(u->FoundMessage(), " bob found") << what;
        const FriendRow row = u->ToFriendRow();
        EXPECT_EQ(row.Text, "bob") << what;
        EXPECT_EQ(row.ID, "17") << what;
        EXPECT_EQ(row.IP, "127.0.0.9") << what;
        EXPECT_EQ(row.Icon, k.rowIcon) << what;
        // The row Tag is the last update and the e-mail joined by a comma, and LastUpdate and
        // EMail split it back.
        EXPECT_EQ(row.Tag, "2026-12-13 08:00,bob@example.org") << what;
        EXPECT_EQ(row.LastUpdate(), "2026-12-13 08:00") << what;
        EXPECT_EQ(row.EMail(), "bob@example.org") << what;
    }
}

TEST(FoundUser, AShortAnswerIsNoUserAndExtraFieldsAreIgnored) {
    QList<QByteArray> fields = Answer("17", "2", "7");
    // Six fields are one short of a full answer, so nothing is read.
    fields.removeLast();
    EXPECT_FALSE(Read(fields).has_value());
    EXPECT_FALSE(Read({}).has_value());

    // Fields beyond the seventh do not leak into the e-mail or the tag.
    fields = Answer("17", "2", "7") + QList<QByteArray>{"extra", "more"};
    const std::optional<FoundUser> u = Read(fields);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->EMail, "bob@example.org");
    EXPECT_EQ(u->ToFriendRow().Tag, "2026-12-13 08:00,bob@example.org");
}

TEST(FoundUser, AddingRefusesAListedIdAndAFullList) {
    FriendsListModel list;
    // The id is stored with leading zeros so the cases below show that ids are compared as
    // numbers, not as bytes.
    ASSERT_TRUE(list.AddFriend({"Cid", "0042", "127.0.0.3", 3, ","}));
    const struct {
        QByteArray id;
        AddFriendResult result;
    } cases[] = {
        {"42", AddFriendResult::AlreadyListed},   // the same number as "0042"
        {" 42", AddFriendResult::AlreadyListed},  // blanks before the number
        {"17", AddFriendResult::Added},
        {"017", AddFriendResult::AlreadyListed},  // just added
        {"18", AddFriendResult::Added},
    };
    for (const auto &k : cases) {
        const int before = list.rowCount();
        const FoundUser u = *Read(Answer(k.id, "2", "6"));
        // Every add uses the same answer apart from the id, with mood 6 and online status, so an
        // added row's icon is 6.
        EXPECT_EQ(AddFoundFriend(list, u), k.result) << k.id.constData();
        const bool added = k.result == AddFriendResult::Added;
        ASSERT_EQ(list.rowCount(), before + (added ? 1 : 0)) << k.id.constData();
        if (added) {
            // The added row keeps the answer's id text as given.
            EXPECT_EQ(list.Row(before).ID, k.id);
            EXPECT_EQ(list.Row(before).Icon, 6);
        }
    }
    EXPECT_EQ(list.Row(0).Text, "Cid") << "a refused add leaves the listed row alone";

    // Filler ids start at 1000 plus the row count, so none of them clashes with the ids used
    // above.
    while (!list.Full())
        list.AddFriend({"F", QByteArray::number(1000 + list.rowCount()), "", 3, ","});
    EXPECT_EQ(AddFoundFriend(list, *Read(Answer("99", "1", "0"))), AddFriendResult::ListFull);
    EXPECT_EQ(list.rowCount(), kMaxFriends);
    EXPECT_EQ(AddFoundFriend(list, *Read(Answer("42", "1", "0"))), AddFriendResult::AlreadyListed)
        << "a friend already listed is named as such, full or not";
}

TEST(Mood, EachChoiceShowsItsOwnPictureAndBecomesTheOwnMood) {
    const struct {
        const char *text;
        const char *picture;
    } expected[] = {{"Happy", "faceh.ico"},       {"Normal", "facen.ico"},
                    {"Sad", "facesad.ico"},       {"Smoking", "facesmoke.ico"},
                    {"Stoned", "facestoned.ico"}, {"Faded", "facetoasted.ico"}};
    // The Mood window has six rows in order. Each Code is a 1-based index into
    // IconSet::kFileNames, hence the minus one below.
    ASSERT_EQ(kMoodChoices.size(), std::size(expected));
    for (int row = 0; row < static_cast<int>(kMoodChoices.size()); ++row) {
        const MoodChoice &m = kMoodChoices[row];
        EXPECT_STREQ(m.Text, expected[row].text);
        ASSERT_GE(m.Code, 1);
        ASSERT_LE(m.Code, IconSet::kCount);
        EXPECT_STREQ(IconSet::kFileNames[m.Code - 1], expected[row].picture) << m.Text;

        // A fresh Global for each row, with the mood reset to 0, so a pass cannot come from the
        // previous row's choice.
        Global g;
        g.Me().Mood = 0;
        EXPECT_TRUE(ChooseOwnMood(g, row)) << m.Text;
        EXPECT_EQ(g.Me().Mood, m.Code) << m.Text;
        // Online, the own icon is the chosen mood's picture.
        EXPECT_EQ(IconIndexFor(2, g.Me().Mood), m.Code) << m.Text;
    }
}

TEST(Mood, NoRowSelectedChangesNothing) {
    // Rows below zero, or at or past the six choices, count as no selection.
    for (int row : {-1, 6, 100}) {
        Global g;
        g.Me().Mood = 7;
        EXPECT_FALSE(ChooseOwnMood(g, row)) << row;
        EXPECT_EQ(g.Me().Mood, 7) << row;
    }
}

}  // namespace
