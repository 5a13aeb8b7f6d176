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

// A caption that a screen reader reads as the name of its box; Alt + its letter focuses it.
inline QLabel *Caption(const QString &text, QWidget *buddy) {
    auto *label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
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
