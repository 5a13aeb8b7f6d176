#pragma once
// The register window: a user name and a password typed twice. Registering runs on a
// kept-alive directory connection so that the automatic login follows on the same slot.

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvex {

class Client;

class frmRegisterUser : public QDialog {
    Q_OBJECT
public:
    // openSettings shows the Settings window.
    frmRegisterUser(Client &client, std::function<void()> openSettings, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnRegister();
    void OnMessage(const QString &text, bool enableRegister);
    void OnCompleted(const QString &text, const QByteArray &userId);

    Client &m_client;
    std::function<void()> m_openSettings;
    QLineEdit *txtUserName;
    QLineEdit *txtPassword;
    QLineEdit *txtPassword2;
    QPushButton *cmdSettings;
    QPushButton *cmdRegister;
    QLabel *lblMsg;
    QLabel *lblID;
};

}  // namespace quorvex
