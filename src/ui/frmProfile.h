#pragma once
// The profile window: the own directory entry with an editable e-mail address (ViewOnly 0),
// or a friend's entry, read only (ViewOnly non-zero).

#include <QDialog>
#include <QIcon>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvex {

class Client;

class frmProfile : public QDialog {
    Q_OBJECT
public:
    struct Entry {
        QString Name;
        QString ID;
        QString IP;
        QString Status;
        QString LastUpdate;
        QString EMail;
        QIcon Icon;
    };

    explicit frmProfile(Client &client, QWidget *parent = nullptr);

    // Set before SetupWindow.
    qint16 ViewOnly = 0;
    // Arranges the window for ViewOnly.
    void SetupWindow();
    void Fill(const Entry &entry);
    QPushButton *OkButton() const { return cmdOK; }

signals:
    // The window is closing, whichever way.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void OnUpdate();

    Client &m_client;
    QLabel *lblOptional;
    QLineEdit *txtEMail;
    QLineEdit *txtName;
    QLineEdit *txtID;
    QLineEdit *txtIP;
    QLineEdit *txtStatus;
    QLabel *lblLastUpdate;
    QLineEdit *txtLastUpdate;
    QLabel *Image1;
    QPushButton *cmdUpdate;
    QPushButton *cmdOK;
    QLabel *lblMsg;
    bool m_closedSent = false;
};

}  // namespace quorvex
