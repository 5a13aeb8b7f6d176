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
#include <limits>
#include <memory>
#include <vector>

#include "net/packet.h"
#include "support/wire_peer.h"

namespace quorvex::test {

class FakeDirectory : public QObject {
public:
    // The reply to one request: code and data after the "!" type, e.g. "L1127.0.0.1"; an
    // empty result sends nothing.
    std::function<QByteArray(const QByteArray &request)> script;
    bool greet = true;           // send the ready reply on connect
    QList<QByteArray> requests;  // every request after its header, in clear
    int connections = 0;

    explicit FakeDirectory(const QHostAddress &address = QHostAddress::LocalHost) {
        m_server.listen(address, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++connections;
                // The client writes each request in one go: whatever a read ends with is a
                // whole request, however long the read.
                auto peer = std::make_unique<WirePeer>(
                    s, PacketReassembler::Limits{std::numeric_limits<qsizetype>::max()});
                WirePeer &p = *peer;
                p.onPacket = [this, &p](const QByteArray &packet) { OnPacket(p, packet); };
                if (greet) p.Send("!!");
                m_peers.push_back(std::move(peer));
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool listening() const { return m_server.isListening(); }
    void Stop() { m_server.close(); }

private:
    void OnPacket(WirePeer &peer, const QByteArray &packet) {
        const QByteArray request = packet.mid(kHeaderLength);
        requests.append(request);
        const QByteArray reply = script ? script(request) : QByteArray();
        if (!reply.isEmpty()) peer.Send("!" + reply);
    }

    QTcpServer m_server;
    std::vector<std::unique_ptr<WirePeer>> m_peers;  // one a connection; each owns its socket
};

}  // namespace quorvex::test
