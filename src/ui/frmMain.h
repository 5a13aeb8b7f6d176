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
    // The menu items the other parts of the program act on.
    struct MenuItems {
        QAction *Messages = nullptr;     // View
        QAction *Connections = nullptr;  // View
        QAction *EditMessage = nullptr;  // Options
        QAction *MessageMode = nullptr;  // Options
        QAction *About = nullptr;        // Help
        QAction *PopUpCall = nullptr;    // the friends pop-up's "&Call": the call part's
        QAction *PopUpRefresh = nullptr;
        QAction *PopUpProfile = nullptr;
        QAction *PopUpRemove = nullptr;
    };
    const MenuItems &Items() const { return m_items; }
    QAction *mnuFriendPopUpCall() const { return m_items.PopUpCall; }
    // The buttons and the message counter the other parts act on.
    QPushButton *CallButton() const { return cmdCall; }
    QPushButton *FindButton() const { return cmdFind; }
    QPushButton *RefreshButton() const { return cmdRefresh; }
    QPushButton *ProfileButton() const { return cmdProfile; }
    QPushButton *RemoveButton() const { return cmdRemove; }
    QPushButton *ExitButton() const { return cmdExit; }
    QLabel *MessageCounter() const { return lblMessages; }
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
    MenuItems m_items;
    bool m_activatedOnce = false;

    QPointer<frmRegisterUser> m_register;
    QPointer<frmChangePassword> m_changePassword;
    QPointer<frmProfile> m_profile;
    QPointer<frmSettings> m_settings;
};

}  // namespace quorvex
