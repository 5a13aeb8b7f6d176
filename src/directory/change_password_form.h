#pragma once
// What the Change Password window asks for, kept apart from the widgets: the current password
// and the new one typed twice, and the checks Change makes before the directory hears of them.

#include <QByteArray>
#include <QString>
#include <optional>

namespace quorvex {

struct ChangePasswordForm {
    // The longest password the boxes take.
    static constexpr int kMaxLength = 40;

    struct Complaint {
        QString text;
        bool focusNewPassword = false;  // sends the user back to the new password's box
    };

    QString OldPassword;
    QString NewPassword;
    QString Password2;

    // The first complaint about the typed values, or nothing when the request may go. Only an
    // empty new password counts as blank: one of blanks is taken as typed.
    std::optional<Complaint> Check() const;

    // The two passwords as the request sends them: exactly as typed, no case change.
    QByteArray OldForRequest() const { return OldPassword.toLatin1(); }
    QByteArray NewForRequest() const { return NewPassword.toLatin1(); }
};

}  // namespace quorvex
