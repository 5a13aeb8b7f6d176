#pragma once
// Calls, lines and chat without the windows: the peer message set and its dispatch, the call
// handshake on both ends, the choice of a line, the members and transcript of every chat line,
// and the chat and whisper sends with their per-connection passwords. It reports what happens
// to each connection slot and line through its signals; the windows that show it (and which of
// them shows which call) are the window layer's business, which hands the user's answers back
// keyed by slot and line.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "chat/call_link.h"
#include "core/global.h"

namespace quorvex {

class FriendDirectory;
class Prompts;

// What a call needs to know of the program around it.
class CallHost {
public:
    virtual ~CallHost() = default;
    // Whether the "&Message Mode" menu item is ticked: callers get the recorded answer.
    virtual bool MessageModeOn() const = 0;
};

// One remote member of a chat line, as its list entry shows it.
struct ChatMember {
    int Slot = 0;         // the entry's tag: the member's connection slot
    QByteArray UserName;  // the entry's text
    int Mood = 0;         // the entry's small icon
    QString Secure;       // the "Secure" column: "No", "Yes" or empty
};

// A line (the data behind one frmChat). It exists while ChatWinUsed holds its number.
struct ChatLine {
    int UserIndex = 0;  // the connection that opened the line, its first member
    QList<ChatMember> Members;
    QByteArray Transcript;  // txtIn, with CR LF line ends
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
    // Callers asking the user at once, and calls waiting for their line to be chosen at once;
    // one past that is not asked (its call stays half set up until one side ends it).
    static constexpr int kMaxRinging = 10;
    static constexpr int kMaxLineChoices = 10;
    // Received chat text longer than this is shown cut short.
    static constexpr qsizetype kMaxShownMessage = kMaxShownText;
    // A transcript keeps about this much of its newest text.
    static constexpr qsizetype kMaxTranscript = 1024 * 1024;

    // link: the connection slots (TransportCallLink on the program's sockets, which also
    // delivers the events below); friends: the list a caller's or callee's identity refreshes;
    // host: the message-mode switch that keeps callers from ringing.
    CallService(Global &global, CallLink &link, Prompts &prompts, FriendDirectory &friends,
                const CallHost &host, QObject *parent = nullptr);
    ~CallService() override;

    Global &global() { return m_g; }

    // ---- what the connection slots report ----
    // Every peer packet that arrives on a slot.
    void HandlePeerMessage(int index, const QByteArray &code, const QByteArray &data);
    // A slot closes (for whatever reason), its call state still there: the questions about
    // its call go away and a decline waiting on it ends.
    void OnSlotClosing(int index);
    // A slot closed: its member leaves its line. Nothing of the call stays for the next
    // connection that gets the slot number: its state went with the connection.
    void OnSlotClosed(int index);
    // A dial failed before it connected; the slot closes right after.
    void OnDialFailed(int index, const QString &error, int errorNumber);
    // Everything queued on a slot has been written.
    void OnSendComplete(int index);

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

    // The outgoing call: the user cancels it (Cancel, or OK after a decline, or the close box),
    // or it is over and whoever shows it lets go (EndCall).
    void CancelCall();
    void EndCall();
    // Whether an outgoing call is in progress (the one at a time), and its slot.
    bool CallInProgress() const { return m_g.bCallInProgress; }
    // "0:05", "12:40".
    static QString ElapsedText(qint64 totalSecs);

    // A ringing caller was put aside without an answer (the accept window's close box): the
    // call stays half set up, and no longer counts as ringing.
    void IgnoreCall(int index);
    bool Ringing(int index) const;
    // The user chose where a call goes: -1 for a new line, else the line number.
    void LineChosen(int index, int choice);
    // The choice of a line was put aside (the line window's close box): nothing is sent.
    void AbandonLineChoice(int index);
    bool ChoosingLine(int index) const;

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

    // The outgoing call: dialling (slot, the name and address dialled), the callee is there
    // and waits for our identity ("W"), the callee declined ("D"; the connection is closed),
    // and the call is no longer in progress (answered, given a recorded answer, cancelled,
    // failed to dial).
    void callDialling(int slot, const QByteArray &userName, const QByteArray &ip);
    void callAwaitingAnswer(int slot);
    void callDeclined(int slot);
    void callEnded(int slot);

    // A caller introduced itself and asks the user (at most kMaxRinging at once); it stops
    // ringing without an answer when its connection closes.
    void callRinging(int slot, const QByteArray &from, const QByteArray &ip, int mood);
    void ringingStopped(int slot);

    // A call needs its line chosen among "New Line" and the lines in use (at most
    // kMaxLineChoices at once); the connection closed before the choice was made.
    void lineChoiceNeeded(int slot, const QList<int> &lines);
    void lineChoiceCancelled(int slot);
    // This side has chosen its line and waits for the peer to choose; the wait of any call
    // ended.
    void waitingForPeerLine(int slot, const QByteArray &userName);
    void peerLineWaitEnded(int slot);

    // A line opened (its first member is in), and a line closed (its number is free again).
    void lineOpened(int line);
    void chatMembersChanged(int line);
    void chatTranscriptAppended(int line, const QByteArray &text);
    void lineClosed(int line);
    // A member's chat text or whisper arrived on a line (after it was added to the transcript).
    void chatTextReceived(int line, const QByteArray &sender, const QByteArray &text);

private:
    // The call on a connection slot (kept by the link, gone with the connection); null when
    // the slot is not in use.
    // The call on a slot in use, made on first use: for what changes it.
    CallState *Call(int index);
    // The call on a slot when it has one: for what only reads it.
    const CallState *FindCall(int index) const;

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

    void FinishReject(int index);

    Global &m_g;
    CallLink &m_link;
    Prompts &m_prompts;
    FriendDirectory &m_friends;
    const CallHost &m_host;

    // The one outgoing call. When its connection closes first (a connect that failed) the call
    // stays in progress (Global::bCallInProgress) until the user lets it go, but the slot
    // number is no longer its.
    struct {
        int slot = 0;
        bool declined = false;
        QByteArray ip;  // the address it had, once the slot is no longer its
    } m_outgoing;
    // Whether the connection on a slot is the outgoing call's (still, and not a later one's).
    bool IsOutgoing(int index) const;
    int CountCalls(bool CallState::*flag) const;

    std::array<ChatLine, kMaxLines + 1> m_lines;
};

}  // namespace quorvex
