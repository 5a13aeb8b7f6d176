#include "clientconnection.h"

#include <QPointer>
#include <QTcpSocket>

#include "net/cipher.h"
#include "net/packet.h"
#include "net/shapes.h"

namespace quorvex::directory {

namespace {
// Enough for several requests per read, small enough that a flood stays in the kernel.
constexpr qint64 kReadChunk = 16 * 1024;
}  // namespace

ClientConnection::ClientConnection(quint64 number, QTcpSocket *socket, RequestHandler &handler,
                                   const DefaultKeystream &keystream, Limits limits,
                                   QObject *parent)
    : QObject(parent),
      m_number(number),
      m_socket(socket),
      m_handler(handler),
      m_keystream(keystream),
      m_limits(limits),
      m_peer(socket->peerAddress()),
      m_peerText(SeenAddress(socket->peerAddress()) + ':' + QByteArray::number(socket->peerPort())),
      // A piece held back past the request limit is handed on (and refused) at once. A request
      // goes on once it is whole for its code, however the network cut it.
      m_reassembler(PacketReassembler::Limits{1024, limits.maxRequestBytes + 1},
                    [&keystream](QByteArrayView piece, qsizetype) {
                        return DirectoryRequestWholeness(keystream.apply(piece));
                    }) {
    m_socket->setParent(this);
    // Qt stops pulling from the kernel once this much is buffered, so a peer that floods
    // while its replies are outstanding only fills its own TCP window.
    m_socket->setReadBufferSize(kReadChunk);

    m_quietTimer.setSingleShot(true);
    connect(&m_quietTimer, &QTimer::timeout, this, [this] {
        const QByteArray piece = m_reassembler.flush();
        if (!piece.isEmpty()) onPacket(piece);
    });
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(m_limits.idleTimeoutMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &ClientConnection::onIdle);

    connect(m_socket, &QTcpSocket::readyRead, this, &ClientConnection::readSome);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (!paused()) resumeLater();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { end("closed by the client"); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError)
            end("closed on error: " + m_socket->errorString().toUtf8());
    });
}

void ClientConnection::start() {
    log("connected");
    // The directory speaks first: the ready reply tells the client to send its request.
    m_socket->write(m_keystream.apply(PlainPacket("!", "!")));
    m_idleTimer.start();
}

ClientConnection::~ClientConnection() = default;

void ClientConnection::log(const QByteArray &text) {
    emit logLine(QStringLiteral("#%1 %2 %3")
                     .arg(m_number)
                     .arg(QString::fromLatin1(m_peerText), QString::fromLatin1(text)));
}

bool ClientConnection::paused() const {
    return m_ended || static_cast<int>(m_waiting.size()) >= m_limits.maxQueuedRequests ||
           m_socket->bytesToWrite() > m_limits.maxUnsentBytes;
}

void ClientConnection::resumeLater() {
    if (m_resumePosted || m_ended || m_socket->bytesAvailable() <= 0) return;
    m_resumePosted = true;
    QMetaObject::invokeMethod(this, "readSome", Qt::QueuedConnection);
}

void ClientConnection::readSome() {
    m_resumePosted = false;
    while (!paused() && m_socket->bytesAvailable() > 0) {
        const QByteArray chunk = m_socket->read(kReadChunk);
        for (const QByteArray &packet : m_reassembler.feed(chunk)) {
            onPacket(packet);
            if (m_ended) return;
        }
    }
    if (m_reassembler.holding())
        m_quietTimer.start(m_reassembler.settling() ? m_limits.settleMs : m_limits.quietMs);
    else
        m_quietTimer.stop();
}

void ClientConnection::onPacket(const QByteArray &packet) {
    if (m_ended) return;
    if (packet.size() > m_limits.maxRequestBytes)
        return closeFor("sent a packet of " + QByteArray::number(packet.size()) +
                        " bytes, over the " + QByteArray::number(m_limits.maxRequestBytes) +
                        "-byte request limit");
    if (packet.startsWith(QByteArrayView(PacketIDHeader()))) return ignore(packet, "unenciphered");
    const std::optional<Request> request = ParseRequest(m_keystream.apply(packet));
    if (!request) return ignore(packet, "no request");
    if (!RequestHandler::IsKnown(request->code))
        return ignore(packet, "unknown request code \"" + Printable(request->code, 2) + '"');

    m_bytesWithoutRequest = 0;
    m_idleTimer.start();
    m_waiting.push_back(*request);
    serveWaiting();
}

void ClientConnection::serveWaiting() {
    // A handler that answers at once re-enters through onReplyReady; the loop here then
    // takes the next request instead of recursing.
    if (m_serving) return;
    m_serving = true;
    QPointer<ClientConnection> self(this);
    while (self && !m_ended && !m_busy && !m_waiting.empty()) {
        const Request request = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_busy = true;
        m_handler.handle(request, m_peer,
                         [self, what = RequestHandler::Describe(request)](
                             const RequestHandler::Outcome &outcome) {
                             // The client may have gone while a password was being hashed.
                             if (self) self->onReplyReady(what, outcome);
                         });
    }
    if (self) m_serving = false;
}

void ClientConnection::ignore(const QByteArray &packet, const QByteArray &why) {
    log("ignored " + QByteArray::number(packet.size()) + " bytes: " + why);
    m_bytesWithoutRequest += packet.size();
    if (m_bytesWithoutRequest > m_limits.maxBytesWithoutRequest)
        closeFor("sent " + QByteArray::number(m_bytesWithoutRequest) +
                 " bytes without a valid request, over the " +
                 QByteArray::number(m_limits.maxBytesWithoutRequest) + "-byte limit");
}

void ClientConnection::onReplyReady(const QByteArray &what,
                                    const RequestHandler::Outcome &outcome) {
    if (m_ended) return;
    // The log shows the reply code with its sub-code digit, not the data after it.
    const bool hasSubCode =
        !outcome.reply.isEmpty() && QByteArrayView("RLUP").contains(outcome.reply[0]);
    log(what + " -> " + Printable(outcome.reply.left(hasSubCode ? 2 : 1), 2) +
        (outcome.note.isEmpty() ? QByteArray() : " (" + outcome.note + ')'));
    if (!outcome.reply.isEmpty()) writeReply(outcome.reply);
    m_idleTimer.start();
    m_busy = false;
    serveWaiting();
    if (!paused()) resumeLater();
}

void ClientConnection::writeReply(const QByteArray &reply) {
    QByteArray wire = m_keystream.apply(PlainPacket("!", reply));
    if (InnerMarkAt(wire) >= 0) {
        // A stored text would put a packet mark inside: the client would cut the reply there
        // and take what follows for a second reply. Send it without the fields that do that.
        QList<int> dropped;
        const QByteArray safe = ReplyWithoutMarks(reply, &dropped);
        QByteArray numbers;
        for (int k : dropped) numbers += (numbers.isEmpty() ? "" : ",") + QByteArray::number(k);
        if (safe.isEmpty()) {
            log("reply not sent: it would hold a packet mark");
            return;
        }
        log("dropped field " + numbers + " of the reply: it would put a packet mark inside");
        wire = m_keystream.apply(PlainPacket("!", safe));
    }
    m_socket->write(wire);
}

void ClientConnection::onIdle() {
    // A request still being answered is not idleness on the client's part.
    if (m_busy || !m_waiting.empty()) return m_idleTimer.start();
    closeFor("idle for " + QByteArray::number(m_limits.idleTimeoutMs) + " ms");
}

void ClientConnection::closeFor(const QByteArray &reason) {
    if (m_ended) return;
    log(reason + ", closing");
    end("closed by the directory");
}

void ClientConnection::end(const QByteArray &why) {
    if (m_ended) return;
    m_ended = true;
    m_quietTimer.stop();
    m_idleTimer.stop();
    m_waiting.clear();
    log(why);
    m_socket->disconnect(this);
    m_socket->abort();
    emit finished(this);
    deleteLater();
}

}  // namespace quorvex::directory
