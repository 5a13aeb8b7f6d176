#pragma once
// A user the directory found for the Find a Friend window: how the seven fields of its answer
// read, what the window shows of them, and adding the user to the friends list.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "friends/friends_model.h"

namespace quorvex {

struct FoundUser {
    QByteArray ID;
    QByteArray Name;
    QByteArray IP;
    int Status = 0;  // the directory's presence code
    int Mood = 0;
    QByteArray LastUpdate;
    QByteArray EMail;

    // The answer's fields: ID, name, IP, status, mood, last update, e-mail. Nothing when
    // fewer than seven arrived; any after the seventh are ignored.
    static std::optional<FoundUser> FromFields(const QList<QByteArray> &fields);

    // The presence as the window words it.
    QByteArray StatusShown() const;
    // The icon index of the picture beside the name: the mood, whatever the presence.
    int PictureIndex() const { return Mood; }
    // The window's status line once the user is found.
    QString FoundMessage() const;
    // The row Add Friend puts at the end of the friends list.
    FriendRow ToFriendRow() const;
};

enum class AddFriendResult {
    Added,
    AlreadyListed,  // a row already has the same ID (read as a number)
    ListFull,       // the list holds kMaxFriends
};

// Adds the found user to the end of the list unless it is listed already or the list is full.
AddFriendResult AddFoundFriend(FriendsListModel &friends, const FoundUser &user);

}  // namespace quorvex
