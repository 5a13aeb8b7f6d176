#pragma once
// A real directory server on 127.0.0.1 with an ephemeral port and a database in a temporary
// folder, and a small client that speaks the wire format over a real socket.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>

#include "clock.h"
#include "directoryserver.h"
#include "net/cipher.h"
#include "net/packet.h"
#include "net/reassembler.h"
#include "sqliteuserstore.h"
#include "support/testsupport.h"
#include "support/wire_peer.h"

namespace quorvex::directory::test {

// One client connection. Replies are kept as the text after the "!" type character
// ("R142", "Q1,alice,..."), or "<not a reply>" when the packet is no directory reply.
class Client {
public:
    // from picks the loopback address the connection comes from.
    explicit Client(quint16 port, const QHostAddress &from = {})
        // The server writes each reply whole, so every read is handed on at once, long or not.
        : m_peer(QHostAddress::LocalHost, port, from, PacketReassembler::Limits{1 << 20, 1 << 20}) {
    }

    // Waits for the ready reply the server greets with.
    bool greeted() { return next() == "!"; }

    void sendRaw(const QByteArray &bytes) { m_peer.SendRaw(bytes); }
    void send(const QByteArray &code, const QByteArray &body) { m_peer.Send(code, body); }
    // The next reply not yet taken, or "<none>" when none comes in time.
    QByteArray next(int timeoutMs = 5000) {
        if (!quorvex::test::WaitUntil([&] { return m_peer.received.size() > m_taken; }, timeoutMs))
            return "<none>";
        return Reply(m_peer.received[m_taken++]);
    }
    QByteArray ask(const QByteArray &code, const QByteArray &body) {
        send(code, body);
        return next();
    }
    int unreadReplies() const { return static_cast<int>(m_peer.received.size() - m_taken); }
    bool waitClosed(int timeoutMs = 5000) { return m_peer.WaitClosed(timeoutMs); }
    QTcpSocket &socket() { return *m_peer.socket(); }

private:
    static QByteArray Reply(const QByteArray &plain) {
        const bool ok = plain.startsWith(PacketIDHeader()) && plain.size() > kHeaderLength &&
                        plain[kHeaderLength] == '!';
        return ok ? plain.mid(kHeaderLength + 1) : QByteArray("<not a reply>");
    }

    quorvex::test::WirePeer m_peer;
    qsizetype m_taken = 0;
};

// A clock that stands still until the test moves it on.
class FakeClock final : public Clock {
public:
    qint64 monotonicMs() const override { return m_ms; }
    qint64 epochSeconds() const override { return m_epochStart + m_ms / 1000; }
    void advance(qint64 ms) { m_ms += ms; }

private:
    qint64 m_ms = 0;
    qint64 m_epochStart = QDateTime::currentSecsSinceEpoch();
};

class DirectoryTest : public ::testing::Test {
protected:
    // Fast hashes and short limits; each test changes what it needs before startServer().
    static DirectoryServer::Options TestOptions() {
        DirectoryServer::Options o;
        o.address = QHostAddress::LocalHost;
        o.port = 0;
        o.hashLimits = PasswordHasher::Limits::Minimum();
        o.hashThreads = 2;
        o.connection.quietMs = 200;
        return o;
    }

    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // The server logs while it closes, so it goes before the log and the folder do.
    void TearDown() override { m_server.reset(); }

    QString dbPath() const { return m_dir.filePath(QStringLiteral("users.sqlite")); }

    void startServer(DirectoryServer::Options options = TestOptions()) {
        QString error;
        std::unique_ptr<SqliteUserStore> store = SqliteUserStore::Open(dbPath(), &error);
        ASSERT_TRUE(store) << error.toStdString();
        startServer(std::move(store), options);
    }
    void startServer(std::unique_ptr<UserStore> store, DirectoryServer::Options options) {
        m_server = std::make_unique<DirectoryServer>(std::move(store), options);
        QObject::connect(m_server.get(), &DirectoryServer::logLine,
                         [this](const QString &line) { m_log.append(line); });
        QString error;
        ASSERT_TRUE(m_server->listen(&error)) << error.toStdString();
    }
    void stopServer() { m_server.reset(); }

    std::unique_ptr<Client> connect() {
        auto client = std::make_unique<Client>(m_server->serverPort());
        EXPECT_TRUE(client->greeted());
        return client;
    }
    bool logHas(const QString &part) const { return m_log.filter(part).size() > 0; }

    // Registers name with password and returns the new ID as text.
    QByteArray registerUser(Client &c, const QByteArray &name, const QByteArray &password) {
        const QByteArray reply = c.ask("R", name + ',' + password);
        EXPECT_TRUE(reply.startsWith("R1")) << reply.constData();
        return reply.mid(2);
    }

    FakeClock m_clock;  // used by the servers whose options name it
    QTemporaryDir m_dir;
    std::unique_ptr<DirectoryServer> m_server;
    QStringList m_log;
};

}  // namespace quorvex::directory::test
