/*
 * Carries out the friends-list actions that need no directory request, on the model and icon set
 * this object owns. The model is pointed at the icon set on construction so its name column can
 * draw pictures. Each row action checks the row against the model first and tells the user through
 * Prompts when none is selected.
 */
#include "friends/friends.h"

#include "core/prompts.h"

namespace quorvex {

Friends::Friends(Global &global, Prompts &prompts, QString iconFolder, QObject *parent)
    : QObject(parent), m_g(global), m_prompts(prompts), m_iconFolder(std::move(iconFolder)) {
    m_model.SetIcons(&m_icons);
}

QIcon Friends::OwnIcon() const {
    const ConnectionRecord &me = m_g.Me();
    // Online shows the mood picture, any other presence its own: status 2 with mood 7 gives icon
    // 7, status 4 gives icon 4.
    return m_icons.Icon(IconIndexFor(me.UserStatus, me.Mood));
}

void Friends::LoadIcons() {
    // Missing pictures reach the log through the logLine signal, so only listeners connected
    // before this call hear of them.
    m_icons.LoadIcons(m_iconFolder, [this](const QByteArray &l) { emit logLine(l); });
}

// Only resets the scan index; the rows are built later by FillFriendsList.
void Friends::SetupFriendsList() { m_g.ScanIndex = -1; }

void Friends::SetUserMood() { emit ownIconChanged(OwnIcon()); }

void Friends::FillFriendsList() {
    m_model.FillFriendsList(m_g.FriendsStore);
    // From here on the list is the only copy of the friends.
    m_g.FriendsStore.clear();
}

bool Friends::ChooseLookupTarget(int row) {
    if (!ValidRow(row)) {
        m_prompts.Information(QStringLiteral("No friend selected to lookup."));
        return false;
    }
    // Only records the target; the look-up itself is sent elsewhere.
    m_g.NextWhoIsTarget = m_model.Row(row).ID;
    return true;
}

void Friends::RemoveFriendFromList(int row) {
    Prompts &prompts = m_prompts;
    if (!ValidRow(row)) {
        prompts.Information(QStringLiteral("No friend selected to remove."));
        return;
    }
    const QString name = QString::fromLatin1(m_model.Row(row).Text);
    if (prompts.Question(QStringLiteral("Remove ") + name + QStringLiteral(" from friends list?"),
                         QStringLiteral("Remove Friend"), true))
        m_model.RemoveFriend(row);
}

std::optional<Friends::Profile> Friends::BeginFriendsProfile(int row) {
    if (!ValidRow(row)) {
        m_prompts.Information(QStringLiteral("No friend selected."));
        return std::nullopt;
    }
    const FriendRow &r = m_model.Row(row);
    // The part of the tag before its first comma; rows built from the settings file or the
    // directory always carry that comma.
    const QByteArray lastUpdate = r.LastUpdate();
    Profile p;
    p.Name = QString::fromLatin1(r.Text);
    p.ID = QString::fromLatin1(r.ID);
    p.IP = QString::fromLatin1(r.IP);
    // Read back from the icon index, so a friend showing a mood picture is reported as Online.
    p.Status = QString::fromLatin1(PresenceName(r.Icon));
    p.LastUpdate =
        lastUpdate.isEmpty() ? QStringLiteral("Not Refreshed") : QString::fromLatin1(lastUpdate);
    p.EMail = QString::fromLatin1(r.EMail());
    p.Icon = m_icons.Icon(r.Icon);
    return p;
}

}  // namespace quorvex
