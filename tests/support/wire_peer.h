#pragma once
// The other end of a connection, played by a test on a real socket: it sends exactly the bytes
// the test scripts and keeps everything it receives, both as the byte stream and as packets
// (cut at their marks and deciphered under the built-in key).

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpSocket>
#include <functional>
#include <optional>

#include "net/cipher.h"
#include "net/packet.h"
#include "net/reassembler.h"
#include "support/run_until.h"
#include "support/testsupport.h"

namespace quorvex::test {

class WirePeer {
public:
    // Dials to:port, from a loopback address of its own when from is given. limits: how the
    // received stream is cut into packets.
    WirePeer(const QHostAddress &to, quint16 port, const QHostAddress &from = {},
             PacketReassembler::Limits limits = {})
        : WirePeer(new QTcpSocket, limits) {
        if (!from.isNull()) m_socket->bind(from, 0);
        m_socket->connectToHost(to, port);
    }
    // Speaks on a socket a server of the test accepted, and owns it from now on.
    explicit WirePeer(QTcpSocket *accepted, PacketReassembler::Limits limits = {})
        : m_socket(accepted), m_rx(limits) {
        QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, [this] { Pull(); });
    }
    WirePeer(const WirePeer &) = delete;
    WirePeer &operator=(const WirePeer &) = delete;
    ~WirePeer() { delete m_socket.data(); }

    QTcpSocket *socket() const { return m_socket; }

    // ---- sending
    // Writes the bytes and hands them to the system at once.
    void SendRaw(const QByteArray &bytes) {
        m_socket->write(bytes);
        m_socket->flush();
    }
    // One packet enciphered whole under the built-in key.
    void Send(const QByteArray &code, const QByteArray &body = {}) {
        SendRaw(EncipheredPacket(code, body));
    }
    // Writes the bytes and runs the event loop until the socket has written them all, so
    // that each piece leaves on its own.
    void DeliverRaw(const QByteArray &bytes) {
        m_socket->write(bytes);
        RunUntil([&] { return m_socket->bytesToWrite() == 0; }, 2000);
    }
    void Deliver(const QByteArray &code, const QByteArray &body = {}) {
        DeliverRaw(EncipheredPacket(code, body));
    }

    // ---- receiving packets
    // Deciphered packets (header included) not yet taken by Expect, oldest first.
    QList<QByteArray> received;
    // When set, each deciphered packet goes here as it arrives instead of into received: a
    // peer that answers as it is spoken to.
    std::function<void(const QByteArray &packet)> onPacket;
    // Waits for a packet of the given code, drops it and what came before it, and returns its
    // body; nullopt when none came.
    std::optional<QByteArray> Expect(const QByteArray &code, int timeoutMs = 5000) {
        std::optional<QByteArray> body;
        WaitUntil(
            [&] {
                for (qsizetype k = 0; k < received.size(); ++k)
                    if (received[k].mid(kHeaderLength, code.size()) == code) {
                        body = received[k].mid(kHeaderLength + code.size());
                        received.remove(0, k + 1);
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return body;
    }

    // ---- receiving the stream
    // Every byte received so far.
    QByteArray Received() {
        Pull();
        return m_stream;
    }
    // What came, each enciphered packet deciphered (cut at the enciphered header only).
    QByteArray Plain() {
        const QByteArray got = Received();
        QByteArray out;
        const QByteArray &mark = EncipheredHeader();
        qsizetype at = got.indexOf(mark);
        while (at >= 0) {
            const qsizetype next = got.indexOf(mark, at + 1);
            out += DecryptText(got.mid(at, next < 0 ? -1 : next - at), kDefaultKey);
            at = next;
        }
        return out;
    }
    bool WaitFor(const QByteArray &plainText, int timeoutMs = 5000) {
        return RunUntil([&] { return Plain().contains(plainText); }, timeoutMs);
    }
    bool WaitRaw(const QByteArray &bytes, int timeoutMs = 5000) {
        return RunUntil([&] { return Received().contains(bytes); }, timeoutMs);
    }

    bool WaitClosed(int timeoutMs = 5000) {
        return WaitUntil([&] { return m_socket->state() == QAbstractSocket::UnconnectedState; },
                         timeoutMs);
    }

private:
    // Takes in whatever the socket holds.
    void Pull() {
        if (!m_socket) return;
        const QByteArray bytes = m_socket->readAll();
        if (bytes.isEmpty()) return;
        m_stream += bytes;
        for (const QByteArray &p : m_rx.feed(bytes)) {
            QByteArray packet = DecryptText(p, kDefaultKey);
            if (onPacket)
                onPacket(packet);
            else
                received.append(std::move(packet));
        }
    }

    QPointer<QTcpSocket> m_socket;
    PacketReassembler m_rx;
    QByteArray m_stream;
};

}  // namespace quorvex::test
