/*
 * Keeps the friends as a flat three-column table of FriendRow values, shown by the list view and
 * saved through ToFriendRecords. Rows are matched by the numeric value of their ID, so "007" and
 * "7" name the same friend. FriendName and FriendID count rows from 1, while Row, RemoveFriend and
 * the Qt overrides count from 0. Every change goes through the begin/end or dataChanged calls so
 * attached views stay in step.
 */
#include "friends/friends_model.h"

#include "friends/icons.h"
#include "net/fields.h"

namespace quorvex {

// Only leading blanks are skipped and the first other character must be a digit: "", "   " and
// "-5" all read as no number, and *value is then left untouched.
bool ReadsAsNumber(QByteArrayView id, qint64 *value) {
    qsizetype k = 0;
    while (k < id.size() && id[k] == ' ') ++k;
    if (k >= id.size() || id[k] < '0' || id[k] > '9') return false;
    *value = LeadingNumber(id);
    return true;
}

QByteArray FriendRow::LastUpdate() const {
    // Tag "a,b,c" gives LastUpdate "a" and EMail "b,c"; a tag with no comma is all last update and
    // has an empty e-mail.
    const qsizetype comma = Tag.indexOf(',');
    return comma < 0 ? Tag : Tag.left(comma);
}

QByteArray FriendRow::EMail() const {
    const qsizetype comma = Tag.indexOf(',');
    return comma < 0 ? QByteArray() : Tag.mid(comma + 1);
}

FriendsListModel::FriendsListModel(QObject *parent) : QAbstractTableModel(parent) {}

void FriendsListModel::SetIcons(const IconSet *icons) {
    m_icons = icons;
    // Only column 0 carries a picture, so only that column is reported changed.
    if (!m_rows.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

int FriendsListModel::rowCount(const QModelIndex &parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int FriendsListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FriendsListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const FriendRow &r = m_rows.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            switch (index.column()) {
                case ColName: return QString::fromLatin1(r.Text);
                case ColID: return QString::fromLatin1(r.ID);
                case ColIP: return QString::fromLatin1(r.IP);
            }
            break;
        case Qt::DecorationRole:
            if (index.column() == ColName && m_icons) return m_icons->Icon(r.Icon);
            break;
        // The raw icon index, for any column of the row.
        case IconRole: return r.Icon;
    }
    return {};
}

QVariant FriendsListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case ColName: return QStringLiteral("Friends");
        case ColID: return QStringLiteral("ID #");
        case ColIP: return QStringLiteral("IP Address");
    }
    return {};
}

void FriendsListModel::FillFriendsList(const QList<FriendRecord> &friends) {
    beginResetModel();
    m_rows.clear();
    for (const FriendRecord &f : friends)
        m_rows.append({f.UserName, f.UserID, f.IPAddress, 3, f.LastUpdate + "," + f.EMail});
    endResetModel();
}

int FriendsListModel::FindById(QByteArrayView id) const {
    qint64 wanted = 0;
    // An ID that is no number matches nothing, even a row holding the same text.
    if (!ReadsAsNumber(id, &wanted)) return -1;
    for (int k = 0; k < m_rows.size(); ++k) {
        qint64 value = 0;
        // Rows whose own ID is no number are skipped.
        if (ReadsAsNumber(m_rows[k].ID, &value) && value == wanted) return k;
    }
    return -1;
}

FriendRow FriendRow::Of(const DirectoryEntry &entry) {
    // The icon follows IconIndexFor, so an online friend shows its mood.
    return {entry.Name, entry.ID, entry.IPAddress, IconIndexFor(entry.Status, entry.Mood),
            entry.LastUpdate + "," + entry.EMail};
}

int FriendsListModel::Update(const DirectoryEntry &entry) {
    const int row = FindById(entry.ID);
    if (row < 0) return -1;
    // The whole row is replaced, name, address and tag included, and all its columns are reported
    // changed.
    m_rows[row] = FriendRow::Of(entry);
    EmitRowChanged(row);
    return row;
}

QByteArray FriendsListModel::FriendName(int row) const {
    // Row 1 is the first list row; 0 or anything past the count gives an empty name.
    return row >= 1 && row <= rowCount() ? m_rows.at(row - 1).Text : QByteArray();
}

QByteArray FriendsListModel::FriendID(int row) const {
    return row >= 1 && row <= rowCount() ? m_rows.at(row - 1).ID : QByteArray();
}

bool FriendsListModel::AddFriend(const FriendRow &row) {
    // The settings file loads no more than this; a longer list would lose its last rows.
    if (Full()) return false;
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append(row);
    endInsertRows();
    return true;
}

void FriendsListModel::RemoveFriend(int row) {
    // An out-of-range row is ignored, so the view sees no removal.
    if (row < 0 || row >= m_rows.size()) return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

QList<FriendRecord> FriendsListModel::ToFriendRecords() const {
    QList<FriendRecord> out;
    out.reserve(m_rows.size());
    for (const FriendRow &r : m_rows) {
        // The tag goes back out as it stands: last update, comma, the rest.
        out.append({r.ID, r.Text, r.IP, r.Icon, r.LastUpdate(), r.EMail()});
    }
    return out;
}

void FriendsListModel::EmitRowChanged(int row) {
    // Every column, since Update may change name, ID and address together.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

}  // namespace quorvex
