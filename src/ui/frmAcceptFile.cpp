/*
 * Shows one offered file (name, size, sender and line) and forwards the user's choice for that
 * transfer to FileTransfers. Show fills the labels from an OfferView and brings the window up. Yes
 * and No call AcceptOffer or RefuseOffer with FileIndex and do not close the window themselves.
 * Every close, including Escape through the reject override, reports AcceptWindowClosed with both
 * the pool entry and the transfer.
 */
#include "ui/frmAcceptFile.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "transfer/file_transfers.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Named;

namespace {
// Text from a peer: never rich text.
QLabel *Plain(const char *name) {
    // The shared Named() already makes a label plain text.
    auto *l = Named(new QLabel, name);
    // Selectable, so the user can copy a file name or sender, though the text still cannot be
    // edited.
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}
}  // namespace

frmAcceptFile::frmAcceptFile(FileTransfers &transfers, int index, int userIndex, int fileIndex,
                             QWidget *parent)
    : QDialog(parent),
      Index(index),
      UserIndex(userIndex),
      FileIndex(fileIndex),
      m_transfers(transfers) {
    setObjectName(QStringLiteral("frmAcceptFile"));
    setWindowTitle(QStringLiteral("Accept File"));
    setModal(false);
    Label1 = Named(new QLabel(QStringLiteral("File:")), "Label1");
    Label2 = Named(new QLabel(QStringLiteral("Size:")), "Label2");
    Label3 = Named(new QLabel(QStringLiteral("From:")), "Label3");
    Label4 = Named(new QLabel(QStringLiteral("Line #:")), "Label4");
    lblFile = Plain("lblFile");
    lblSize = Plain("lblSize");
    lblFrom = Plain("lblFrom");
    lblLine = Plain("lblLine");
    QFont bold = lblFile->font();
    bold.setBold(true);
    lblFile->setFont(bold);
    cmdYes = Named(new QPushButton(QStringLiteral("Yes")), "cmdYes");
    cmdNo = Named(new QPushButton(QStringLiteral("No")), "cmdNo");
    cmdYes->setDefault(true);

    auto *grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(lblFile, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(lblSize, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(lblFrom, 2, 1);
    grid->addWidget(Label4, 3, 0);
    grid->addWidget(lblLine, 3, 1);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdYes);
    buttons->addWidget(cmdNo);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setTabOrder(cmdYes, cmdNo);

    // Neither button closes the window here. Each one only hands FileIndex to FileTransfers.
    connect(cmdYes, &QPushButton::clicked, this, [this] { m_transfers.AcceptOffer(FileIndex); });
    connect(cmdNo, &QPushButton::clicked, this, [this] { m_transfers.RefuseOffer(FileIndex); });
}

void frmAcceptFile::Show(const OfferView &offer) {
    lblFile->setText(offer.file);
    lblSize->setText(offer.size);
    lblFrom->setText(offer.from);
    lblLine->setText(offer.line);
    setAccessibleDescription(
        QStringLiteral("Accept %1 (%2) from %3?").arg(offer.file, offer.size, offer.from));
    adjustSize();
    // Unlike the call windows, this sets only a starting size with a 300 pixel minimum width, and
    // the user may still resize it.
    resize(size().expandedTo(QSize(300, 0)));
    show();
    raise();
}

void frmAcceptFile::closeEvent(QCloseEvent *event) {
    // Runs on every close, so FileTransfers hears of each way the window can end: the close box,
    // Escape and a plain close() alike.
    m_transfers.AcceptWindowClosed(Index, FileIndex);
    event->accept();
}

}  // namespace quorvex
