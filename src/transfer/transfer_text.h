#pragma once
// The small texts and numbers both ends of a file transfer show and check: the size text, the
// transfer password, the elapsed time and rate texts, the progress scale, and the rules for
// file names and numbers that come from a peer.

#include <QByteArray>
#include <QString>
#include <optional>

#include "net/fields.h"  // StrictNumber, for the numbers a peer sends
#include "net/packet.h"

namespace quorvex::transfer {

inline constexpr qint32 kMinPacketSize = 1;
inline constexpr qint32 kMaxPacketSize = 16 * 1024 * 1024;
inline constexpr qint32 kDefaultPacketSize = 6000;

// "800 bytes", "2 Kb", "1.90 Mb", ".97 Mb".
QByteArray ConvertFileSize(qint64 fileSize);

// pLen characters from "0" to "}", drawn from the system's secure generator.
QByteArray GeneratePassword(int pLen);

// "0:05", "1:15", "60:00".
QByteArray ElapsedText(qint64 seconds);

// Bytes per second over a window of whole seconds (at least 1): "800 bps", "2 Kbps".
QByteArray RateText(qint64 bytes, qint64 seconds);

// The progress bar's scale: maximum and value for a size and the bytes done so far.
struct ProgressScale {
    int maximum = 0;
    int value = 0;
};
ProgressScale ScaleProgress(qint64 fileSize, qint64 bytesDone);

// The packet size typed in a chat window, when it lies within the allowed range.
std::optional<qint32> PacketSizeFrom(const QString &text);

// A file name offered by a peer, reduced to its last path component ("/" and "\" both
// separate). nullopt when nothing usable is left: empty, "." or "..", or control characters.
std::optional<QByteArray> OfferedName(const QByteArray &name);

// The name of a local file as it travels: its last component, in the wire's 8-bit encoding,
// with every character the encoding cannot carry replaced by "_".
QByteArray WireName(const QString &path);

// The name proposed in the save dialog for an offered name (already reduced by OfferedName):
// valid for this computer's file system.
QString LocalName(const QByteArray &offered);

// A name put into a comma-separated field list: commas become "_".
QByteArray FieldSafe(QByteArray text);

}  // namespace quorvex::transfer
