#pragma once
// A friends list for tests of the parts that update it: it has no friends and keeps every entry
// it is asked to update, in order.

#include <QList>

#include "core/friend_directory.h"

namespace quorvex::test {

class RecordingFriends : public FriendDirectory {
public:
    QList<DirectoryEntry> updates;
    int FriendCount() const override { return 0; }
    QByteArray FriendName(int) const override { return {}; }
    QByteArray FriendID(int) const override { return {}; }
    void UpdateFriend(const DirectoryEntry &e) override { updates.append(e); }
};

}  // namespace quorvex::test
