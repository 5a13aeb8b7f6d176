#pragma once
// Notifier on the freedesktop notification service (org.freedesktop.Notifications on the
// session bus). Calls are asynchronous: nothing waits for the service. A click on a
// notification (its "default" action) runs the Activate given with it, as long as the
// service still knows it. Without a session bus or a service, notifications are dropped.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <deque>
#include <utility>

#include "core/notifier.h"

namespace quorvex {

class DBusNotifier : public QObject, public Notifier {
    Q_OBJECT
public:
    // At most this many notifications keep their click action; older ones lose it.
    static constexpr size_t kMaxPending = 32;
    // Chat text longer than this is cut short in the notification.
    static constexpr int kMaxBody = 200;

    explicit DBusNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                          QObject *parent = nullptr);

    void IncomingCall(const QString &caller, Activate onClick) override;
    void MessageLeft(const QString &sender, Activate onClick) override;
    void ChatText(const QString &sender, const QString &text, Activate onClick) override;
    void FileOffered(const QString &sender, const QString &fileName, Activate onClick) override;
    void FileReceived(const QString &fileName, Activate onClick) override;

    // The body as it goes to the service: control characters made blanks, cut to length and,
    // when the service reads markup, escaped.
    QString Body(const QString &text, int limit = kMaxBody) const;
    // Whether the service has said how it shows bodies (until then they are escaped).
    bool CapabilitiesKnown() const { return m_capabilitiesKnown; }

private slots:
    void OnActionInvoked(uint id, const QString &action);
    void OnNotificationClosed(uint id, uint reason);

private:
    enum class Urgency : uchar { Low = 0, Normal = 1, Critical = 2 };
    void Notify(const QString &summary, const QString &body, const QString &category,
                Urgency urgency, Activate onClick);

    QDBusConnection m_bus;
    bool m_markup = true;  // escape until the service says it shows bodies as plain text
    bool m_capabilitiesKnown = false;
    std::deque<std::pair<uint, Activate>> m_pending;
};

}  // namespace quorvex
