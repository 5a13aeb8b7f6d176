#include "messages/left_message.h"

#include "net/packet.h"

namespace quorvex {

QString ShownText(const QByteArray &wire) {
    QByteArray text = wire;
    text.replace("\r\n", "\n");
    return QString::fromLatin1(text);
}

QByteArray WireText(const QString &shown) {
    QByteArray text = shown.toLatin1();
    text.replace("\r\n", "\n");
    text.replace("\n", "\r\n");
    return text;
}

LeftMessage PrepareLeftMessage(const Global &g, int index, const QByteArray &nameAtOpening,
                               const QString &shown) {
    if (index < 1 || index > kMaxSlots)
        return {"Message to " + nameAtOpening + " not sent: the connection has closed.", {}};
    const ConnectionRecord &me = g.Me();
    // Sender name, sender ID, then the text, which may hold commas of its own.
    return {"Sending Message to " + g.Connections[index].UserName,
            PlainPacket("T", me.UserName + "," + me.UserID + "," + WireText(shown))};
}

}  // namespace quorvex
