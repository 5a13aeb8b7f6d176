#pragma once
// Find a Friend: look a user up at the directory by ID or name, show what it knows, and add
// the user to the friends list. The look-up itself is the directory client's; this window
// starts it through a callback and is told the outcome through ShowResult and ShowMessage.

#include <QByteArray>
#include <QDialog>
#include <functional>
#include <optional>

#include "core/prompts.h"
#include "friends/found_user.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvex {

class FriendsListModel;
class IconSet;

class frmFind : public QDialog {
    Q_OBJECT
public:
    using LookupFn = std::function<void(const QByteArray &id, const QByteArray &name)>;
    using LogFn = std::function<void(const QByteArray &)>;

    frmFind(FriendsListModel &friends, const IconSet &icons, Prompts &prompts, LogFn log,
            LookupFn startLookup, QWidget *parent = nullptr);

    // The user the directory found.
    void ShowResult(const DirectoryEntry &user);
    // A status line for the window; the look-up is over, so Find works again.
    void ShowMessage(const QString &text);

private:
    void OnFind();
    void OnAddFriend();

    FriendsListModel &m_friends;
    const IconSet &m_icons;
    Prompts &m_prompts;
    LogFn m_log;
    LookupFn m_startLookup;
    // What the last look-up found, for adding.
    std::optional<FoundUser> m_found;

    QLineEdit *txtID;
    QLineEdit *txtName;
    QPushButton *cmdFind;
    QLabel *lblMsg;
    QLabel *lblName;
    QLabel *lblID;
    QLabel *lblIP;
    QLabel *lblStatus;
    QLabel *lblEMail;
    QLabel *Image1;
    QPushButton *cmdAddFriend;
};

}  // namespace quorvex
