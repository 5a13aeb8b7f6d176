// The chat lines: sending to every member or whispering to some, the per-connection passwords
// and the closing of a line.

#include "chat/call_link.h"
#include "chat/call_service.h"
#include "net/cipher.h"
#include "net/packet.h"

namespace quorvex {

namespace {
// Every outgoing body ends with this pair, and OnChatText treats received text that does not end
// with it as deciphered with the wrong password.
const QByteArray kCrLf = "\r\n";
// Goes into the transcript when a send or whisper reached no connection.
const QByteArray kNobody = "No one is listening to you...\r\n";
}  // namespace

// The whole text is added before any trimming. Trimming then removes the oldest bytes up to and
// including the first newline at or after position size minus kMaxTranscript. If there is no such
// newline, it removes exactly enough bytes to leave kMaxTranscript. For example, with a limit of
// 10 and a 14-byte transcript, the search starts at index 4; a newline at index 6 removes 7 bytes
// and leaves 7.
void CallService::Append(int line, const QByteArray &text) {
    // A line that is not in use gets no text and no signal.
    if (!LineInUse(line)) return;
    QByteArray &t = m_lines[line].Transcript;
    t += text;
    if (t.size() > kMaxTranscript) {
        // Oldest lines first; a chatty peer cannot grow it without bound.
        const qsizetype cut = t.indexOf('\n', t.size() - kMaxTranscript);
        t.remove(0, cut < 0 ? t.size() - kMaxTranscript : cut + 1);
    }
    // The signal carries only the new text, not the trimmed transcript.
    emit chatTranscriptAppended(line, text);
}

// Without a password, header and body are enciphered together with kDefaultKey. With a password,
// the header keeps kDefaultKey and only the body takes the connection's password, so the two parts
// are enciphered separately and joined.
QByteArray CallService::PrepareTextMsg(int index, const QByteArray &code, const QByteArray &text) {
    const QByteArray head = PacketIDHeader() + code;
    const QByteArray body = text + kCrLf;
    const QByteArray &password = m_g.Connections[index].SecurePassword;
    if (password.isEmpty()) return EncryptText(head + body, kDefaultKey);
    const QByteArray packet = EncryptText(head, kDefaultKey) + EncryptText(body, password);
    // The number is written with the blank a positive number always had in front of it.
    Log("Header Size = " + (" " + QByteArray::number(head.size())));
    return packet;
}

// Whispers to one slot. The slot must be in range, live (Status at least 1) and attached to this
// line; otherwise only kNobody is appended. SendText calls this once per selected slot, so each
// slot gets its own transcript line.
void CallService::BroadCastTo(int line, int index, const QByteArray &text) {
    if (!LineInUse(line)) return;
    const bool member = index >= 1 && index <= kMaxSlots;
    if (member && m_g.Connections[index].Status >= 1 &&
        m_g.Connections[index].ChatWinIndex == line) {
        const ConnectionRecord &c = m_g.Connections[index];
        Append(line, "<Whisper to " + c.UserName + "> " + text + kCrLf);
        // Code "Z" is the one HandlePeerMessage hands to OnChatText as a whisper.
        m_link.Send(index, PrepareTextMsg(index, "Z", text), true);
        Log("Whispered Msg to " + c.UserName + " (" + c.IPAddress + ")");
    } else {
        Append(line, kNobody);
    }
}

// The line's first member is checked on its own with any positive Status. The loop then reaches
// other members only in the two call states. The local echo of the text is appended only in the
// first-member branch.
void CallService::BroadCastAll(int line, const QByteArray &text) {
    if (!LineInUse(line)) return;
    bool sent = false;
    const int first = m_lines[line].UserIndex;
    // After the first member has left, its slot may serve an unrelated connection.
    if (first >= 1 && first <= kMaxSlots && m_g.Connections[first].Status > 0 &&
        m_g.Connections[first].ChatWinIndex == line) {
        const ConnectionRecord &c = m_g.Connections[first];
        m_link.Send(first, PrepareTextMsg(first, "X", text), true);
        Append(line, m_g.Me().UserName + ": " + text + kCrLf);
        Log((c.SecurePassword.isEmpty() ? "Sent Msg to " : "Sent Encrypted Msg to ") + c.UserName +
            " (" + c.IPAddress + ")");
        sent = true;
    }
    // The first member is skipped here, so it is never sent the text twice.
    for (int i = 1; i <= kMaxSlots; ++i) {
        const ConnectionRecord &c = m_g.Connections[i];
        if (i == first || (c.Status != StatusOutgoingCall && c.Status != StatusIncomingCall) ||
            c.ChatWinIndex != line)
            continue;
        m_link.Send(i, PrepareTextMsg(i, "X", text), true);
        Log("Sent Msg to " + c.UserName + " (" + c.IPAddress + ")");
        sent = true;
    }
    // Nothing was sent to anyone, so the transcript says no one is listening.
    if (!sent) Append(line, kNobody);
}

// An empty selection means everyone on the line; otherwise each selected slot is whispered to.
void CallService::SendText(int line, const QList<int> &selectedSlots, const QByteArray &text) {
    if (selectedSlots.isEmpty()) {
        BroadCastAll(line, text);
        return;
    }
    for (int slot : selectedSlots) BroadCastTo(line, slot, text);
}

// The count starts at 1, so an empty selection, which names the line's first member, gets the
// singular wording. For selected slots {2, 5}, the names are joined as "A, B" and the plural is
// used. An out-of-range slot still adds a separator but no name.
QString CallService::SecurePrompt(int line, const QList<int> &selectedSlots) const {
    QByteArray names;
    qsizetype count = 1;
    if (!selectedSlots.isEmpty()) {
        count = selectedSlots.size();
        for (int slot : selectedSlots) {
            if (!names.isEmpty()) names += ", ";
            if (slot >= 1 && slot <= kMaxSlots) names += m_g.Connections[slot].UserName;
        }
    } else {
        const int first = Line(line).UserIndex;
        if (first >= 1 && first <= kMaxSlots) names = m_g.Connections[first].UserName;
    }
    return QString::fromLatin1((count < 2 ? "Enter password to secure connection for "
                                          : "Enter password to secure connections for ") +
                               names);
}

// The password is stored on each chosen connection's record, where PrepareTextMsg reads it; an
// empty password removes encryption. With no selection, only a line with exactly one member is
// changed; with several members the call returns without emitting chatMembersChanged.
void CallService::SecureConnections(int line, const QList<int> &selectedSlots,
                                    const QByteArray &password) {
    if (!LineInUse(line)) return;
    QList<ChatMember> &members = m_lines[line].Members;
    auto apply = [&](ChatMember &m) {
        if (m.Slot < 1 || m.Slot > kMaxSlots) return;
        ConnectionRecord &c = m_g.Connections[m.Slot];
        if (!password.isEmpty()) {
            m.Secure = QStringLiteral("Yes");
            Log("Assigning encryption password to " + c.UserName);
        } else {
            m.Secure = QStringLiteral("No");
            Log("Removing encryption password from " + c.UserName);
        }
        c.SecurePassword = password;
    };
    if (!selectedSlots.isEmpty()) {
        for (ChatMember &m : members)
            if (selectedSlots.contains(m.Slot)) apply(m);
    } else if (members.size() == 1) {
        apply(members.first());
    } else {
        return;
    }
    emit chatMembersChanged(line);
}

// Connections are closed while their records still name this line. Only after that is the line
// reset, its index released and lineClosed emitted.
void CallService::CloseChatLine(int line) {
    if (!LineInUse(line)) return;
    for (int i = 1; i <= kMaxSlots; ++i) {
        const ConnectionRecord &c = m_g.Connections[i];
        if (c.Status <= 0 || c.ChatWinIndex != line) continue;
        m_link.Close(i);
        Log("Closing Connection " + c.IPAddress);
    }
    // Resetting to a default ChatLine clears the transcript and members as well.
    m_lines[line] = ChatLine{};
    m_g.ChatWinUsed.Release(line);
    emit lineClosed(line);
}

}  // namespace quorvex
