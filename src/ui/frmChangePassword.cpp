/*
 * Collects the old password and the new one typed twice, checks the new one locally, and asks the
 * directory client to change it. Results come back later through the directory's passwordMessage
 * signal. That signal writes the status line and can switch the Change button off. OnChange itself
 * reports only local mistakes and a failed attempt to reach the directory.
 */
#include "ui/frmChangePassword.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/client.h"
#include "directory/change_password_form.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Caption;
using ui::Named;

frmChangePassword::frmChangePassword(Client &client, QWidget *parent)
    : QDialog(parent), m_client(client) {
    setObjectName(QStringLiteral("frmChangePassword"));
    setWindowTitle(QStringLiteral("Change Password"));
    setModal(false);

    txtOldPassword = Named(new QLineEdit, "txtOldPassword");
    txtNewPassword = Named(new QLineEdit, "txtNewPassword");
    txtPassword2 = Named(new QLineEdit, "txtPassword2");
    cmdOK = Named(new QPushButton(QStringLiteral("Change")), "cmdOK");
    cmdCancel = Named(new QPushButton(QStringLiteral("Done")), "cmdCancel");
    lblMsg = Named(new QLabel, "lblMsg");
    for (QLineEdit *box : {txtOldPassword, txtNewPassword, txtPassword2}) {
        box->setEchoMode(QLineEdit::Password);
        // Each box is masked, and longer typed or pasted text is cut at 40 characters.
        box->setMaxLength(40);
    }
    cmdOK->setDefault(true);
    lblMsg->setWordWrap(true);
    // Two lines of height are kept for messages, so a wrapped answer does not make the window
    // grow.
    lblMsg->setMinimumHeight(lblMsg->fontMetrics().height() * 2);

    auto *intro = ui::Plain(new QLabel(QStringLiteral(
        "To change your password, you will need to enter your current (Old) password, and then "
        "type your new password twice to verify it.")));
    intro->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(Caption(QStringLiteral("&Old Password:"), txtOldPassword), txtOldPassword);
    form->addRow(Caption(QStringLiteral("&New Password:"), txtNewPassword), txtNewPassword);
    form->addRow(Caption(QStringLiteral("&Re-Type Password:"), txtPassword2), txtPassword2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(lblMsg);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    setTabOrder(txtOldPassword, txtNewPassword);
    setTabOrder(txtNewPassword, txtPassword2);
    setTabOrder(txtPassword2, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    txtOldPassword->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &frmChangePassword::OnChange);
    // Done only closes the window and sends nothing to the directory.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(&m_client.directory(), &DirectoryClient::passwordMessage, this,
            [this](const QString &text, bool disableChange) {
                lblMsg->setText(text);
                // Nothing in this window enables the button again, so once the directory disables
                // it a new window is needed to try again.
                if (disableChange) cmdOK->setEnabled(false);
            });
}

void frmChangePassword::OnChange() {
    // The directory refuses both of these with the same answer as a wrong old password.
    if (txtNewPassword->text().isEmpty()) {
        lblMsg->setText(QStringLiteral("New password is blank."));
        txtNewPassword->setFocus();
        return;
    }
    if (txtNewPassword->text().contains(QLatin1Char(','))) {
        lblMsg->setText(QStringLiteral("A password cannot contain a comma."));
        txtNewPassword->setFocus();
        return;
    }
    // Checked after the blank and comma tests, so the retyped box matters only once the new
    // password itself would pass.
    if (txtNewPassword->text() != txtPassword2->text()) {
        lblMsg->setText(QStringLiteral("New passwords don't match each other."));
        return;
    }
    // Shown before the request goes out. A later passwordMessage replaces it with the directory's
    // answer.
    lblMsg->setText(QStringLiteral("Changing Password..."));
    // Sent exactly as typed: no case change, no blank check.
    if (m_client.directory().ChangePassword(0, false, txtOldPassword->text().toLatin1(),
                                            txtNewPassword->text().toLatin1()) < 0)
        lblMsg->setText(QStringLiteral("Unable to connect to Quorvex Directory Server."));
}

}  // namespace quorvex
