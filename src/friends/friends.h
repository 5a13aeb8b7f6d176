#pragma once
// The friends list of one client: its rows and pictures, the own presence icon, and the
// actions behind the list's buttons and pop-up menu. It plugs itself into the client's
// start-up, scan and settings hooks.

#include <QIcon>
#include <QObject>
#include <QString>
#include <optional>

#include "friends/friends_model.h"
#include "friends/icons.h"

namespace quorvex {

class Client;

class Friends : public QObject {
    Q_OBJECT
public:
    // iconFolder holds icons/16x16/ (the program's folder).
    Friends(Client &client, QString iconFolder, QObject *parent = nullptr);

    FriendsListModel &model() { return m_model; }
    const IconSet &icons() const { return m_icons; }
    QIcon OwnIcon() const;

    // Refresh: log in again with a scan of the whole list after it; returns the slot (or -1).
    int BeginRefreshFriends();
    // Pop-up Refresh: look up the friend of row (0-based, -1 = none selected).
    void BeginLookupFriend(int row);
    // Remove and pop-up Remove.
    void RemoveFriendFromList(int row);

    // What the profile window shows for a friend's row.
    struct Profile {
        QString Name, ID, IP, Status, LastUpdate, EMail;
        QIcon Icon;
    };
    // The row's profile, or nothing (after telling the user) when no row is selected.
    std::optional<Profile> BeginFriendsProfile(int row);

signals:
    // The own presence icon changed (SetUserMood).
    void ownIconChanged(const QIcon &icon);

private:
    void InstallHooks();
    bool ValidRow(int row) const { return row >= 0 && row < m_model.rowCount(); }

    Client &m_client;
    QString m_iconFolder;
    IconSet m_icons;
    FriendsListModel m_model;
};

}  // namespace quorvex
