#pragma once
// The friends list of one client: its rows and pictures, the own presence icon, and the
// actions behind the list's buttons and pop-up menu that need no directory request.

#include <QIcon>
#include <QObject>
#include <QString>
#include <optional>

#include "core/global.h"
#include "friends/friends_model.h"
#include "friends/icons.h"

namespace quorvex {

class Prompts;

class Friends : public QObject {
    Q_OBJECT
public:
    // iconFolder holds icons/16x16/ (the program's folder).
    Friends(Global &global, Prompts &prompts, QString iconFolder, QObject *parent = nullptr);

    FriendsListModel &model() { return m_model; }
    const IconSet &icons() const { return m_icons; }
    QIcon OwnIcon() const;

    // Start-up, in this order: the pictures, an empty list, then (after the settings file)
    // the own icon and the rows of the loaded friends.
    void LoadIcons();
    void SetupFriendsList();
    void SetUserMood();
    void FillFriendsList();
    // The friends as the settings file stores them: the list's rows.
    QList<FriendRecord> FriendsForSave() const { return m_model.ToFriendRecords(); }

    // Pop-up Refresh, after the directory checks: false (after telling the user) when no row
    // is selected; else the friend's ID becomes the next look-up's target.
    bool ChooseLookupTarget(int row);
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
    void logLine(const QByteArray &line);

private:
    bool ValidRow(int row) const { return row >= 0 && row < m_model.rowCount(); }

    Global &m_g;
    Prompts &m_prompts;
    QString m_iconFolder;
    IconSet m_icons;
    FriendsListModel m_model;
};

}  // namespace quorvex
