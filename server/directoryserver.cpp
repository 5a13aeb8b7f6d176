#include "directoryserver.h"

#include <QTcpSocket>

namespace quorvex::directory {

DirectoryServer::DirectoryServer(std::unique_ptr<UserStore> store, Options options,
                                 QObject *parent)
    : QObject(parent),
      m_options(options),
      m_store(std::move(store)),
      m_throttle(options.throttle),
      m_hasher(std::make_unique<PasswordHasher>(options.hashLimits, options.hashThreads)),
      m_handler(*m_store, *m_hasher, m_throttle, options.requests) {
    connect(&m_server, &QTcpServer::newConnection, this, &DirectoryServer::acceptPending);
}

DirectoryServer::~DirectoryServer() {
    close();
    // The hasher goes first: it waits for running hashes and drops their answers, which
    // would otherwise reach a handler and store that are being torn down.
    m_hasher.reset();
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
        auto *connection =
            new ClientConnection(number, socket, m_handler, m_keystream, m_options.connection, this);
        m_connections.insert(connection);
        connect(connection, &ClientConnection::logLine, this, &DirectoryServer::logLine);
        connect(connection, &ClientConnection::finished, this,
                [this](ClientConnection *c) { m_connections.remove(c); });
        connection->start();
    }
}

}  // namespace quorvex::directory
