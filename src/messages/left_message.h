#pragma once
// Leaving a message for a user in message mode: the text as it travels (CR LF line ends) and
// the "T" packet that carries it.

#include <QByteArray>
#include <QString>

#include "core/global.h"

namespace quorvex {

// Texts travel and are stored with CR LF line ends; text boxes work with LF.
QString ShownText(const QByteArray &wire);
QByteArray WireText(const QString &shown);

// What OK in the leave-message window does: the line it logs, and the packet for the
// connection it was opened for (empty when that connection has closed meanwhile).
struct LeftMessage {
    QByteArray logLine;
    QByteArray packet;
};

// index: the connection the message goes on, 0 once it has closed. nameAtOpening: the user's
// name when the window opened, for the log when the connection is gone. shown: the typed text.
LeftMessage PrepareLeftMessage(const Global &g, int index, const QByteArray &nameAtOpening,
                               const QString &shown);

}  // namespace quorvex
