/*
 * Keeps the recorded answer text and the messages callers leave. LoadMessage and SetRecordedText
 * move MsgText between memory and the file under AppDir. AnswerText and AnswerBody build the "M"
 * reply that SendMessageBack sends, with kFullNote added once the box is full. ReceiveTextMessage
 * passes an incoming "T" to StoreTextMessage, which refuses it when the count or byte limit would
 * be passed; on success it fills in the connection's record and emits both signals, and it closes
 * the line either way. RemoveMessage and MarkShown take 1-based numbers, and MarkShown lowers
 * UnreadCount as it clears a message's bNewMsg flag.
 */
#include "messages/message_store.h"

#include <QFile>

#include "core/save_file.h"
#include "core/transport.h"
#include "net/packet.h"

namespace quorvex {

QString MessageStore::FilePath() const { return m_g.AppDir + QStringLiteral("QuorvexMsg.txt"); }

void MessageStore::LoadMessage() {
    // Cleared first, so a missing file leaves MsgText empty and AnswerText falls back to its
    // sentence with the own name.
    m_g.MsgText.clear();
    QFile file(FilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        Log("Message file not found. Using default message.");
        return;
    }
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        // Every line gets CR LF whatever its end in the file, the last line included: a file
        // holding "a\nb" reads in as "a\r\nb\r\n".
        m_g.MsgText += line + "\r\n";
    }
    Log("Messgage file loaded.");
}

void MessageStore::SetRecordedText(const QByteArray &text) {
    if (text == m_g.MsgText) return;
    m_g.MsgText = text;
    // Replaced whole, so a failed write (a full disk) never leaves half a message.
    QString error;
    if (SaveFileAtomically(FilePath(), m_g.MsgText + "\r\n", {}, &error)) return;
    Log("Unable to save the message file " + FilePath().toLocal8Bit() + ": " + error.toLocal8Bit());
}

QByteArray MessageStore::TextForEditing() const {
    if (!m_g.MsgText.isEmpty()) return m_g.MsgText;
    return m_g.Me().UserName + " is not currently accepting calls.";
}

QByteArray MessageStore::AnswerText() const {
    if (!m_g.MsgText.isEmpty()) return m_g.MsgText;
    const ConnectionRecord &me = m_g.Me();
    QByteArray name = me.UserName;
    if (name.isEmpty()) name = me.IPAddress;
    if (name.isEmpty()) name = "???";
    return name + " is not accepting calls currently.";
}

// Example: UserStatus 1 and Mood 3 give "id,name,1,3," then a NUL, then the answer text; the NUL
// keeps commas in the text apart from the fields.
QByteArray MessageStore::AnswerBody() const {
    const ConnectionRecord &me = m_g.Me();
    // The answer is the only thing a caller hears from us before leaving a message.
    return me.UserID + "," + me.UserName + "," + QByteArray::number(me.UserStatus) + "," +
           QByteArray::number(me.Mood) + "," + QByteArray(1, '\0') + AnswerText() +
           (Full() ? kFullNote : QByteArray());
}

bool MessageStore::Full() const {
    // Full at kMaxMessages messages or kMaxStoredBytes of text. StoreTextMessage also counts the
    // incoming message's size, so it can refuse a message while Full() is still false.
    return m_g.MessageCount() >= kMaxMessages || StoredBytes() >= kMaxStoredBytes;
}

qsizetype MessageStore::StoredBytes() const {
    // Sums the same four fields that StoreTextMessage measures before it stores a message, the
    // address included.
    qsizetype total = 0;
    for (const MessageRecord &m : m_g.Messages)
        total += m.MsgFrom.size() + m.MsgUserID.size() + m.MsgBody.size() + m.MsgIP.size();
    return total;
}

void MessageStore::SendMessageBack(int index) {
    m_transport.SendMsg(index, PlainPacket("M", AnswerBody()));
}

void MessageStore::ReceiveTextMessage(int index, const QByteArray &data) {
    // The address is read before CloseLine, which runs whatever the outcome, so a refused or
    // malformed message still ends the connection.
    const QByteArray remoteIP = m_transport.RemoteHostIP(index);
    if (StoreTextMessage(data, remoteIP)) {
        // On success StoreTextMessage has just appended this record as the last element.
        const MessageRecord &m = m_g.Messages.last();
        emit messagesChanged();
        Log("Text Message from " + m.MsgFrom + " received.");
        ConnectionRecord &c = m_g.Connections[index];
        c.UserName = m.MsgFrom;
        c.IPAddress = remoteIP;
        c.UserID = m.MsgUserID;
        emit messageLeft(m.MsgFrom);
    }
    m_transport.CloseLine(index, false);
}

bool MessageStore::StoreTextMessage(const QByteArray &data, const QByteArray &remoteIP) {
    // Example: "Ann,42,hi, there" gives first 3 and second 6, so the name is "Ann", the ID "42"
    // and the text "hi, there". With only one comma, second is -1 and the message is refused.
    const qsizetype first = data.indexOf(',');
    const qsizetype second = first < 0 ? -1 : data.indexOf(',', first + 1);
    if (second < 0) {
        Log("Text Message from <" + remoteIP + "> without sender fields ignored.");
        return false;
    }
    MessageRecord m;
    // Held and shown no longer than any other text from a peer.
    m.MsgFrom = CutForDisplay(data.left(first), kMaxNameLength);
    m.MsgUserID = CutForDisplay(data.mid(first + 1, second - first - 1), kMaxNameLength);
    m.MsgBody = CutForDisplay(data.mid(second + 1));
    m.MsgIP = remoteIP;
    // Measured after cutting, so the limit checks stored sizes, not the raw lengths from the wire.
    const qsizetype size =
        m.MsgFrom.size() + m.MsgUserID.size() + m.MsgBody.size() + m.MsgIP.size();
    if (m_g.MessageCount() >= kMaxMessages || StoredBytes() + size > kMaxStoredBytes) {
        Log("Text Message from " + m.MsgFrom + " <" + remoteIP +
            "> refused: the message box is full.");
        return false;
    }
    m.Arrived = QDateTime::currentDateTime();
    m.bNewMsg = true;
    m_g.Messages.append(m);
    // Raised together with bNewMsg; MarkShown lowers it once per message it clears.
    ++m_g.UnreadCount;
    return true;
}

void MessageStore::RemoveMessage(int n) {
    // An out-of-range number does nothing and emits no signal.
    if (n < 1 || n > m_g.MessageCount()) return;
    m_g.Messages.removeAt(n - 1);
    emit messagesChanged();
}

bool MessageStore::MarkShown(int n) {
    if (n < 1 || n > m_g.MessageCount()) return false;
    MessageRecord &m = m_g.Messages[n - 1];
    // A message already shown returns false, so UnreadCount cannot drop twice for it.
    if (!m.bNewMsg) return false;
    m.bNewMsg = false;
    --m_g.UnreadCount;
    emit messagesChanged();
    return true;
}

QColor MessageStore::CounterColour() const {
    if (m_g.MessageCount() == 0) return QColor(0xE0, 0xE0, 0xE0);
    if (m_g.UnreadCount >= 1) return QColor(0xFF, 0x00, 0x00);
    return QColor(0xFF, 0xE0, 0xC0);
}

}  // namespace quorvex
