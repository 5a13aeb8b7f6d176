#pragma once
// The socket slots of one client: slot 0 listens for callers, slots 1..100 carry directory
// requests, calls and file transfers. Each slot in use owns one socket (or listening server),
// its receive reassembly, its send queue and its timer. Everything happens on the event loop;
// nothing here waits.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <typeindex>

#include "core/global.h"
#include "net/reassembler.h"

class QTcpServer;
class QTcpSocket;

namespace quorvex {

class SlotControls;

// State another part of the program keeps for one connection (a call's progress, a directory
// request's texts). It is made on first use and goes with the slot when the connection
// closes, so nothing of one connection is found again by the next one on the same slot number.
class SlotState {
public:
    virtual ~SlotState() = default;
};

class Transport : public QObject {
    Q_OBJECT
public:
    struct Options {
        int stuckSendMs = 60000;  // a send that moves no byte for this long closes its connection
        // A received piece goes on as a packet as soon as it is whole for its code. One that is
        // not known to be whole goes on after this much silence, long enough for a slow link...
        int quietMs = 1500;
        // ... and a whole one that ends like the start of the next packet's mark after this.
        int settleMs = 40;
        // Packets waiting behind the one being sent on a connection; a peer that reads
        // nothing cannot make the queue grow past this: its connection is closed instead.
        qint64 maxQueuedBytes = 4 << 20;
        // A caller still in its call set-up (or, in message mode, not done leaving a message)
        // this long after it was accepted is closed.
        int handshakeMs = 180000;
        // Callers from one address still in their set-up at once; more are refused.
        int maxUnfinishedPerAddress = 4;
        // Slots that accepted callers can never take: the program's own directory requests
        // and calls always find one.
        int reservedSlots = 10;
        // maxHeld bounds the piece of a packet a peer can make us hold; past it the
        // connection is closed.
        PacketReassembler::Limits reassembly{1024, 4 << 20};
    };

    // Socket states, numbered the way the rest of the program reads them.
    enum SocketState {
        Closed = 0,
        Listening = 2,
        Resolving = 4,
        Connecting = 6,
        Connected = 7,
        Closing = 8
    };

    explicit Transport(Global &global, QObject *parent = nullptr);
    Transport(Global &global, Options options, QObject *parent = nullptr);
    ~Transport() override;

    Global &global() { return m_g; }

    // Takes the first free slot (see Global::AllocateSlot) and loads its socket and timer.
    int AllocateSlot(const QByteArray &userName, const QByteArray &ipAddress, qint32 port,
                     int status);

    // The outgoing connection pattern: a new slot with the given name, host and status that
    // dials host:port. Returns the slot, or 0 when none is free. A dial that fails ends at
    // once through dialFailed() and CloseLine(slot, true).
    int Dial(const QByteArray &userName, const QByteArray &host, qint32 port, int status);

    // Hands every read of a slot to rawData() as it came, without cutting it into packets
    // (a dialled file connection, whose receiver takes data packets apart by their length).
    void SetRawReceive(int index, bool on);

    // Starts listening on slot 0 at the own address and port.
    void StartServer();
    // Closes the listening socket of slot 0; the own status is no longer "Listen Server".
    void CloseListenSocket();
    // Whether slot 0 listens right now.
    bool IsListening() const { return State(0) == Listening; }
    // Whether ip is an address of this computer (one a listen server can bind).
    static bool IsOwnAddress(const QByteArray &ip);

    // Sets up a listening slot for one file upload; returns the slot or 0.
    int SetupListenServer(int index, const QByteArray &ip, qint32 port, int status, int fileIndex,
                          bool bSecure, const QByteArray &securePassword = {});

    // Closes a slot and cleans up after it. bShowError tells the window waiting on a directory
    // request that it failed.
    void CloseLine(int index, bool bShowError = false);

    // CloseLine once everything queued on the slot has been written (at once when nothing is).
    void CloseWhenSent(int index);

    // Queues one packet on a slot. Unless bDisableEncrypt, msg is enciphered in place under
    // the built-in key first. Packets on one slot leave whole and in order; nothing is sent on
    // a slot that is free or not connected. A packet whose wire bytes hold a packet mark
    // anywhere but at their start is logged and not sent (file data on an upload
    // connection excepted), so that no text a packet carries can forge a packet behind it.
    void SendMsg(int index, QByteArray &msg, bool bDisableEncrypt = false);
    void SendMsg(int index, QByteArray &&msg, bool bDisableEncrypt = false) {
        SendMsg(index, msg, bDisableEncrypt);
    }

    // Deciphers, checks and routes one received packet, as the data-arrival event does for
    // each packet the reassembly cuts out. byteCount is what the socket reported.
    void RoutePacket(int index, const QByteArray &data, qint64 byteCount);

    // Whether a packet of the slot is on its way to the peer (the next one waits for it).
    bool IsSending(int index) const;

    // The slot's state of type T (derived from SlotState), made on first use; null when the
    // slot is not in use.
    template <class T>
    T *StateOf(int index) {
        std::unique_ptr<SlotState> *held = HeldState(index, typeid(T));
        if (!held) return nullptr;
        if (!*held) *held = std::make_unique<T>();
        return static_cast<T *>(held->get());
    }
    // The same when it has been made already; null otherwise. Looking makes nothing.
    template <class T>
    const T *FindStateOf(int index) const {
        return static_cast<const T *>(FoundState(index, typeid(T)));
    }

    // Socket queries for a slot.
    bool IsLoaded(int index) const;
    int State(int index) const;
    QByteArray RemoteHostIP(int index) const;
    quint16 RemotePort(int index) const;
    quint16 LocalPort(int index) const;
    QByteArray LocalAddress(int index) const;

    // The per-slot timer: interval in milliseconds (0 stops it) and a text tag.
    void SetTimer(int index, int intervalMs, const QByteArray &tag);
    void SetTimerInterval(int index, int intervalMs);
    int TimerInterval(int index) const;
    QByteArray TimerTag(int index) const;
    void SetTimerTag(int index, const QByteArray &tag);

    // The machine's own address when nothing else is known: its first IPv4 address that is
    // not loopback, else 127.0.0.1.
    static QByteArray MachineAddress();
    // Dotted IPv4 form of an address, without an IPv6 mapping prefix.
    static QByteArray Dotted(const QHostAddress &address);

    // Tells the views that a slot's record changed outside the transport (its user, its
    // status in a call).
    void NotifyConnectionUpdated(int index) { emit connectionUpdated(index); }

signals:
    void logLine(const QByteArray &line);
    void directoryReply(int index, const QByteArray &code, const QByteArray &body);
    void peerMessage(int index, const QByteArray &type, const QByteArray &body);
    void fileData(int index, const QByteArray &data);
    // One read of a slot in raw receive mode.
    void rawData(int index, const QByteArray &data);
    // A caller accepted on slot 0, now on its own slot with status 2.
    void incomingConnection(int index);
    // The first StartServer of this run, before it binds: the own presence starts here.
    void firstServerStart();
    void connectionAdded(int index);
    void connectionUpdated(int index);
    void connectionRemoved(int index);
    // CloseLine of a slot in use, before its status goes to 0.
    void slotClosing(int index, int status, bool bShowError);
    // CloseLine of any slot, after its controls are gone; record fields are still readable.
    void slotClosed(int index);
    // A dial ended before it connected; errorNumber is the socket's error code. CloseLine of
    // the slot follows at once.
    void dialFailed(int index, const QString &error, int errorNumber);
    // Everything queued on a slot has been written; what waits for a send goes on from here.
    void sendComplete(int index);
    void timerTick(int index);

private:
    std::unique_ptr<SlotState> *HeldState(int index, std::type_index type);
    const SlotState *FoundState(int index, std::type_index type) const;
    SlotControls *LoadControls(int index);
    void UnloadControls(int index);
    void AttachSocket(int index, SlotControls *ctl, QTcpSocket *socket);
    void OnReadyRead(int index, SlotControls *ctl);
    void OnBytesWritten(int index, SlotControls *ctl, qint64 bytes);
    void OnSocketError(int index, SlotControls *ctl);
    void OnDisconnected(int index, SlotControls *ctl);
    void OnNewConnection(int index, SlotControls *ctl);
    void OnStuck(int index, SlotControls *ctl);
    void Deliver(int index, SlotControls *ctl, const QList<QByteArray> &packets);
    Wholeness PieceWholeness(int index, SlotControls *ctl, QByteArrayView piece, qsizetype known);
    void OnHandshakeTimeout(int index, SlotControls *ctl);
    // A caller from a listening slot on a slot of its own, or 0 when it is refused (too many
    // from its address, no slot free) and its socket dropped.
    int AcceptCaller(QTcpSocket *s, const QByteArray &caller, const QByteArray &userName,
                     int status);
    bool RefuseCaller(const QByteArray &caller);
    void Pump(SlotControls *ctl);
    bool Listen(SlotControls *ctl, const QByteArray &ip, qint32 port, QString *error,
                int *errorNumber);
    void Log(const QByteArray &line) { emit logLine(line); }

    Global &m_g;
    Options m_options;
    std::array<SlotControls *, kMaxSlots + 1> m_slots{};
    bool m_serverEverStarted = false;
};

}  // namespace quorvex
