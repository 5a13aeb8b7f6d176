#pragma once
// Calls, lines and chat without the windows: the peer message set and its dispatch, the call
// handshake on both ends, the choice of a line, the members and transcript of every chat line,
// and the chat and whisper sends with their per-connection passwords. The windows (frmCall,
// frmAcceptCall, frmLine, frmMsg, frmChat, frmPassword) show what this reports through its
// signals and hand the user's clicks back to it.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "core/global.h"

namespace quorvex {

class FriendDirectory;
class Prompts;
class Transport;

// What a call needs to know of the program around it.
class CallHost {
public:
    virtual ~CallHost() = default;
    // Whether the "&Message Mode" menu item is ticked: callers get the recorded answer.
    virtual bool MessageModeOn() const = 0;
};

// One remote member of a chat line, as its list entry shows it.
struct ChatMember {
    int Slot = 0;            // the entry's tag: the member's connection slot
    QByteArray UserName;     // the entry's text
    int Mood = 0;            // the entry's small icon
    QString Secure;          // the "Secure" column: "No", "Yes" or empty
};

// A line (the data behind one frmChat). It exists while ChatWinUsed holds its number.
struct ChatLine {
    int UserIndex = 0;         // the connection that opened the line, its first member
    QList<ChatMember> Members;
    QByteArray Transcript;     // txtIn, with CR LF line ends
};

// The friend a call goes to: the list row's name and its "IP Address" column.
struct FriendPick {
    QByteArray UserName;
    QByteArray IPAddress;
};

class CallService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 20;
    // Received chat text longer than this is shown cut short.
    static constexpr qsizetype kMaxShownMessage = kMaxShownText;
    // A transcript keeps about this much of its newest text.
    static constexpr qsizetype kMaxTranscript = 1024 * 1024;

    // friends: the list a caller's or callee's identity refreshes; host: the message-mode
    // switch that keeps callers from ringing.
    CallService(Global &global, Transport &transport, Prompts &prompts, FriendDirectory &friends,
                const CallHost &host, QObject *parent = nullptr);
    ~CallService() override;

    Global &global() { return m_g; }

    // ---- peer messages ----
    void HandlePeerMessage(int index, const QByteArray &code, const QByteArray &data);
    // The last step of the handshake once the local user has chosen a line; only
    // "ACCEPTCALL" does anything.
    void ProcessMsg(int index, const QByteArray &msg);

    // ---- call set-up ----
    // The Call button (after it disabled itself) and the friends list's "&Call" item.
    void BeginCallAFriend(const std::optional<FriendPick> &selected);
    // Dials a friend on the own listen port number; returns the slot or 0.
    int ConnectToFriend(const QByteArray &ip, const QByteArray &userName);
    // A new incoming connection while message mode is off.
    void AnswerIncomingCall(int index);
    void ShowIncomingCall(int index);
    void AcceptCall(int index);
    // Sends "D" and runs then() once it has been written, or at once when there is nothing
    // to wait for, or when the slot closes first. The connection stays open: the caller
    // closes it on "D".
    void RejectCall(int index, std::function<void()> then = {});
    void SelectLineWindow(int index);
    void StartChatWindow(int index);

    // frmCall: Cancel (or OK after a decline), and the window going away by other means.
    void CancelCall();
    void UnloadCallWindow();
    bool CallWindowLoaded() const { return m_callWin.loaded; }
    int CallWindowUserIndex() const { return m_callWin.UserIndex; }
    // "0:05", "12:40".
    static QString ElapsedText(qint64 totalSecs);

    // frmAcceptCall and frmLine: the window in pool entry k went away.
    void AcceptWindowClosed(int k);
    int AcceptWindowSlot(int k) const;
    // frmLine's OK: choice -1 for "New Line", else the line number.
    void LineChosen(int k, int choice);
    void LineWindowClosed(int k);
    int LineWindowSlot(int k) const;

    // ---- chat lines ----
    bool LineInUse(int n) const { return m_g.ChatWinUsed.InUse(n); }
    const ChatLine &Line(int n) const;
    // The lines in use, lowest first.
    QList<int> LinesInUse() const;

    QByteArray PrepareTextMsg(int index, const QByteArray &code, const QByteArray &text);
    void BroadCastTo(int line, int index, const QByteArray &text);
    void BroadCastAll(int line, const QByteArray &text);
    // Send Msg: whispers to the selected members, or to all when none is selected.
    void SendText(int line, const QList<int> &selectedSlots, const QByteArray &text);
    // The password window's prompt for the Secure button.
    QString SecurePrompt(int line, const QList<int> &selectedSlots) const;
    void SecureConnections(int line, const QList<int> &selectedSlots, const QByteArray &password);
    // frmChat's unload: every member's connection closed, the line number freed.
    void CloseChatLine(int line);

signals:
    void logLine(const QByteArray &line);
    // The directory status line (lblNS) after a failed dial.
    void statusLine(const QString &text);
    // Whether the main window's Call button can start a call.
    void callEnabledChanged(bool enabled);
    // A recorded answer ("M") arrived on a call we made; the identity is already stored in
    // the slot, and the connection waits for the user to leave a message or not.
    void recordedAnswerArrived(int index, const QByteArray &text);
    // A caller answered in message mode left a message with "T"; whoever stores it ends the
    // connection.
    void messageLeft(int index, const QByteArray &data);
    // The file-server ("S") and file-transfer ("F") messages.
    void fileMessage(int index, const QByteArray &code, const QByteArray &data);

    void callWindowShow(int slot, const QString &text);
    void callWindowText(const QString &text);
    // "D": the call has ended; the timer stops and Cancel becomes OK.
    void callWindowRejected();
    void callWindowUnload();

    void waitWindowShow(const QString &text);
    void waitWindowUnload();

    void acceptWindowShow(int k, int slot, const QString &from, const QString &ip, int mood);
    void acceptWindowUnload(int k);

    void lineWindowShow(int k, int slot, const QList<int> &lines);
    void lineWindowUnload(int k);

    void chatWindowOpened(int line);
    void chatMembersChanged(int line);
    void chatTranscriptAppended(int line, const QByteArray &text);
    void chatWindowClosed(int line);
    // A member's chat text or whisper arrived on a line (after it was added to the transcript).
    void chatTextReceived(int line, const QByteArray &sender, const QByteArray &text);

private:
    // Per connection slot: how far the local side of a call has got.
    struct CallState {
        bool rang = false;        // "C" was taken: the callee has been asked
        bool answered = false;    // "A" was taken: the caller chooses its line
        bool lineChosen = false;  // ProcessMsg ran on this side
        bool inChat = false;      // StartChatWindow put the connection on a line
        std::function<void()> afterReject;
    };

    void Log(const QByteArray &line);
    QByteArray Tag(int index) const;
    QByteArray IdentityBlock() const;
    // Stores a peer's identity block in the slot: Stored, Malformed (not four fields) or
    // Refused (a control character in it; logged here).
    enum class Identity { Stored, Malformed, Refused };
    Identity StoreIdentity(int index, const QByteArray &fields, const QByteArray &ip);
    void UpdateConnection(int index);
    void Send(int index, const QByteArray &code, const QByteArray &data = {});
    void Append(int line, const QByteArray &text);

    void OnW(int index);
    void OnC(int index, const QByteArray &data);
    void OnA(int index, const QByteArray &data);
    void OnD(int index);
    void OnR(int index);
    void OnB(int index);
    void OnM(int index, const QByteArray &data);
    void OnT(int index, const QByteArray &data);
    void AnswerReady(int index);
    void OnFileMessage(int index, const QByteArray &code, const QByteArray &data);
    void OnChatText(int index, const QByteArray &data, bool whisper);

    void OnSlotClosed(int index);
    void OnDialFailed(int index, const QString &error, int errorNumber);
    void OnSendComplete(int index);
    void FinishReject(int index);

    Global &m_g;
    Transport &m_transport;
    Prompts &m_prompts;
    FriendDirectory &m_friends;
    const CallHost &m_host;

    struct {
        bool loaded = false;
        int UserIndex = 0;
        bool rejected = false;
    } m_callWin;
    bool m_waitWinShown = false;

    std::array<int, 11> m_acceptSlot{};  // AcceptCallWins entry -> its UserIndex
    std::array<int, 11> m_lineSlot{};    // LineWins entry -> its UserIndex
    std::array<ChatLine, kMaxLines + 1> m_lines;
    std::array<CallState, kMaxSlots + 1> m_calls;
};

}  // namespace quorvex
