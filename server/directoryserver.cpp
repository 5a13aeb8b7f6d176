/*
 * Accepts TCP connections and runs each one as a ClientConnection that shares one request handler,
 * keystream, throttle, hasher and store pool with the others. The constructor sends the pool's job
 * timings to the metrics and the listener's new connections to acceptPending. acceptPending
 * refuses a socket over the total or per-address limit and otherwise records it in m_connections
 * and m_perAddress. A connection's finished signal undoes both records, so close() only has to ask
 * each open connection to close.
 */
#include "directoryserver.h"

#include <QTcpSocket>

namespace quorvex::directory {

// The embedded store is wrapped in a StorePool, so both constructors end in the same setup.
DirectoryServer::DirectoryServer(std::unique_ptr<UserStore> store, Options options, QObject *parent)
    : DirectoryServer(std::make_unique<StorePool>(std::move(store)), options, parent) {}

DirectoryServer::DirectoryServer(std::unique_ptr<StorePool> pool, Options options, QObject *parent)
    : QObject(parent),
      m_options(options),
      m_pool(std::move(pool)),
      m_throttle(options.throttle),
      m_hasher(std::make_unique<PasswordHasher>(options.hashLimits, options.hashThreads)),
      m_handler(*m_pool, *m_hasher, m_throttle, m_metrics, options.requests, options.clock) {
    m_pool->onJobTimed = [this](double seconds) { m_metrics.observeStore(seconds); };
    connect(m_pool.get(), &StorePool::logLine, this, &DirectoryServer::logLine);
    connect(&m_server, &QTcpServer::newConnection, this, &DirectoryServer::acceptPending);
}

DirectoryServer::~DirectoryServer() {
    close();
    // The hasher and the store's workers go first: they wait for running jobs and drop
    // their answers, which would otherwise reach a handler that is being torn down.
    m_hasher.reset();
    m_pool.reset();
}

QByteArray DirectoryServer::metricsText() const {
    Metrics::Gauges g;
    g.openConnections = connectionCount();
    g.hashQueue = m_hasher->pending();
    g.storeQueue = m_pool->pending();
    g.databaseReachable = m_pool->reachable();
    return m_metrics.exposition(g);
}

bool DirectoryServer::listen(QString *error) {
    if (m_server.listen(m_options.address, m_options.port)) {
        emit logLine(QStringLiteral("listening on %1 port %2")
                         .arg(m_options.address.toString())
                         .arg(m_server.serverPort()));
        return true;
    }
    *error = m_server.errorString();
    return false;
}

void DirectoryServer::close() {
    m_server.close();
    // Each connection leaves the set through its finished signal.
    const QSet<ClientConnection *> open = m_connections;
    for (ClientConnection *connection : open) connection->closeFor("directory stopping");
}

void DirectoryServer::acceptPending() {
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // The number goes up for refused sockets too, so log numbers count every accepted socket,
        // not only the ones served.
        const quint64 number = ++m_connectionNumber;
        if (connectionCount() >= m_options.maxConnections) {
            emit logLine(QStringLiteral("#%1 %2 refused: %3 connections open, the limit")
                             .arg(number)
                             .arg(QString::fromLatin1(SeenAddress(socket->peerAddress())))
                             .arg(connectionCount()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const QByteArray address = SeenAddress(socket->peerAddress());
        // operator[] creates the entry at zero for a new address, and the reference lets the check
        // and the increment share one lookup.
        int &fromAddress = m_perAddress[address];
        if (fromAddress >= m_options.maxPerAddress) {
            emit logLine(QStringLiteral("#%1 %2 refused: %3 connections open from this address, "
                                        "the limit")
                             .arg(number)
                             .arg(QString::fromLatin1(address))
                             .arg(fromAddress));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The count is checked before it is raised. With maxPerAddress 50, the 50th connection
        // sees 49 and is taken, and the 51st sees 50 and is refused.
        ++fromAddress;
        auto *connection = new ClientConnection(number, socket, m_handler, m_keystream,
                                                m_options.connection, this);
        m_connections.insert(connection);
        connect(connection, &ClientConnection::logLine, this, &DirectoryServer::logLine);
        connect(connection, &ClientConnection::finished, this,
                [this, address](ClientConnection *c) {
                    m_connections.remove(c);
                    if (--m_perAddress[address] <= 0) m_perAddress.remove(address);
                });
        // Called after the signals are connected, so the "connected" line reaches logLine.
        connection->start();
    }
}

}  // namespace quorvex::directory
