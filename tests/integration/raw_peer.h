#pragma once
// Peers driven by hand on raw sockets: they send exactly the packets a test scripts and record
// what they receive.

#include <QTcpSocket>
#include <memory>
#include <optional>

#include "net/cipher.h"
#include "net/packet.h"
#include "net/reassembler.h"
#include "support/testsupport.h"

namespace quorvex::test {

// A hand-driven peer on a raw socket.
class RawPeer {
public:
    // Owns the socket either way: a caller's own, or one a server accepted.
    explicit RawPeer(QTcpSocket *socket) : m_owned(socket), m_socket(socket) {
        QObject::connect(m_socket, &QTcpSocket::readyRead, [this] {
            for (const QByteArray &p : m_rx.feed(m_socket->readAll()))
                received.append(DecryptText(p, kDefaultKey));
        });
    }
    void Send(const QByteArray &code, const QByteArray &body = {}) {
        m_socket->write(EncipheredPacket(code, body));
        m_socket->flush();
    }
    // Waits for a packet of the given code; returns its body.
    std::optional<QByteArray> Expect(const QByteArray &code) {
        std::optional<QByteArray> body;
        WaitUntil([&] {
            for (qsizetype k = 0; k < received.size(); ++k)
                if (received[k].mid(kHeaderLength, code.size()) == code) {
                    body = received[k].mid(kHeaderLength + code.size());
                    received.remove(0, k + 1);
                    return true;
                }
            return false;
        });
        return body;
    }
    bool WaitClosed() {
        return WaitUntil([&] { return m_socket->state() == QAbstractSocket::UnconnectedState; });
    }
    QList<QByteArray> received;

protected:
    std::unique_ptr<QTcpSocket> m_owned;
    QTcpSocket *m_socket;
    PacketReassembler m_rx;
};

class RawCaller : public RawPeer {
public:
    RawCaller(const QByteArray &host, quint16 port) : RawPeer(new QTcpSocket) {
        m_socket->connectToHost(QString::fromLatin1(host), port);
    }
};

}  // namespace quorvex::test
