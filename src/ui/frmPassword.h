#pragma once
// Secure Connection: the password for the chosen members of one line; empty removes it.
// One window, shared by every line: the last line to open it is the one OK applies to.

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvex {

class frmPassword : public QDialog {
    Q_OBJECT
public:
    // apply(line, password): the line's SecureConnections.
    explicit frmPassword(std::function<void(int, const QByteArray &)> apply,
                         QWidget *parent = nullptr);

    int ChatWinIndex = 0;
    int PasswordType = 0;

    void Open(int line, const QString &prompt);

private:
    void cmdOK_Click();

    std::function<void(int, const QByteArray &)> m_apply;
    QLabel *Label1;
    QLabel *lblMsg;
    QLineEdit *txtPassword;
    QPushButton *cmdOK;
};

}  // namespace quorvex
