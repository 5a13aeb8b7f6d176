/*
 * Small helpers over the shared client state: cutting long peer text for display, a slot's log
 * name, the registration test, slot allocation, finding a slot's transfer and display names for
 * slot statuses.
 */
#include "core/global.h"

namespace quorvex {

QByteArray CutForDisplay(const QByteArray &text, qsizetype limit) {
    // Example: with limit 5, "abcdefgh" becomes "abcde... (3 more characters not shown)"; text of
    // exactly limit characters comes back unchanged.
    if (text.size() <= limit) return text;
    return text.left(limit) + "... (" + QByteArray::number(text.size() - limit) +
           " more characters not shown)";
}

QByteArray ConnectionRecord::LogName() const {
    QByteArray name = UserName;
    while (name.endsWith(' ')) name.chop(1);
    if (name.isEmpty()) return "<" + IPAddress + ">";
    return name;
}

bool Global::IsRegistered() const { return LeadingNumber(Me().UserID) > 0; }

int Global::AllocateSlot(const QByteArray &userName, const QByteArray &ipAddress, qint32 port,
                         int status) {
    // The search starts at 1 because slot 0 is the own identity. Only the fields below are reset;
    // UserID, FileIndex, Mood and the others keep what the slot held before.
    for (int i = 1; i <= kMaxSlots; ++i) {
        ConnectionRecord &c = Connections[i];
        if (c.Status != StatusFree) continue;
        c.Status = status;
        c.UserName = userName;
        c.IPAddress = ipAddress;
        c.Port = port;
        c.ChatWinIndex = 0;
        c.HandshakeStep = 0;
        c.bAlive = true;
        c.FilePassword.clear();
        c.SecurePassword.clear();
        return i;
    }
    return 0;
}

TransferRecord *Global::TransferOf(int slot) {
    // Slot 0 is accepted here too. A FileIndex outside 1..kMaxTransfers, including the 0 of a slot
    // without a transfer, gives null.
    if (slot < 0 || slot > kMaxSlots) return nullptr;
    const int f = Connections[slot].FileIndex;
    if (f < 1 || f > kMaxTransfers) return nullptr;
    return &Transfers[f];
}

bool Global::InDownloadMode(int slot) {
    const TransferRecord *t = TransferOf(slot);
    // A slot without a transfer is never in download mode.
    return t && t->XferMode == 2;
}

QByteArray GetStatusName(int status) {
    switch (status) {
        case StatusOffline: return "Offline";
        case StatusIncomingRequest:
        case StatusIncomingCall: return "Incomming Call";
        case StatusAwaitingOutgoing: return "Awaiting Outgoing";
        case StatusOutgoingCall:
        case StatusDirRegister:
        case StatusDirLogin:
        case StatusDirLogout:
        case StatusDirWhoIs:
        case StatusDirWhoIs2:
        case StatusDirVerifyIP:
        case StatusDirChangePassword:
        // StatusDirUpdateProfile is not listed, so it falls to the default and reads as empty.
        case StatusDirScan: return "Outgoing Call";
        case StatusListenServer: return "Listen Server";
        case StatusFileServer: return "File Server";
        case StatusFileTransfer: return "File Transfer";
        default: return "";
    }
}

}  // namespace quorvex
