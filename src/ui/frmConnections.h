#pragma once
// Quorvex - Connections: every socket slot in use, kept live by the connections model.

#include <QWidget>

class QTreeView;

namespace quorvex {

class ConnectionsModel;

class frmConnections : public QWidget {
    Q_OBJECT
public:
    explicit frmConnections(ConnectionsModel &model, QWidget *parent = nullptr);

    // The View menu: rows for every slot in use, then the window comes up.
    void Refresh();

private:
    ConnectionsModel &m_model;
    QTreeView *ListView1;
};

}  // namespace quorvex
