#pragma once
// A scripted stand-in for the directory server on 127.0.0.1: it greets each connection with
// the ready reply (or stays silent), records every request in clear text and answers with
// whatever the script returns for it.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

#include "net/cipher.h"
#include "net/packet.h"
#include "net/reassembler.h"

namespace quorvex::test {

class FakeDirectory : public QObject {
public:
    // The reply to one request: code and data after the "!" type, e.g. "L1127.0.0.1"; an
    // empty result sends nothing.
    std::function<QByteArray(const QByteArray &request)> script;
    bool greet = true;                // send the ready reply on connect
    QList<QByteArray> requests;       // every request after its header, in clear
    int connections = 0;

    explicit FakeDirectory(const QHostAddress &address = QHostAddress::LocalHost) {
        m_server.listen(address, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++connections;
                s->setParent(this);
                auto *rx = new PacketReassembler;
                connect(s, &QObject::destroyed, [rx] { delete rx; });
                connect(s, &QTcpSocket::readyRead, this, [this, s, rx] {
                    for (const QByteArray &p : rx->feed(s->readAll())) OnPacket(s, p);
                    if (rx->holding()) OnPacket(s, rx->flush());
                });
                if (greet) s->write(EncipheredPacket("!!"));
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool listening() const { return m_server.isListening(); }
    void Stop() { m_server.close(); }

private:
    void OnPacket(QTcpSocket *s, const QByteArray &packet) {
        const QByteArray clear = DecryptText(packet, kDefaultKey);
        const QByteArray request = clear.mid(kHeaderLength);
        requests.append(request);
        const QByteArray reply = script ? script(request) : QByteArray();
        if (!reply.isEmpty()) s->write(EncipheredPacket("!" + reply));
    }

    QTcpServer m_server;
};

}  // namespace quorvex::test
