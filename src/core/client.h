#pragma once
// The main window's procedures without the window: start-up, the log, the title, the answer /
// message-mode state, the buttons around directory requests, the directory time-outs, the
// Start and Options menu commands and the shutdown. frmMain shows what this reports through
// its signals; tests drive it the same way.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "core/global.h"
#include "directory/directory_client.h"

namespace quorvex {

class Prompts;
class Settings;
class Transport;

struct ClientOptions {
    // Real milliseconds per second of DSTimeout; tests shrink it so a time-out of a few
    // "seconds" passes in a few milliseconds.
    int msPerSecond = 1000;
    // Where the listen server starts when the saved Local IP is no address of this computer;
    // empty means the machine's own address (Transport::MachineAddress).
    QByteArray fallbackAddress;
    // How much of the log is kept for "Save Log to File", in characters. Past it the oldest
    // half goes and the text starts with "<Log Cleared>"; the window shows fewer lines still.
    qsizetype logKeep = 4 * 1024 * 1024;
};

class Client : public QObject {
    Q_OBJECT
public:
    using Options = ClientOptions;

    // What later parts of the program plug in: the friends list, the message store and the
    // secondary windows. Every hook may stay empty; the program then runs without that part.
    struct Hooks {
        std::function<void()> LoadIcons;
        std::function<void()> SetupFriendsList;
        std::function<void()> FillFriendsList;
        std::function<void()> SetUserMood;
        std::function<void()> UpdateMessages;
        std::function<void()> LoadMessage;
        // The friends as SaveSettings writes them; the loaded store until a list exists.
        std::function<QList<FriendRecord>()> FriendsForSave;
        // The friends scan walks these rows, 1-based.
        std::function<int()> FriendCount;
        std::function<QByteArray(int row)> FriendName;
        std::function<QByteArray(int row)> FriendID;
        std::function<void(const QByteArray &id, const QByteArray &name, const QByteArray &ip,
                           int status, int mood, const QByteArray &lastUpdate,
                           const QByteArray &email)>
            UpdateFriend;
        // A denied logout takes the calling window down with it.
        std::function<void()> UnloadCallWindow;
        // The shutdown closes every other window (chat, line, transfer, accept windows).
        std::function<void()> UnloadOtherWindows;
    };

    static inline const QString kExitCaption = QStringLiteral("E&xit");
    static inline const QString kCancelCaption = QStringLiteral("Cancel");

    Client(Global &global, Transport &transport, Settings &settings, Prompts &prompts,
           Options options = {}, QObject *parent = nullptr);
    ~Client() override;

    Global &global() { return m_g; }
    Transport &transport() { return m_transport; }
    Prompts &prompts() { return m_prompts; }
    DirectoryClient &directory() { return *m_dir; }
    Hooks &hooks() { return m_hooks; }
    const Options &options() const { return m_options; }

    // Main window load: the start-up order, ending with the start-up login of a registered user.
    void Startup();
    // The first time the main window shows: an unregistered user is asked to register.
    void FirstActivation();

    void SendLog(const QByteArray &line);
    // The whole log as "Save Log to File" writes it, each line ended by a line break.
    QString LogText() const { return m_log; }

    void ShowTitle(const QString &suffix);
    QString Title() const { return m_title; }

    void SetServerStatus(int on, bool reLogin);
    bool MessageModeOn() const { return m_messageMode; }
    // The "&Message Mode" menu item (withLog) and a click on lblMsg2 (without).
    void ToggleMessageMode(bool withLog);

    void DisableButtons();
    void EnableButtons();
    bool ButtonsEnabled() const { return m_buttonsEnabled; }

    // cmdExit: "E&xit", or "Cancel" while a directory request runs; its tag is the slot of a
    // start-up or menu login/logout.
    QString ExitCaption() const { return m_exitCaption; }
    void SetExitCaption(const QString &caption);
    int ExitTag() const { return m_exitTag; }
    void SetExitTag(int slot) { m_exitTag = slot; }
    bool RequestRunning() const { return m_exitCaption == kCancelCaption; }

    // lblNS, lblIP, lblMsg.
    void SetStatusLine(const QString &text);
    QString StatusLine() const { return m_statusLine; }
    void SetIpLabel(const QString &text);
    QString IpLabel() const { return m_ipLabel; }
    void SetOwnName(const QString &text);
    QString OwnName() const { return m_ownName; }

    // Start menu.
    void MenuLogin();
    void MenuLogoff();
    void MenuRegister();
    void SaveLog();
    void MenuExit();
    // The Exit button: cancels the running login/logout, or exits.
    void ExitButton();
    // A click on the own presence icon.
    void Image1Click();

    void SaveSettings();
    // Listens again on LocalIP and LocalPort. When that fails, the listen server goes back to
    // the address and port it had (LocalIP and LocalPort with it) and false is returned.
    bool RestartServer();
    // Used by the Settings window after a change of the local address or port; a server that
    // cannot start on them is reported.
    void RestartServerAndLogin();

    // The main window unloads: EndProgram, then quitRequested(). Runs once.
    void Unload();
    void EndProgram();
    bool Unloaded() const { return m_unloaded; }

signals:
    // One line was added to the log (without its line break).
    void logAppended(const QString &line);
    void titleChanged(const QString &title);
    void statusLineChanged(const QString &text);
    void ipLabelChanged(const QString &text);
    void ownNameChanged(const QString &text);
    void messageModeChanged(bool on);
    void buttonsEnabledChanged(bool enabled);
    void exitCaptionChanged(const QString &caption);
    void exitEnabledChanged(bool enabled);
    void registerWindowRequested();
    void moodWindowRequested();
    // The program ends: the main window closes and the application quits.
    void quitRequested();

private:
    void OnTimerTick(int index);
    void OnSlotClosing(int index, int status, bool bShowError);
    bool RefuseWhileRunning();
    bool LogoutPending() const;
    void StartLogoff();

    Global &m_g;
    Transport &m_transport;
    Settings &m_settings;
    Prompts &m_prompts;
    Options m_options;
    Hooks m_hooks;
    DirectoryClient *m_dir = nullptr;

    QString m_log;
    QString m_title;
    QString m_statusLine;
    QString m_ipLabel;
    QString m_ownName;
    bool m_messageMode = false;
    bool m_buttonsEnabled = true;
    QString m_exitCaption = kExitCaption;
    int m_exitTag = 0;
    bool m_firstActivationDone = false;
    bool m_unloaded = false;
};

}  // namespace quorvex
