#pragma once
// How both programs write a peer's address: dotted IPv4 when it is one, so that an IPv4 address
// that came in on an IPv6 socket loses its mapping prefix. Header only: the wire library itself
// needs no Qt Network, only the programs that have addresses do.

#include <QByteArray>
#include <QHostAddress>

namespace quorvex {

inline QByteArray DottedAddress(const QHostAddress &address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4) : address).toString().toLatin1();
}

}  // namespace quorvex
