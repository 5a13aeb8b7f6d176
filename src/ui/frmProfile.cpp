/*
 * Shows one directory entry in read-only boxes, plus an e-mail box that is editable only when
 * ViewOnly is 0. The constructor builds the widgets and calls SetupWindow. A caller that changes
 * ViewOnly afterwards must call SetupWindow again, then Fill with the entry. Update sends the
 * e-mail through the DirectoryClient, and that client's profileUpdateEnabled and profileMessage
 * signals re-enable the button and show its answers. closeEvent and done both emit closed, guarded
 * by one flag so the signal fires at most once.
 */
#include "ui/frmProfile.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/client.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Caption;
using ui::Named;

frmProfile::frmProfile(Client &client, QWidget *parent) : QDialog(parent), m_client(client) {
    setObjectName(QStringLiteral("frmProfile"));
    setWindowTitle(QStringLiteral("Profile"));
    setModal(false);

    lblOptional =
        Named(new QLabel(QStringLiteral("The following information is completely optional.")),
              "lblOptional");
    lblOptional->setWordWrap(true);
    txtEMail = Named(new QLineEdit, "txtEMail");
    txtEMail->setMaxLength(80);
    txtName = Named(new QLineEdit, "txtName");
    txtID = Named(new QLineEdit, "txtID");
    txtIP = Named(new QLineEdit, "txtIP");
    txtStatus = Named(new QLineEdit, "txtStatus");
    txtLastUpdate = Named(new QLineEdit, "txtLastUpdate");
    lblLastUpdate = Named(new QLabel, "lblLastUpdate");
    // The buddy lets the text that SetupWindow puts here act as the caption of txtLastUpdate.
    lblLastUpdate->setBuddy(txtLastUpdate);
    lblLastUpdate->setWordWrap(true);
    Image1 = Named(new QLabel, "Image1");
    Image1->setFixedSize(16, 16);
    Image1->setAccessibleName(QStringLiteral("Presence"));
    // The directory owns these values; they only show them.
    for (QLineEdit *box : {txtName, txtID, txtIP, txtStatus, txtLastUpdate}) box->setReadOnly(true);
    cmdUpdate = Named(new QPushButton(QStringLiteral("Update")), "cmdUpdate");
    cmdOK = Named(new QPushButton(QStringLiteral("OK")), "cmdOK");
    lblMsg = Named(new QLabel, "lblMsg");
    lblMsg->setWordWrap(true);
    // Room for two lines is reserved up front, so a wrapped status message does not resize the
    // window.
    lblMsg->setMinimumHeight(lblMsg->fontMetrics().height() * 2);

    auto *userFrame = new QGroupBox(QStringLiteral("User Profile"));
    auto *userLayout = new QFormLayout(userFrame);
    userLayout->addRow(lblOptional);
    userLayout->addRow(Caption(QStringLiteral("E-Mail:"), txtEMail), txtEMail);

    auto *propsFrame = new QGroupBox(QStringLiteral("Quorvex Properties"));
    auto *props = new QFormLayout(propsFrame);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(txtName, 1);
    nameRow->addWidget(Image1);
    props->addRow(Caption(QStringLiteral("Name:"), txtName), nameRow);
    props->addRow(Caption(QStringLiteral("ID #"), txtID), txtID);
    props->addRow(Caption(QStringLiteral("IP Address:"), txtIP), txtIP);
    props->addRow(Caption(QStringLiteral("Status:"), txtStatus), txtStatus);
    props->addRow(lblLastUpdate, txtLastUpdate);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblMsg, 1);
    buttons->addWidget(cmdUpdate);
    buttons->addWidget(cmdOK);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(userFrame);
    layout->addWidget(propsFrame);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    setTabOrder(txtEMail, cmdUpdate);
    setTabOrder(cmdUpdate, cmdOK);
    // Tab goes from the e-mail box through the buttons before reaching the read-only fields.
    setTabOrder(cmdOK, txtName);

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::close);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmProfile::OnUpdate);
    // This dialog is the context object of both connections, so they end when it is destroyed.
    DirectoryClient &dir = m_client.directory();
    // Only the own entry sends updates; a friend's window ignores their outcome.
    connect(&dir, &DirectoryClient::profileUpdateEnabled, this, [this] {
        if (ViewOnly == 0) cmdUpdate->setEnabled(true);
    });
    connect(&dir, &DirectoryClient::profileMessage, this, [this](const QString &text) {
        if (ViewOnly == 0) lblMsg->setText(text);
    });
    SetupWindow();
}

void frmProfile::SetupWindow() {
    // Any non-zero ViewOnly counts as view-only. In that mode OK becomes the default button, so
    // Enter closes the window. Otherwise lblLastUpdate carries a footnote and txtLastUpdate is
    // hidden.
    const bool viewOnly = ViewOnly != 0;
    lblOptional->setVisible(!viewOnly);
    txtEMail->setReadOnly(viewOnly);
    cmdOK->setDefault(viewOnly);
    cmdOK->setAutoDefault(viewOnly);
    cmdUpdate->setVisible(!viewOnly);
    lblLastUpdate->setText(viewOnly ? QStringLiteral("Last Update:")
                                    : QStringLiteral("* The information above cannot be changed."));
    txtLastUpdate->setVisible(viewOnly);
}

void frmProfile::Fill(const Entry &entry) {
    txtName->setText(entry.Name);
    txtID->setText(entry.ID);
    txtIP->setText(entry.IP);
    txtStatus->setText(entry.Status);
    txtLastUpdate->setText(entry.LastUpdate);
    txtEMail->setText(entry.EMail);
    // A null icon clears the picture instead of leaving the previous entry's presence icon in
    // place.
    Image1->setPixmap(entry.Icon.isNull() ? QPixmap() : entry.Icon.pixmap(16, 16));
}

void frmProfile::OnUpdate() {
    lblMsg->setText(QStringLiteral("Updating Profile..."));
    // Stays disabled until profileUpdateEnabled arrives, so repeated clicks cannot start a second
    // update.
    cmdUpdate->setEnabled(false);
    // A negative return means the request could not start; the button is re-enabled here so the
    // user can try again.
    if (m_client.directory().UpdateProfile(0, false, txtEMail->text().toLatin1()) < 0) {
        lblMsg->setText(QStringLiteral("Unable to connect to Quorvex Directory Server."));
        cmdUpdate->setEnabled(true);
    }
}

void frmProfile::closeEvent(QCloseEvent *event) {
    // The base class decides whether the close is accepted; closed is emitted only if it actually
    // goes ahead.
    QDialog::closeEvent(event);
    if (event->isAccepted() && !m_closedSent) {
        m_closedSent = true;
        emit closed();
    }
}

void frmProfile::done(int result) {
    // Escape ends a dialog without a close event.
    QDialog::done(result);
    // Whichever of done and closeEvent runs first emits closed; m_closedSent keeps the other from
    // emitting it again.
    if (!m_closedSent) {
        m_closedSent = true;
        emit closed();
    }
}

}  // namespace quorvex
