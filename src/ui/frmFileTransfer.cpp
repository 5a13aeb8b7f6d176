/*
 * Shows the progress of one file transfer and lets the user cancel or dismiss it. The text, the
 * bar and the button label all come from a TransferView that the owner passes to ShowView each
 * time. Apart from the label the button reads back, the window holds no transfer state of its own.
 * The button cancels through FileTransfers only while it reads Cancel. Every close reports
 * TransferWindowClosed with the pool entry and the transfer.
 */
#include "ui/frmFileTransfer.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "transfer/file_transfers.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Named;

frmFileTransfer::frmFileTransfer(FileTransfers &transfers, int index, int fileIndex,
                                 QWidget *parent)
    : QWidget(parent, Qt::Window), Index(index), FileIndex(fileIndex), m_transfers(transfers) {
    setObjectName(QStringLiteral("frmFileTransfer"));
    setWindowTitle(QStringLiteral("Transfer File"));
    lblMsg1 = Named(new QLabel, "lblMsg1");
    lblMsg1->setWordWrap(true);
    Label1 = Named(new QLabel(QStringLiteral("File Size:")), "Label1");
    lblFileSize = Named(new QLabel, "lblFileSize");
    // This caption is replaced by the view's mode text, so "Received:" lasts only until the first
    // ShowView.
    lblMode = Named(new QLabel(QStringLiteral("Received:")), "lblMode");
    lblReceived = Named(new QLabel, "lblReceived");
    Label2 = Named(new QLabel(QStringLiteral("Rate:")), "Label2");
    lblRate = Named(new QLabel, "lblRate");
    Label3 = Named(new QLabel(QStringLiteral("Time:")), "Label3");
    lblTime = Named(new QLabel, "lblTime");
    Label4 = Named(new QLabel(QStringLiteral("User Name:")), "Label4");
    lblName = Named(new QLabel, "lblName");
    ProgressBar1 = Named(new QProgressBar, "ProgressBar1");
    ProgressBar1->setAccessibleName(QStringLiteral("Progress"));
    ProgressBar1->setTextVisible(true);
    cmdCancel = Named(new QPushButton(QStringLiteral("Cancel")), "cmdCancel");
    cmdCancel->setDefault(true);

    auto *grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(lblFileSize, 0, 1);
    grid->addWidget(lblMode, 0, 2);
    grid->addWidget(lblReceived, 0, 3);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(lblRate, 1, 1);
    grid->addWidget(Label3, 1, 2);
    grid->addWidget(lblTime, 1, 3);
    grid->addWidget(Label4, 2, 0);
    // The name spans three columns, so a long user name gets the full width.
    grid->addWidget(lblName, 2, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblMsg1);
    layout->addLayout(grid);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);

    connect(cmdCancel, &QPushButton::clicked, this, &frmFileTransfer::cmdCancel_Click);
    resize(360, 170);
    cmdCancel->setFocus();
}

void frmFileTransfer::ShowView(const TransferView &v) {
    lblMsg1->setText(v.status);
    lblMode->setText(v.mode);
    lblFileSize->setText(v.fileSize);
    lblReceived->setText(v.done);
    lblRate->setText(v.rate);
    lblTime->setText(v.time);
    lblName->setText(v.userName);
    // A negative barMax is clamped to 0 here but is not caught by the check below. The bar then
    // keeps a 0 to 0 range, which QProgressBar draws as busy.
    ProgressBar1->setRange(0, std::max(v.barMax, 0));
    // An empty file has nothing to measure: a finished one shows a full bar.
    if (v.barMax == 0) ProgressBar1->setRange(0, 1);
    // For example, a 0 byte file whose button reads OK and whose status does not end in "
    // aborted." shows 1 of 1, a full bar. In every other case barValue is shown against the range.
    ProgressBar1->setValue(v.barMax == 0 && v.button == QLatin1String("OK") &&
                                   !v.status.endsWith(QLatin1String(" aborted."))
                               ? 1
                               : v.barValue);
    // The button label doubles as state, because cmdCancel_Click reads it back to decide whether
    // to cancel.
    cmdCancel->setText(v.button);
    setAccessibleDescription(v.status);
}

void frmFileTransfer::cmdCancel_Click() {
    // With any label other than Cancel, the click only closes the window.
    if (cmdCancel->text() == QLatin1String("Cancel")) m_transfers.CancelTransfer(FileIndex);
    close();
}

void frmFileTransfer::keyPressEvent(QKeyEvent *event) {
    // A plain QWidget window does nothing on Escape by itself, so Escape is routed to the button
    // and acts exactly like a click.
    if (event->key() == Qt::Key_Escape) {
        cmdCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmFileTransfer::closeEvent(QCloseEvent *event) {
    // Runs for the button, Escape and the close box alike. When the button cancels, this comes
    // after CancelTransfer.
    m_transfers.TransferWindowClosed(Index, FileIndex);
    event->accept();
}

}  // namespace quorvex
