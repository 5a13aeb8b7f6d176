#pragma once
// The state every part of one running client shares: the connection table, the transfer
// table, the message store, the window pool flags, the settings and the login flags. One Global
// belongs to one client; nothing here is process-wide, so a test can run several complete clients
// side by side.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <array>
#include <memory>

#include "net/fields.h"
#include "net/packet.h"

namespace quorvex {

enum SlotStatus : int {
    StatusFree = 0,
    StatusOffline = 1,
    StatusIncomingRequest = 2,
    StatusIncomingCall = 3,
    StatusAwaitingOutgoing = 4,
    StatusOutgoingCall = 5,
    StatusDirRegister = 6,
    StatusDirLogin = 8,
    StatusDirLogout = 9,
    StatusDirWhoIs = 10,
    StatusDirWhoIs2 = 11,
    StatusDirVerifyIP = 12,
    StatusDirUpdateProfile = 13,
    StatusDirChangePassword = 14,
    StatusListenServer = 15,
    StatusDirScan = 16,
    StatusFileServer = 17,
    StatusFileTransfer = 18,
};

inline constexpr int kMaxSlots = 100;      // working slots 1..100; slot 0 is the own identity
inline constexpr int kMaxTransfers = 100;  // transfers 1..100
inline constexpr int kMaxFriends = 100;    // Friend lines kept from the settings file
inline constexpr int kDefaultLocalPort = 5010;
inline constexpr int kDefaultDirectoryPort = 5000;
inline constexpr int kDefaultTimeout = 180;
// The most of one peer's text that any window shows (chat lines, recorded answers, left
// messages): laying out much more would hold the whole program up for seconds.
inline constexpr qsizetype kMaxShownText = 64 * 1024;

// The longest user name or ID a peer may introduce itself with; the registration window takes
// 40 characters.
inline constexpr qsizetype kMaxNameLength = 256;

// text itself, or its first limit characters followed by a note of how many were left out.
QByteArray CutForDisplay(const QByteArray &text, qsizetype limit = kMaxShownText);

struct ConnectionRecord {
    QByteArray UserID;
    QByteArray UserName;
    QByteArray IPAddress;
    qint32 Port = 0;
    int Status = StatusFree;
    int Mood = 0;
    int ChatWinIndex = 0;
    int HandshakeStep = 0;
    int UserStatus = 0;
    QByteArray WhoIsTarget;
    bool bAlive = false;
    QByteArray LastUpdate;
    QByteArray EMail;
    int FileIndex = 0;
    bool bPasswordAccepted = false;
    QByteArray SecurePassword;
    QByteArray FilePassword;

    // The name log lines use for this slot: the user name right-trimmed, or "<address>".
    QByteArray LogName() const;
};

struct TransferRecord {
    int ConnIndex = 0;
    std::unique_ptr<QFile> File;  // the open file of the transfer; none when null
    int TransWinIndex = 0;
    int AcceptWinIndex = 0;
    QByteArray FileName;
    QString FilePath;
    // Sizes are 64-bit: files past 2 GiB travel like any other.
    qint64 FileSize = 0;
    qint64 BytesDone = 0;
    qint64 BytesLeft = 0;
    qint64 PacketNum = 0;
    qint32 PacketSize = 0;
    qint32 PartialCount = 0;
    int InUse = 0;
    int XferMode = 0;  // 0 none, 1 upload, 2 download
    QByteArray RecvBuffer;
    bool bAbort = false;
    QByteArray XferPassword;

    void CloseFile() { File.reset(); }
};

struct MessageRecord {
    QByteArray MsgFrom;
    QByteArray MsgIP;
    QByteArray MsgUserID;
    QByteArray MsgBody;
    QDateTime Arrived;
    bool bNewMsg = true;
};

struct FriendRecord {
    QByteArray UserID;
    QByteArray UserName;
    QByteArray IPAddress;
    int Icon = 0;
    QByteArray LastUpdate;
    QByteArray EMail;
};

// In-use flags of one pool of secondary windows, indices 1..N.
template <int N>
class WindowPool {
public:
    static constexpr int kSize = N;
    // Takes the first free entry and returns its index, or 0 when all are taken.
    int Take() {
        for (int k = 1; k <= N; ++k)
            if (!m_used[k]) {
                m_used[k] = 1;
                return k;
            }
        return 0;
    }
    void Release(int k) {
        if (k >= 1 && k <= N) m_used[k] = 0;
    }
    bool InUse(int k) const { return k >= 1 && k <= N && m_used[k] != 0; }

private:
    std::array<int, N + 1> m_used{};
};

class Global {
public:
    Global() = default;
    Global(const Global &) = delete;
    Global &operator=(const Global &) = delete;

    std::array<ConnectionRecord, kMaxSlots + 1> Connections;
    std::array<TransferRecord, kMaxTransfers + 1> Transfers;

    QByteArray MsgText;             // the recorded answer for callers in message mode
    QList<MessageRecord> Messages;  // every stored message, oldest first
    int UnreadCount = 0;
    int MessageCount() const { return static_cast<int>(Messages.size()); }

    WindowPool<20> ChatWinUsed;
    // The file transfers' progress and accept windows.
    using FileWindowPool = WindowPool<20>;
    FileWindowPool TransWins;
    FileWindowPool AcceptWins;

    // Settings (the settings file) and identity; the own ID, name, address, port, mood,
    // presence and e-mail live in Connections[0].
    QByteArray DirectoryServer;
    qint32 DirectoryPort = 0;
    qint32 DSTimeout = 0;
    QByteArray LocalIP;
    qint32 LocalPort = 0;
    qint16 VerifyIP = 0;
    qint16 AutoScan = 0;
    qint16 MsgMode = 0;
    // Desktop notifications for calls, messages and chat text: 1 (the default) or 0. Stored
    // as "Notify=0" only when off, so files saved with it on read as before everywhere.
    qint16 Notify = 1;
    QByteArray Password;
    QString AppDir;  // folder of the settings, log and message files, with a trailing '/'

    QList<FriendRecord> FriendsStore;
    // Friend lines of the settings file that were not loaded (malformed, or past the 100th):
    // the list never showed them, so saving writes them back as they were.
    QList<QByteArray> SkippedFriendLines;

    QByteArray NextWhoIsTarget;
    bool bEnding = false;
    bool bLoggedIn = false;
    bool bExitRequested = false;
    int RegisterCount = 0;
    int ScanIndex = 0;
    bool bScanAfterLogin = false;
    bool bCallInProgress = false;

    ConnectionRecord &Me() { return Connections[0]; }
    const ConnectionRecord &Me() const { return Connections[0]; }
    // The user counts as registered when the own ID reads as a number above 0.
    bool IsRegistered() const;

    // Takes the first free slot 1..100, fills it for a new connection and returns its index;
    // 0 when all are taken (nothing changes then). Only the record: the socket layer loads the
    // slot's socket and timer.
    int AllocateSlot(const QByteArray &userName, const QByteArray &ipAddress, qint32 port,
                     int status);

    // The transfer running over a slot, or null.
    TransferRecord *TransferOf(int slot);
    bool InDownloadMode(int slot);
};

// Display name of a slot status; "" for 0, for codes outside 1..18 and for the unnamed ones.
QByteArray GetStatusName(int status);

}  // namespace quorvex
