/*
 * Runs one file connection on either side of a transfer. An upload sends one packet of the file
 * per call of PutFileData, and a download takes its raw bytes apart, writes each packet and
 * answers it with "FPO". Both sides share one single-shot idle timer, which is checked against the
 * time of the last movement. They also share one way out through End, which closes the file,
 * reports to the owning FileTransfers and deletes the object later. Every entry point first checks
 * m_ended, so nothing runs after End, and all counters live in the shared TransferRecord chosen by
 * the file index.
 */
#include "transfer/transfer_connection.h"

#include "core/global.h"
#include "net/fields.h"
#include "net/packet.h"
#include "net/reassembler.h"
#include "transfer/file_transfers.h"
#include "transfer/transfer_link.h"
#include "transfer/transfer_text.h"

namespace quorvex {

using namespace transfer;

namespace {

// The longest packet number a data packet may carry before its NUL.
constexpr qsizetype kMaxNumberDigits = 20;
// "FP#" after the ID header.
constexpr qsizetype kDataHeader = kHeaderLength + 3;

}  // namespace

// ---- common --------------------------------------------------------------------------------

TransferConnection::TransferConnection(FileTransfers &owner, int slot, int fileIndex)
    : QObject(&owner), m_owner(owner), m_slot(slot), m_fileIndex(fileIndex) {
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (m_ended) return;
        // The timer is not restarted for every packet; it looks at the last movement instead.
        const qint64 quiet = m_clock.elapsed() - m_lastMoveMs;
        const int limit = m_idleLimitMs;
        // Example: with a limit of 30000 ms and the last movement 12000 ms ago, the timer starts
        // again for 18000 ms. While m_lastMoveMs is still -1, nothing has moved since the timer
        // started, so the timeout goes straight to OnIdle.
        if (m_lastMoveMs >= 0 && quiet < limit) {
            m_idle.start(static_cast<int>(limit - quiet));
            return;
        }
        OnIdle();
    });
    m_clock.start();
}

TransferConnection::~TransferConnection() = default;

// Moving to the accepted or dialled slot counts as movement and switches the timer to the normal
// idle limit.
void TransferConnection::Attach(int slot) {
    m_slot = slot;
    Touch();
}

// The record is looked up by file index on every call rather than kept.
TransferRecord &TransferConnection::t() { return m_owner.global().Transfers[m_fileIndex]; }

void TransferConnection::Touch() {
    const int limit = m_owner.options().idleMs;
    m_lastMoveMs = m_clock.elapsed();
    if (!m_idle.isActive() || m_idleLimitMs != limit) {
        m_idleLimitMs = limit;
        m_idle.start(limit);
    }
}

// The m_ended guard turns every later call into a no-op, so Fail, Aborted, SlotClosed and the
// timeout may arrive in any order. A completed end with an empty status shows nothing here.
void TransferConnection::End(bool completed, const QByteArray &status, bool closeSlot) {
    if (m_ended) return;
    m_ended = true;
    m_idle.stop();
    m_file.close();
    if (completed) {
        if (!status.isEmpty()) m_owner.ShowCompleted(m_fileIndex, status);
    } else {
        m_owner.ShowAborted(m_fileIndex);
    }
    // The slot is read before the owner hears of the end. It is closed only when it is a real slot
    // (above 0) and the caller has not already seen it go.
    const int slot = m_slot;
    m_owner.ConnectionEnded(slot, m_fileIndex, completed, status);
    if (closeSlot && slot > 0) m_owner.link().Close(slot);
    // deleteLater rather than delete, because the caller higher up the stack may still be inside a
    // method of this object.
    deleteLater();
}

void TransferConnection::Fail(const QByteArray &why) {
    if (m_ended) return;
    m_owner.Log(why);
    // The peer hears "FPX" only when there is a slot to send it on.
    if (m_slot > 0) m_owner.Send(m_slot, "FPX");
    t().bAbort = true;
    End(false, {}, true);
}

// The peer aborted: no "FPX" is sent back, but this side still closes the slot.
void TransferConnection::Aborted() {
    if (m_ended) return;
    TransferRecord &tr = t();
    tr.bAbort = true;
    m_owner.Log(tr.FileName + " transfer with " + m_owner.global().Connections[m_slot].UserName +
                " aborted.");
    End(false, {}, true);
}

void TransferConnection::SlotClosed() {
    if (m_ended) return;
    m_owner.Log(t().FileName + " transfer with " + m_owner.global().Connections[m_slot].UserName +
                " ended before it was complete.");
    // The slot is already gone, so End is told not to close it.
    End(false, {}, false);
}

void TransferConnection::Cancel() {
    if (m_ended) return;
    // The base class only marks the record; each subclass decides when the transfer really stops.
    t().bAbort = true;
}

void TransferConnection::OnIdle() {
    // idleMs is shown in seconds, so 30000 gives "30".
    Fail("Nothing moved for " + QByteArray::number(m_owner.options().idleMs / 1000.0) +
         " seconds on the transfer of " + t().FileName + "; aborting.");
}

void TransferConnection::UpdateRate(bool force) {
    TransferRecord &tr = t();
    const qint64 now = m_clock.elapsed();
    // The window is refreshed a few times a second; between refreshes there is nothing to do.
    if (!force && m_lastViewMs >= 0 && now - m_lastViewMs < m_owner.options().progressIntervalMs)
        return;
    m_lastViewMs = now;
    TransferView &v = m_owner.m_x[m_fileIndex].view;
    v.time = QString::fromLatin1(ElapsedText(now / 1000));
    // The rate is recomputed only when at least a second lies between the window start and the
    // last packet. The window then restarts at now with no bytes. Seconds are whole, so 1900 ms
    // counts as 1.
    if (m_lastPacketMs - m_rateStartMs >= 1000) {
        v.rate =
            QString::fromLatin1(RateText(m_rateBytes, (m_lastPacketMs - m_rateStartMs) / 1000));
        m_rateBytes = 0;
        m_rateStartMs = now;
    }
    Q_UNUSED(tr);
    m_owner.ShowProgress(m_fileIndex, force);
}

// ---- upload --------------------------------------------------------------------------------

UploadConnection::UploadConnection(FileTransfers &owner, int slot, int fileIndex)
    : TransferConnection(owner, slot, fileIndex) {
    // The server waits serverWaitMs for a receiver. Since m_lastMoveMs is still -1, that timeout
    // reaches OnIdle without re-arming.
    m_idleLimitMs = owner.options().serverWaitMs;
    m_idle.start(m_idleLimitMs);
}

void UploadConnection::OnIdle() {
    // A server still listening when time runs out never had a receiver, so it closes without
    // "FPX". Once a receiver is connected, the normal idle failure applies.
    if (m_owner.link().Listening(m_slot)) {
        m_owner.Log("File server for " + t().FileName + " closed: nobody came for it.");
        End(false, {}, true);
        return;
    }
    TransferConnection::OnIdle();
}

void UploadConnection::Cancel() {
    if (m_ended) return;
    t().bAbort = true;
    // While data is being sent, only bAbort is set; PutFileData sees it on its next call and sends
    // "FPX" itself.
    if (m_owner.link().Listening(m_slot)) End(false, {}, true);
}

void UploadConnection::PasswordAccepted() {
    m_hasReceiver = true;
    PutFileData();
}

// Each call sends at most one packet. Example: 14000 bytes with PacketSize 6000 go as packets 1, 2
// and 3 of 6000, 6000 and 2000 bytes, and the fourth call sends "FPC".
void UploadConnection::PutFileData() {
    if (m_ended) return;
    Touch();
    TransferRecord &tr = t();
    if (tr.bAbort) {
        m_owner.Log("ReSending Abort Msg...");
        m_owner.Send(m_slot, "FPX");
        End(false, {}, true);
        return;
    }
    if (m_sentAll) return;  // one "FPO" too many: everything has gone already
    const qint64 now = m_clock.elapsed();
    if (!m_started) {
        m_started = true;
        m_owner.SetStatus(m_fileIndex, "Uploading " + tr.FileName);
        // The clock restarts at the first packet, so elapsed time and rate leave out the time the
        // server spent listening.
        m_clock.start();
        m_lastMoveMs = 0;
        m_lastViewMs = -1;
        m_rateStartMs = 0;
        m_rateBytes = 0;
        m_file.setFileName(tr.FilePath);
        if (!m_file.open(QIODevice::ReadOnly)) {
            Fail("Unable to read " + tr.FilePath.toLatin1() + ": " +
                 m_file.errorString().toLatin1());
            return;
        }
    } else {
        // Later calls mark when the previous packet was answered, which the rate window uses.
        m_lastPacketMs = now;
    }
    if (tr.BytesLeft >= 1) {
        const qint64 n = std::min<qint64>(tr.BytesLeft, tr.PacketSize);
        // The number is the one this packet will have once counted, so the first packet is 1.
        const QByteArray number = QByteArray::number(tr.PacketNum + 1);
        QByteArray packet;
        packet.reserve(kDataHeader + number.size() + 1 + n);
        // Layout: the plain ID header, "FP#", the decimal number, a NUL, then exactly n file
        // bytes. No length is sent, so the receiver counts n itself.
        packet.append(kPacketIdHeaderBytes, kHeaderLength);
        packet.append("FP#");
        packet.append(number);
        packet.append('\0');
        const qsizetype at = packet.size();
        packet.resize(at + n);
        // The data is read straight into the packet's tail, so a short read leaves the packet
        // unusable and fails the transfer.
        const qint64 got = m_file.read(packet.data() + at, n);
        if (got != n) {
            Fail("Unable to read " + tr.FilePath.toLatin1() + ": " +
                 (got < 0 ? m_file.errorString().toLatin1()
                          : QByteArray("the file is shorter than when it was offered.")));
            return;
        }
        ++tr.PacketNum;
        // File data goes unenciphered.
        m_owner.link().Send(m_slot, packet, false);
        m_rateBytes += n;
        tr.BytesDone += n;
        tr.BytesLeft -= n;
        UpdateRate(false);
        return;
    }
    // Nothing is left to send, which also holds for an empty file on the first call. "FPC" says
    // everything has gone, and the sender then waits for "FPS".
    m_sentAll = true;
    m_owner.Send(m_slot, "FPC");
    m_file.close();
    m_owner.Log("File transfered.");
    UpdateRate(true);
    m_owner.ShowCompleted(m_fileIndex, tr.FileName + " successfully uploaded.");
}

void UploadConnection::Received() {
    if (m_ended) return;
    const TransferRecord &tr = t();
    m_owner.Log(m_owner.global().Connections[m_slot].UserName + " received " + tr.FileName + " OK");
    if (!m_sentAll) {
        // Said before the data was all sent: whatever the receiver has, it is not the file.
        m_owner.Log("*** " + tr.FileName + ": the receiver finished before the data was sent.");
        End(false, {}, true);
        return;
    }
    // The success text was already shown when "FPC" went, so End gets an empty status.
    End(true, {}, true);
}

// ---- download ------------------------------------------------------------------------------

DownloadConnection::DownloadConnection(FileTransfers &owner, int slot, int fileIndex,
                                       const QString &path)
    : TransferConnection(owner, slot, fileIndex) {
    m_file.setFileName(path);
}

bool DownloadConnection::Open(QString *error) {
    // Unbuffered: a failing write shows at once, not at some later flush.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return true;
    *error = m_file.errorString();
    return false;
}

void DownloadConnection::Cancel() {
    if (m_ended) return;
    t().bAbort = true;
    // Unlike the upload, the receiver stops at once.
    End(false, {}, true);
}

// A data packet that came as a message is rebuilt as plain bytes and goes through the same parser.
void DownloadConnection::DataPacket(const QByteArray &text) { Feed(PlainPacket("FP#", text)); }

// Packet boundaries are not kept on the wire: a header, a number or a packet's data may be split
// over calls, and one call may hold several packets.
void DownloadConnection::Feed(const QByteArray &bytes) {
    if (m_ended || m_slot <= 0) return;
    Touch();
    QByteArray pending = bytes;  // shares the data; nothing is copied until it is kept
    qsizetype pos = 0;
    while (!m_ended) {
        // Inside a packet, no more than the bytes still needed are taken; the rest of the piece is
        // the start of what follows.
        if (m_inPacket) {
            const qsizetype avail = pending.size() - pos;
            if (avail <= 0) return;
            const qsizetype take = static_cast<qsizetype>(std::min<qint64>(m_need, avail));
            m_packet.append(pending.constData() + pos, take);
            pos += take;
            m_need -= take;
            if (m_need > 0) {
                // The rest of the packet is still on its way.
                ++t().PartialCount;
                return;
            }
            m_inPacket = false;
            // PacketDone may end the transfer, and the loop condition checks for that.
            PacketDone();
            continue;
        }
        if (pos < pending.size()) {
            // Outside a packet, everything left is queued in m_in until it can be recognised.
            m_in.append(pending.constData() + pos, pending.size() - pos);
            pos = pending.size();
        }
        if (m_in.isEmpty()) return;
        const QByteArray &cipherMark = EncipheredHeader();
        // Only the first three bytes are compared, or fewer when fewer have arrived, so a header
        // split across pieces is still seen as a start.
        const QByteArrayView head(m_in.constData(), std::min<qsizetype>(m_in.size(), 3));
        if (QByteArrayView(kPacketIdHeaderBytes, head.size()) == head) {
            // A plain packet: the header, a code, and for data the number up to its NUL.
            if (m_in.size() < kDataHeader) {
                ++t().PartialCount;
                return;
            }
            if (m_in.mid(kHeaderLength, 3) != "FP#") {
                // Any other plain packet is cut at the next packet mark, or taken whole when there
                // is none, and routed like a message.
                const qsizetype next = PacketReassembler::findMark(m_in, 1);
                const QByteArray piece = next < 0 ? m_in : m_in.left(next);
                m_in.remove(0, piece.size());
                m_owner.link().RoutePacket(m_slot, piece);
                continue;
            }
            const qsizetype nul = m_in.indexOf('\0', kDataHeader);
            if (nul < 0) {
                // More than kMaxNumberDigits bytes after "FP#" without a NUL cannot be a packet
                // number.
                if (m_in.size() > kDataHeader + kMaxNumberDigits) {
                    Fail("Transfer error in get file data...");
                    return;
                }
                // The number is not complete yet: keep it for the next piece.
                ++t().PartialCount;
                return;
            }
            if (!StartPacket(nul)) return;
            // The bytes after the NUL are taken out before m_in is cleared and are parsed again as
            // packet data.
            pending = m_in.mid(nul + 1);
            pos = 0;
            m_in.clear();
            continue;
        }
        if (QByteArrayView(cipherMark.constData(), head.size()) == head) {
            // An enciphered packet waits until its whole mark is there. A partial match that turns
            // out wrong falls through to Excess.
            if (m_in.size() < kHeaderLength) return;
            if (m_in.startsWith(cipherMark)) {
                const qsizetype next = PacketReassembler::findMark(m_in, 1);
                const QByteArray piece = next < 0 ? m_in : m_in.left(next);
                m_in.remove(0, piece.size());
                m_owner.link().RoutePacket(m_slot, piece);
                continue;
            }
        }
        // Bytes that start with neither mark are counted as excess and dropped.
        Excess(m_in.size());
        m_in.clear();
    }
}

// The packet's length is not read from the wire: it is min(BytesLeft, PacketSize) by the
// receiver's own count. Example: 2000 bytes left with PacketSize 6000 expects 2000. With nothing
// left, the sender has sent a packet too many.
bool DownloadConnection::StartPacket(qsizetype nul) {
    TransferRecord &tr = t();
    m_his = LeadingNumber(QByteArrayView(m_in).sliced(kDataHeader, nul - kDataHeader));
    const qint64 expected = std::min<qint64>(tr.BytesLeft, tr.PacketSize);
    if (expected <= 0) {
        m_owner.Log("*** Too many bytes received!");
        Fail("*** " + tr.FileName + ": data beyond the announced size; aborting.");
        return false;
    }
    m_need = expected;
    m_inPacket = true;
    m_packet.clear();
    if (m_packet.capacity() < expected) m_packet.reserve(expected);
    return true;
}

void DownloadConnection::Excess(qint64 n) {
    TransferRecord &tr = t();
    m_owner.Log("*** Too many bytes received!");
    m_excess += n;
    // Stray bytes are tolerated up to one packet beyond the file's size. Example: with FileSize
    // 10000 and PacketSize 6000, the transfer fails once BytesDone plus the excess passes 16000.
    if (tr.BytesDone + m_excess > tr.FileSize + tr.PacketSize)
        Fail("*** " + tr.FileName + ": more data than announced; aborting.");
}

void DownloadConnection::PacketDone() {
    TransferRecord &tr = t();
    ++tr.PacketNum;
    // The file is unbuffered, so a short write shows here and fails at once.
    if (m_file.write(m_packet) != m_packet.size()) {
        Fail("Unable to write " + tr.FilePath.toLatin1() + ": " + m_file.errorString().toLatin1());
        return;
    }
    m_lastPacketMs = m_clock.elapsed();
    const qint64 n = m_packet.size();
    // The buffer keeps its room for the next packet: one packet's worth, never more.
    m_packet.clear();
    m_rateBytes += n;
    tr.BytesDone += n;
    tr.BytesLeft -= n;
    // A packet number that differs from the sender's is only logged; the data is kept.
    if (tr.PacketNum != m_his)
        m_owner.Log("Not correct packet. My= " + QByteArray::number(tr.PacketNum) +
                    "  His= " + QByteArray::number(m_his));
    if (tr.BytesLeft >= 1) {
        // "FPO" carries the count of packets received and asks for the next one.
        m_owner.Send(m_slot, "FPO", QByteArray::number(tr.PacketNum));
        UpdateRate(false);
        return;
    }
    // The last packet: it is acknowledged only once all of it is safely in the file.
    if (!m_file.flush()) {
        Fail("Unable to write " + tr.FilePath.toLatin1() + ": " + m_file.errorString().toLatin1());
        return;
    }
    m_file.close();
    // Closing can still report an error, so it is checked before the last "FPO" goes.
    if (m_file.error() != QFileDevice::NoError) {
        Fail("Unable to write " + tr.FilePath.toLatin1() + ": " + m_file.errorString().toLatin1());
        return;
    }
    m_owner.Send(m_slot, "FPO", QByteArray::number(tr.PacketNum));
    UpdateRate(true);
    Complete(false);
}

void DownloadConnection::SenderDone() {
    if (m_ended) return;
    TransferRecord &tr = t();
    // "FPC" while bytes are still owed, or in the middle of a packet, fails the transfer.
    if (tr.BytesLeft > 0 || m_inPacket) {
        Fail("*** " + tr.FileName + ": the sender finished before the whole file arrived.");
        return;
    }
    // An empty file: nothing ever came, and nothing more will.
    if (!m_file.flush()) {
        Fail("Unable to write " + tr.FilePath.toLatin1() + ": " + m_file.errorString().toLatin1());
        return;
    }
    m_file.close();
    UpdateRate(true);
    Complete(true);
}

void DownloadConnection::Complete(bool senderDone) {
    TransferRecord &tr = t();
    m_owner.m_x[m_fileIndex].view.time = QString::fromLatin1(ElapsedText(m_clock.elapsed() / 1000));
    m_owner.Log("Received file ok...");
    m_owner.Send(m_slot, "FPS");
    // The slot and index are copied because the timer below runs after this object is gone.
    const int slot = m_slot;
    const int f = m_fileIndex;
    // After the sender's "FPC" nothing more is to come: the connection closes once "FPS" is out.
    End(true, tr.FileName + " succesfully downloaded.", senderDone);
    if (senderDone) return;
    // The sender answers the last "FPO" with "FPC" and closes on "FPS"; the connection stays
    // for that "FPC" (answered, then closed) but not longer than the sender should need.
    FileTransfers *owner = &m_owner;
    // The owner is the timer's context, so the check is dropped if the owner is gone. The slot is
    // closed only if it still serves this file and no connection object has taken it.
    QTimer::singleShot(owner->options().doneWaitMs, owner, [owner, slot, f] {
        const ConnectionRecord &c = owner->global().Connections[slot];
        if (c.Status == StatusFileTransfer && c.FileIndex == f && !owner->ConnectionOf(slot))
            owner->link().Close(slot);
    });
}

}  // namespace quorvex
