#pragma once
// The directory server: listens, takes connections up to a limit, and gives each its own
// ClientConnection. Everything runs on the thread that owns it; only password hashing runs
// on the hasher's workers.

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <memory>

#include "clientconnection.h"
#include "metrics.h"
#include "passwordhasher.h"
#include "requesthandler.h"
#include "storepool.h"
#include "throttle.h"
#include "userstore.h"

namespace quorvex::directory {

class DirectoryServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::LocalHost;
        quint16 port = 5000;  // 0 lets the system choose; see serverPort()
        int maxConnections = 1000;
        // Connections open at once from one address, well below the total so that one
        // address cannot keep every other user out.
        int maxPerAddress = 50;
        ClientConnection::Limits connection;
        PasswordHasher::Limits hashLimits = PasswordHasher::Limits::Default();
        int hashThreads = 0;  // see PasswordHasher
        Throttle::Options throttle;
        RequestHandler::Options requests;
        // Where requests read the time; the system's clock when null. Must outlive the server.
        const Clock *clock = nullptr;
    };

    // An embedded store, used on this thread.
    DirectoryServer(std::unique_ptr<UserStore> store, Options options, QObject *parent = nullptr);
    // A store behind a network, used on the pool's workers.
    DirectoryServer(std::unique_ptr<StorePool> pool, Options options, QObject *parent = nullptr);
    ~DirectoryServer() override;

    // Starts listening; false with *error set when the address cannot be bound.
    bool listen(QString *error);
    quint16 serverPort() const { return m_server.serverPort(); }
    int connectionCount() const { return static_cast<int>(m_connections.size()); }
    // The counters in the Prometheus text format.
    QByteArray metricsText() const;
    bool storeReachable() const { return m_pool->reachable(); }

    // Stops listening and closes every connection.
    void close();

signals:
    // One line per connection event and per request; never holds a password.
    void logLine(const QString &line);

private:
    void acceptPending();

    Options m_options;
    Metrics m_metrics;
    std::unique_ptr<StorePool> m_pool;
    Throttle m_throttle;
    std::unique_ptr<PasswordHasher> m_hasher;
    RequestHandler m_handler;
    DefaultKeystream m_keystream;
    QTcpServer m_server;
    QSet<ClientConnection *> m_connections;
    QHash<QByteArray, int> m_perAddress;  // open connections by the address they come from
    quint64 m_connectionNumber = 0;
};

}  // namespace quorvex::directory
