#include "transfer/transport_link.h"

#include "core/transport.h"
#include "transfer/file_transfers.h"

namespace quorvex {

void TransportLink::Send(int slot, const QByteArray &plainPacket, bool encipher) {
    QByteArray msg = plainPacket;
    m_t.SendMsg(slot, msg, !encipher);
}

// What was sent last (often an "FPX" saying why) leaves before the connection closes.
void TransportLink::Close(int slot) { m_t.CloseWhenSent(slot); }

int TransportLink::StartFileServer(int chatSlot, int fileIndex) {
    return m_t.SetupListenServer(chatSlot, m_t.global().Me().IPAddress, 0, StatusFileServer,
                                 fileIndex, false);
}

quint16 TransportLink::LocalPort(int slot) const { return m_t.LocalPort(slot); }

bool TransportLink::Listening(int slot) const { return m_t.State(slot) == Transport::Listening; }

int TransportLink::DialFileServer(const QByteArray &userName, const QByteArray &ip, quint16 port) {
    const int slot = m_t.Dial(userName, ip, port, StatusFileTransfer);
    // Data packets carry no length of their own: the receiver takes them apart itself.
    if (slot > 0) m_t.SetRawReceive(slot, true);
    return slot;
}

QByteArray TransportLink::PeerAddress(int slot) const { return m_t.RemoteHostIP(slot); }

void TransportLink::RoutePacket(int slot, const QByteArray &packet) {
    m_t.RoutePacket(slot, packet, packet.size());
}

void TransportLink::Connect(FileTransfers &transfers) {
    QObject::connect(&m_t, &Transport::rawData, &transfers, &FileTransfers::OnRawData);
    QObject::connect(&m_t, &Transport::slotClosed, &transfers, &FileTransfers::OnSlotClosed);
}

}  // namespace quorvex
