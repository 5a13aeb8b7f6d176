#pragma once
// The main window: the friends list, the buttons, the own name and presence, the answer /
// message-mode switch, the log, the directory status line and the menus. It shows what Client
// reports and forwards clicks to it; closing it is the same as Exit.

#include <QMainWindow>
#include <QPointer>

class QAction;
class QIcon;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QToolButton;
class QTreeView;

namespace quorvex {

class Client;
class frmChangePassword;
class frmProfile;
class frmRegisterUser;
class frmSettings;

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // The log box keeps this many of the newest lines; the whole log is the client's.
    static constexpr int kLogViewLines = 2000;

    explicit frmMain(Client &client, QWidget *parent = nullptr);
    ~frmMain() override;

    // The Options menu's "&Profile": the own entry, e-mail editable.
    void BeginMyUserProfile();
    void ShowRegisterWindow();
    void ShowChangePassword();
    void ShowSettings();

    // The menu items by their index; separators count.
    QMenu *mnuStart() const { return m_mnuStart; }
    QMenu *mnuView() const { return m_mnuView; }
    QMenu *mnuOptions() const { return m_mnuOptions; }
    QMenu *mnuHelp() const { return m_mnuHelp; }
    QMenu *mnuFriendPopUp() const { return m_mnuFriendPopUp; }
    // The pop-up's "&Call": the call part starts the call from it.
    QAction *mnuFriendPopUpCall() const;
    // The own presence icon (Image1).
    void SetOwnIcon(const QIcon &icon);
    QTreeView *ListView1() const { return m_listView; }

    // The account and settings windows while they are open, else null.
    frmRegisterUser *RegisterWindow() const;
    frmChangePassword *ChangePasswordWindow() const;
    frmProfile *ProfileWindow() const;
    frmSettings *SettingsWindow() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void BuildMenus();
    void ConnectClient();
    void AppendLog(const QString &line);
    void ShowMessageMode(bool on);
    void CloseOtherWindows();

    Client &m_client;
    QPushButton *cmdExit;
    QPushButton *cmdRemove;
    QPushButton *cmdRefresh;
    QPushButton *cmdProfile;
    QPushButton *cmdCall;
    QPushButton *cmdFind;
    QPlainTextEdit *txtLog;
    QTreeView *m_listView;
    QStandardItemModel *m_placeholderModel;
    QLabel *lblNS;
    QLabel *lblIP;
    QToolButton *Image1;
    QLabel *lblMessages;
    QLabel *lblMsg2;
    QLabel *lblMsg;
    QMenu *m_mnuStart;
    QMenu *m_mnuView;
    QMenu *m_mnuOptions;
    QMenu *m_mnuHelp;
    QMenu *m_mnuFriendPopUp;
    QAction *m_messageModeItem = nullptr;
    bool m_activatedOnce = false;

    QPointer<frmRegisterUser> m_register;
    QPointer<frmChangePassword> m_changePassword;
    QPointer<frmProfile> m_profile;
    QPointer<frmSettings> m_settings;
};

}  // namespace quorvex
