// The peer message set: what each code does on arrival and what it answers. A peer can send
// anything at any time, so every branch that opens a window or moves a call on first checks
// that the connection is at the point of the call where that message belongs; anything else is
// logged and dropped, and never touches another connection.

#include "chat/call_link.h"
#include "chat/call_service.h"
#include "core/friend_directory.h"
#include "core/prompts.h"
#include "net/fields.h"
#include "net/packet.h"

namespace quorvex {

namespace {

const QByteArray kCrLf = "\r\n";

}  // namespace

void CallService::HandlePeerMessage(int index, const QByteArray &code, const QByteArray &data) {
    if (index < 1 || index > kMaxSlots) return;
    if (code == "A")
        OnA(index, data);
    else if (code == "B")
        OnB(index);
    else if (code == "C")
        OnC(index, data);
    else if (code == "D")
        OnD(index);
    else if (code == "M")
        OnM(index, data);
    else if (code == "R")
        OnR(index);
    else if (code == "S")
        OnFileMessage(index, code, data);
    else if (code == "T")
        OnT(index, data);
    else if (code == "W")
        OnW(index);
    else if (code == "F")
        OnFileMessage(index, code, data);
    else if (code == "X")
        OnChatText(index, data, false);
    else if (code == "Z")
        OnChatText(index, data, true);
    // Any other code, "*" included, is not ours to answer.
}

CallService::Identity CallService::StoreIdentity(int index, const QByteArray &block,
                                                 const QByteArray &ip) {
    const ParsedFields f = ParseFields(block);
    if (f.count() != 4) return Identity::Malformed;
    // Names are shown in labels, captions and lists; no one is called by a megabyte.
    if (f[1].size() > kMaxNameLength || f[2].size() > kMaxNameLength) return Identity::Malformed;
    if (HasControlChars(block)) {
        // The name goes into the friends list and from there into Quorvex.ini, where a line
        // break in it would start a setting of the peer's choosing.
        Log("*** " + Tag(index) + ") - Identity with control characters refused.");
        return Identity::Refused;
    }
    ConnectionRecord &c = m_g.Connections[index];
    c.UserID = f[1];
    c.UserName = f[2];
    c.UserStatus = Int16Of(f[3]);
    c.Mood = Int16Of(f[4]);
    UpdateConnection(index);
    m_friends.UpdateFriend({c.UserID, c.UserName, ip, c.UserStatus, c.Mood, {}, {}});
    return Identity::Stored;
}

// "W": the callee is ready for our identity.
void CallService::OnW(int index) {
    if (IsOutgoing(index)) emit callAwaitingAnswer(index);
    Send(index, "C", IdentityBlock());
}

// "C": a caller introduces itself. Only a fresh incoming connection rings; a repeat would
// stack up accept windows for one call.
void CallService::OnC(int index, const QByteArray &data) {
    const ConnectionRecord &c = m_g.Connections[index];
    CallState *call = Call(index);
    if (c.Status != StatusIncomingRequest || c.HandshakeStep != 0 || !call || call->rang) {
        Log("*** " + Tag(index) + ") - Call request out of turn ignored.");
        return;
    }
    if (const Identity id = StoreIdentity(index, data, c.IPAddress); id != Identity::Stored) {
        if (id == Identity::Malformed) Log(Tag(index) + ") - Not correct answer parameters.");
        return;
    }
    call->rang = true;
    ShowIncomingCall(index);
}

// "A": the callee took our call.
void CallService::OnA(int index, const QByteArray &data) {
    const ConnectionRecord &c = m_g.Connections[index];
    CallState *call = Call(index);
    if (c.Status != StatusAwaitingOutgoing || !call || call->answered) {
        Log("*** " + Tag(index) + ") - Call acceptance out of turn ignored.");
        return;
    }
    call->answered = true;
    // A block that is not stored leaves the name the call was dialled with.
    if (StoreIdentity(index, data, m_link.PeerAddress(index)) == Identity::Malformed)
        Log(Tag(index) + ") - Not correct answer parameters.");
    Log(Tag(index) + ") - Accepting call.");
    if (IsOutgoing(index)) EndCall();
    SelectLineWindow(index);
}

// "D": the callee declined; the calling window stays to say so.
void CallService::OnD(int index) {
    const bool ours = IsOutgoing(index);
    m_link.Close(index);
    if (ours) {
        m_outgoing.declined = true;
        emit callDeclined(index);
    }
}

// "R": the caller has chosen its line.
void CallService::OnR(int index) {
    ConnectionRecord &c = m_g.Connections[index];
    const CallState *call = Call(index);
    if (!call || call->inChat ||
        (c.Status != StatusAwaitingOutgoing && c.Status != StatusIncomingRequest)) {
        // Said once by a box in the past; a peer repeating "R" must not pile boxes on the
        // screen, so the log carries it.
        Log("*** " + Tag(index) + ") - Error in setting! Mode = " +
            (c.Status < 0 ? QByteArray::number(c.Status) : " " + QByteArray::number(c.Status)));
        return;
    }
    emit peerLineWaitEnded(index);
    Log(Tag(index) + ") - Ready To Chat (R).");
    c.Status = c.Status == StatusAwaitingOutgoing ? StatusOutgoingCall : StatusIncomingCall;
    UpdateConnection(index);
    if (c.HandshakeStep != 1) {
        c.HandshakeStep = 2;
        Log(Tag(index) + ") - Waiting for YOU to select a line...");
    } else {
        AnswerReady(index);
    }
}

// "B" once this side has its line. The line is opened first: when none is free the
// connection closes, and the caller is not sent into a line that is already gone.
void CallService::AnswerReady(int index) {
    StartChatWindow(index);
    if (const CallState *call = FindCall(index); call && call->inChat) Send(index, "B");
}

// "B": the callee is ready too; only a caller that has sent "R" waits for it.
void CallService::OnB(int index) {
    ConnectionRecord &c = m_g.Connections[index];
    const CallState *call = FindCall(index);
    if (!call || call->inChat || !call->lineChosen || c.Status != StatusAwaitingOutgoing) {
        Log("*** " + Tag(index) + ") - Ready to Chat (B) out of turn ignored.");
        return;
    }
    Log(Tag(index) + ") - Ready to Chat (B).");
    emit peerLineWaitEnded(index);
    c.Status = StatusOutgoingCall;
    UpdateConnection(index);
    StartChatWindow(index);
}

// "M": the callee is in message mode and answers with its recorded text.
void CallService::OnM(int index, const QByteArray &data) {
    CallState *call = Call(index);
    if (m_g.Connections[index].Status != StatusAwaitingOutgoing || !call || call->answered) {
        Log("*** " + Tag(index) + ") - Recorded message out of turn ignored.");
        return;
    }
    call->answered = true;
    if (IsOutgoing(index)) EndCall();
    const qsizetype nul = data.indexOf('\0');
    const QByteArray block = nul > 0 ? data.left(nul - 1) : QByteArray();
    const Identity id = nul < 0 ? Identity::Malformed
                                : StoreIdentity(index, block, m_g.Connections[index].IPAddress);
    if (id != Identity::Stored) {
        if (id == Identity::Malformed) Log("Message didn't return 5 parameters.");
        m_link.Close(index);
        return;
    }
    // Shown in a text box: a longer answer would hold the program up while it is laid out.
    const QByteArray text = CutForDisplay(data.mid(nul + 1));
    emit recordedAnswerArrived(index, text);
}

// "T": a caller leaves a message; the message store takes it (and closes the connection).
// Only a caller we answered in message mode has anything to leave.
void CallService::OnT(int index, const QByteArray &data) {
    if (m_g.Connections[index].Status == StatusIncomingRequest) {
        emit messageLeft(index, data);
        return;
    }
    Log("*** " + Tag(index) + ") - Text Message not expected here; ignored.");
    m_link.Close(index);
}

void CallService::OnFileMessage(int index, const QByteArray &code, const QByteArray &data) {
    if (code == "F" && !data.startsWith('P')) return;
    emit fileMessage(index, code, data);
}

// "X" and "Z": text from a member of one of our lines.
void CallService::OnChatText(int index, const QByteArray &data, bool whisper) {
    const ConnectionRecord &c = m_g.Connections[index];
    const int n = c.ChatWinIndex;
    const CallState *call = FindCall(index);
    if (!call || !call->inChat || !LineInUse(n)) {
        Log(whisper ? "Whisper Message Received when Not in Chat Mode."
                    : "Chat Message Received when Not in Chat Mode.");
        return;
    }
    // Text that does not end the way every sender ends it was deciphered with another
    // password than the sender's.
    const bool readable = data.endsWith(kCrLf);
    QByteArray line;
    // A message past this size would freeze the window while it lays the text out; the
    // rest is left out and said so.
    if (data.size() > kMaxShownMessage) {
        const QByteArray shown = CutForDisplay(data) + "\r\n";
        line = (whisper ? "<Whisper from " + c.UserName + "> " : c.UserName + ": ") + shown;
        Append(n, line);
        emit chatTextReceived(n, c.UserName, shown);
        return;
    }
    if (whisper)
        line = "<Whisper from " + c.UserName + "> " +
               (readable ? data : "<Not Secured> " + data + kCrLf);
    else
        line = c.UserName + (readable ? ": " + data : ":<Not Secured>: " + data + kCrLf);
    Append(n, line);
    emit chatTextReceived(n, c.UserName, readable ? data : "<Not Secured>");
}

// ---- the last step of the handshake ----------------------------------------------------------

void CallService::ProcessMsg(int index, const QByteArray &msg) {
    if (msg != "ACCEPTCALL" || index < 1 || index > kMaxSlots) return;
    ConnectionRecord &c = m_g.Connections[index];
    // The connection may have gone while the line window was open.
    CallState *call = Call(index);
    if (c.Status <= 0 || !call || call->lineChosen) return;
    call->lineChosen = true;
    emit waitingForPeerLine(index, c.UserName);
    if (c.Status == StatusAwaitingOutgoing) {
        Send(index, "R");
    } else if (c.HandshakeStep == 2) {
        emit peerLineWaitEnded(index);
        AnswerReady(index);
    } else {
        c.HandshakeStep = 1;
    }
}

}  // namespace quorvex
