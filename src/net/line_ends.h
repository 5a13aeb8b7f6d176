#pragma once
// Text travels with CR LF line ends; text boxes hold LF only.

#include <QByteArray>
#include <utility>

namespace quorvex {

// LF line ends: every CR LF becomes LF (a lone CR stays).
inline QByteArray LfLines(QByteArray text) {
    text.replace("\r\n", "\n");
    return text;
}

// CR LF line ends: every LF gets its CR, and one already there is not doubled.
inline QByteArray CrLfLines(QByteArray text) {
    return LfLines(std::move(text)).replace("\n", "\r\n");
}

}  // namespace quorvex
