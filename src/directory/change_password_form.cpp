#include "directory/change_password_form.h"

namespace quorvex {

std::optional<ChangePasswordForm::Complaint> ChangePasswordForm::Check() const {
    // The directory refuses both of these with the same answer as a wrong old password.
    if (NewPassword.isEmpty()) return Complaint{QStringLiteral("New password is blank."), true};
    if (NewPassword.contains(QLatin1Char(',')))
        return Complaint{QStringLiteral("A password cannot contain a comma."), true};
    if (NewPassword != Password2)
        return Complaint{QStringLiteral("New passwords don't match each other."), false};
    return std::nullopt;
}

}  // namespace quorvex
