// The desktop notifier against a real session bus: a private dbus-daemon and a notification
// service of the test's own that records what it is asked and can report clicks.

#include "desktop/dbus_notifier.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>
#include <memory>
#include <vector>

#include "support/testsupport.h"

namespace quorvex::test {

// The service side of org.freedesktop.Notifications.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify call as the service received it; the replaced id and the time-out arguments are
    // not kept.
    struct Call {
        QString app, icon, summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    // Calls in arrival order; the id handed back for the call at index i is i + 101, so the first
    // notification is 101 and the second 102, which the tests use when they emit clicks.
    std::vector<Call> calls;
    QStringList capabilities;

public slots:
    // Set by StartBoth before the notifier connects, so the notifier's own query returns this
    // list.
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &app, uint, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int) {
        calls.push_back({app, icon, summary, body, actions, hints});
        return static_cast<uint>(calls.size()) + 100;  // ids the service chooses
    }
    void CloseNotification(uint) {}
    // QtDBus sends non-const reference parameters back as output arguments, so the three strings
    // travel along with the returned name.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("recorder");
    }

signals:
    // Exported with ExportAllSignals, so emitting these from a test puts a real bus signal out
    // from the service's connection.
    void ActionInvoked(uint id, const QString &action);
    void NotificationClosed(uint id, uint reason);
};

namespace {

class DBusNotifierTest : public ::testing::Test {
protected:
    // --print-address writes the new bus's address as the first line on stdout, which the wait
    // reads; --nofork keeps the daemon a child that TearDown can kill. If no line comes, the
    // daemon's stderr explains the failure.
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        ASSERT_FALSE(daemon.isEmpty()) << "dbus-daemon is needed (package dbus)";
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        ASSERT_TRUE(m_daemon.waitForStarted());
        ASSERT_TRUE(WaitUntil([&] { return m_daemon.canReadLine(); }))
            << m_daemon.readAllStandardError().constData();
        m_address = QString::fromLatin1(m_daemon.readLine().trimmed());
    }
    // The notifier goes first while its connection is still up, then every named connection is
    // dropped, and the daemon is killed last.
    void TearDown() override {
        m_notifier.reset();
        for (const QString &name : m_connections) QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    // Each name makes a connection of its own, so service, program and the forging program are
    // distinct peers on the bus; the names are kept for TearDown.
    QDBusConnection Connect(const QString &name) {
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

    // The service on the bus first, then the program's notifier, which asks for capabilities.
    void StartBoth(const QStringList &capabilities) {
        // Capabilities must be in place before the notifier exists, since it asks for them at
        // start; the wait for CapabilitiesKnown makes later Notify calls follow them.
        service.capabilities = capabilities;
        QDBusConnection bus = Connect(QStringLiteral("service"));
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(bus.registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), &service,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QDBusConnection program = Connect(QStringLiteral("program"));
        ASSERT_TRUE(program.isConnected());
        m_notifier = std::make_unique<DBusNotifier>(program);
        ASSERT_TRUE(WaitUntil([&] { return m_notifier->CapabilitiesKnown(); }));
    }
    // At least n, since calls only accumulate over a test.
    bool WaitCalls(size_t n) {
        return WaitUntil([&] { return service.calls.size() >= n; });
    }

    NotificationService service;
    std::unique_ptr<DBusNotifier> m_notifier;

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

TEST_F(DBusNotifierTest, CallerNameArrivesAsTextAndTheClickComesBack) {
    StartBoth({QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")});
    int clicks = 0;
    // With body-markup advertised, the angle brackets, quotes and ampersand in the name must
    // arrive as entities, as checked below.
    m_notifier->IncomingCall(QStringLiteral("Bob <img src=\"x\"> & co"), [&] { ++clicks; });
    ASSERT_TRUE(WaitCalls(1));
    const NotificationService::Call &c = service.calls[0];
    EXPECT_EQ(c.app, QStringLiteral("Quorvex"));
    EXPECT_EQ(c.icon, QStringLiteral("org.quorvex.Quorvex"));
    EXPECT_EQ(c.summary, QStringLiteral("Incoming call"));
    // The service reads markup: the peer's name must reach it as text.
    EXPECT_EQ(c.body, QStringLiteral("Bob &lt;img src=&quot;x&quot;&gt; &amp; co is calling you."));
    EXPECT_EQ(c.actions.value(0), QStringLiteral("default"));
    EXPECT_EQ(c.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("org.quorvex.Quorvex"));
    // Urgency 2 is the critical level of the notification spec.
    EXPECT_EQ(c.hints.value(QStringLiteral("urgency")).toInt(), 2);

    // 101 is the id given to the first Notify.
    emit service.ActionInvoked(101, QStringLiteral("default"));
    ASSERT_TRUE(WaitUntil([&] { return clicks == 1; }));
    // The click is used once; closing after it changes nothing.
    emit service.NotificationClosed(101, 2);
    emit service.ActionInvoked(101, QStringLiteral("default"));
    // The second notification gets id 102 and its callback adds 10: ending at 11 proves the first
    // callback ran once, since a repeat after the close would make it 12.
    m_notifier->MessageLeft(QStringLiteral("Ann"), [&] { clicks += 10; });
    ASSERT_TRUE(WaitCalls(2));
    emit service.ActionInvoked(102, QStringLiteral("default"));
    ASSERT_TRUE(WaitUntil([&] { return clicks == 11; }));
}

// Only the body capability: no markup, so text goes unescaped, with the trailing CR LF dropped and
// control characters and tabs turned into spaces, as the cases show.
TEST_F(DBusNotifierTest, PlainServiceGetsPlainBodiesCutShort) {
    StartBoth({QStringLiteral("body")});
    // In the third case "B: " plus 300 letters is 303 characters, cut to kMaxBody and ended with
    // an ellipsis, U+2026.
    const QString longText = QString(300, QLatin1Char('a'));
    struct Case {
        std::function<void()> send;
        QString summary, body;
    } cases[] = {
        {[&] { m_notifier->ChatText(QStringLiteral("Bob"), QStringLiteral("a <b> c\r\n"), {}); },
         QStringLiteral("Chat"), QStringLiteral("Bob: a <b> c")},
        {[&] { m_notifier->ChatText(QStringLiteral("Bob"), QStringLiteral("x\x01y\tz"), {}); },
         QStringLiteral("Chat"), QStringLiteral("Bob: x y z")},
        {[&] { m_notifier->ChatText(QStringLiteral("B"), longText, {}); }, QStringLiteral("Chat"),
         (QStringLiteral("B: ") + longText).left(DBusNotifier::kMaxBody) + QChar(0x2026)},
        {[&] { m_notifier->FileOffered(QStringLiteral("Ann"), QStringLiteral("a.txt"), {}); },
         QStringLiteral("File offered"), QStringLiteral("Ann offers you the file a.txt.")},
        {[&] { m_notifier->FileReceived(QStringLiteral("b.txt"), {}); },
         QStringLiteral("File received"), QStringLiteral("The file b.txt has arrived.")},
    };
    // n counts notifications so far; each case must add exactly the nth call, checked against its
    // summary and body.
    size_t n = 0;
    for (const Case &k : cases) {
        k.send();
        ASSERT_TRUE(WaitCalls(++n));
        EXPECT_EQ(service.calls[n - 1].summary, k.summary);
        EXPECT_EQ(service.calls[n - 1].body, k.body);
        // Without a click action, nothing to click.
        EXPECT_TRUE(service.calls[n - 1].actions.isEmpty());
    }
}

TEST_F(DBusNotifierTest, OnlyTheServiceCanClick) {
    StartBoth({QStringLiteral("body"), QStringLiteral("actions")});
    QStringList clicked;
    m_notifier->IncomingCall(QStringLiteral("Bob"), [&] { clicked << QStringLiteral("Bob"); });
    m_notifier->IncomingCall(QStringLiteral("Cy"), [&] { clicked << QStringLiteral("Cy"); });
    ASSERT_TRUE(WaitCalls(2));

    // Another program on the bus claims Bob's notification was clicked.
    QDBusConnection other = Connect(QStringLiteral("other"));
    // Sent from the other connection with the service's path and interface, so only the sender
    // tells it apart from a real click.
    QDBusMessage fake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                   QStringLiteral("org.freedesktop.Notifications"),
                                                   QStringLiteral("ActionInvoked"));
    // 101 is the id of Bob's notification, the first of the two.
    fake << uint(101) << QStringLiteral("default");
    ASSERT_TRUE(other.send(fake));
    // A round trip to the bus: the forged signal has been routed before the service's.
    other.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));

    // 102 is Cy's; the wait ends on the first click of either kind, and a list holding only Cy
    // shows the forged click on Bob, routed first, did nothing.
    emit service.ActionInvoked(102, QStringLiteral("default"));
    ASSERT_TRUE(WaitUntil([&] { return !clicked.isEmpty(); }));
    EXPECT_EQ(clicked, QStringList{QStringLiteral("Cy")});
}

}  // namespace
}  // namespace quorvex::test

#include "dbus_notifier_test.moc"
