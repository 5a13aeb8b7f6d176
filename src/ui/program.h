#pragma once
// One complete client: its state, sockets, settings file, main-window logic and windows, wired
// together. main() runs one; tests run several side by side, each with its own data folder.

#include <QString>
#include <memory>
#include <optional>

#include "client/client.h"
#include "core/global.h"
#include "core/settings.h"
#include "core/transport.h"

namespace quorvex {

class ChatPart;
class DBusNotifier;
class DesktopPart;
class FriendsPart;
class MessagesPart;
class Notifier;
class Prompts;
class QtPrompts;
class TransferPart;
class frmMain;

class Program {
public:
    struct Config {
        QString dataDir;               // the folder of Quorvex.ini and the log
        Prompts *prompts = nullptr;    // the real message boxes when null
        Notifier *notifier = nullptr;  // the desktop's notification service when null
        std::optional<bool> tray;      // a tray icon; by default when the desktop has a tray
        Client::Options options;       // file transfers' options among them
        Transport::Options transport;
    };

    explicit Program(Config config);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // The main window's load (the start-up order), then the window shows.
    void Start();

    Global &global() { return m_g; }
    Transport &transport() { return m_transport; }
    Settings &settings() { return m_settings; }
    Client &client() { return *m_client; }
    frmMain &window() { return *m_window; }
    Prompts &prompts() { return *m_prompts; }
    FriendsPart &friends() { return *m_friends; }
    MessagesPart &messages() { return *m_messages; }
    ChatPart &chat() { return *m_chat; }
    TransferPart &transfer() { return *m_transfer; }
    // The tray icon, notifications and attention requests; the file transfer's notifications
    // go through it too.
    DesktopPart &desktop() { return *m_desktop; }

private:
    Global m_g;
    std::unique_ptr<QtPrompts> m_ownPrompts;
    Prompts *m_prompts;
    std::unique_ptr<DBusNotifier> m_ownNotifier;
    Notifier *m_notifier;
    Transport m_transport;
    Settings m_settings;
    std::unique_ptr<Client> m_client;
    std::unique_ptr<frmMain> m_window;
    std::unique_ptr<FriendsPart> m_friends;
    std::unique_ptr<MessagesPart> m_messages;
    std::unique_ptr<ChatPart> m_chat;
    std::unique_ptr<TransferPart> m_transfer;
    std::unique_ptr<DesktopPart> m_desktop;
};

}  // namespace quorvex
