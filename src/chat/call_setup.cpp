// Both ends of a call: dialling and the calling window, ringing and the accept windows, the
// choice of a line and the opening or joining of a chat line.

#include <QDateTime>

#include "chat/call_link.h"
#include "chat/call_service.h"
#include "core/prompts.h"
#include "net/packet.h"

namespace quorvex {

CallService::CallService(Global &global, CallLink &link, Prompts &prompts, FriendDirectory &friends,
                         const CallHost &host, QObject *parent)
    : QObject(parent),
      m_g(global),
      m_link(link),
      m_prompts(prompts),
      m_friends(friends),
      m_host(host) {}

CallService::~CallService() = default;

void CallService::Log(const QByteArray &line) { emit logLine(line); }

// The closing parenthesis is left to the caller, whose text starts with ")" so the log reads name
// (ip) - ....
QByteArray CallService::Tag(int index) const {
    const ConnectionRecord &c = m_g.Connections[index];
    return c.UserName + " (" + c.IPAddress;
}

// Builds four comma-separated fields (ID, name, status, mood), the count StoreIdentity requires of
// a peer's block.
QByteArray CallService::IdentityBlock() const {
    const ConnectionRecord &me = m_g.Me();
    return me.UserID + "," + me.UserName + "," + QByteArray::number(me.UserStatus) + "," +
           QByteArray::number(me.Mood);
}

void CallService::UpdateConnection(int index) { m_link.ConnectionChanged(index); }

// Slot numbers outside 1..kMaxSlots give null without asking the link. In range, the link makes
// the state on first use, so read-only checks go through FindCall instead.
CallState *CallService::Call(int index) {
    return index >= 1 && index <= kMaxSlots ? m_link.CallOf(index) : nullptr;
}

const CallState *CallService::FindCall(int index) const {
    return index >= 1 && index <= kMaxSlots ? m_link.FindCall(index) : nullptr;
}

// Both tests are needed. The slot number alone may now belong to a later connection, whose fresh
// CallState has dialled false.
bool CallService::IsOutgoing(int index) const {
    if (!m_g.bCallInProgress || m_outgoing.slot != index) return false;
    const CallState *call = FindCall(index);
    return call && call->dialled;
}

void CallService::Send(int index, const QByteArray &code, const QByteArray &data) {
    m_link.Send(index, PlainPacket(code, data), false);
}

// Minutes are not capped and seconds are zero-padded: 65 gives "1:05", 760 gives "12:40".
QString CallService::ElapsedText(qint64 totalSecs) {
    return QStringLiteral("%1:%2").arg(totalSecs / 60).arg(totalSecs % 60, 2, 10, QLatin1Char('0'));
}

// ---- the caller --------------------------------------------------------------------------------

void CallService::BeginCallAFriend(const std::optional<FriendPick> &selected) {
    // Each refusal hands the Call button back, since the button disabled itself before calling in.
    auto enableCall = [this] { emit callEnabledChanged(true); };
    if (m_g.bCallInProgress) {
        m_prompts.Information(QStringLiteral("You can only call one user at a time."),
                              Prompts::Icon::None);
        enableCall();
        return;
    }
    if (!selected) {
        m_prompts.Information(QStringLiteral("No friend selected."));
        enableCall();
        return;
    }
    ConnectToFriend(selected->IPAddress, selected->UserName);
}

int CallService::ConnectToFriend(const QByteArray &ip, const QByteArray &userName) {
    // Dial allocates the slot and starts the connect; a connect that fails at once (refused,
    // no such host, no address) is told and takes the calling window down (OnDialFailed).
    const int slot = m_link.Dial(userName, ip, m_g.Me().Port);
    if (slot == 0) {
        // Nothing else would ever give the Call button back.
        Log("Unable to open connection.");
        Log("No free connection to call " + userName + " (" + ip + ").");
        emit callEnabledChanged(true);
        return 0;
    }
    Log("Dialing " + userName + " (" + ip + ")...");
    // Marking the new connection's own state keeps IsOutgoing true for this connection only, not
    // for a later one given the same slot.
    if (CallState *call = Call(slot)) call->dialled = true;
    // Clears declined and the saved address left by any earlier call.
    m_outgoing = {};
    m_outgoing.slot = slot;
    m_g.bCallInProgress = true;
    emit callDialling(slot, userName, ip);
    return slot;
}

void CallService::OnDialFailed(int index, const QString &error, int errorNumber) {
    // Only the outgoing call; the slot closes right after this.
    if (!IsOutgoing(index) || index < 1 || index > kMaxSlots ||
        m_g.Connections[index].Status != StatusAwaitingOutgoing)
        return;
    Log("Unable to open connection.");
    Log("Err # " + QByteArray::number(errorNumber) + " - " + error.toLatin1());
    emit statusLine(QStringLiteral(" Error: ") + error);
    // EndCall gives the Call button back and reports callEnded; the slot is closed afterwards by
    // the link.
    EndCall();
}

void CallService::CancelCall() {
    if (!m_g.bCallInProgress) return;
    // After a decline nothing is logged or closed here; only EndCall runs.
    if (!m_outgoing.declined) {
        const int slot = m_outgoing.slot;
        const bool connected = IsOutgoing(slot);
        // Once the slot is no longer this call's, the address saved by OnSlotClosing is logged
        // instead.
        Log("Cancelled call to " + (connected ? m_g.Connections[slot].IPAddress : m_outgoing.ip));
        // A failed connect has freed the slot, and another connection may hold it by now.
        if (connected && m_g.Connections[slot].Status == StatusAwaitingOutgoing) m_link.Close(slot);
    }
    EndCall();
}

void CallService::EndCall() {
    if (!m_g.bCallInProgress) return;
    const int slot = m_outgoing.slot;
    // Cleared before the signals, so any handler they reach already finds IsOutgoing false for the
    // old slot.
    m_outgoing = {};
    m_g.bCallInProgress = false;
    emit callEnabledChanged(true);
    emit callEnded(slot);
}

// ---- the callee --------------------------------------------------------------------------------

void CallService::AnswerIncomingCall(int index) {
    if (index < 1 || index > kMaxSlots) return;
    Log("(" + m_link.PeerAddress(index) + ") Incomming Call...");
    // W tells the caller that this side is there and waits for its identity.
    Send(index, "W");
}

void CallService::ShowIncomingCall(int index) {
    // No question is raised in message mode, for a slot not in use, or for one already ringing.
    if (m_host.MessageModeOn()) return;
    CallState *call = Call(index);
    if (!call || call->ringing) return;
    // With ten callers already ringing, an eleventh is not asked and its call stays half set up.
    if (CountCalls(&CallState::ringing) >= kMaxRinging) return;
    const ConnectionRecord &c = m_g.Connections[index];
    const QDateTime now = QDateTime::currentDateTime();
    Log("Incomming call: " + now.toString(QStringLiteral("MM-dd-yyyy HH:mm:ss")).toLatin1());
    Log(">" + c.UserName + " (" + c.IPAddress + ")");
    call->ringing = true;
    emit callRinging(index, c.UserName, c.IPAddress, c.Mood);
}

// A pointer to a bool member lets one loop count either ringing or choosingLine. Only slots with
// Status above zero count, and FindCall makes no state while counting.
int CallService::CountCalls(bool CallState::*flag) const {
    int count = 0;
    for (int i = 1; i <= kMaxSlots; ++i)
        if (m_g.Connections[i].Status > 0)
            if (const CallState *call = FindCall(i)) count += call->*flag ? 1 : 0;
    return count;
}

void CallService::IgnoreCall(int index) {
    if (CallState *call = Call(index)) call->ringing = false;
}

bool CallService::Ringing(int index) const {
    const CallState *call = FindCall(index);
    return call && call->ringing;
}

void CallService::AcceptCall(int index) {
    if (index < 1 || index > kMaxSlots) return;
    const int status = m_g.Connections[index].Status;
    // Only an incoming connection can be accepted. Our identity goes out with A before this side
    // picks its line.
    if (status != StatusIncomingRequest && status != StatusIncomingCall) return;
    if (CallState *call = Call(index)) call->ringing = false;
    Send(index, "A", IdentityBlock());
    SelectLineWindow(index);
}

void CallService::RejectCall(int index, std::function<void()> then) {
    if (index < 1 || index > kMaxSlots) {
        // then still runs for an out-of-range slot, so whoever waits on it always continues.
        if (then) then();
        return;
    }
    const ConnectionRecord &c = m_g.Connections[index];
    Log("Rejecting call from " + c.UserName + " - " + c.IPAddress);
    Send(index, "D");
    // The caller closes the connection on "D"; here we only wait for it to leave. Until
    // then the caller still counts as ringing.
    CallState *call = Call(index);
    // There is nothing to wait for when there is no state, nothing unwritten, or a closed slot.
    // The question counts as answered and then runs at once.
    if (!call || !m_link.Sending(index) || c.Status <= 0) {
        if (call) call->ringing = false;
        if (then) then();
        return;
    }
    FinishReject(index);  // an earlier wait on this slot ends here
    // That wait's window may have closed the connection.
    call = Call(index);
    if (!call) {
        if (then) then();
        return;
    }
    // From here the wait ends through FinishReject, reached from OnSendComplete or OnSlotClosing.
    call->rejecting = true;
    call->afterReject = std::move(then);
}

void CallService::FinishReject(int index) {
    CallState *call = Call(index);
    if (!call || !call->rejecting) return;
    // The caller has been told (or is gone): the question is answered.
    call->rejecting = false;
    call->ringing = false;
    // The member is emptied before then() runs, so a then() that rejects again on this slot, or
    // closes it, finds no old callback to run a second time.
    if (auto then = std::move(call->afterReject)) {
        call->afterReject = nullptr;
        then();
    }
}

void CallService::OnSendComplete(int index) {
    if (index >= 1 && index <= kMaxSlots) FinishReject(index);
}

// ---- lines -------------------------------------------------------------------------------------

void CallService::SelectLineWindow(int index) {
    CallState *call = Call(index);
    if (!call || call->choosingLine) return;
    if (CountCalls(&CallState::choosingLine) >= kMaxLineChoices) return;
    const QList<int> lines = LinesInUse();
    // With no line in use there is nothing to choose, so the call goes straight to a new line
    // (ChatWinIndex -1). Otherwise the user is asked, up to kMaxLineChoices calls at once.
    if (!lines.isEmpty()) {
        call->choosingLine = true;
        emit lineChoiceNeeded(index, lines);
        return;
    }
    Log("Auto-Selecting New Line");
    m_g.Connections[index].ChatWinIndex = -1;
    ProcessMsg(index, "ACCEPTCALL");
}

void CallService::LineChosen(int index, int choice) {
    if (!ChoosingLine(index)) return;
    // ChoosingLine has proved that a state exists. Clearing the flag first keeps a second answer
    // for the same slot from being processed.
    Call(index)->choosingLine = false;
    m_g.Connections[index].ChatWinIndex = choice;
    ProcessMsg(index, "ACCEPTCALL");
}

void CallService::AbandonLineChoice(int index) {
    if (CallState *call = Call(index)) call->choosingLine = false;
}

bool CallService::ChoosingLine(int index) const {
    const CallState *call = FindCall(index);
    return call && call->choosingLine;
}

QList<int> CallService::LinesInUse() const {
    QList<int> lines;
    for (int n = 1; n <= kMaxLines; ++n)
        if (LineInUse(n)) lines.append(n);
    return lines;
}

const ChatLine &CallService::Line(int n) const {
    // Out-of-range numbers get a shared empty line, so callers can read Members without checking
    // first.
    static const ChatLine none;
    return (n >= 1 && n <= kMaxLines) ? m_lines[n] : none;
}

void CallService::StartChatWindow(int index) {
    CallState *call = Call(index);
    if (!call || call->inChat) return;
    ConnectionRecord &c = m_g.Connections[index];
    if (c.Status <= 0) return;
    int n = c.ChatWinIndex;
    // A line closed while its number was being chosen: the call gets a line of its own.
    if (n != -1 && !LineInUse(n)) n = -1;
    // A joining member's Secure column stays empty; only a new line's first member starts as "No".
    ChatMember member{index, c.UserName, c.Mood, QString()};
    if (n != -1) {
        call->inChat = true;
        m_lines[n].Members.append(member);
        Log(Tag(index) + ") - Quorvex - Conference Line #" + QByteArray::number(n));
        emit chatMembersChanged(n);
        return;
    }
    n = m_g.ChatWinUsed.Take();
    // A result of 0 means every line number is taken, so the connection is closed instead.
    if (n == 0) {
        Log(Tag(index) + ") ** Unable to find a free line **");
        m_link.Close(index);
        return;
    }
    call->inChat = true;
    member.Secure = QStringLiteral("No");
    // Replaces whatever an earlier line with this number left, with this connection as its opener
    // and only member.
    m_lines[n] = ChatLine{index, {member}, {}};
    // Records the real number so that OnSlotClosed finds the line when this connection ends.
    c.ChatWinIndex = n;
    Log(Tag(index) + ") - Quorvex - Line #" + QByteArray::number(n));
    emit lineOpened(n);
}

// ---- a connection ends -------------------------------------------------------------------------

void CallService::OnSlotClosed(int index) {
    if (index < 1 || index > kMaxSlots) return;
    const ConnectionRecord &c = m_g.Connections[index];
    const int n = c.ChatWinIndex;
    // Only a line still in use is touched.
    if (LineInUse(n)) {
        // By the entry's slot, not its name: two members may share a name.
        QList<ChatMember> &members = m_lines[n].Members;
        bool changed = false;
        // Every entry with this slot is removed, and k advances only when nothing was removed, so
        // no entry is skipped.
        for (qsizetype k = 0; k < members.size();) {
            if (members[k].Slot == index) {
                members.removeAt(k);
                Append(n, c.UserName + " has left...\r\n");
                changed = true;
            } else {
                ++k;
            }
        }
        if (changed) emit chatMembersChanged(n);
    }
}

void CallService::OnSlotClosing(int index) {
    CallState *call = Call(index);
    if (!call) return;
    // The flags are read and cleared before the signals, so a handler that asks Ringing or
    // ChoosingLine already sees false.
    const bool ringing = call->ringing;
    const bool choosing = call->choosingLine;
    call->ringing = call->choosingLine = false;
    if (choosing) emit lineChoiceCancelled(index);
    if (ringing) emit ringingStopped(index);
    // A reject waiting on this slot runs its then() now, while the slot's state is still there.
    FinishReject(index);
    // A connect that failed: the calling goes on, and tells what it dialled when cancelled.
    if (IsOutgoing(index)) m_outgoing.ip = m_g.Connections[index].IPAddress;
}

}  // namespace quorvex
