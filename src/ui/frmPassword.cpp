/*
 * Shows a single masked password box that serves whichever line last opened it. Open records the
 * line, sets PasswordType to 1, puts the prompt in the label and clears the box, then shows and
 * focuses the window. On OK the typed text is converted to Latin-1 and the box is cleared. The
 * apply callback gets the line and the password only while PasswordType is 1, and the window then
 * closes.
 */
#include "ui/frmPassword.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Named;

frmPassword::frmPassword(std::function<void(int, const QByteArray &)> apply, QWidget *parent)
    : QDialog(parent), m_apply(std::move(apply)) {
    setObjectName(QStringLiteral("frmPassword"));
    setWindowTitle(QStringLiteral("Secure Connection"));
    setModal(false);

    txtPassword = Named(new QLineEdit, "txtPassword");
    // Typed unseen: someone may be looking over the user's shoulder.
    txtPassword->setEchoMode(QLineEdit::Password);
    Label1 =
        Named(ui::Caption(QStringLiteral("Enter password to secure connection for:"), txtPassword),
              "Label1");
    lblMsg = Named(new QLabel, "lblMsg");
    lblMsg->setWordWrap(true);
    cmdOK = Named(new QPushButton(QStringLiteral("OK")), "cmdOK");
    cmdOK->setDefault(true);

    auto *row = new QHBoxLayout;
    row->addWidget(txtPassword, 1);
    row->addWidget(cmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(lblMsg);
    layout->addLayout(row);
    setTabOrder(txtPassword, cmdOK);

    connect(cmdOK, &QPushButton::clicked, this, &frmPassword::cmdOK_Click);
    setFixedWidth(340);
}

void frmPassword::Open(int line, const QString &prompt) {
    ChatWinIndex = line;
    // Only Open sets PasswordType to 1, so an OK before any Open applies nothing.
    PasswordType = 1;
    lblMsg->setText(prompt);
    txtPassword->setAccessibleDescription(prompt);
    txtPassword->clear();
    adjustSize();
    show();
    raise();
    activateWindow();
    txtPassword->setFocus();
}

void frmPassword::cmdOK_Click() {
    const QByteArray password = txtPassword->text().toLatin1();
    // Cleared before the callback runs, so the password does not stay in the widget after OK.
    txtPassword->clear();
    if (PasswordType == 1 && m_apply) m_apply(ChatWinIndex, password);
    close();
}

}  // namespace quorvex
