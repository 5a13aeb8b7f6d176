#pragma once
// Calls and chat plugged into one client: the call service, its windows, and the main window's
// Call button and friends-list double-click.

#include <memory>

class QWidget;

namespace quorvex {

class CallService;
class ChatWindows;
class Client;

class ChatPart {
public:
    // mainWindow: frmMain, whose "cmdCall" button and "ListView1" friends list start calls.
    ChatPart(Client &client, QWidget *mainWindow);
    ~ChatPart();
    ChatPart(const ChatPart &) = delete;
    ChatPart &operator=(const ChatPart &) = delete;

    CallService &calls() { return *m_calls; }
    ChatWindows &windows() { return *m_windows; }

    // The friend selected in the list, as Call takes it.
    void CallSelectedFriend();

private:
    Client &m_client;
    QWidget *m_main;
    std::unique_ptr<CallService> m_calls;
    std::unique_ptr<ChatWindows> m_windows;
};

}  // namespace quorvex
