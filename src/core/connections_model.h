#pragma once
// The live list of connection slots in use, one row per slot, kept up to date from the socket
// layer's signals whether or not the Connections window is open.

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace quorvex {

class Global;
class Transport;

class ConnectionsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColType, ColName, ColID, ColIP, ColLine, ColLocal, ColRemote, ColumnCount };

    // Follows the transport's connectionAdded/Updated/Removed signals.
    ConnectionsModel(Global &global, Transport &transport, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A row for the slot when it is in use.
    void AddConnectionToView(int index);
    // Rewrites every row of the slot.
    void UpdateConnection(int index);
    // Removes the first row of the slot.
    void RemoveConnection(int index);
    // No rows.
    void Setup();
    // Rows for every slot in use, 0..100 in order.
    void Rebuild();

    // The texts of one row, for tests and the window.
    QStringList RowTexts(int row) const;
    int SlotOfRow(int row) const { return m_rows.at(row).slot; }

private:
    struct Row {
        int slot;
        QStringList texts;
    };
    QString TypeOf(int status) const;

    Global &m_g;
    Transport &m_transport;
    QList<Row> m_rows;
};

}  // namespace quorvex
