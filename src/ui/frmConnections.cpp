/*
 * Shows the ConnectionsModel in a row-selecting tree view with set starting column widths. The
 * model is held by reference, so it must outlive the window. Refresh rebuilds the model's rows and
 * then brings the window to the front.
 */
#include "ui/frmConnections.h"

#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/connections_model.h"

namespace quorvex {

frmConnections::frmConnections(ConnectionsModel &model, QWidget *parent)
    : QWidget(parent, Qt::Window), m_model(model) {
    setObjectName(QStringLiteral("frmConnections"));
    setWindowTitle(QStringLiteral("Quorvex - Connections"));
    // Without a parent, the window keeps the default icon.
    if (parent) setWindowIcon(parent->windowIcon());

    ListView1 = new QTreeView;
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("Connections"));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setModel(&model);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Widths in the proportions of the columns' contents: type, name, ID, address, line, ports.
    const int widths[] = {100, 130, 80, 120, 50, 60, 60};
    // Sets seven starting widths, one for each array entry. The user can still drag them.
    for (int c = 0; c < 7; ++c) ListView1->setColumnWidth(c, widths[c]);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(ListView1);
    resize(640, 260);
}

void frmConnections::Refresh() {
    // The model is rebuilt before the window is shown, so it never comes up with stale rows.
    m_model.Rebuild();
    show();
    raise();
    activateWindow();
}

}  // namespace quorvex
