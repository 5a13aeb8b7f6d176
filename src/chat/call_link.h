#pragma once
// What calls and chat lines need from the slots and sockets, and nothing more. The program
// plugs in the socket layer (TransportCallLink); tests plug in a fake and feed peer messages
// to CallService by hand.

#include <QByteArray>

namespace quorvex {

class CallLink {
public:
    virtual ~CallLink() = default;
    // Sends one packet on a slot: plain text (ID header, code, data) enciphered under the
    // built-in key, or, when enciphered is true, a packet that already is. Nothing leaves on a
    // slot that is not connected.
    virtual void Send(int slot, const QByteArray &packet, bool enciphered) = 0;
    // Closes a slot at once; its clean-up reaches CallService::OnSlotClosed before this returns.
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
};

}  // namespace quorvex
