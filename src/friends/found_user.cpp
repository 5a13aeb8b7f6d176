#include "friends/found_user.h"

#include "friends/icons.h"
#include "net/fields.h"

namespace quorvex {

std::optional<FoundUser> FoundUser::FromFields(const QList<QByteArray> &f) {
    if (f.size() < 7) return std::nullopt;
    FoundUser u;
    u.ID = f[0];
    u.Name = f[1];
    u.IP = f[2];
    u.Status = Int16Of(f[3]);
    u.Mood = Int16Of(f[4]);
    u.LastUpdate = f[5];
    u.EMail = f[6];
    return u;
}

QByteArray FoundUser::StatusShown() const { return StatusText(Status); }

QString FoundUser::FoundMessage() const {
    return QStringLiteral(" ") + QString::fromLatin1(Name) + QStringLiteral(" found");
}

FriendRow FoundUser::ToFriendRow() const {
    return {Name, ID, IP, IconIndexFor(Status, Mood), LastUpdate + "," + EMail};
}

AddFriendResult AddFoundFriend(FriendsListModel &friends, const FoundUser &user) {
    if (friends.FindById(user.ID) >= 0) return AddFriendResult::AlreadyListed;
    if (!friends.AddFriend(user.ToFriendRow())) return AddFriendResult::ListFull;
    return AddFriendResult::Added;
}

}  // namespace quorvex
