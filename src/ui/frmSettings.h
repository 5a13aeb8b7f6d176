#pragma once
// The Settings window: the directory and local server values and the three start-up options.
// It is shown without blocking the main window. The checks and the storing live in
// SettingsForm; the window only moves values between its controls and that form.

#include <QDialog>
#include <functional>

#include "core/global.h"
#include "core/prompts.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvex {

// A QDialog for its default button (Enter) and Escape, but always shown modeless.
class frmSettings : public QDialog {
    Q_OBJECT
public:
    // restartServerAndLogin: closes the listen socket, starts the server again and logs in
    // again. saveSettings: rewrites the settings file.
    frmSettings(Global &global, Prompts &prompts, std::function<void()> restartServerAndLogin,
                std::function<void()> saveSettings, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void LoadFromGlobal();
    void OnOK();

    Global &m_g;
    Prompts &m_prompts;
    std::function<void()> m_restartServerAndLogin;
    std::function<void()> m_saveSettings;

    QLineEdit *txtDirectoryName;
    QLineEdit *txtDirectoryPort;
    QLineEdit *txtTimeout;
    QLineEdit *txtLocalIP;
    QLineEdit *txtLocalPort;
    QCheckBox *chkVerifyIP;
    QCheckBox *chkAutoScan;
    QCheckBox *chkMsgMode;
    QCheckBox *chkNotify;
    QLabel *lblPort;
    QLabel *lblLocalPort;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
};

}  // namespace quorvex
