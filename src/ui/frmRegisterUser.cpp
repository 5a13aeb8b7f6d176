/*
 * Collects a user name and a password typed twice, checks them with RegisterForm and starts
 * registration on the DirectoryClient. Enter in a box moves focus down the form instead of
 * pressing Register. Progress and failure text arrive through registerMessage into OnMessage.
 * registerCompleted shows the new ID, locks the boxes and renames the Register button to OK. After
 * that, OnRegister sees the changed caption and only closes the window.
 */
#include "ui/frmRegisterUser.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "client/client.h"
#include "core/prompts.h"
#include "directory/register_form.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Caption;
using ui::Named;

namespace {
// The caption also serves as state: OnRegister compares the button text with it to tell a register
// click from the OK click after completion.
const QString kRegisterCaption = QStringLiteral("&Register");
}

frmRegisterUser::frmRegisterUser(Client &client, std::function<void()> openSettings,
                                 QWidget *parent)
    : QDialog(parent), m_client(client), m_openSettings(std::move(openSettings)) {
    setObjectName(QStringLiteral("frmRegisterUser"));
    setWindowTitle(QStringLiteral("Register User"));
    setModal(false);

    txtUserName = Named(new QLineEdit, "txtUserName");
    txtPassword = Named(new QLineEdit, "txtPassword");
    txtPassword2 = Named(new QLineEdit, "txtPassword2");
    cmdSettings = Named(new QPushButton(QStringLiteral("&Settings")), "cmdSettings");
    cmdRegister = Named(new QPushButton(kRegisterCaption), "cmdRegister");
    lblMsg = Named(new QLabel, "lblMsg");
    lblID = Named(new QLabel, "lblID");

    // Commas separate the fields of a directory request, so none may be typed or pasted.
    auto *noComma =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^,]*")), this);
    for (QLineEdit *box : {txtUserName, txtPassword, txtPassword2}) {
        box->setValidator(noComma);
        // The length cap comes from RegisterForm, so the boxes and the form share one limit.
        box->setMaxLength(RegisterForm::kMaxLength);
        // The filter lets eventFilter see Enter key presses in these three boxes.
        box->installEventFilter(this);
    }
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword2->setEchoMode(QLineEdit::Password);
    cmdRegister->setDefault(true);
    lblMsg->setMinimumHeight(lblMsg->fontMetrics().height() * 2);
    lblMsg->setWordWrap(true);
    lblID->setMinimumWidth(80);
    // The ID can be selected and copied with the mouse but cannot be edited.
    lblID->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *intro = ui::Plain(new QLabel(QStringLiteral(
        "To start using Quorvex you need to register by entering a User Name and Password.")));
    intro->setWordWrap(true);

    auto *grid = new QGridLayout;
    grid->addWidget(Caption(QStringLiteral("User &Name:"), txtUserName), 0, 0);
    grid->addWidget(txtUserName, 0, 1);
    grid->addWidget(Caption(QStringLiteral("&Password:"), txtPassword), 1, 0);
    grid->addWidget(txtPassword, 1, 1);
    grid->addWidget(Caption(QStringLiteral("&Re-Type Password:"), txtPassword2), 2, 0);
    grid->addWidget(txtPassword2, 2, 1);
    grid->addWidget(Caption(QStringLiteral("&ID #"), lblID), 3, 0);
    grid->addWidget(lblID, 3, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdSettings);
    buttons->addStretch(1);
    buttons->addWidget(cmdRegister);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(grid);
    layout->addWidget(lblMsg);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    setTabOrder(txtUserName, txtPassword);
    setTabOrder(txtPassword, txtPassword2);
    setTabOrder(txtPassword2, cmdRegister);
    setTabOrder(cmdRegister, cmdSettings);
    txtUserName->setFocus();

    connect(cmdRegister, &QPushButton::clicked, this, &frmRegisterUser::OnRegister);
    connect(cmdSettings, &QPushButton::clicked, this, [this] {
        if (m_openSettings) m_openSettings();
    });
    DirectoryClient &dir = m_client.directory();
    connect(&dir, &DirectoryClient::registerMessage, this, &frmRegisterUser::OnMessage);
    connect(&dir, &DirectoryClient::registerCompleted, this, &frmRegisterUser::OnCompleted);
}

bool frmRegisterUser::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter walks through the boxes to the Register button instead of pressing it.
            if (watched == txtUserName)
                txtPassword->setFocus();
            else if (watched == txtPassword)
                txtPassword2->setFocus();
            else if (watched == txtPassword2)
                cmdRegister->setFocus();
            else
                return QDialog::eventFilter(watched, event);
            // Consuming the event is what keeps the default Register button from firing as well.
            return true;
        }
    }
    // Other keys, and Enter in any other watched object, go through the normal dialog handling.
    return QDialog::eventFilter(watched, event);
}

void frmRegisterUser::OnRegister() {
    // After OnCompleted the button reads "OK", so a click only closes the window.
    if (cmdRegister->text() != kRegisterCaption) {
        close();
        return;
    }
    RegisterForm f;
    f.UserName = txtUserName->text();
    f.Password = txtPassword->text();
    f.Password2 = txtPassword2->text();
    // Check is told whether a client request is already running. A complaint carries its text and
    // may name a box to focus; then nothing is sent.
    if (const auto complaint = f.Check(m_client.RequestRunning())) {
        m_client.prompts().Information(complaint->text);
        if (complaint->focus == RegisterForm::Box::UserName) txtUserName->setFocus();
        if (complaint->focus == RegisterForm::Box::Password) txtPassword->setFocus();
        return;
    }
    // Apply writes the form into the client's Global; the password box is replaced with the value
    // Apply returns.
    txtPassword->setText(f.Apply(m_client.global()));
    lblMsg->setText(QStringLiteral("Registering user..."));
    // The button stays disabled until OnMessage runs with enableRegister true or OnCompleted runs.
    cmdRegister->setEnabled(false);
    // A negative return means the directory connection could not start; OnMessage shows that and
    // re-enables Register.
    if (m_client.directory().RegisterUser(0, true) < 0)
        OnMessage(QStringLiteral("Unable to connect to Quorvex Directory Server."), true);
}

void frmRegisterUser::OnMessage(const QString &text, bool enableRegister) {
    lblMsg->setText(text);
    if (enableRegister) cmdRegister->setEnabled(true);
}

void frmRegisterUser::OnCompleted(const QString &text, const QByteArray &userId) {
    lblMsg->setText(text);
    lblID->setText(QString::fromLatin1(userId));
    // The boxes are disabled so the registered values cannot be edited once the ID is shown.
    txtUserName->setEnabled(false);
    txtPassword->setEnabled(false);
    txtPassword2->setEnabled(false);
    // Moving the caption away from kRegisterCaption switches OnRegister to closing the window.
    cmdRegister->setText(QStringLiteral("OK"));
    cmdRegister->setEnabled(true);
    cmdRegister->setFocus();
}

}  // namespace quorvex
