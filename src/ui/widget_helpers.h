#pragma once
// Small helpers the account windows and the main window share.

#include <QLabel>
#include <QLatin1String>
#include <QWidget>

namespace quorvex::ui {

template <class W>
W *Named(W *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Every label shows its text as it is. Left to guess, Qt takes text that looks like markup for
// rich text, and rich text loads the pictures it names: a caller named <img src="/dev/zero">
// would have the window read that file until the program dies.
inline QLabel *Plain(QLabel *label) {
    label->setTextFormat(Qt::PlainText);
    return label;
}

inline QLabel *Named(QLabel *label, const char *name) {
    label->setObjectName(QLatin1String(name));
    return Plain(label);
}

// A caption that a screen reader reads as the name of its box; Alt + its letter focuses it.
inline QLabel *Caption(const QString &text, QWidget *buddy) {
    auto *label = Plain(new QLabel(text));
    label->setBuddy(buddy);
    return label;
}

// Text from a peer as a text box shows it: LF line ends, and no line longer than
// kShownLineWidth characters. A text box lays a line out in one piece, and one long line with
// no place to wrap holds the whole program up for a second; cut into lines it is laid out a
// screenful at a time.
inline constexpr qsizetype kShownLineWidth = 1000;
inline QString ShownPeerText(const QByteArray &wire) {
    QByteArray out;
    out.reserve(wire.size() + wire.size() / kShownLineWidth + 1);
    qsizetype run = 0;
    for (qsizetype k = 0; k < wire.size(); ++k) {
        char ch = wire[k];
        if (ch == '\r') {
            if (k + 1 < wire.size() && wire[k + 1] == '\n') continue;
            ch = '\n';
        }
        if (ch == '\n') {
            run = 0;
        } else if (run == kShownLineWidth) {
            out += '\n';
            run = 0;
        }
        if (ch != '\n') ++run;
        out += ch;
    }
    return QString::fromLatin1(out);
}

// Shows a modeless window and brings it to the front.
template <class W>
W *Raise(W *w) {
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

}  // namespace quorvex::ui
