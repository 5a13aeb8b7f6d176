#pragma once
// One running file connection: the sender's file server and the connection it accepts
// (UploadConnection), or the receiver's connection to that server (DownloadConnection). The
// object owns the open file, the time-out and the per-connection state; when the transfer
// ends in any way it closes the file, stops its timer and leaves the table.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

namespace quorvex {

class FileTransfers;
struct TransferRecord;

class TransferConnection : public QObject {
    Q_OBJECT
public:
    TransferConnection(FileTransfers &owner, int slot, int fileIndex);
    ~TransferConnection() override;

    int slot() const { return m_slot; }
    int fileIndex() const { return m_fileIndex; }
    bool ended() const { return m_ended; }
    // The connection the transfer runs on, once it has one.
    void Attach(int slot);

    // "FPX" arrived on this connection.
    void Aborted();
    // The slot has closed underneath.
    void SlotClosed();
    // The user pressed Cancel (the "FPX" has gone already).
    virtual void Cancel();

protected:
    TransferRecord &t();
    // Ends the transfer: closes the file, stops the timer, reports, and closes the slot
    // unless it is already gone.
    void End(bool completed, const QByteArray &status, bool closeSlot);
    // Sends "FPX", logs why, shows the aborted text and closes the connection.
    void Fail(const QByteArray &why);
    void Touch();  // something moved: the idle time-out starts again
    virtual void OnIdle();
    void UpdateRate(bool force);

    FileTransfers &m_owner;
    int m_slot;
    const int m_fileIndex;
    QFile m_file;
    QTimer m_idle;
    QElapsedTimer m_clock;  // StartTime
    qint64 m_rateStartMs = 0;
    qint64 m_lastPacketMs = 0;
    qint64 m_rateBytes = 0;
    qint64 m_lastMoveMs = -1;  // when something last moved; -1 just after the timer started
    qint64 m_lastViewMs = -1;  // when the window was last refreshed
    int m_idleLimitMs = 0;     // the time-out the idle timer stands for
    bool m_ended = false;
};

class UploadConnection : public TransferConnection {
    Q_OBJECT
public:
    UploadConnection(FileTransfers &owner, int slot, int fileIndex);
    // Still waiting for its receiver: the server listens, nobody has presented the password.
    bool Waiting() const { return !m_ended && !m_hasReceiver; }
    void PasswordAccepted();
    void PutFileData();
    // "FPS": the receiver has it all.
    void Received();
    // Waiting for a receiver: the server closes. Sending: the next "FPO" gets "FPX".
    void Cancel() override;

protected:
    void OnIdle() override;

private:
    bool m_hasReceiver = false;
    bool m_started = false;
    bool m_sentAll = false;
};

class DownloadConnection : public TransferConnection {
    Q_OBJECT
public:
    DownloadConnection(FileTransfers &owner, int slot, int fileIndex, const QString &path);
    // Opens (empties) the file; false when it cannot be written.
    bool Open(QString *error);
    // Bytes as they arrived on the connection.
    void Feed(const QByteArray &bytes);
    // "FP#" that came through the message dispatch: the text after the code.
    void DataPacket(const QByteArray &text);
    // "FPC": the sender has sent everything.
    void SenderDone();
    // The receiver gives up at once: the file is closed and the connection goes.
    void Cancel() override;

private:
    void PacketDone();
    // The file is all there; senderDone when the sender's "FPC" has come already.
    void Complete(bool senderDone);
    bool StartPacket(qsizetype nul);
    void Excess(qint64 n);

    QByteArray m_in;      // bytes not yet taken apart: the start of a packet or a message
    QByteArray m_packet;  // data of the packet being received
    qint64 m_need = 0;    // bytes of that packet still to come
    qint64 m_his = 0;     // its number as the sender wrote it
    bool m_inPacket = false;
    qint64 m_excess = 0;  // bytes beyond the announced size
};

}  // namespace quorvex
