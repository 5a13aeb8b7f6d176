#pragma once
// One client's TCP connection: greets it, cuts its byte stream into packets, hands each
// request to the RequestHandler and writes the replies back strictly in request order, even
// when a later look-up is ready before an earlier login's hash. It owns its socket and
// timers, enforces the per-connection limits and deletes itself once closed.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <deque>

#include "net/reassembler.h"
#include "requesthandler.h"

class QTcpSocket;

namespace quorvex::directory {

class ClientConnection : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int idleTimeoutMs = 120 * 1000;       // no request for this long closes the connection
        qsizetype maxRequestBytes = 4096;     // a bigger packet closes the connection
        qsizetype maxBytesWithoutRequest = 64 * 1024;
        int quietMs = 40;                     // a held packet piece goes on after this silence
        int maxQueuedReplies = 32;            // reading pauses while this many are outstanding
        qint64 maxUnsentBytes = 256 * 1024;   // ... or while the peer leaves this much unread
    };

    ClientConnection(quint64 number, QTcpSocket *socket, RequestHandler &handler, Limits limits,
                     QObject *parent = nullptr);
    ~ClientConnection() override;

    quint64 number() const { return m_number; }
    // Greets the client; called once its owner has connected the signals.
    void start();
    // Closes at once, dropping replies not yet written; reason goes to the log.
    void closeFor(const QByteArray &reason);

signals:
    void logLine(const QString &line);
    // Emitted once when the connection is over; the object deletes itself afterwards.
    void finished(quorvex::directory::ClientConnection *connection);

private slots:
    void readSome();

private:
    struct Pending {
        quint64 sequence;
        bool ready = false;
        QByteArray packet;  // the enciphered reply, ready for the wire
    };

    void onPacket(const QByteArray &packet);
    void onReplyReady(quint64 sequence, const QByteArray &what,
                      const RequestHandler::Outcome &outcome);
    void writeReadyReplies();
    bool paused() const;
    void resumeLater();
    void ignore(const QByteArray &packet, const QByteArray &why);
    void onIdle();
    void end(const QByteArray &why);
    void log(const QByteArray &text);

    const quint64 m_number;
    QTcpSocket *m_socket;
    RequestHandler &m_handler;
    const Limits m_limits;
    const QHostAddress m_peer;
    const QByteArray m_peerText;
    PacketReassembler m_reassembler;
    QTimer m_quietTimer;
    QTimer m_idleTimer;
    std::deque<Pending> m_pending;
    quint64 m_nextSequence = 0;
    qsizetype m_bytesWithoutRequest = 0;
    bool m_resumePosted = false;
    bool m_ended = false;
};

}  // namespace quorvex::directory
