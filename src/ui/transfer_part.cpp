/*
 * Turns the file-transfer service's signals into windows: an offer opens an accept window, a
 * started transfer opens a progress window, and a change refreshes that window. Windows are kept
 * per k from 1 to 20 in arrays of 21 QPointers, whose index 0 is never used. A new window for a k
 * deletes the old one. TransferPart owns these windows. It sends the chat windows' Give File
 * clicks and file drops to the service, together with the members of that chat line.
 */
#include "ui/transfer_part.h"

#include <QWidget>

#include "chat/call_service.h"
#include "client/client.h"
#include "ui/chat_part.h"
#include "ui/chat_windows.h"
#include "ui/frmAcceptFile.h"
#include "ui/frmFileTransfer.h"

namespace quorvex {

// ---- windows -------------------------------------------------------------------------------

TransferWindows::TransferWindows(FileTransfers &transfers, QWidget *parent)
    : m_transfers(transfers), m_parent(parent) {
    // A k outside 1..20 has no slot in the arrays and is ignored.
    connect(&transfers, &FileTransfers::offerArrived, this, [this](int k, int f, int slot) {
        if (k < 1 || k > 20) return;
        if (auto *old = AcceptWin(k)) delete old;
        auto *w = new frmAcceptFile(m_transfers, k, slot, f, m_parent);
        // The window is parented to the main window but is shown as its own top-level window;
        // WA_DeleteOnClose makes closing delete it, which nulls its QPointer.
        w->setWindowFlag(Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose);
        m_accept[k] = w;
        w->Show(m_transfers.Offer(f));
    });
    connect(&transfers, &FileTransfers::acceptWindowClose, this, [this](int k) {
        if (auto *w = AcceptWin(k)) {
            // The slot is emptied before close(), so it is already free while the window closes
            // and is deleted.
            m_accept[k] = nullptr;
            w->close();
        }
    });
    connect(&transfers, &FileTransfers::transferStarted, this, [this](int k, int f) {
        if (k < 1 || k > 20) return;
        if (auto *old = TransWin(k)) delete old;
        auto *w = new frmFileTransfer(m_transfers, k, f, m_parent);
        w->setAttribute(Qt::WA_DeleteOnClose);
        m_trans[k] = w;
        w->ShowView(m_transfers.View(f));
        w->show();
        w->raise();
    });
    connect(&transfers, &FileTransfers::transferChanged, this, [this](int f) {
        // Only the window that still belongs to transfer f is refreshed.
        if (auto *w = WindowOf(f)) w->ShowView(m_transfers.View(f));
    });
}

TransferWindows::~TransferWindows() {
    // Windows already closed and deleted yield null here, and deleting null does nothing.
    for (auto &w : m_accept) delete w.data();
    for (auto &w : m_trans) delete w.data();
}

frmAcceptFile *TransferWindows::AcceptWin(int k) const {
    return k >= 1 && k <= 20 ? m_accept[k].data() : nullptr;
}

frmFileTransfer *TransferWindows::TransWin(int k) const {
    return k >= 1 && k <= 20 ? m_trans[k].data() : nullptr;
}

frmFileTransfer *TransferWindows::WindowOf(int f) const {
    if (f < 1 || f > kMaxTransfers) return nullptr;
    // For example, transfer 3 with TransWinIndex 5 gets m_trans[5] only if that window's FileIndex
    // is 3; if the window on k 5 has since been given to another transfer, the result is null.
    const int k = m_transfers.global().Transfers[f].TransWinIndex;
    frmFileTransfer *w = TransWin(k);
    return w && w->FileIndex == f ? w : nullptr;
}

void TransferWindows::UnloadAll() {
    // close() instead of delete: with WA_DeleteOnClose each window deletes itself, and its
    // QPointer goes null.
    for (auto &w : m_trans)
        if (w) w->close();
    for (auto &w : m_accept)
        if (w) w->close();
}

// ---- wiring --------------------------------------------------------------------------------

namespace {

// Returns an empty list when the line is not in use, otherwise the slot and user name of each
// member.
QList<FileTarget> MembersOf(CallService &calls, int line) {
    QList<FileTarget> out;
    if (!calls.LineInUse(line)) return out;
    for (const ChatMember &m : calls.Line(line).Members) out.append({m.Slot, m.UserName});
    return out;
}

}  // namespace

TransferPart::TransferPart(Client &client, ChatPart &chat, QWidget *mainWindow)
    : m_transfers(client.transfers()) {
    m_windows = std::make_unique<TransferWindows>(m_transfers, mainWindow);

    FileTransfers *transfers = &m_transfers;
    CallService *calls = &chat.calls();
    // The service is the context object, and the lambda captures the service and the call service
    // rather than this, so it depends only on those two objects.
    QObject::connect(
        &chat.windows(), &ChatWindows::giveFileRequested, transfers,
        [transfers, calls](int line, const QList<int> &selected, const QString &packetSize) {
            transfers->GiveFile(MembersOf(*calls, line), selected, packetSize);
        });
    QObject::connect(&chat.windows(), &ChatWindows::filesDropped, transfers,
                     [transfers, calls](int line, const QList<int> &selected,
                                        const QStringList &paths, const QString &packetSize) {
                         transfers->GiveFiles(MembersOf(*calls, line), selected, paths, packetSize);
                     });

    // The windows object is the context, so this connection ends when the windows are destroyed.
    QObject::connect(&client, &Client::otherWindowsUnloadRequested, m_windows.get(),
                     &TransferWindows::UnloadAll);
}

// The windows are deleted explicitly here, while the service that m_transfers refers to is still
// in place.
TransferPart::~TransferPart() { m_windows.reset(); }

}  // namespace quorvex
