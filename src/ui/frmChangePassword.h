#pragma once
// The change-password window: the current password and the new one typed twice.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvex {

class Client;

class frmChangePassword : public QDialog {
    Q_OBJECT
public:
    explicit frmChangePassword(Client &client, QWidget *parent = nullptr);

private:
    void OnChange();

    Client &m_client;
    QLineEdit *txtOldPassword;
    QLineEdit *txtNewPassword;
    QLineEdit *txtPassword2;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    QLabel *lblMsg;
};

}  // namespace quorvex
