#pragma once
// What calls and chat lines need from the slots and sockets, and nothing more. The program
// plugs in the socket layer (TransportCallLink); tests plug in a fake and feed peer messages
// to CallService by hand.

#include <QByteArray>
#include <functional>

namespace quorvex {

// How far the local side of the call on one connection has got. The link keeps one for each
// connection: it is made on first use and goes with the connection, so whatever next gets
// the slot number starts without any of it.
struct CallState {
    bool dialled = false;       // our outgoing call dialled this connection
    bool rang = false;          // "C" was taken: the callee has been asked
    bool ringing = false;       // the user has not answered (or put aside) that question yet
    bool choosingLine = false;  // the user is asked for this call's line
    bool answered = false;      // "A" was taken: the caller chooses its line
    bool lineChosen = false;    // ProcessMsg ran on this side
    bool inChat = false;        // StartChatWindow put the connection on a line
    bool rejecting = false;     // "D" is on its way; afterReject runs once it has left
    std::function<void()> afterReject;
};

class CallLink {
public:
    virtual ~CallLink() = default;
    // Sends one packet on a slot: plain text (ID header, code, data) enciphered under the
    // built-in key, or, when enciphered is true, a packet that already is. Nothing leaves on a
    // slot that is not connected.
    virtual void Send(int slot, const QByteArray &packet, bool enciphered) = 0;
    // Closes a slot at once. Its clean-up reaches CallService::OnSlotClosing while the slot's
    // CallState is still there, then CallService::OnSlotClosed, before this returns.
    virtual void Close(int slot) = 0;
    // Dials a friend: a new slot (status "awaiting outgoing") that connects to ip:port.
    // Returns the slot, 0 when none is free. A dial that fails reports
    // CallService::OnDialFailed, then closes the slot.
    virtual int Dial(const QByteArray &userName, const QByteArray &ip, qint32 port) = 0;
    // Whether something queued on a slot has not been written yet.
    virtual bool Sending(int slot) const = 0;
    // The address at the other end of a connection ("" when not connected).
    virtual QByteArray PeerAddress(int slot) const = 0;
    // A slot's record changed (a peer's identity was stored): whoever lists connections
    // shows it again.
    virtual void ConnectionChanged(int slot) = 0;
    // The call on a connection (see CallState); null when the slot is not in use.
    virtual CallState *CallOf(int slot) = 0;
    // The same when the slot has one already; looking makes none.
    virtual const CallState *FindCall(int slot) const = 0;
};

}  // namespace quorvex
