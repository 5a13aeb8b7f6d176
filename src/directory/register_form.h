#pragma once
// What the Register window asks for, kept apart from the widgets: a user name and a password
// typed twice, the checks Register makes before the directory hears of them, and how they
// become the identity the register request sends.

#include <QString>
#include <optional>

#include "core/global.h"

namespace quorvex {

struct RegisterForm {
    // The longest name or password the boxes take.
    static constexpr int kMaxLength = 40;

    // The box a complaint sends the user back to.
    enum class Box { None, UserName, Password };

    struct Complaint {
        QString text;
        Box focus = Box::None;
    };

    QString UserName;
    QString Password;
    QString Password2;

    // The first complaint about the typed values, or nothing when the request may go.
    // directoryBusy: another directory request is still running.
    std::optional<Complaint> Check(bool directoryBusy) const;

    // Makes the typed name and password the own identity for the request. The password is
    // kept in lower case (at most kMaxLength characters); returns it as stored, for the box
    // to show.
    QString Apply(Global &g) const;
};

}  // namespace quorvex
