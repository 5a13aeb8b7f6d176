#include "messages/left_message.h"

#include "net/line_ends.h"
#include "net/packet.h"

namespace quorvex {

QString ShownText(const QByteArray &wire) { return QString::fromLatin1(LfLines(wire)); }

QByteArray WireText(const QString &shown) { return CrLfLines(shown.toLatin1()); }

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
