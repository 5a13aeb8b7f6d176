#pragma once
// Calls and chat lines on the program's socket slots.

#include "chat/call_link.h"

namespace quorvex {

class CallService;
class Transport;

class TransportCallLink : public CallLink {
public:
    explicit TransportCallLink(Transport &transport) : m_t(transport) {}

    void Send(int slot, const QByteArray &packet, bool enciphered) override;
    void Close(int slot) override;
    int Dial(const QByteArray &userName, const QByteArray &ip, qint32 port) override;
    bool Sending(int slot) const override;
    QByteArray PeerAddress(int slot) const override;
    void ConnectionChanged(int slot) override;
    // Kept with the slot's other per-connection state (Transport::StateOf).
    CallState *CallOf(int slot) override;
    const CallState *FindCall(int slot) const override;

    // The socket events calls follow: peer messages, slots that close (while their state is
    // still there, and once they are gone), sends that completed and dials that failed.
    void Connect(CallService &calls);

private:
    Transport &m_t;
};

}  // namespace quorvex
