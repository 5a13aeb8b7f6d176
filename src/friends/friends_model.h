#pragma once
// The friends list: one row per friend with name, ID and last known address, the presence or
// mood icon and a hidden tag (last update "," e-mail). The list view shows this model; it is
// also the store the settings file's Friend lines are written from.

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>

#include "core/friend_directory.h"
#include "core/global.h"

namespace quorvex {

class IconSet;

struct FriendRow {
    QByteArray Text;  // user name
    QByteArray ID;    // sub-item 1
    QByteArray IP;    // sub-item 2
    int Icon = 3;     // small-icon index
    QByteArray Tag;   // last update "," e-mail

    // The row showing a user as the directory describes it.
    static FriendRow Of(const DirectoryEntry &entry);

    // The tag's two parts: the last update, and everything after its first comma.
    QByteArray LastUpdate() const;
    QByteArray EMail() const;
};

class FriendsListModel : public QAbstractTableModel, public FriendDirectory {
    Q_OBJECT
public:
    enum Column { ColName = 0, ColID = 1, ColIP = 2, ColumnCount = 3 };
    static constexpr int IconRole = Qt::UserRole + 1;

    explicit FriendsListModel(QObject *parent = nullptr);

    void SetIcons(const IconSet *icons);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QList<FriendRow> &Rows() const { return m_rows; }
    const FriendRow &Row(int row) const { return m_rows.at(row); }

    // Start-up: one row per loaded friend, every one with the unknown icon.
    void FillFriendsList(const QList<FriendRecord> &friends);
    // Updates the first row whose ID is numerically the entry's; returns it, or -1.
    int Update(const DirectoryEntry &entry);

    // FriendDirectory.
    int FriendCount() const override { return rowCount(); }
    QByteArray FriendName(int row) const override;
    QByteArray FriendID(int row) const override;
    void UpdateFriend(const DirectoryEntry &entry) override { Update(entry); }
    // The first row whose ID reads as the same number as id; -1 when none (or id is no number).
    int FindById(QByteArrayView id) const;
    // Adds a row at the end; false when the list already holds kMaxFriends.
    bool AddFriend(const FriendRow &row);
    bool Full() const { return m_rows.size() >= kMaxFriends; }
    void RemoveFriend(int row);

    // The rows as the settings file stores them, in list order.
    QList<FriendRecord> ToFriendRecords() const;

private:
    void EmitRowChanged(int row);
    QList<FriendRow> m_rows;
    const IconSet *m_icons = nullptr;
};

// Whether an ID text reads as a number (optional blanks, then digits), and its value.
bool ReadsAsNumber(QByteArrayView id, qint64 *value);

}  // namespace quorvex
