/*
 * Gives the Find window's texts for a found user and turns the user into a friends-list row;
 * adding checks for a numerically equal ID first, so a listed user reports AlreadyListed even on a
 * full list.
 */
#include "friends/found_user.h"

#include "friends/icons.h"

namespace quorvex {

QByteArray FoundUser::StatusShown() const { return StatusText(Status); }

QString FoundUser::FoundMessage() const {
    return QStringLiteral(" ") + QString::fromLatin1(Name) + QStringLiteral(" found");
}

FriendRow FoundUser::ToFriendRow() const { return FriendRow::Of(*this); }

AddFriendResult AddFoundFriend(FriendsListModel &friends, const FoundUser &user) {
    if (friends.FindById(user.ID) >= 0) return AddFriendResult::AlreadyListed;
    if (!friends.AddFriend(user.ToFriendRow())) return AddFriendResult::ListFull;
    return AddFriendResult::Added;
}

}  // namespace quorvex
