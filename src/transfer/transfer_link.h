#pragma once
// What file transfer needs from the slots and sockets, and nothing more. The program plugs in
// the socket layer (TransportLink); tests plug in a fake and feed bytes by hand.

#include <QByteArray>

namespace quorvex {

class TransferLink {
public:
    virtual ~TransferLink() = default;
    // Sends one packet: the plain text (ID header, code, fields). Enciphered under the
    // built-in key unless encipher is false (file data).
    virtual void Send(int slot, const QByteArray &plainPacket, bool encipher) = 0;
    // Ends a connection (not forced) once what was sent on it has left; the slot closes
    // through the usual clean-up.
    virtual void Close(int slot) = 0;
    // Starts a file server for a transfer offered on chatSlot, on a port the system picks.
    // Returns the listening slot, 0 when none could be started.
    virtual int StartFileServer(int chatSlot, int fileIndex) = 0;
    virtual quint16 LocalPort(int slot) const = 0;
    virtual bool Listening(int slot) const = 0;
    // Dials a file server. The new slot's bytes arrive unrouted (FileTransfers::OnRawData).
    // Returns the slot, 0 when none is free.
    virtual int DialFileServer(const QByteArray &userName, const QByteArray &ip, quint16 port) = 0;
    // The address at the other end of a connection ("" when not connected).
    virtual QByteArray PeerAddress(int slot) const = 0;
    // An enciphered packet cut out of a file connection's bytes: decipher and route it like
    // any other received packet.
    virtual void RoutePacket(int slot, const QByteArray &packet) = 0;
};

}  // namespace quorvex
