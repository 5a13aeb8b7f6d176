/*
 * Runs peer-to-peer file transfer over chat connections, keeping each transfer's state in the
 * shared m_g.Transfers table plus a parallel side record m_x under the same index. The sender's
 * PutFile offers a file with "FPI". The receiver's GetFile shows it in an accept window, and
 * AcceptOffer answers "FPA". The sender's BeginUploadFile then starts a file server and answers
 * "FPP" with port and password, and the receiver's GetDownloadInformation dials that port with a
 * DownloadConnection. Callers of the server present credentials that CheckFilePassword checks
 * before the UploadConnection moves onto the accepted slot. An entry returns to the table only
 * through MaybeRelease, once it is ended and no window or running connection still refers to it.
 */
#include "transfer/file_transfers.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/prompts.h"
#include "net/fields.h"
#include "net/packet.h"
#include "transfer/transfer_connection.h"
#include "transfer/transfer_link.h"
#include "transfer/transfer_text.h"

namespace quorvex {

using namespace transfer;

namespace {

// Filter for both the open dialog used when giving a file and the save dialog used when accepting
// one.
const QString kFilter = QStringLiteral("All Files (*)");
// Sent as the body of a packet with an empty code when an "FPA" names a transfer this side does
// not serve.
const QByteArray kMismatch = "File Transfer Indexes don't match.";

// Maps bytes to characters one for one, so wire names and sizes become view text without decoding.
QString Text(const QByteArray &latin1) { return QString::fromLatin1(latin1); }

}  // namespace

// Delegates with default Options: two-minute server and idle limits, progress at most every 100 ms
// and a ten-second done wait.
FileTransfers::FileTransfers(Global &global, TransferLink &link, Prompts &prompts, QObject *parent)
    : FileTransfers(global, link, prompts, Options{}, parent) {}

FileTransfers::FileTransfers(Global &global, TransferLink &link, Prompts &prompts, Options options,
                             QObject *parent)
    : QObject(parent), m_g(global), m_link(link), m_prompts(prompts), m_options(options) {}

// QPointer nulls itself when its object is deleted elsewhere, so data() is null for those and the
// delete does nothing.
FileTransfers::~FileTransfers() {
    for (auto &c : m_conns) delete c.data();
}

// ---- the table -----------------------------------------------------------------------------

int FileTransfers::AddFileXfer(int index, const QString &file, const QByteArray &name, qint64 size,
                               qint32 packetSize) {
    // Entry 0 is never handed out, so 0 can mean "no transfer"; when every entry from 1 to
    // kMaxTransfers is in use the function returns 0 and callers give up.
    for (int f = 1; f <= kMaxTransfers; ++f) {
        TransferRecord &t = m_g.Transfers[f];
        if (t.InUse) continue;
        t.ConnIndex = index;
        t.InUse = 1;
        t.FileName = name;
        t.FilePath = file;
        t.FileSize = size;
        t.BytesDone = 0;
        t.BytesLeft = size;
        t.PacketNum = 0;
        t.PacketSize = packetSize;
        // What the previous use left behind belongs to nobody now.
        t.TransWinIndex = 0;
        t.AcceptWinIndex = 0;
        t.XferMode = 0;
        t.bAbort = false;
        t.PartialCount = 0;
        t.RecvBuffer.clear();
        t.XferPassword.clear();
        t.CloseFile();
        // The side record starts empty as well, so accepted, serving and ended from an earlier
        // transfer cannot leak into this one.
        m_x[f] = Extra{};
        m_x[f].chatSlot = index;
        // The chat peer's address is kept now so that CheckFilePassword can later accept a caller
        // from that address that presents no password.
        if (index >= 1 && index <= kMaxSlots) m_x[f].chatAddress = m_link.PeerAddress(index);
        return f;
    }
    return 0;
}

// Out-of-range indexes get a shared empty view, so the returned reference is valid for any
// argument; InUse is not checked.
const TransferView &FileTransfers::View(int fileIndex) const {
    static const TransferView none;
    return ValidIndex(fileIndex) ? m_x[fileIndex].view : none;
}

const OfferView &FileTransfers::Offer(int fileIndex) const {
    static const OfferView none;
    return ValidIndex(fileIndex) ? m_x[fileIndex].offer : none;
}

// Linear scan; only entries in use count, so a stale window number of a released entry gives 0.
int FileTransfers::TransferOfWindow(int transWin) const {
    for (int f = 1; f <= kMaxTransfers; ++f)
        if (m_g.Transfers[f].InUse && m_g.Transfers[f].TransWinIndex == transWin) return f;
    return 0;
}

// Slot 0 is a valid position here (a DownloadConnection holds it before it is attached); anything
// outside 0..kMaxSlots gives null.
TransferConnection *FileTransfers::ConnectionOf(int slot) const {
    return slot >= 0 && slot <= kMaxSlots ? m_conns[slot].data() : nullptr;
}

void FileTransfers::Send(int slot, const QByteArray &code, const QByteArray &body) {
    m_link.Send(slot, PlainPacket(code, body), true);
}

// An entry goes back to the table once its transfer is over and neither a window nor a
// connection refers to it any more.
void FileTransfers::EndEntry(int f) {
    // Ending only marks the entry; the actual release may come later from a window close or a
    // connection end that calls MaybeRelease again.
    if (!ValidIndex(f)) return;
    m_x[f].ended = true;
    MaybeRelease(f);
}

void FileTransfers::MaybeRelease(int f) {
    TransferRecord &t = m_g.Transfers[f];
    // All five conditions must hold, so this is safe to call repeatedly from every path that drops
    // a reference.
    if (!t.InUse || !m_x[f].ended || t.TransWinIndex != 0 || t.AcceptWinIndex != 0 ||
        HasRunningConnection(f))
        return;
    // With InUse cleared, AddFileXfer may reuse the entry straight away.
    t.InUse = 0;
    t.CloseFile();
}

// ---- views ---------------------------------------------------------------------------------

void FileTransfers::SetupView(int f, const QByteArray &status, const QString &mode, int userSlot) {
    const TransferRecord &t = m_g.Transfers[f];
    TransferView &v = m_x[f].view;
    // A full reset also puts the button caption back to "Cancel", which is what lets
    // CancelTransfer act on the new transfer.
    v = TransferView{};
    v.status = Text(status);
    v.mode = mode;
    v.fileSize = Text(ConvertFileSize(t.FileSize));
    v.done = Text(ConvertFileSize(0));
    v.userName = Text(m_g.Connections[userSlot].UserName);
    // ScaleProgress maps the file size onto a bar range that fits an int; ShowProgress later
    // scales BytesDone the same way.
    const ProgressScale s = ScaleProgress(t.FileSize, 0);
    v.barMax = s.maximum;
    v.barValue = 0;
    // An invalid timer makes the first ShowProgress pass the rate limit even without force.
    m_x[f].lastShown.invalidate();
}

void FileTransfers::SetStatus(int f, const QByteArray &text) {
    if (!ValidIndex(f)) return;
    m_x[f].view.status = Text(text);
    emit transferChanged(f);
}

// With the default 100 ms, a call 30 ms after the last shown one returns without touching the view
// or emitting; force skips the check.
void FileTransfers::ShowProgress(int f, bool force) {
    if (!ValidIndex(f)) return;
    const TransferRecord &t = m_g.Transfers[f];
    Extra &x = m_x[f];
    // The window follows at a pace a person can read; the last word always shows.
    if (!force && x.lastShown.isValid() && x.lastShown.elapsed() < m_options.progressIntervalMs)
        return;
    x.lastShown.start();
    x.view.done = Text(ConvertFileSize(t.BytesDone));
    x.view.barValue = ScaleProgress(t.FileSize, t.BytesDone).value;
    emit transferChanged(f);
}

// Setting the caption to "OK" also makes any later CancelTransfer on this entry return without
// doing anything.
void FileTransfers::ShowAborted(int f) {
    if (!ValidIndex(f)) return;
    TransferView &v = m_x[f].view;
    v.barValue = 0;
    v.status = Text(m_g.Transfers[f].FileName + " aborted.");
    v.button = QStringLiteral("OK");
    emit transferChanged(f);
}

void FileTransfers::ShowCompleted(int f, const QByteArray &status) {
    if (!ValidIndex(f)) return;
    const TransferRecord &t = m_g.Transfers[f];
    TransferView &v = m_x[f].view;
    v.done = Text(ConvertFileSize(t.BytesDone));
    v.barValue = ScaleProgress(t.FileSize, t.BytesDone).value;
    v.status = Text(status);
    v.button = QStringLiteral("OK");
    emit transferChanged(f);
}

// The slot is cleared only if it still holds this transfer's object; after CheckFilePassword moves
// an upload, the old server slot is already empty.
void FileTransfers::ConnectionEnded(int slot, int f, bool completed, const QByteArray &) {
    if (slot >= 0 && slot <= kMaxSlots && m_conns[slot] && m_conns[slot]->fileIndex() == f)
        m_conns[slot] = nullptr;
    if (!ValidIndex(f)) return;
    TransferRecord &t = m_g.Transfers[f];
    // For a download, ConnIndex pointed at the file connection; with it cleared, a later
    // CancelTransfer would send to the chat slot instead.
    if (t.ConnIndex == slot && t.XferMode == 2) t.ConnIndex = 0;
    // A file server that stops waiting sends its unanswered callers away.
    if (t.XferMode == 1) CloseCallers(f, slot);
    emit transferEnded(f, completed);
    EndEntry(f);
}

// ---- giving files --------------------------------------------------------------------------

QList<FileTarget> FileTransfers::Targets(const QList<FileTarget> &members,
                                         const QList<int> &selected,
                                         const std::function<QString(const QByteArray &)> &pick,
                                         QStringList *paths) {
    // Selected members are taken in member list order; when none is selected, a line with exactly
    // one member gives that member and any other line gets a prompt and an empty list.
    QList<FileTarget> chosen;
    for (const FileTarget &m : members)
        if (selected.contains(m.slot)) chosen.append(m);
    if (chosen.isEmpty()) {
        if (members.size() != 1) {
            m_prompts.Information(
                QStringLiteral("Select a friend from this chat window to give a file to."));
            return {};
        }
        chosen.append(members.first());
    }
    // The dialog opens once, titled with the first target's name, and the one path chosen goes to
    // every target; without pick, paths is left untouched.
    if (pick) {
        const QString path = pick(chosen.first().userName);
        if (path.isEmpty()) return {};
        *paths = {path};
    }
    return chosen;
}

// PacketSizeFrom yields nothing for text that is not a number within
// kMinPacketSize..kMaxPacketSize, and the prompt names that range.
std::optional<qint32> FileTransfers::CheckedPacketSize(const QString &text) {
    const auto size = PacketSizeFrom(text);
    if (!size)
        m_prompts.Information(QStringLiteral("The packet size must be a number from %1 to %2.")
                                  .arg(kMinPacketSize)
                                  .arg(kMaxPacketSize));
    return size;
}

void FileTransfers::GiveFile(const QList<FileTarget> &members, const QList<int> &selected,
                             const QString &packetSizeText) {
    QStringList paths;
    const auto pick = [this](const QByteArray &name) {
        return m_prompts.OpenFile(QStringLiteral("Select File to Upload to ") + Text(name),
                                  kFilter);
    };
    // The size is checked before the dialog: a wrong size would waste the user's choice.
    const auto size = CheckedPacketSize(packetSizeText);
    if (!size) return;
    // An empty result means no Give runs, so paths.first() is only reached after pick has filled
    // paths.
    const QList<FileTarget> to = Targets(members, selected, pick, &paths);
    for (const FileTarget &t : to) Give(t, paths.first(), *size);
}

// Every path goes to every target: two dropped files and three targets make six offers, each with
// its own entry and progress window.
void FileTransfers::GiveFiles(const QList<FileTarget> &members, const QList<int> &selected,
                              const QStringList &paths, const QString &packetSizeText) {
    if (paths.isEmpty()) return;
    const auto size = CheckedPacketSize(packetSizeText);
    if (!size) return;
    QStringList unused;
    const QList<FileTarget> to = Targets(members, selected, {}, &unused);
    for (const QString &path : paths)
        for (const FileTarget &t : to) Give(t, path, *size);
}

// Logs only when PutFile produced a transfer; failures log their own reasons.
void FileTransfers::Give(const FileTarget &t, const QString &path, qint32 packetSize) {
    if (PutFile(t.slot, path, packetSize) == 0) return;
    Log("Uploading " + path.toLatin1() + " to " + m_g.Connections[t.slot].UserName);
}

int FileTransfers::PutFile(int index, const QString &file, qint32 packetSize) {
    // Only chat slots 1..kMaxSlots can carry an offer.
    if (index < 1 || index > kMaxSlots) return 0;
    const QByteArray name = WireName(file);
    QFileInfo info(file);
    if (!info.isFile() || !info.isReadable()) {
        Log("Unable to read " + file.toLatin1() + ": not a readable file.");
        return 0;
    }
    const qint64 size = info.size();
    const int f = AddFileXfer(index, file, name, size, packetSize);
    if (f == 0) return 0;
    // The progress window is taken before anything is sent; when the pool has none, the entry has
    // no references and EndEntry frees it at once.
    const int win = m_g.TransWins.Take();
    if (win == 0) {
        EndEntry(f);
        return 0;
    }
    TransferRecord &t = m_g.Transfers[f];
    // A fresh password per offer; BeginUploadFile hands it to the receiver in "FPP" and
    // CheckFilePassword compares callers against it.
    t.XferPassword = GeneratePassword(kTransferPasswordLength);
    t.TransWinIndex = win;
    // Mode 1 marks the sending side waiting for its receiver; BeginUploadFile refuses an "FPA" for
    // any other mode.
    t.XferMode = 1;
    t.bAbort = false;
    SetupView(f, "Waiting to upload " + name, QStringLiteral("Sent:"), index);
    Log("File # " + QByteArray::number(f) + " - " + name);
    // Body is "index,name,size,packetSize", e.g. "3,notes.txt,2048,4096"; GetFile rejects anything
    // that is not exactly four fields.
    Send(index, "FPI",
         QByteArray::number(f) + "," + name + "," + QByteArray::number(size) + "," +
             QByteArray::number(packetSize));
    emit transferStarted(win, f);
    return f;
}

// ---- the offer on the receiving side -------------------------------------------------------

void FileTransfers::GetFile(int index, const QByteArray &msg) {
    // Fields are numbered from 1, so fl[1] is the sender's index and fl[4] the packet size.
    const ParsedFields fl = ParseFields(msg);
    if (fl.count() != 4) {
        Send(index, "FPD");
        return;
    }
    const auto name = OfferedName(fl[2]);
    const auto size = StrictNumber(fl[3]);
    const auto packetSize = StrictNumber(fl[4]);
    // The packet size must lie in the same range the sending side enforces; any failed check is
    // answered with "FPD".
    if (!name || !size || !packetSize || *packetSize < kMinPacketSize ||
        *packetSize > kMaxPacketSize) {
        Log("*** " + m_g.Connections[index].LogName() + " - File offer refused: bad name or size.");
        Send(index, "FPD");
        return;
    }
    const int f = AddFileXfer(index, Text(*name), *name, *size, static_cast<qint32>(*packetSize));
    if (f == 0) return;
    // The sender's own index, echoed in "FPA" and matched against the "FPP" that follows.
    m_x[f].peerIndex = Int16Of(fl[1]);
    // Without a free accept window the offer is declined at once and the new entry, still
    // unreferenced, is freed.
    const int win = m_g.AcceptWins.Take();
    if (win == 0) {
        Send(index, "FPD");
        EndEntry(f);
        return;
    }
    m_g.Transfers[f].AcceptWinIndex = win;
    const ConnectionRecord &c = m_g.Connections[index];
    OfferView &o = m_x[f].offer;
    o.file = Text(*name);
    o.size = Text(ConvertFileSize(*size));
    o.from = Text(c.UserName);
    // The chat window number is shown as text.
    o.line = QString::number(c.ChatWinIndex);
    emit offerArrived(win, f, index);
}

void FileTransfers::AcceptOffer(int f) {
    // accepted or ended means the offer was already answered, so a second click sends nothing.
    if (!ValidIndex(f) || !m_g.Transfers[f].InUse || m_x[f].accepted || m_x[f].ended) return;
    TransferRecord &t = m_g.Transfers[f];
    const int chat = m_x[f].chatSlot;
    // Closing the window first clears AcceptWinIndex, so the window's own close notice later finds
    // no match and sends no "FPD".
    CloseAcceptWindow(f);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Proposes the offered name in the downloads folder, or in the home folder when the platform
    // reports none.
    const QString proposed =
        QDir(downloads.isEmpty() ? QDir::homePath() : downloads).filePath(LocalName(t.FileName));
    const QString chosen =
        m_prompts.SaveFile(QStringLiteral("Save Download File"), kFilter, proposed);
    // A cancelled save dialog declines the offer like a closed accept window does.
    if (chosen.isEmpty()) {
        // The dialog still holds the name it proposed.
        Log("Aborting transfer: " + t.FileName);
        Send(chat, "FPD");
        EndEntry(f);
        return;
    }
    // From here FilePath is where the download is written and FileName is the wire form of the
    // chosen name, used in status texts.
    t.FilePath = chosen;
    t.FileName = WireName(chosen);
    m_x[f].accepted = true;
    // The body is the sender's index; the entry now waits for "FPP" with XferMode still 0.
    Send(chat, "FPA", QByteArray::number(m_x[f].peerIndex));
    Log("Sending Accept File Message...");
}

void FileTransfers::RefuseOffer(int f) {
    if (!ValidIndex(f) || !m_g.Transfers[f].InUse || m_x[f].accepted || m_x[f].ended) return;
    TransferRecord &t = m_g.Transfers[f];
    // Refusal answers "FPX", unlike the "FPD" sent when the offer is dropped without an answer.
    t.XferMode = 0;
    Send(m_x[f].chatSlot, "FPX");
    CloseAcceptWindow(f);
    EndEntry(f);
}

// The answer is given (or no longer possible): the window goes without speaking for itself.
void FileTransfers::CloseAcceptWindow(int f) {
    TransferRecord &t = m_g.Transfers[f];
    const int win = t.AcceptWinIndex;
    // Safe to call twice: a cleared index means the window is already gone.
    if (win == 0) return;
    t.AcceptWinIndex = 0;
    // The pool number is freed before the signal, so the window layer may close a window whose
    // number is already reusable.
    m_g.AcceptWins.Release(win);
    emit acceptWindowClose(win);
}

void FileTransfers::AcceptWindowClosed(int win, int f) {
    // Closed without an answer: nobody will answer this offer any more.
    WindowClosed(&TransferRecord::AcceptWinIndex, m_g.AcceptWins, win, f, [this, f] {
        // An accepted offer already has its answer; the entry stays for the coming "FPP".
        if (m_x[f].accepted) return;
        Send(m_x[f].chatSlot, "FPD");
        m_x[f].ended = true;
    });
}

// A window of transfer f went (field names which kind): its number is free again, orphaned()
// says what the transfer loses with it, and the entry goes once nothing refers to it.
void FileTransfers::WindowClosed(int TransferRecord::*field, Global::FileWindowPool &wins, int win,
                                 int f, const std::function<void()> &orphaned) {
    if (!ValidIndex(f)) return;
    TransferRecord &t = m_g.Transfers[f];
    // A close for a window the entry no longer holds (cleared earlier, or an entry reused since)
    // is ignored.
    if (t.*field != win) return;
    t.*field = 0;
    wins.Release(win);
    // orphaned runs only while nothing else will end the transfer: not ended yet and no connection
    // still going.
    if (!m_x[f].ended && !HasRunningConnection(f)) orphaned();
    MaybeRelease(f);
}

// ---- the progress window -------------------------------------------------------------------

bool FileTransfers::HasRunningConnection(int f) const {
    // Scans every slot, because one transfer can have both a server slot and caller slots; objects
    // that report ended() do not count.
    for (const auto &c : m_conns)
        if (c && c->fileIndex() == f && !c->ended()) return true;
    return false;
}

void FileTransfers::CancelTransfer(int f) {
    if (!ValidIndex(f) || !m_g.Transfers[f].InUse) return;
    TransferRecord &t = m_g.Transfers[f];
    // After ShowAborted or ShowCompleted the caption is "OK" and a Cancel click changes nothing.
    if (m_x[f].view.button != QLatin1String("Cancel")) return;
    t.bAbort = true;
    m_x[f].view.status = Text(t.FileName + " aborted.");
    // The sender's window answers to the chat connection, the receiver's to the file one.
    const int userIndex = t.XferMode == 2 && t.ConnIndex > 0 ? t.ConnIndex : m_x[f].chatSlot;
    Send(userIndex, "FPX");
    Log("Aborting transfer with " + m_g.Connections[userIndex].UserName);
    // Every object of this transfer is cancelled, whatever slot it sits on.
    for (auto &c : m_conns)
        if (c && c->fileIndex() == f) c->Cancel();
    // A transfer that has no connection yet ends here.
    if (!HasRunningConnection(f)) m_x[f].ended = true;
    emit transferChanged(f);
}

void FileTransfers::TransferWindowClosed(int win, int f) {
    // An offer that never got as far as a connection has nobody left to look after it.
    WindowClosed(&TransferRecord::TransWinIndex, m_g.TransWins, win, f, [this, f] {
        // Only the sending side ends here; a download's connection ends the entry itself through
        // ConnectionEnded.
        if (m_g.Transfers[f].XferMode == 1) m_x[f].ended = true;
    });
}

// ---- messages ------------------------------------------------------------------------------

void FileTransfers::HandleFileMessage(int slot, const QByteArray &code, const QByteArray &data) {
    // Slot 0 never carries messages; the chat and file slots are 1..kMaxSlots.
    if (slot < 1 || slot > kMaxSlots) return;
    const ConnectionRecord &c = m_g.Connections[slot];
    if (code == "S") {
        // "SW" arrives from the server on a slot this side dialled; "SC" arrives at a file server
        // from its caller.
        if (data.startsWith('W')) {
            // The file server greets us: present the transfer's credentials.
            auto *d = qobject_cast<DownloadConnection *>(ConnectionOf(slot));
            if (!d || c.Status != StatusFileTransfer) return;
            // The three fields CheckFilePassword expects; the third is compared with the transfer
            // password.
            Send(slot, "SC",
                 FieldSafe(c.UserID) + "," + FieldSafe(c.UserName) + "," + c.FilePassword);
        } else if (data.startsWith('C')) {
            CheckFilePassword(slot, data.mid(1));
        }
        return;
    }
    // File messages are "FP" plus one kind letter; the code "F" is followed by "P", the kind and
    // then its fields.
    if (code != "F" || !data.startsWith('P') || data.size() < 2) return;
    const char kind = data[1];
    const QByteArray fields = data.mid(2);
    switch (kind) {
        case 'I': GetFile(slot, fields); break;
        case 'P': {
            const ParsedFields f = ParseFields(fields);
            if (f.count() != 3) {
                Log("Not correct # of Transfer (P)ort information.");
                break;
            }
            // "FPP" body: sender's index, server port, password.
            GetDownloadInformation(slot, Int16Of(f[1]), Int32Of(f[2]), f[3]);
            break;
        }
        // "FPA" body: this side's own transfer index, as PutFile sent it in "FPI".
        case 'A': BeginUploadFile(slot, Int16Of(fields)); break;
        case 'O': {
            auto *u = qobject_cast<UploadConnection *>(ConnectionOf(slot));
            // Data is requested only after the caller presented the right password; anything else
            // is answered with "*".
            if (u && c.Status == StatusFileServer && c.bPasswordAccepted)
                u->PutFileData();
            else
                Send(slot, "*");
            break;
        }
        case '#': {
            auto *d = qobject_cast<DownloadConnection *>(ConnectionOf(slot));
            if (d && c.Status == StatusFileTransfer)
                d->DataPacket(fields);
            else
                Send(slot, "*");
            break;
        }
        case 'C': {
            // On the receiver, the sender's "FPC" goes to the download object; without one, the
            // receiver's object is already gone.
            if (auto *d = qobject_cast<DownloadConnection *>(ConnectionOf(slot))) {
                d->SenderDone();
                break;
            }
            Send(slot, "FPS");
            // The sender's last word on a finished download: nothing more is to come on it.
            if (c.Status == StatusFileTransfer) m_link.Close(slot);
            break;
        }
        case 'D': Log("Denied transfer..."); break;
        case 'S': {
            auto *u = qobject_cast<UploadConnection *>(ConnectionOf(slot));
            // "FPS" from the receiver reaches the upload only on a file server slot.
            if (u && c.Status == StatusFileServer) u->Received();
            break;
        }
        case 'X': OnAbort(slot); break;
        default: break;
    }
}

void FileTransfers::OnAbort(int index) {
    const ConnectionRecord &c = m_g.Connections[index];
    // Only file server and file transfer slots have a connection object that can be aborted; an
    // "FPX" on a chat slot is only logged here.
    if (c.Status != StatusFileServer && c.Status != StatusFileTransfer) {
        Log("Received ABort Message.  No Code here though...");
        return;
    }
    if (TransferConnection *conn = ConnectionOf(index)) conn->Aborted();
}

void FileTransfers::BeginUploadFile(int index, int f) {
    // The server is started before the request is checked, so a mismatch has to close it again.
    const int server = m_link.StartFileServer(index, f);
    if (server < 1) {
        Log("Unable to start a new file server.");
        return;
    }
    // An "FPA" is served only for an entry offered on this same chat slot, still in sending mode,
    // with no server yet and not ended; a repeated "FPA" therefore fails.
    const bool ours = ValidIndex(f) && m_g.Transfers[f].InUse &&
                      m_g.Transfers[f].ConnIndex == index && m_g.Transfers[f].XferMode == 1 &&
                      !m_x[f].serving && !m_x[f].ended;
    if (!ours) {
        Send(index, "", kMismatch);
        // Nobody is meant to reach this server.
        Log("File server [" + QByteArray::number(m_link.LocalPort(server)) +
            "] closed: the transfer index does not match.");
        m_link.Close(server);
        return;
    }
    TransferRecord &t = m_g.Transfers[f];
    ConnectionRecord &s = m_g.Connections[server];
    // The server slot carries the transfer index and password; UploadFor and CheckFilePassword
    // read them from there.
    s.FileIndex = f;
    s.FilePassword = t.XferPassword;
    s.bPasswordAccepted = false;
    m_x[f].serving = true;
    // The object lives in m_conns; the destructor deletes it if it is still there.
    auto *u = new UploadConnection(*this, server, f);
    m_conns[server] = u;
    Log("Sending New Port for Transfer Server.");
    Send(index, "FPP",
         QByteArray::number(f) + "," + QByteArray::number(m_link.LocalPort(server)) + "," +
             t.XferPassword);
}

// The upload a caller of a file server belongs to: the server's own, by the transfer the
// caller's slot carries, while that upload still waits for its receiver.
UploadConnection *FileTransfers::UploadFor(int index) const {
    // The fallback matches only uploads still waiting, so once a receiver is attached further
    // callers find none.
    if (auto *u = qobject_cast<UploadConnection *>(ConnectionOf(index))) return u;
    const int f = m_g.Connections[index].FileIndex;
    for (const auto &c : m_conns)
        if (auto *u = qobject_cast<UploadConnection *>(c.data());
            u && u->fileIndex() == f && u->Waiting())
            return u;
    return nullptr;
}

void FileTransfers::CheckFilePassword(int index, const QByteArray &fields) {
    ConnectionRecord &c = m_g.Connections[index];
    // Only slots in file server status are checked, and only once: a slot already accepted is
    // ignored.
    UploadConnection *u = c.Status == StatusFileServer ? UploadFor(index) : nullptr;
    if (!u || c.bPasswordAccepted) return;
    const QByteArray who = c.UserName + " (" + c.IPAddress + ")";
    const ParsedFields f = ParseFields(fields);
    // A caller that fails is closed; the server waits on for the rightful receiver.
    if (f.count() != 3) {
        Log(who + " - Incorrect parameters for File Transfer access.");
        m_link.Close(index);
        return;
    }
    const int fi = u->fileIndex();
    // The password the offer carried, or none at all from the very address the offer went to.
    const bool right = (!c.FilePassword.isEmpty() && f[3] == c.FilePassword) ||
                       (f[3].isEmpty() && !m_x[fi].chatAddress.isEmpty() &&
                        m_link.PeerAddress(index) == m_x[fi].chatAddress);
    if (!right) {
        Log(who + " - Incorrect File Transfer Password.");
        m_link.Close(index);
        return;
    }
    Log(who + " - File Transfer Password Accepted.");
    c.bPasswordAccepted = true;
    const int server = u->slot();
    // A caller that arrived on its own slot takes the object over, and the listening slot is
    // emptied before it is closed.
    if (index != server) {
        // The receiver's connection carries the transfer from here; the server stops
        // listening and the other callers go.
        m_conns[server] = nullptr;
        m_conns[index] = u;
        m_g.Connections[server].FileIndex = 0;
        u->Attach(index);
        m_link.Close(server);
    }
    CloseCallers(fi, index);
    u->PasswordAccepted();
}

// Callers of a file server for transfer f that are not (or no longer) its connection.
void FileTransfers::CloseCallers(int f, int keep) {
    // Slots that hold a connection object are never closed here, so the attached transfer survives
    // even when keep is another slot.
    for (int i = 1; i <= kMaxSlots; ++i) {
        const ConnectionRecord &c = m_g.Connections[i];
        if (i != keep && c.Status == StatusFileServer && c.FileIndex == f && !m_conns[i])
            m_link.Close(i);
    }
}

void FileTransfers::GetDownloadInformation(int index, int peerIndex, qint32 port,
                                           const QByteArray &pass) {
    // Our own entry for this offer: the one accepted on this chat connection for that index.
    int f = 0;
    // Only an accepted, unended entry still in mode 0 matches, so a repeated "FPP" after the dial
    // (mode 2) is ignored.
    for (int k = 1; k <= kMaxTransfers && f == 0; ++k)
        if (m_g.Transfers[k].InUse && m_x[k].chatSlot == index && m_x[k].peerIndex == peerIndex &&
            m_x[k].accepted && !m_x[k].ended && m_g.Transfers[k].XferMode == 0)
            f = k;
    if (f == 0) {
        Log("*** " + m_g.Connections[index].LogName() +
            " - Transfer port for no accepted file ignored.");
        return;
    }
    Log("Getting download information...");
    TransferRecord &t = m_g.Transfers[f];
    // The progress window is taken only now; the accept window was already closed at acceptance.
    const int win = m_g.TransWins.Take();
    if (win == 0) {
        Send(index, "FPX");
        EndEntry(f);
        return;
    }
    const ConnectionRecord &chat = m_g.Connections[index];
    t.TransWinIndex = win;
    t.bAbort = false;
    t.XferMode = 2;
    SetupView(f, "Downloading " + t.FileName, QStringLiteral("Received:"), index);
    emit transferStarted(win, f);

    // The object owns the file from here on; it gets its slot once the dial is under way.
    auto *d = new DownloadConnection(*this, 0, f, t.FilePath);
    QFileInfo existing(t.FilePath);
    // A non-empty file at the chosen path is removed before the object opens it.
    if (existing.exists() && existing.size() > 0) {
        Log("Deleting " + t.FilePath.toLatin1());
        QFile::remove(t.FilePath);
    }
    Log("Accepting " + t.FilePath.toLatin1());
    QString error;
    if (!d->Open(&error)) {
        delete d;
        Log("Unable to write " + t.FilePath.toLatin1() + ": " + error.toLatin1());
        Send(index, "FPX");
        // After a failure the entry still holds its progress window, so it is released only when
        // that window closes.
        ShowAborted(f);
        EndEntry(f);
        return;
    }
    const QByteArray ip = chat.IPAddress;
    const QByteArray name = chat.UserName;
    Log("Connecting to " + ip + " for FileXfer on Port # " + QByteArray::number(port));
    // A port outside 1..65535 is treated like a failed dial.
    const int slot = (port >= 1 && port <= 65535)
                         ? m_link.DialFileServer(name, ip, static_cast<quint16>(port))
                         : 0;
    if (slot == 0) {
        delete d;
        Log("Unable to dial " + name + " (" + ip + ") for File Transfer.");
        Send(index, "FPX");
        ShowAborted(f);
        EndEntry(f);
        return;
    }
    Log("Dialing " + name + " (" + ip + ") for File Transfer on Port # " +
        QByteArray::number(port));
    ConnectionRecord &fc = m_g.Connections[slot];
    // The file name goes out as the first "SC" field when the server greets this slot.
    fc.UserID = t.FileName;
    fc.FileIndex = f;
    // What the sender told us to present.
    fc.FilePassword = pass;
    // CancelTransfer sends "FPX" to this slot while the download runs; ConnectionEnded clears it.
    t.ConnIndex = slot;
    d->Attach(slot);
    m_conns[slot] = d;
}

void FileTransfers::OnRawData(int slot, const QByteArray &bytes) {
    // Bytes on a slot with a download object are its file data; any other bytes take the usual
    // packet route.
    if (auto *d = qobject_cast<DownloadConnection *>(ConnectionOf(slot))) {
        d->Feed(bytes);
        return;
    }
    // The transfer is over (the sender's closing "FPC" may still come): plain routing.
    if (!bytes.isEmpty()) m_link.RoutePacket(slot, bytes);
}

void FileTransfers::OnSlotClosed(int slot) {
    if (slot < 1 || slot > kMaxSlots) return;
    // The slot's own object hears of the close first, so its transfer is no longer running in the
    // scan below.
    if (TransferConnection *c = m_conns[slot]) c->SlotClosed();
    // Offers on a chat connection that has gone can never be answered.
    for (int f = 1; f <= kMaxTransfers; ++f) {
        // Entries with a running connection are left to that connection; the others, offered on
        // this chat slot, end, and their accept windows close.
        if (!m_g.Transfers[f].InUse || m_x[f].chatSlot != slot || m_x[f].ended ||
            HasRunningConnection(f))
            continue;
        m_x[f].ended = true;
        CloseAcceptWindow(f);
        MaybeRelease(f);
    }
}

}  // namespace quorvex
