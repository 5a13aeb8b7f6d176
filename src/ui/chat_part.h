#pragma once
// Calls and chat plugged into one client: the call service, its windows, and the main window's
// Call button and friends-list double-click.

#include <memory>

namespace quorvex {

class CallService;
class ChatWindows;
class Client;
class IconSet;
class frmMain;

class ChatPart {
public:
    // The main window's Call button and friends list start calls; icons are the client's
    // pictures (the chat windows show members' moods with them).
    ChatPart(Client &client, frmMain &main, const IconSet &icons);
    ~ChatPart();
    ChatPart(const ChatPart &) = delete;
    ChatPart &operator=(const ChatPart &) = delete;

    CallService &calls() { return m_calls; }
    ChatWindows &windows() { return *m_windows; }

    // The friend selected in the list, as Call takes it.
    void CallSelectedFriend();

private:
    frmMain &m_main;
    CallService &m_calls;
    std::unique_ptr<ChatWindows> m_windows;
};

}  // namespace quorvex
