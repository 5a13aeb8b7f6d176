#pragma once
// File transfer plugged into one client: the transfer service on the client's sockets, its
// progress and accept windows, and the chat windows' Give File button and file drops.

#include <QObject>
#include <QPointer>
#include <array>
#include <memory>

#include "transfer/file_transfers.h"

class QWidget;

namespace quorvex {

class ChatPart;
class Client;
class frmAcceptFile;
class frmFileTransfer;

// The windows of file transfer: shows what the service reports.
class TransferWindows : public QObject {
    Q_OBJECT
public:
    TransferWindows(FileTransfers &transfers, QWidget *parent = nullptr);
    ~TransferWindows() override;

    FileTransfers &transfers() const { return m_transfers; }
    frmAcceptFile *AcceptWin(int k) const;
    frmFileTransfer *TransWin(int k) const;
    // The progress window of a transfer, or null.
    frmFileTransfer *WindowOf(int fileIndex) const;

    void UnloadAll();

private:
    FileTransfers &m_transfers;
    QWidget *m_parent;
    std::array<QPointer<frmAcceptFile>, 21> m_accept;
    std::array<QPointer<frmFileTransfer>, 21> m_trans;
};

class TransferPart {
public:
    TransferPart(Client &client, ChatPart &chat, QWidget *mainWindow);
    ~TransferPart();
    TransferPart(const TransferPart &) = delete;
    TransferPart &operator=(const TransferPart &) = delete;

    FileTransfers &transfers() { return m_transfers; }
    TransferWindows &windows() { return *m_windows; }

private:
    FileTransfers &m_transfers;
    std::unique_ptr<TransferWindows> m_windows;
};

}  // namespace quorvex
