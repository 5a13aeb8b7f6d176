#pragma once
// One client's logic without a window: it owns the directory requests, the friends list, the
// calls and chat lines, the message store and the file transfers, wires them to each other,
// and holds the main window's procedures: start-up, the log, the title, the answer /
// message-mode state, the buttons around directory requests, the directory time-outs, the
// Start and Options menu commands and the shutdown. The windows show what this and its parts
// report through their signals; tests drive it the same way.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "chat/call_service.h"
#include "core/global.h"
#include "directory/directory_client.h"
#include "directory/directory_host.h"
#include "transfer/file_transfers.h"

namespace quorvex {

class Friends;
class MessageStore;
class Prompts;
class Settings;
class Transport;
class TransportCallLink;
class TransportLink;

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
    // The folder that holds icons/16x16/; empty means the program's own (see IconFolderFor).
    QString iconFolder;
    FileTransfers::Options transfers;
};

class Client : public QObject, private DirectoryHost, private CallHost {
    Q_OBJECT
public:
    using Options = ClientOptions;

    static inline const QString kExitCaption = QStringLiteral("E&xit");
    static inline const QString kCancelCaption = QStringLiteral("Cancel");

    Client(Global &global, Transport &transport, Settings &settings, Prompts &prompts,
           Options options = {}, QObject *parent = nullptr);
    ~Client() override;

    Global &global() { return m_g; }
    Transport &transport() { return m_transport; }
    Prompts &prompts() { return m_prompts; }
    DirectoryClient &directory() { return *m_dir; }
    Friends &friends() { return *m_friends; }
    CallService &calls() { return *m_calls; }
    MessageStore &messages() { return *m_store; }
    FileTransfers &transfers() { return *m_transfers; }
    const Options &options() const { return m_options; }

    // Main window load: the start-up order, ending with the start-up login of a registered user.
    void Startup();
    // The first time the main window shows: an unregistered user is asked to register.
    void FirstActivation();

    void SendLog(const QByteArray &line) override;
    // The whole log as "Save Log to File" writes it, each line ended by a line break.
    QString LogText() const { return m_log; }

    void ShowTitle(const QString &suffix) override;
    QString Title() const { return m_title; }

    void SetServerStatus(int on, bool reLogin);
    bool MessageModeOn() const override { return m_messageMode; }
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
    // Whether a directory request holds the buttons (Exit reads "Cancel").
    bool RequestRunning() const { return m_requestRunning; }

    // lblNS, lblIP, lblMsg.
    void SetStatusLine(const QString &text) override;
    QString StatusLine() const { return m_statusLine; }
    void SetIpLabel(const QString &text) override;
    QString IpLabel() const { return m_ipLabel; }
    void SetOwnName(const QString &text) override;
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

    // The friends list's Refresh: log in again with a scan of the whole list after it.
    void RefreshFriends();
    // The pop-up's Refresh: look up the friend of row (0-based, -1 = none selected).
    void LookupFriend(int row);

    void SaveSettings() override;
    // Listens again on LocalIP and LocalPort. When that fails, the listen server goes back to
    // the address and port it had (LocalIP and LocalPort with it) and false is returned.
    bool RestartServer() override;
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
    // The program ends: every chat, line, transfer and accept window closes.
    void otherWindowsUnloadRequested();
    // The program ends: the main window closes and the application quits.
    void quitRequested();

private:
    // DirectoryHost.
    void RequestStarted(int slot) override;
    void LoginAnswered(int slot) override;
    void PresenceChanged() override;
    void LogoutDenied() override;
    void LogoutFinished() override;

    void OnIncomingConnection(int index);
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
    // Declared in the order they are built: each part may use the ones above it.
    std::unique_ptr<Friends> m_friends;
    std::unique_ptr<DirectoryClient> m_dir;
    std::unique_ptr<MessageStore> m_store;
    std::unique_ptr<TransportCallLink> m_callLink;
    std::unique_ptr<CallService> m_calls;
    std::unique_ptr<TransportLink> m_link;
    std::unique_ptr<FileTransfers> m_transfers;

    QString m_log;
    QString m_title;
    QString m_statusLine;
    QString m_ipLabel;
    QString m_ownName;
    bool m_messageMode = false;
    bool m_buttonsEnabled = true;
    QString m_exitCaption = kExitCaption;
    int m_exitTag = 0;
    bool m_requestRunning = false;
    bool m_firstActivationDone = false;
    bool m_unloaded = false;
};

}  // namespace quorvex
