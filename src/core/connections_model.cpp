/*
 * Mirrors the connection slots of Global::Connections as a seven-column table model for a view.
 * The transport's added, updated and removed signals drive AddConnectionToView, UpdateConnection
 * and RemoveConnection. Each of these reads the slot's record and the transport's ports at that
 * moment and stores the row as ready text; data() only hands those texts out. Rows keep the order
 * they were added in, each tagged with its slot, and Rebuild restores slot order.
 */
#include "core/connections_model.h"

#include "core/global.h"
#include "core/transport.h"
#include "net/fields.h"

namespace quorvex {

ConnectionsModel::ConnectionsModel(Global &global, Transport &transport, QObject *parent)
    : QAbstractTableModel(parent), m_g(global), m_transport(transport) {
    // Connected at construction, so rows follow the transport even while no view is attached.
    connect(&transport, &Transport::connectionAdded, this, &ConnectionsModel::AddConnectionToView);
    connect(&transport, &Transport::connectionUpdated, this, &ConnectionsModel::UpdateConnection);
    connect(&transport, &Transport::connectionRemoved, this, &ConnectionsModel::RemoveConnection);
}

int ConnectionsModel::rowCount(const QModelIndex &parent) const {
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ConnectionsModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ConnectionsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_rows.at(index.row()).texts.value(index.column());
    return {};
}

QVariant ConnectionsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char *const kHeaders[ColumnCount] = {"Type",   "User Name", "ID #",  "IP Address",
                                                      "Line #", "Local",     "Remote"};
    // Vertical headers and other roles return an empty variant, leaving them to the view's
    // defaults.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromLatin1(kHeaders[section]);
}

// A profile update is a directory request like its neighbours and reads the same.
QString ConnectionsModel::TypeOf(int status) const {
    if (status == StatusDirUpdateProfile) return QStringLiteral("Outgoing Call");
    return QString::fromLatin1(GetStatusName(status));
}

void ConnectionsModel::AddConnectionToView(int index) {
    // kMaxSlots itself is a valid slot, hence > rather than >=.
    if (index < 0 || index > kMaxSlots) return;
    const ConnectionRecord &c = m_g.Connections[index];
    // A status of zero or below is a free slot and gets no row.
    if (c.Status <= 0) return;
    QString type = TypeOf(c.Status);
    QString name = QString::fromLatin1(c.UserName);
    QString id = QString::fromLatin1(c.UserID);
    bool noRemote = false;
    // Slot 0 always shows as the program's own listen server, whatever its status, with an empty
    // ID and "-" for the remote port.
    if (index == 0) {
        id.clear();
        name = QStringLiteral("Quorvex");
        noRemote = true;
        type = QStringLiteral("Listen Server");
    } else if (c.Status == StatusListenServer) {
        id.clear();
        name = QStringLiteral("Quorvex Server");
        noRemote = true;
        type = QStringLiteral("Listen Server");
    } else if (c.Status == StatusFileServer) {
        type = QStringLiteral("File Server");
    } else if (c.Status == StatusFileTransfer) {
        type = QStringLiteral("File Transfer");
    } else if (name == QLatin1String("Quorvex Directory")) {
        id = QStringLiteral("-");
    } else {
        // An ID whose leading number is 0, for example an empty ID or "0", counts as unknown.
        if (LeadingNumber(c.UserID) == 0) id = QStringLiteral("Not Known");
        if (name.isEmpty()) name = QStringLiteral("Not Known");
    }
    const QString remote =
        noRemote ? QStringLiteral("-") : QString::number(m_transport.RemotePort(index));
    // Each call appends, so a slot added twice gets two rows; UpdateConnection rewrites all of
    // them, and RemoveConnection removes only the first.
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append({index,
                   {type, name, id, QString::fromLatin1(c.IPAddress), QString::number(index),
                    QString::number(m_transport.LocalPort(index)), remote}});
    endInsertRows();
}

void ConnectionsModel::UpdateConnection(int index) {
    if (index < 0 || index > kMaxSlots) return;
    const ConnectionRecord &c = m_g.Connections[index];
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_rows[r].slot != index) continue;
        QString name = QString::fromLatin1(c.UserName);
        QString id = QString::fromLatin1(c.UserID);
        // Unlike the added row, unknown names and IDs read "Unknown" here, slot 0 has no special
        // case, and the remote port is always a number.
        if (c.Status != StatusListenServer) {
            if (LeadingNumber(c.UserID) == 0) id = QStringLiteral("Unknown");
            if (name.isEmpty()) name = QStringLiteral("Unknown");
        } else {
            name = id = QStringLiteral("-");
        }
        m_rows[r].texts = {TypeOf(c.Status),
                           name,
                           id,
                           QString::fromLatin1(c.IPAddress),
                           QString::number(index),
                           QString::number(m_transport.LocalPort(index)),
                           QString::number(m_transport.RemotePort(index))};
        // One signal per matching row, covering all seven columns.
        emit dataChanged(this->index(r, 0), this->index(r, ColumnCount - 1));
    }
}

void ConnectionsModel::RemoveConnection(int index) {
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_rows[r].slot != index) continue;
        beginRemoveRows({}, r, r);
        m_rows.removeAt(r);
        endRemoveRows();
        // Stops after the first match, so other rows of the same slot stay.
        return;
    }
}

void ConnectionsModel::Setup() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ConnectionsModel::Rebuild() {
    Setup();
    // Visits every slot from 0 to kMaxSlots in order; AddConnectionToView skips the free ones.
    for (int i = 0; i <= kMaxSlots; ++i) AddConnectionToView(i);
}

// An out-of-range row gives an empty list, while SlotOfRow uses at() and has no such fallback.
QStringList ConnectionsModel::RowTexts(int row) const { return m_rows.value(row).texts; }

}  // namespace quorvex
