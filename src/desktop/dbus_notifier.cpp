/*
 * Sends desktop notifications through the freedesktop notification service over D-Bus and runs a
 * caller's Activate when its notification is clicked. Each public notifier method builds its text
 * with Body and passes it to Notify, which sends an asynchronous Notify call. When the reply
 * brings back the service's id, that id is queued in m_pending together with its Activate. The
 * ActionInvoked and NotificationClosed signals subscribed in the constructor look the id up there,
 * then run or drop the action and remove the entry. A GetCapabilities reply decides whether bodies
 * are escaped as markup.
 */
#include "desktop/dbus_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace quorvex {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppId = QStringLiteral("org.quorvex.Quorvex");
// The action key sent with each clickable notification and matched in OnActionInvoked; any other
// action key from the service is ignored.
const QString kDefaultAction = QStringLiteral("default");

}  // namespace

DBusNotifier::DBusNotifier(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)) {
    // Without a connection no signals are subscribed and no capabilities are asked for; Notify
    // checks the same condition, so every notification is then dropped.
    if (!m_bus.isConnected()) return;
    // Only the service's own signals count: the sender is checked against its name.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(OnActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(OnNotificationClosed(uint, uint)));
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                            QStringLiteral("GetCapabilities"));
    // The watcher is parented to this object so it lives until the reply arrives; the lambda then
    // schedules its deletion.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QStringList> reply = *w;
        // On an error reply m_markup keeps its default of true and m_capabilitiesKnown stays
        // false, so bodies go on being escaped.
        if (!reply.isError()) {
            m_markup = reply.value().contains(QStringLiteral("body-markup"));
            m_capabilitiesKnown = true;
        }
        w->deleteLater();
    });
}

QString DBusNotifier::Body(const QString &text, int limit) const {
    QString body = text;
    // Line ends stay; other control characters would show as boxes or confuse the service.
    while (body.endsWith(QLatin1Char('\n')) || body.endsWith(QLatin1Char('\r'))) body.chop(1);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar &c : body)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\n')) || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    // The cut counts UTF-16 units: a 250-unit text with the default limit of 200 becomes its first
    // 200 units plus an ellipsis, 201 in all. Escaping happens after the cut, so entities can make
    // the result longer.
    if (body.size() > limit) body = body.left(limit) + QChar(0x2026);
    // Bodies may be read as markup: a name like "<img src=...>" must stay text.
    return m_markup ? body.toHtmlEscaped() : body;
}

void DBusNotifier::IncomingCall(const QString &caller, Activate onClick) {
    // Calls go out as critical; every other kind here is sent as normal.
    Notify(QStringLiteral("Incoming call"), Body(QStringLiteral("%1 is calling you.").arg(caller)),
           QStringLiteral("im"), Urgency::Critical, std::move(onClick));
}

void DBusNotifier::MessageLeft(const QString &sender, Activate onClick) {
    Notify(QStringLiteral("New message"),
           Body(QStringLiteral("%1 left you a message.").arg(sender)),
           QStringLiteral("im.received"), Urgency::Normal, std::move(onClick));
}

void DBusNotifier::ChatText(const QString &sender, const QString &text, Activate onClick) {
    Notify(QStringLiteral("Chat"), Body(QStringLiteral("%1: %2").arg(sender, text)),
           QStringLiteral("im.received"), Urgency::Normal, std::move(onClick));
}

void DBusNotifier::FileOffered(const QString &sender, const QString &fileName, Activate onClick) {
    Notify(QStringLiteral("File offered"),
           Body(QStringLiteral("%1 offers you the file %2.").arg(sender, fileName)),
           QStringLiteral("transfer"), Urgency::Normal, std::move(onClick));
}

void DBusNotifier::FileReceived(const QString &fileName, Activate onClick) {
    Notify(QStringLiteral("File received"),
           Body(QStringLiteral("The file %1 has arrived.").arg(fileName)),
           QStringLiteral("transfer.complete"), Urgency::Normal, std::move(onClick));
}

void DBusNotifier::Notify(const QString &summary, const QString &body, const QString &category,
                          Urgency urgency, Activate onClick) {
    if (!m_bus.isConnected()) return;
    QStringList actions;
    // Actions travel as key and label pairs; without a callback none is requested and the
    // notification never enters m_pending.
    if (onClick) actions << kDefaultAction << QStringLiteral("Show");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), kAppId);
    hints.insert(QStringLiteral("category"), category);
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(urgency)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Arguments in the order Notify takes them: application name, a replaces-id of 0 for a new
    // notification, icon, summary, body, actions, hints and an expire timeout of -1, which leaves
    // the duration to the service.
    call << QStringLiteral("Quorvex") << uint(0) << kAppId << summary << body << actions << hints
         << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, onClick = std::move(onClick)](QDBusPendingCallWatcher *w) {
                const QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                if (reply.isError() || !onClick) return;
                // The reply value is the service's id for the notification. With 32 entries held,
                // a 33rd pushes out the oldest.
                m_pending.emplace_back(reply.value(), onClick);
                if (m_pending.size() > kMaxPending) m_pending.pop_front();
            });
}

void DBusNotifier::OnActionInvoked(uint id, const QString &action) {
    if (action != kDefaultAction) return;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->first != id) continue;
        // The action is copied and its entry erased before it runs, and the loop returns right
        // after, so the callback never sees its own entry and the erased iterator is not used
        // again.
        const Activate activate = it->second;
        m_pending.erase(it);
        activate();
        return;
    }
}

// The close reason is ignored: whatever it is, the id loses its action, so a later click signal
// for it finds nothing.
void DBusNotifier::OnNotificationClosed(uint id, uint) {
    // Closed after a click: the click is delivered first, so the action has already run.
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        if (it->first == id) {
            m_pending.erase(it);
            return;
        }
}

}  // namespace quorvex
