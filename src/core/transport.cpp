#include "core/transport.h"

#include <sys/ioctl.h>

#include <QNetworkInterface>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <typeindex>

#include "net/address.h"
#include "net/cipher.h"
#include "net/packet.h"
#include "net/shapes.h"

namespace quorvex {

// The socket, timers and buffers of one slot while it is in use.
class SlotControls : public QObject {
public:
    SlotControls() {
        quiet.setSingleShot(true);
        stuck.setSingleShot(true);
        handshake.setSingleShot(true);
    }
    QTcpSocket *socket = nullptr;
    QTcpServer *server = nullptr;
    bool everConnected = false;
    bool accepted = false;  // a caller taken from the listen server of slot 0
    QTimer handshake;       // bounds an accepted caller's call set-up
    PacketReassembler rx;
    // The held piece deciphered as far as the whole-packet test has seen it, and the
    // keystreams that carry on from there.
    QByteArray rxPlain;
    QByteArray rxPassword;
    std::optional<Rc4Keystream> rxDefault;
    std::optional<Rc4Keystream> rxSecure;
    QTimer quiet;  // a held packet piece goes on when this fires
    QTimer timer;  // the slot's own timer (directory time-outs)
    QByteArray timerTag;
    QTimer stuck;  // bounds the send in flight
    std::deque<QByteArray> queue;
    qint64 queuedBytes = 0;  // in queue, not yet handed to the socket
    bool overBound = false;  // closing for too much output; nothing more is queued
    qint64 inFlight = 0;
    bool raw = false;  // reads go out whole through rawData()
    bool closeWhenSent = false;
    bool sending = false;  // a packet is on its way; the next waits for its completion
    // What other parts keep for this connection (Transport::StateOf); it goes with the slot.
    std::map<std::type_index, std::unique_ptr<SlotState>> states;
};

namespace {

constexpr int kMaxPort = 65535;
// Qt pulls at most this much from the kernel per slot before it is read, so a peer that sends
// faster than we read fills its own TCP window, not our memory.
constexpr qint64 kReadBufferBytes = 256 * 1024;
// The header and type character travel under the built-in key on a secured connection.
constexpr qsizetype kSecuredFrom = 10;

// Bytes received on a socket that nobody has read yet, in the system's buffer or in Qt's.
qint64 UnreadBytes(QTcpSocket *socket) {
    if (!socket) return 0;
    int waiting = 0;
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0 || ::ioctl(static_cast<int>(fd), FIONREAD, &waiting) != 0) waiting = 0;
    return socket->bytesAvailable() + waiting;
}

}  // namespace

Transport::Transport(Global &global, QObject *parent) : Transport(global, Options{}, parent) {}

Transport::Transport(Global &global, Options options, QObject *parent)
    : QObject(parent), m_g(global), m_options(options) {
    m_slots[0] = new SlotControls;
    m_slots[0]->setParent(this);
}

Transport::~Transport() {
    for (SlotControls *&ctl : m_slots) {
        if (!ctl) continue;
        if (ctl->socket) ctl->socket->disconnect();
        if (ctl->server) ctl->server->disconnect();
        delete ctl;
        ctl = nullptr;
    }
}

QByteArray Transport::Dotted(const QHostAddress &address) { return DottedAddress(address); }

QByteArray Transport::MachineAddress() {
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString().toLatin1();
    return "127.0.0.1";
}

// ---- slot life -----------------------------------------------------------------------------

int Transport::AllocateSlot(const QByteArray &userName, const QByteArray &ipAddress, qint32 port,
                            int status) {
    const int i = m_g.AllocateSlot(userName, ipAddress, port, status);
    if (i > 0) LoadControls(i);
    return i;
}

SlotControls *Transport::LoadControls(int i) {
    if (m_slots[i]) UnloadControls(i);
    auto *ctl = new SlotControls;
    // Owned by the transport until it is gone, also after the slot closes and while its
    // deletion waits for the event loop: a loop that stops first must not leak it.
    ctl->setParent(this);
    ctl->rx = PacketReassembler(m_options.reassembly,
                                [this, i, ctl](QByteArrayView piece, qsizetype known) {
                                    return PieceWholeness(i, ctl, piece, known);
                                });
    m_slots[i] = ctl;
    connect(&ctl->quiet, &QTimer::timeout, ctl, [this, i, ctl] {
        if (m_slots[i] != ctl) return;
        // Bytes that came in while the event loop was busy elsewhere mean the sender has not
        // gone quiet: the read that is due takes them, and the rest of the packet with them.
        if (UnreadBytes(ctl->socket) > 0) {
            ctl->quiet.start(ctl->rx.settling() ? m_options.settleMs : m_options.quietMs);
            return;
        }
        Deliver(i, ctl, {ctl->rx.flush()});
    });
    connect(&ctl->handshake, &QTimer::timeout, ctl, [this, i, ctl] { OnHandshakeTimeout(i, ctl); });
    connect(&ctl->stuck, &QTimer::timeout, ctl, [this, i, ctl] { OnStuck(i, ctl); });
    connect(&ctl->timer, &QTimer::timeout, ctl, [this, i, ctl] {
        if (m_slots[i] == ctl) emit timerTick(i);
    });
    return ctl;
}

void Transport::UnloadControls(int i) {
    SlotControls *ctl = m_slots[i];
    if (!ctl || i == 0) return;
    m_slots[i] = nullptr;
    ctl->quiet.stop();
    ctl->timer.stop();
    ctl->stuck.stop();
    ctl->handshake.stop();
    if (QTcpSocket *s = ctl->socket) {
        s->disconnect();
        // The transport keeps the socket while it lingers to send what is left, so it goes
        // with the transport at the latest.
        s->setParent(this);
        ctl->socket = nullptr;
        if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() > 0) {
            // Let what was already written leave before the socket goes.
            connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
            QTimer::singleShot(5000, s, [s] {
                s->abort();
                s->deleteLater();
            });
            s->disconnectFromHost();
        } else {
            s->abort();
            s->deleteLater();
        }
    }
    if (QTcpServer *srv = ctl->server) {
        srv->disconnect();
        srv->close();
    }
    // The slot may be closing from inside one of its own signals; delete it afterwards.
    ctl->deleteLater();
}

void Transport::AttachSocket(int i, SlotControls *ctl, QTcpSocket *s) {
    s->setParent(ctl);
    s->setReadBufferSize(kReadBufferBytes);
    ctl->socket = s;
    // Every write is one whole packet and most wait for an answer: holding small ones back
    // for coalescing only adds a delayed acknowledgement to every exchange.
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    ctl->everConnected = s->state() == QAbstractSocket::ConnectedState;
    connect(s, &QTcpSocket::connected, ctl, [ctl] { ctl->everConnected = true; });
    connect(s, &QTcpSocket::readyRead, ctl, [this, i, ctl] { OnReadyRead(i, ctl); });
    connect(s, &QTcpSocket::bytesWritten, ctl,
            [this, i, ctl](qint64 n) { OnBytesWritten(i, ctl, n); });
    connect(s, &QTcpSocket::disconnected, ctl, [this, i, ctl] { OnDisconnected(i, ctl); });
    // Queued: a failure may be reported from inside connectToHost, before the caller is done.
    connect(
        s, &QTcpSocket::errorOccurred, ctl, [this, i, ctl] { OnSocketError(i, ctl); },
        Qt::QueuedConnection);
}

int Transport::Dial(const QByteArray &userName, const QByteArray &host, qint32 port, int status) {
    const int i = AllocateSlot(userName, host, 0, status);
    if (i == 0) return 0;
    SlotControls *ctl = m_slots[i];
    AttachSocket(i, ctl, new QTcpSocket);
    // Calls and file connections leave from the address the user set, when it is one of this
    // computer's, so the peer sees the same address the directory publishes.
    if (status == StatusAwaitingOutgoing || status == StatusFileTransfer) {
        const QHostAddress local(QString::fromLatin1(m_g.LocalIP));
        if (!local.isNull() && QNetworkInterface::allAddresses().contains(local))
            ctl->socket->bind(local, 0);
        else if (!local.isNull() && local.isLoopback() &&
                 local.protocol() == QAbstractSocket::IPv4Protocol)
            ctl->socket->bind(local, 0);  // all of 127.0.0.0/8 belongs to this computer
    }
    if (host.isEmpty() || port < 1 || port > kMaxPort) {
        // Nothing to dial: fail the way a refused connection does.
        const bool noHost = host.isEmpty();
        QTimer::singleShot(0, ctl, [this, i, ctl, noHost] {
            if (m_slots[i] != ctl) return;
            const QString error =
                noHost ? QStringLiteral("Host not found") : QStringLiteral("Port out of range");
            const int number = noHost ? QAbstractSocket::HostNotFoundError
                                      : QAbstractSocket::SocketAddressNotAvailableError;
            Log(m_g.Connections[i].LogName() + ": Unable to connect - " + error.toLatin1());
            emit dialFailed(i, error, number);
            CloseLine(i, true);
        });
    } else {
        ctl->socket->connectToHost(QString::fromLatin1(host), static_cast<quint16>(port));
    }
    emit connectionAdded(i);
    return i;
}

void Transport::OnSocketError(int i, SlotControls *ctl) {
    if (m_slots[i] != ctl || !ctl->socket) return;
    if (ctl->everConnected) return;  // a connection that ends closes through disconnected()
    const QString error = ctl->socket->errorString();
    Log(m_g.Connections[i].LogName() + ": Unable to connect - " + error.toLatin1());
    emit dialFailed(i, error, ctl->socket->error());
    CloseLine(i, true);
}

void Transport::OnDisconnected(int i, SlotControls *ctl) {
    if (m_slots[i] != ctl) return;
    // Whatever arrived before the close is still a packet.
    if (ctl->rx.holding()) Deliver(i, ctl, {ctl->rx.flush()});
    if (m_slots[i] == ctl) CloseLine(i, false);
}

// ---- listening -----------------------------------------------------------------------------

bool Transport::Listen(SlotControls *ctl, const QByteArray &ip, qint32 port, QString *error,
                       int *errorNumber) {
    const QHostAddress address(QString::fromLatin1(ip));
    if (address.isNull() || port < 0 || port > kMaxPort) {
        *errorNumber = QAbstractSocket::SocketAddressNotAvailableError;
        *error = address.isNull()
                     ? QStringLiteral("The address is not valid: %1").arg(QString::fromLatin1(ip))
                     : QStringLiteral("The port is out of range: %1").arg(port);
        return false;
    }
    if (!ctl->server) {
        ctl->server = new QTcpServer(ctl);
        const int i =
            static_cast<int>(std::find(m_slots.begin(), m_slots.end(), ctl) - m_slots.begin());
        connect(ctl->server, &QTcpServer::newConnection, ctl,
                [this, i, ctl] { OnNewConnection(i, ctl); });
    }
    // Binding and listening are one step here, so a port in use fails like a failed Listen.
    if (ctl->server->listen(address, static_cast<quint16>(port))) return true;
    *errorNumber = ctl->server->serverError();
    *error = ctl->server->errorString();
    return false;
}

void Transport::StartServer() {
    ConnectionRecord &me = m_g.Me();
    if (!m_serverEverStarted) emit firstServerStart();
    if (!m_g.LocalIP.isEmpty()) me.IPAddress = m_g.LocalIP;
    if (me.IPAddress.isEmpty()) me.IPAddress = MachineAddress();
    if (m_g.LocalIP.isEmpty()) m_g.LocalIP = me.IPAddress;
    if (m_g.LocalPort > 0) me.Port = m_g.LocalPort;
    if (me.Port == 0) me.Port = kDefaultLocalPort;

    SlotControls *ctl = m_slots[0];
    if (ctl->server && ctl->server->isListening()) {
        Log("Unable to start Quorvex Server.");
        return;
    }
    m_serverEverStarted = true;
    QString error;
    int errorNumber = 0;
    if (!Listen(ctl, me.IPAddress, me.Port, &error, &errorNumber)) {
        Log("Unable to start Quorvex Server.");
        Log("Err #" + QByteArray::number(errorNumber) + " - " + error.toLatin1());
        return;
    }
    emit connectionAdded(0);
    me.Status = StatusListenServer;
    Log("Quorvex started on " + me.IPAddress + " [" + QByteArray::number(me.Port) + "]");
}

void Transport::CloseListenSocket() {
    SlotControls *ctl = m_slots[0];
    const bool wasListening = ctl->server && ctl->server->isListening();
    if (ctl->server) ctl->server->close();
    // Nothing listens any more: the own status must not say so until a listen succeeds.
    ConnectionRecord &me = m_g.Me();
    if (me.Status == StatusListenServer) me.Status = StatusOffline;
    if (wasListening) emit connectionRemoved(0);
}

bool Transport::IsOwnAddress(const QByteArray &ip) {
    const QHostAddress address(QString::fromLatin1(ip));
    if (address.isNull()) return false;
    // Every 127.x.y.z address answers on this machine's loopback interface.
    if (address.isLoopback()) return true;
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.isEqual(address, QHostAddress::TolerantConversion)) return true;
    return false;
}

int Transport::SetupListenServer(int index, const QByteArray &ip, qint32 port, int status,
                                 int fileIndex, bool /*bSecure*/,
                                 const QByteArray &securePassword) {
    const QByteArray name = (status == StatusFileServer && index >= 0 && index <= kMaxSlots)
                                ? m_g.Connections[index].UserName
                                : QByteArray("Listen Server");
    const int slot = AllocateSlot(name, ip, port, status);
    if (slot == 0) return 0;
    SlotControls *ctl = m_slots[slot];
    QString error;
    int errorNumber = 0;
    if (!Listen(ctl, ip, port, &error, &errorNumber)) {
        Log("Unable to start Quorvex File Server.");
        Log("Err #" + QByteArray::number(errorNumber) + " - " + error.toLatin1());
        // A slot that does not listen is no file server: give it back.
        m_g.Connections[slot].Status = StatusFree;
        UnloadControls(slot);
        return 0;
    }
    ConnectionRecord &c = m_g.Connections[slot];
    if (fileIndex >= 1 && fileIndex <= kMaxTransfers) c.UserID = m_g.Transfers[fileIndex].FileName;
    c.SecurePassword = securePassword;
    c.Port = ctl->server->serverPort();
    c.IPAddress = Dotted(ctl->server->serverAddress());
    emit connectionAdded(slot);
    Log("Quorvex File Server started on " + c.IPAddress + " [" + QByteArray::number(c.Port) + "]");
    return slot;
}

void Transport::OnNewConnection(int index, SlotControls *ctl) {
    if (m_slots[index] != ctl || !ctl->server) return;
    while (QTcpSocket *s = ctl->server ? ctl->server->nextPendingConnection() : nullptr) {
        const QByteArray caller = Dotted(s->peerAddress());
        if (index == 0) {
            const int slot = AcceptCaller(s, caller, "", StatusIncomingRequest);
            if (slot == 0) continue;
            m_slots[slot]->handshake.start(m_options.handshakeMs);
            m_g.Connections[slot].IPAddress = caller;
            m_g.Connections[slot].ChatWinIndex = 0;
            emit connectionAdded(slot);
            emit incomingConnection(slot);
        } else if (m_g.Connections[index].Status == StatusFileServer) {
            // Every caller gets a slot of its own with the server's transfer and password, and
            // the greeting. The server listens on until the transfer has found its receiver
            // among them (the transfer closes it then), so an impostor who dials first cannot
            // take the receiver's place.
            const int slot =
                AcceptCaller(s, caller, m_g.Connections[index].UserName, StatusFileServer);
            if (slot == 0) continue;
            const ConnectionRecord &server = m_g.Connections[index];
            ConnectionRecord &c = m_g.Connections[slot];
            // As on the server's own slot: the address it listens on, its name and transfer.
            c.IPAddress = server.IPAddress;
            c.UserID = server.UserID;
            c.FileIndex = server.FileIndex;
            c.FilePassword = server.FilePassword;
            c.bPasswordAccepted = false;
            emit connectionAdded(slot);
            SendMsg(slot, PlainPacket("SW"));
            Log("Connection request for File Server.");
        } else {
            Log("<" + caller + "> Refused connection.  Port not in File Server mode.");
            s->abort();
            s->deleteLater();
        }
    }
}

int Transport::AcceptCaller(QTcpSocket *s, const QByteArray &caller, const QByteArray &userName,
                            int status) {
    const bool refused = RefuseCaller(caller);
    const int slot = refused ? 0 : AllocateSlot(userName, caller, 0, status);
    if (slot == 0) {
        if (!refused) Log("Unable to connect " + caller + ".");
        s->abort();
        s->deleteLater();
        return 0;
    }
    AttachSocket(slot, m_slots[slot], s);
    m_slots[slot]->accepted = true;  // counts against the slots callers may take
    return slot;
}

bool Transport::RefuseCaller(const QByteArray &caller) {
    int accepted = 0;
    int unfinished = 0;
    for (int i = 1; i <= kMaxSlots; ++i) {
        const SlotControls *ctl = m_slots[i];
        const ConnectionRecord &c = m_g.Connections[i];
        if (!ctl || !ctl->accepted || c.Status == StatusFree) continue;
        ++accepted;
        if (c.Status == StatusIncomingRequest && c.IPAddress == caller) ++unfinished;
    }
    if (unfinished >= m_options.maxUnfinishedPerAddress) {
        Log("Unable to connect " + caller + ": " + QByteArray::number(unfinished) +
            " of its calls are still being set up.");
        return true;
    }
    // The last slots stay free for what this program itself dials.
    if (accepted >= kMaxSlots - m_options.reservedSlots) {
        Log("Unable to connect " + caller + ".");
        return true;
    }
    return false;
}

void Transport::OnHandshakeTimeout(int index, SlotControls *ctl) {
    if (m_slots[index] != ctl || m_g.Connections[index].Status != StatusIncomingRequest) return;
    Log(m_g.Connections[index].LogName() +
        ": Call set-up not finished in time...Closing Connection.");
    CloseLine(index, false);
}

// ---- closing -------------------------------------------------------------------------------

void Transport::CloseLine(int index, bool bShowError) {
    if (m_g.bEnding || index < 0 || index > kMaxSlots) return;
    emit connectionRemoved(index);
    ConnectionRecord &c = m_g.Connections[index];
    if (c.Status > 0) {
        if (c.FileIndex > 0) {
            if (TransferRecord *t = m_g.TransferOf(index)) t->CloseFile();
            c.FileIndex = 0;
        }
        emit slotClosing(index, c.Status, bShowError);
        c.Status = StatusFree;
        if (index > 0) UnloadControls(index);
    }
    emit slotClosed(index);
    const QByteArray name = c.LogName();
    c.SecurePassword.clear();
    c.FilePassword.clear();
    Log(name + ": Disconnected");
}

// ---- sending -------------------------------------------------------------------------------

void Transport::SendMsg(int index, QByteArray &msg, bool bDisableEncrypt) {
    if (!bDisableEncrypt) msg = EncryptText(msg, kDefaultKey);
    // Writing nothing never completes, and the slot's queue would wait on it until the stuck
    // bound closed the connection.
    if (msg.isEmpty() || index < 1 || index > kMaxSlots) return;
    // File data leaves unenciphered on an upload connection, whose receiver takes the bytes by
    // their length without cutting at marks; every other packet must not hold a mark inside.
    const TransferRecord *transfer = m_g.TransferOf(index);
    const bool fileData = bDisableEncrypt && transfer && transfer->XferMode == 1;
    if (!fileData) {
        if (const qsizetype at = InnerMarkAt(msg); at >= 0) {
            Log(m_g.Connections[index].LogName() +
                ": Packet not sent: it holds a packet mark at byte " + QByteArray::number(at) +
                ".");
            return;
        }
    }
    SlotControls *ctl = m_slots[index];
    if (!ctl || m_g.Connections[index].Status <= 0 || !ctl->socket ||
        ctl->socket->state() != QAbstractSocket::ConnectedState || ctl->overBound)
        return;
    if (ctl->sending && ctl->queuedBytes + msg.size() > m_options.maxQueuedBytes) {
        // The peer reads nothing while we keep writing: give up on it rather than hold it all.
        ctl->overBound = true;
        Log(m_g.Connections[index].LogName() + ": More than " +
            QByteArray::number(m_options.maxQueuedBytes) +
            " bytes wait to be sent...Closing Connection.");
        // Not from inside the sender's own loop over its connections.
        QTimer::singleShot(0, ctl, [this, index, ctl] {
            if (m_slots[index] == ctl) CloseLine(index, false);
        });
        return;
    }
    ctl->queuedBytes += msg.size();
    ctl->queue.push_back(msg);
    Pump(ctl);
}

void Transport::Pump(SlotControls *ctl) {
    if (ctl->sending || ctl->queue.empty() || !ctl->socket) return;
    QByteArray packet = std::move(ctl->queue.front());
    ctl->queue.pop_front();
    ctl->queuedBytes -= packet.size();
    ctl->inFlight = packet.size();
    ctl->sending = true;
    ctl->stuck.start(m_options.stuckSendMs);
    ctl->socket->write(packet);
}

void Transport::OnBytesWritten(int index, SlotControls *ctl, qint64 bytes) {
    if (m_slots[index] != ctl) return;
    ctl->inFlight -= bytes;
    if (!ctl->sending) return;
    if (ctl->inFlight > 0) {
        // Still moving: a big packet on a slow link is not a stuck one.
        ctl->stuck.start(m_options.stuckSendMs);
        return;
    }
    ctl->sending = false;
    ctl->stuck.stop();
    Pump(ctl);
    if (ctl->sending) return;
    emit sendComplete(index);
    if (m_slots[index] == ctl && ctl->closeWhenSent) CloseLine(index, false);
}

bool Transport::IsSending(int index) const {
    return index >= 1 && index <= kMaxSlots && m_slots[index] && m_slots[index]->sending;
}

const SlotState *Transport::FoundState(int index, std::type_index type) const {
    if (index < 1 || index > kMaxSlots || !m_slots[index]) return nullptr;
    const auto &states = m_slots[index]->states;
    const auto found = states.find(type);
    return found == states.end() ? nullptr : found->second.get();
}

std::unique_ptr<SlotState> *Transport::HeldState(int index, std::type_index type) {
    if (index < 1 || index > kMaxSlots || !m_slots[index]) return nullptr;
    return &m_slots[index]->states[type];
}

void Transport::CloseWhenSent(int index) {
    if (!IsLoaded(index) || index < 1) {
        CloseLine(index, false);
        return;
    }
    SlotControls *ctl = m_slots[index];
    if (!ctl->sending && ctl->queue.empty()) {
        CloseLine(index, false);
        return;
    }
    ctl->closeWhenSent = true;
}

void Transport::OnStuck(int index, SlotControls *ctl) {
    if (m_slots[index] != ctl) return;
    Log(RemoteHostIP(index) + " stuck sending...Closing Connection.");
    ctl->sending = false;
    CloseLine(index, false);
    m_g.Connections[index].Status = StatusFree;
}

// ---- receiving -----------------------------------------------------------------------------

void Transport::OnReadyRead(int index, SlotControls *ctl) {
    if (m_slots[index] != ctl || !ctl->socket) return;
    const QByteArray data = ctl->socket->readAll();
    if (data.isEmpty()) return;
    if (ctl->raw) {
        emit rawData(index, data);
        return;
    }
    if (m_g.InDownloadMode(index)) {
        // The file receiver puts data packets together by their length itself.
        QList<QByteArray> pieces;
        if (ctl->rx.holding()) pieces.append(ctl->rx.flush());
        pieces.append(data);
        ctl->quiet.stop();
        Deliver(index, ctl, pieces);
        return;
    }
    const QList<QByteArray> packets = ctl->rx.feed(data);
    if (ctl->rx.holding())
        ctl->quiet.start(ctl->rx.settling() ? m_options.settleMs : m_options.quietMs);
    else
        ctl->quiet.stop();
    Deliver(index, ctl, packets);
}

Wholeness Transport::PieceWholeness(int index, SlotControls *ctl, QByteArrayView piece,
                                    qsizetype known) {
    if (piece.startsWith(QByteArrayView(kPacketIdHeaderBytes, kHeaderLength)))
        return ClientPacketWholeness(piece);
    const QByteArray &password = m_g.Connections[index].SecurePassword;
    if (known == 0 || known != ctl->rxPlain.size() || password != ctl->rxPassword) {
        ctl->rxPlain.clear();
        ctl->rxPassword = password;
        ctl->rxDefault.emplace(QByteArrayView(kDefaultKey));
        ctl->rxSecure.reset();
        if (!password.isEmpty()) ctl->rxSecure.emplace(password);
    }
    // Only the bytes that came since the last look are deciphered: a piece that trickles in
    // costs no more than one that arrives at once.
    const qsizetype from = ctl->rxPlain.size();
    ctl->rxPlain.append(piece.sliced(from));
    char *d = ctl->rxPlain.data();
    const qsizetype to = ctl->rxPlain.size();
    const qsizetype split = ctl->rxSecure ? std::clamp(kSecuredFrom, from, to) : to;
    ctl->rxDefault->Apply(d + from, split - from);
    if (ctl->rxSecure) ctl->rxSecure->Apply(d + split, to - split);
    return ClientPacketWholeness(ctl->rxPlain);
}

void Transport::Deliver(int index, SlotControls *ctl, const QList<QByteArray> &packets) {
    for (const QByteArray &packet : packets) {
        // A handler may have closed the slot; what is left belonged to that connection.
        if (m_slots[index] != ctl) return;
        if (packet.size() >= m_options.reassembly.maxHeld) {
            Log(m_g.Connections[index].LogName() + ": More than " +
                QByteArray::number(m_options.reassembly.maxHeld) +
                " bytes without a whole packet...Closing Connection.");
            CloseLine(index, false);
            return;
        }
        if (!packet.isEmpty()) RoutePacket(index, packet, packet.size());
    }
}

void Transport::RoutePacket(int index, const QByteArray &received, qint64 byteCount) {
    if (index < 0 || index > kMaxSlots) return;
    const ConnectionRecord &c = m_g.Connections[index];
    const bool download = m_g.InDownloadMode(index);
    auto hasIdLetters = [](const QByteArray &d) {
        return d.size() >= 3 && d[1] == kPacketIdHeaderBytes[1] && d[2] == kPacketIdHeaderBytes[2];
    };

    QByteArray d = received;
    if (!d.isEmpty() && d[0] == '\0' && hasIdLetters(d)) {
        if (!download) {
            Log("*** Non-encrypted data found, and not in file download mode.\n"
                "*** Rejecting Message.");
            Log("*** Unknown data received:");
            Log("*** [" + d + "]");
            return;
        }
    } else if (!c.SecurePassword.isEmpty()) {
        d = DecryptText(QByteArrayView(d).first(std::min<qsizetype>(10, d.size())), kDefaultKey) +
            (d.size() > 10 ? DecryptText(QByteArrayView(d).sliced(10), c.SecurePassword)
                           : QByteArray());
    } else {
        d = DecryptText(d, kDefaultKey);
    }

    if (d.size() != byteCount) Log("Partial Packet Received.");

    if (!d.isEmpty() && d[0] == '\0') {
        if (!hasIdLetters(d) && c.FileIndex > 0) {
            if (download)
                emit fileData(index, received);
            else
                Log("Error is Quorvex ID Header.  Packet rejected.");
            return;
        }
        const QByteArray type = d.mid(kHeaderLength, 1);
        if (type == "!")
            emit directoryReply(index, d.mid(kHeaderLength + 1, 1), d.mid(kHeaderLength + 2));
        else
            emit peerMessage(index, type, d.mid(kHeaderLength + 1));
        return;
    }
    if (c.FileIndex > 0 && download) {
        emit fileData(index, received);
    } else {
        Log("*** Unknown data received:");
        Log("*** [" + d + "]");
    }
}

void Transport::SetRawReceive(int index, bool on) {
    if (IsLoaded(index)) m_slots[index]->raw = on;
}

// ---- queries and timers --------------------------------------------------------------------

bool Transport::IsLoaded(int index) const {
    return index >= 0 && index <= kMaxSlots && m_slots[index] != nullptr;
}

int Transport::State(int index) const {
    if (!IsLoaded(index)) return Closed;
    const SlotControls *ctl = m_slots[index];
    if (ctl->server && ctl->server->isListening()) return Listening;
    if (!ctl->socket) return Closed;
    switch (ctl->socket->state()) {
        case QAbstractSocket::HostLookupState: return Resolving;
        case QAbstractSocket::ConnectingState: return Connecting;
        case QAbstractSocket::ConnectedState: return Connected;
        case QAbstractSocket::ClosingState: return Closing;
        default: return Closed;
    }
}

QByteArray Transport::RemoteHostIP(int index) const {
    if (!IsLoaded(index) || !m_slots[index]->socket) return {};
    return Dotted(m_slots[index]->socket->peerAddress());
}

quint16 Transport::RemotePort(int index) const {
    if (!IsLoaded(index) || !m_slots[index]->socket) return 0;
    return m_slots[index]->socket->peerPort();
}

quint16 Transport::LocalPort(int index) const {
    if (!IsLoaded(index)) return 0;
    const SlotControls *ctl = m_slots[index];
    if (ctl->server && ctl->server->isListening()) return ctl->server->serverPort();
    return ctl->socket ? ctl->socket->localPort() : 0;
}

QByteArray Transport::LocalAddress(int index) const {
    if (!IsLoaded(index)) return {};
    const SlotControls *ctl = m_slots[index];
    if (ctl->server && ctl->server->isListening()) return Dotted(ctl->server->serverAddress());
    return ctl->socket ? Dotted(ctl->socket->localAddress()) : QByteArray();
}

void Transport::SetTimer(int index, int intervalMs, const QByteArray &tag) {
    if (index < 1 || !IsLoaded(index)) return;
    m_slots[index]->timerTag = tag;
    SetTimerInterval(index, intervalMs);
}

void Transport::SetTimerInterval(int index, int intervalMs) {
    if (index < 1 || !IsLoaded(index)) return;
    QTimer &t = m_slots[index]->timer;
    if (intervalMs > 0)
        t.start(intervalMs);
    else
        t.stop();
}

int Transport::TimerInterval(int index) const {
    if (!IsLoaded(index) || !m_slots[index]->timer.isActive()) return 0;
    return m_slots[index]->timer.interval();
}

QByteArray Transport::TimerTag(int index) const {
    return IsLoaded(index) ? m_slots[index]->timerTag : QByteArray();
}

void Transport::SetTimerTag(int index, const QByteArray &tag) {
    if (IsLoaded(index)) m_slots[index]->timerTag = tag;
}

}  // namespace quorvex
