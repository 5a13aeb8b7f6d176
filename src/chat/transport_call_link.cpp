/*
 * Implements CallLink on top of Transport, with each method forwarding to the matching Transport
 * call for a slot. A call's state lives inside the slot's own state as a HeldCall, so it goes away
 * with the connection. Connect routes transport signals to CallService and must run once the
 * CallService exists.
 */
#include "chat/transport_call_link.h"

#include "chat/call_service.h"
#include "core/transport.h"

namespace quorvex {

namespace {

// The call's part of a slot's state: it dies with the connection.
struct HeldCall : SlotState {
    CallState call;
};

}  // namespace

void TransportCallLink::Send(int slot, const QByteArray &packet, bool enciphered) {
    QByteArray msg = packet;
    m_t.SendMsg(slot, msg, enciphered);
}

void TransportCallLink::Close(int slot) { m_t.CloseLine(slot, false); }

int TransportCallLink::Dial(const QByteArray &userName, const QByteArray &ip, qint32 port) {
    // New dials start in StatusAwaitingOutgoing, the state OnA, OnM and OnR check before acting.
    return m_t.Dial(userName, ip, port, StatusAwaitingOutgoing);
}

bool TransportCallLink::Sending(int slot) const { return m_t.IsSending(slot); }

QByteArray TransportCallLink::PeerAddress(int slot) const { return m_t.RemoteHostIP(slot); }

void TransportCallLink::ConnectionChanged(int slot) { m_t.NotifyConnectionUpdated(slot); }

// Null whenever the transport yields no HeldCall for the slot, which callers such as OnC treat as
// an out-of-turn message.
CallState *TransportCallLink::CallOf(int slot) {
    HeldCall *held = m_t.StateOf<HeldCall>(slot);
    return held ? &held->call : nullptr;
}

const CallState *TransportCallLink::FindCall(int slot) const {
    const HeldCall *held = m_t.FindStateOf<HeldCall>(slot);
    return held ? &held->call : nullptr;
}

void TransportCallLink::Connect(CallService &calls) {
    QObject::connect(&m_t, &Transport::peerMessage, &calls, &CallService::HandlePeerMessage);
    QObject::connect(&m_t, &Transport::slotClosing, &calls, &CallService::OnSlotClosing);
    QObject::connect(&m_t, &Transport::slotClosed, &calls, &CallService::OnSlotClosed);
    QObject::connect(&m_t, &Transport::sendComplete, &calls, &CallService::OnSendComplete);
    QObject::connect(&m_t, &Transport::dialFailed, &calls, &CallService::OnDialFailed);
}

}  // namespace quorvex
