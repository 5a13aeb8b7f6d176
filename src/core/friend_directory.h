#pragma once
// One user as the directory (or a peer's identity block) describes it, and the friends list as
// the parts that learn about users see it: the directory's scan walks its rows, and a look-up
// reply or a caller's identity refreshes the row of that user.

#include <QByteArray>
#include <optional>

namespace quorvex {

class ParsedFields;

struct DirectoryEntry {
    QByteArray ID;
    QByteArray Name;
    QByteArray IPAddress;
    int Status = 0;  // 1 offline, 2 online, 4 message mode
    int Mood = 0;
    QByteArray LastUpdate;
    QByteArray EMail;
};

// A look-up answer's fields 1 to 7: ID, name, IP, status, mood, last update, e-mail, the
// numbers read leniently. Nothing when fewer than seven arrived; any after the seventh are
// ignored.
std::optional<DirectoryEntry> ReadDirectoryEntry(const ParsedFields &fields);

class FriendDirectory {
public:
    virtual ~FriendDirectory() = default;
    // Rows are numbered 1..FriendCount(); a row outside reads as empty.
    virtual int FriendCount() const = 0;
    virtual QByteArray FriendName(int row) const = 0;
    virtual QByteArray FriendID(int row) const = 0;
    // Refreshes the row of the entry's user, if the list has one.
    virtual void UpdateFriend(const DirectoryEntry &entry) = 0;
};

}  // namespace quorvex
