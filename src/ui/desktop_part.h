#pragma once
// The desktop around one client: the tray icon with its menu (when the desktop has a tray), the
// notifications for calls, left messages, chat text and files, and the task bar's request for
// attention. Notifications follow the "Notify" setting; attention requests are always made.

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace quorvex {

class CallService;
class ChatWindows;
class Client;
class Friends;
class MessagesPart;
class Notifier;
class TransferWindows;
class frmMain;

class DesktopPart : public QObject {
    Q_OBJECT
public:
    struct Parts {
        Client &client;
        frmMain &main;
        Friends &friends;
        CallService &calls;
        ChatWindows &chatWindows;
        MessagesPart &messages;
        TransferWindows &transfers;
    };
    // withTray: show the tray icon (the program passes whether the desktop has a tray).
    DesktopPart(Parts parts, Notifier &notifier, bool withTray);
    ~DesktopPart() override;

    // A file offered and a file received; window is the one a click on the notification
    // raises (the accept window, the progress window), and asks for attention.
    void FileOffered(const QString &sender, const QString &fileName, QWidget *window);
    void FileReceived(const QString &fileName, QWidget *window);

    // Null without a tray.
    QSystemTrayIcon *TrayIcon() const { return m_tray; }
    QMenu *TrayMenu() const { return m_menu; }
    // The tray icon's click: hides the main window when it is in front, else brings it up.
    void ToggleMainWindow();

private:
    void BuildTray();
    void WatchEvents();
    bool NotificationsOn() const;
    void ShowMainWindow();

    Parts m_parts;
    Notifier &m_notifier;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_messageMode = nullptr;
    QAction *m_mood = nullptr;
};

}  // namespace quorvex
