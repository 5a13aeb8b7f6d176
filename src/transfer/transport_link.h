#pragma once
// File transfer on the program's socket slots.

#include "transfer/transfer_link.h"

namespace quorvex {

class FileTransfers;
class Transport;

class TransportLink : public TransferLink {
public:
    explicit TransportLink(Transport &transport) : m_t(transport) {}

    void Send(int slot, const QByteArray &plainPacket, bool encipher) override;
    void Close(int slot) override;
    int StartFileServer(int chatSlot, int fileIndex) override;
    quint16 LocalPort(int slot) const override;
    bool Listening(int slot) const override;
    int DialFileServer(const QByteArray &userName, const QByteArray &ip, quint16 port) override;
    QByteArray PeerAddress(int slot) const override;
    void RoutePacket(int slot, const QByteArray &packet) override;

    // The socket events file transfer follows: raw bytes of dialled file connections and
    // slots that close.
    void Connect(FileTransfers &transfers);

private:
    Transport &m_t;
};

}  // namespace quorvex
