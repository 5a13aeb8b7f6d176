#pragma once
// The friends list plugged into one client's main window: the list view, the Refresh, Remove,
// Profile and Find buttons, the pop-up menu, the own presence icon and the find, mood and
// friend's profile windows.

#include <QPointer>
#include <memory>

namespace quorvex {

class Client;
class Friends;
class frmFind;
class frmMain;
class frmMood;
class frmProfile;

class FriendsPart {
public:
    FriendsPart(Client &client, frmMain &main);
    ~FriendsPart();
    FriendsPart(const FriendsPart &) = delete;
    FriendsPart &operator=(const FriendsPart &) = delete;

    Friends &friends() { return m_friends; }

    // The row selected in the list (0-based), or -1.
    int SelectedRow() const;
    void ShowFind();
    void ShowMood();
    void ShowFriendsProfile();

    frmFind *FindWindow() const;
    frmMood *MoodWindow() const;
    frmProfile *FriendProfileWindow() const;

private:
    void WireButtons();
    void WirePopUp();

    Client &m_client;
    frmMain &m_main;
    Friends &m_friends;
    QPointer<frmFind> m_find;
    QPointer<frmMood> m_mood;
    QPointer<frmProfile> m_profile;
};

}  // namespace quorvex
