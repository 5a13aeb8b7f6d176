#pragma once
// A user the directory found for the Find a Friend window: what the window shows of it, and
// adding the user to the friends list. The directory client reads the answer's fields.

#include <QByteArray>
#include <QString>

#include "core/friend_directory.h"
#include "friends/friends_model.h"

namespace quorvex {

struct FoundUser : DirectoryEntry {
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
