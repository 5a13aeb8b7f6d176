#pragma once
// File transfer without the windows: the transfer table, the offer and its answer, the file
// server and the file connection on both ends, and the file-transfer message set. It speaks in
// events keyed by transfer index (an offer arrived, a transfer started, changed, ended); the
// window layer shows them and hands clicks back. Every running transfer connection is one
// object (UploadConnection, DownloadConnection) that owns its file, its timers and its state.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "core/global.h"

namespace quorvex {

class Prompts;
class TransferLink;
class TransferConnection;
class UploadConnection;

// What a progress window shows for one transfer.
struct TransferView {
    QString status;    // lblMsg1
    QString mode;      // lblMode: "Sent:" or "Received:"
    QString fileSize;  // lblFileSize
    QString done;      // lblReceived
    QString rate;      // lblRate
    QString time;      // lblTime
    QString userName;  // lblName
    int barMax = 0;
    int barValue = 0;
    QString button = QStringLiteral("Cancel");  // cmdCancel
};

// An offer as its accept window shows it.
struct OfferView {
    QString file;
    QString size;
    QString from;
    QString line;
};

// A member of the chat line a file is given to.
struct FileTarget {
    int slot = 0;
    QByteArray userName;
};

class FileTransfers : public QObject {
    Q_OBJECT
public:
    struct Options {
        int serverWaitMs = 120000;     // a file server nobody reaches is closed after this
        int idleMs = 120000;           // a file connection without movement is aborted after this
        int progressIntervalMs = 100;  // progress is reported at most this often
        // A finished download's connection closes after the sender's "FPC" has had its answer,
        // or after this when the sender neither says it nor closes.
        int doneWaitMs = 10000;
    };

    FileTransfers(Global &global, TransferLink &link, Prompts &prompts, QObject *parent = nullptr);
    FileTransfers(Global &global, TransferLink &link, Prompts &prompts, Options options,
                  QObject *parent = nullptr);
    ~FileTransfers() override;

    Global &global() { return m_g; }
    TransferLink &link() { return m_link; }
    const Options &options() const { return m_options; }

    // ---- the table ----
    int AddFileXfer(int index, const QString &file, const QByteArray &name, qint64 size,
                    qint32 packetSize);
    const TransferView &View(int fileIndex) const;
    const OfferView &Offer(int fileIndex) const;
    // The transfer a window pool number stands for (0 when none).
    int TransferOfWindow(int transWin) const;

    // ---- giving files (the chat window) ----
    // Give File: the open dialog, then PutFile for every chosen member. members are the
    // line's entries in list order, selected the slots of the selected ones.
    void GiveFile(const QList<FileTarget> &members, const QList<int> &selected,
                  const QString &packetSizeText);
    // Files dropped on the chat window go to the members Give File would pick.
    void GiveFiles(const QList<FileTarget> &members, const QList<int> &selected,
                   const QStringList &paths, const QString &packetSizeText);
    // The offer of one file on a chat connection; returns the transfer index or 0.
    int PutFile(int index, const QString &file, qint32 packetSize);

    // ---- the accept window ----
    void AcceptOffer(int fileIndex);  // Yes
    void RefuseOffer(int fileIndex);  // No
    void AcceptWindowClosed(int acceptWin, int fileIndex);

    // ---- the progress window ----
    // Cancel while the caption is "Cancel".
    void CancelTransfer(int fileIndex);
    void TransferWindowClosed(int transWin, int fileIndex);

    // ---- from the socket layer ----
    // "F..." and "S..." peer messages: code is the first letter, data the rest.
    void HandleFileMessage(int slot, const QByteArray &code, const QByteArray &data);
    // Bytes that arrived on a file connection this side dialled.
    void OnRawData(int slot, const QByteArray &bytes);
    void OnSlotClosed(int slot);

    // The connection object of a slot (tests look at it).
    TransferConnection *ConnectionOf(int slot) const;

signals:
    void logLine(const QByteArray &line);
    // An offer waits for Yes or No in accept window acceptWin.
    void offerArrived(int acceptWin, int fileIndex, int chatSlot);
    void acceptWindowClose(int acceptWin);
    // A transfer has its progress window transWin (not shown yet when show is false).
    void transferStarted(int transWin, int fileIndex);
    // The view of a transfer changed.
    void transferChanged(int fileIndex);
    // The transfer has ended; completed tells success from abort.
    void transferEnded(int fileIndex, bool completed);

public:
    // ---- used by the connection objects ----
    void Log(const QByteArray &line) { emit logLine(line); }
    void Send(int slot, const QByteArray &code, const QByteArray &body = {});
    void SetStatus(int fileIndex, const QByteArray &text);
    void ShowProgress(int fileIndex, bool force);
    // The transfer ended on its connection: the connection object is gone from the table.
    void ConnectionEnded(int slot, int fileIndex, bool completed, const QByteArray &status);
    // The aborted look of a progress window.
    void ShowAborted(int fileIndex);
    void ShowCompleted(int fileIndex, const QByteArray &status);

private:
    struct Extra {
        int peerIndex = 0;       // receiver: the sender's index from the offer
        int chatSlot = 0;        // the chat connection the offer travelled on
        QByteArray chatAddress;  // that connection's peer address when the offer was made
        bool accepted = false;   // receiver: "FPA" sent, waiting for "FPP"
        bool serving = false;    // sender: a file server runs for it
        bool ended = false;
        TransferView view;
        OfferView offer;
        QElapsedTimer lastShown;
    };

    void GetFile(int index, const QByteArray &msg);
    void GetDownloadInformation(int index, int peerIndex, qint32 port, const QByteArray &pass);
    void BeginUploadFile(int index, int fileIndex);
    void CheckFilePassword(int index, const QByteArray &fields);
    UploadConnection *UploadFor(int index) const;
    void CloseCallers(int fileIndex, int keep);
    void OnAbort(int index);
    void CloseAcceptWindow(int fileIndex);
    void SetupView(int fileIndex, const QByteArray &status, const QString &mode, int userSlot);
    void EndEntry(int fileIndex);
    void MaybeRelease(int fileIndex);
    // Whether a file connection of this transfer is still going.
    bool HasRunningConnection(int f) const;
    void WindowClosed(int TransferRecord::*field, Global::FileWindowPool &wins, int win,
                      int fileIndex, const std::function<void()> &orphaned);
    bool ValidIndex(int f) const { return f >= 1 && f <= kMaxTransfers; }
    QList<FileTarget> Targets(const QList<FileTarget> &members, const QList<int> &selected,
                              const std::function<QString(const QByteArray &)> &pick,
                              QStringList *paths);
    // The packet size the chat window's box asks for; a box saying why when it is no size.
    std::optional<qint32> CheckedPacketSize(const QString &text);
    void Give(const FileTarget &t, const QString &path, qint32 packetSize);

    Global &m_g;
    TransferLink &m_link;
    Prompts &m_prompts;
    Options m_options;
    std::array<Extra, kMaxTransfers + 1> m_x;
    std::array<QPointer<TransferConnection>, kMaxSlots + 1> m_conns{};
    friend class TransferConnection;
    friend class UploadConnection;
    friend class DownloadConnection;
};

}  // namespace quorvex
