#include "friends/friends.h"

#include "core/client.h"
#include "core/prompts.h"
#include "directory/directory_client.h"

namespace quorvex {

Friends::Friends(Client &client, QString iconFolder, QObject *parent)
    : QObject(parent), m_client(client), m_iconFolder(std::move(iconFolder)) {
    m_model.SetIcons(&m_icons);
    InstallHooks();
}

QIcon Friends::OwnIcon() const {
    const ConnectionRecord &me = m_client.global().Me();
    return m_icons.Icon(IconIndexFor(me.UserStatus, me.Mood));
}

void Friends::InstallHooks() {
    Client::Hooks &h = m_client.hooks();
    Global &g = m_client.global();
    h.LoadIcons = [this] {
        m_icons.LoadIcons(m_iconFolder, [this](const QByteArray &l) { m_client.SendLog(l); });
    };
    h.SetupFriendsList = [&g] { g.ScanIndex = -1; };
    h.FillFriendsList = [this, &g] {
        m_model.FillFriendsList(g.FriendsStore);
        // From here on the list is the only copy of the friends.
        g.FriendsStore.clear();
    };
    h.SetUserMood = [this] { emit ownIconChanged(OwnIcon()); };
    h.FriendsForSave = [this] { return m_model.ToFriendRecords(); };
    h.FriendCount = [this] { return m_model.rowCount(); };
    h.FriendName = [this](int row) {
        return row >= 1 && row <= m_model.rowCount() ? m_model.Row(row - 1).Text : QByteArray();
    };
    h.FriendID = [this](int row) {
        return row >= 1 && row <= m_model.rowCount() ? m_model.Row(row - 1).ID : QByteArray();
    };
    h.UpdateFriend = [this](const QByteArray &id, const QByteArray &name, const QByteArray &ip,
                            int status, int mood, const QByteArray &lastUpdate,
                            const QByteArray &email) {
        m_model.UpdateFriend(id, name, ip, status, mood, lastUpdate, email);
    };
}

int Friends::BeginRefreshFriends() {
    Global &g = m_client.global();
    g.bScanAfterLogin = true;
    g.ScanIndex = -1;
    return m_client.directory().LoginUser(0, true);
}

void Friends::BeginLookupFriend(int row) {
    Prompts &prompts = m_client.prompts();
    if (m_client.RequestRunning()) {
        prompts.Information(QStringLiteral("Quorvex is currently online with a Directory Server."),
                            Prompts::Icon::None);
        return;
    }
    if (m_client.global().bCallInProgress) {
        prompts.Information(QStringLiteral("You can only make one call at a time."),
                            Prompts::Icon::None);
        return;
    }
    if (!ValidRow(row)) {
        prompts.Information(QStringLiteral("No friend selected to lookup."));
        return;
    }
    m_client.global().NextWhoIsTarget = m_model.Row(row).ID;
    m_client.directory().WhoIsUser2(0, false);
}

void Friends::RemoveFriendFromList(int row) {
    Prompts &prompts = m_client.prompts();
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
        m_client.prompts().Information(QStringLiteral("No friend selected."));
        return std::nullopt;
    }
    const FriendRow &r = m_model.Row(row);
    const QByteArray lastUpdate = r.LastUpdate();
    Profile p;
    p.Name = QString::fromLatin1(r.Text);
    p.ID = QString::fromLatin1(r.ID);
    p.IP = QString::fromLatin1(r.IP);
    p.Status = QString::fromLatin1(PresenceName(r.Icon));
    p.LastUpdate =
        lastUpdate.isEmpty() ? QStringLiteral("Not Refreshed") : QString::fromLatin1(lastUpdate);
    p.EMail = QString::fromLatin1(r.EMail());
    p.Icon = m_icons.Icon(r.Icon);
    return p;
}

}  // namespace quorvex
