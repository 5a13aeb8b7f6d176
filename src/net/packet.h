#pragma once
// The packet on the wire: a 9-byte ID header, a type character and a body, with no length
// field. A packet travels enciphered whole under the built-in key, or with its first ten
// bytes under that key and the rest under a connection's own password, or (file data only)
// unenciphered.

#include <QByteArray>
#include <QByteArrayView>

namespace quorvex {

// NUL followed by "QV00001!".
inline constexpr char kPacketIdHeaderBytes[] = {'\0', 'Q', 'V', '0', '0', '0', '0', '1', '!'};
inline constexpr qsizetype kHeaderLength = sizeof(kPacketIdHeaderBytes);
// A file transfer's password ("FPP", "SC") is this many characters, whoever made it.
inline constexpr qsizetype kTransferPasswordLength = 20;

inline QByteArray PacketIDHeader() { return QByteArray(kPacketIdHeaderBytes, kHeaderLength); }

// PacketIDHeader() + code + body, unenciphered.
QByteArray PlainPacket(QByteArrayView code, QByteArrayView body = {});

// A whole packet enciphered under the built-in key, ready for the wire.
QByteArray EncipheredPacket(QByteArrayView code, QByteArrayView body = {});

// The first 9 bytes of every packet enciphered under the built-in key: the keystream always
// starts afresh, so the enciphered header never changes.
const QByteArray &EncipheredHeader();

// Position of the first packet mark (enciphered or plain) in the bytes of one packet as they
// go on the wire, not counting the mark the packet starts with; -1 when there is none.
// Packets carry no length and receivers cut the stream in front of every mark, so a packet
// with a mark inside would arrive as two: whoever chose the bytes there could write the
// second packet. No such packet may be sent.
qsizetype InnerMarkAt(QByteArrayView wire);

}  // namespace quorvex
