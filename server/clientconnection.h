#pragma once
// One client's TCP connection: greets it, cuts its byte stream into packets and hands the
// requests to the RequestHandler one after the other, each only once the one before it has
// been answered, so that replies keep request order and a look-up sent after a login sees
// that login. Other connections are not held up meanwhile: a login waits for its hash off
// the event loop. It owns its socket and timers, enforces the per-connection limits and
// deletes itself once closed.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <deque>

#include "keystream.h"
#include "net/reassembler.h"
#include "requesthandler.h"

class QTcpSocket;

namespace quorvex::directory {

class ClientConnection : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int idleTimeoutMs = 120 * 1000;    // no request for this long closes the connection
        qsizetype maxRequestBytes = 4096;  // a bigger packet closes the connection
        qsizetype maxBytesWithoutRequest = 64 * 1024;
        int quietMs = 1500;          // a request not known to be whole goes on after this silence,
        int settleMs = 40;           // one that holds its fields but may still grow, after this
        int maxQueuedRequests = 32;  // reading pauses while this many are waiting
        qint64 maxUnsentBytes = 256 * 1024;  // ... or while the peer leaves this much unread
    };

    ClientConnection(quint64 number, QTcpSocket *socket, RequestHandler &handler,
                     const DefaultKeystream &keystream, Limits limits, QObject *parent = nullptr);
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
    void onPacket(const QByteArray &packet);
    void serveWaiting();
    void onReplyReady(const QByteArray &what, const RequestHandler::Outcome &outcome);
    bool paused() const;
    void resumeLater();
    void ignore(const QByteArray &packet, const QByteArray &why);
    void writeReply(const QByteArray &reply);
    void onIdle();
    void end(const QByteArray &why);
    void log(const QByteArray &text);

    const quint64 m_number;
    QTcpSocket *m_socket;
    RequestHandler &m_handler;
    const DefaultKeystream &m_keystream;
    const Limits m_limits;
    const QHostAddress m_peer;
    const QByteArray m_peerText;
    PacketReassembler m_reassembler;
    QTimer m_quietTimer;
    QTimer m_idleTimer;
    std::deque<Request> m_waiting;  // received, not yet handed to the handler
    bool m_busy = false;            // a request is with the handler
    bool m_serving = false;         // serveWaiting() is on the stack
    qsizetype m_bytesWithoutRequest = 0;
    bool m_resumePosted = false;
    bool m_ended = false;
};

}  // namespace quorvex::directory
