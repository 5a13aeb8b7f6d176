#pragma once
// The real directory server in the test process, on 127.0.0.1 with a free port and a database
// in a temporary folder, plus a plain wire client for setting up users behind the clients'
// backs.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>

#include "directoryserver.h"
#include "net/cipher.h"
#include "net/fields.h"
#include "net/packet.h"
#include "sqliteuserstore.h"
#include "support/client_harness.h"

namespace quorvex::test {

class RealDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace directory;
        QString error;
        auto store = SqliteUserStore::Open(m_dir.filePath(QStringLiteral("users.sqlite")), &error);
        ASSERT_TRUE(store) << error.toStdString();
        DirectoryServer::Options o;
        o.address = QHostAddress::LocalHost;
        o.port = 0;
        o.hashLimits = PasswordHasher::Limits::Minimum();
        o.hashThreads = 2;
        o.connection.quietMs = 200;  // requests ending in a password wait for it
        m_server = std::make_unique<DirectoryServer>(std::move(store), o);
        ASSERT_TRUE(m_server->listen(&error)) << error.toStdString();
    }
    void TearDown() override { m_server.reset(); }

    quint16 port() const { return m_server->serverPort(); }

    // One request on a fresh connection, as a client sends it; the reply's text after the
    // header and "!" (for example "R142"), or "" when none came.
    QByteArray Ask(const QByteArray &code, const QByteArray &body) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port());
        QByteArray got;
        auto readReply = [&] {
            got += s.readAll();
            return got.size() >= kHeaderLength + 2;
        };
        if (!WaitUntil(readReply)) return {};  // the ready reply
        got.clear();
        s.write(EncipheredPacket(code, body));
        if (!WaitUntil(readReply)) return {};
        return DecryptText(got, kDefaultKey).mid(kHeaderLength + 1);
    }
    // Registers a user and returns the new ID.
    QByteArray AddUser(const QByteArray &name, const QByteArray &password = "pw") {
        const QByteArray reply = Ask("R", name + "," + password);
        EXPECT_TRUE(reply.startsWith("R1")) << reply.constData();
        return reply.mid(2);
    }
    // Publishes a presence (1 offline, 2 online, 4 message mode) and a mood for a user.
    void SetPresence(const QByteArray &id, int presence, int mood,
                     const QByteArray &password = "pw") {
        const QByteArray reply = Ask("L", id + "," + password + "," + QByteArray::number(presence) +
                                              "," + QByteArray::number(mood) + ",127.0.0.1,0");
        EXPECT_TRUE(reply.startsWith("L1")) << reply.constData();
    }

    static bool Idle(TestClient &c) {
        for (int i = 1; i <= kMaxSlots; ++i)
            if (c.g().Connections[i].Status != 0) return false;
        return true;
    }
    static QString Msg(QWidget *w) { return w->findChild<QLabel *>("lblMsg")->text(); }

    QTemporaryDir m_dir;
    std::unique_ptr<directory::DirectoryServer> m_server;
};

}  // namespace quorvex::test
