// The checks the Change Password window makes before the directory hears of a new password,
// and the passwords a change that passes them sends.
#include "directory/change_password_form.h"

#include <gtest/gtest.h>

using namespace quorvex;

namespace {

TEST(ChangePasswordForm, ChecksInOrderAndNamesTheFirstProblem) {
    const QString blank = "New password is blank.";
    const QString comma = "A password cannot contain a comma.";
    const QString mismatch = "New passwords don't match each other.";
    const struct {
        QString oldPassword, newPassword, password2;
        QString expected;  // empty: no complaint
        bool focusNew;
    } cases[] = {
        {"old", "new", "new", "", false},
        {"", "new", "new", "", false},  // the directory judges the old one
        {"old,x", "new", "new", "", false},
        {"old", "", "", blank, true},
        {"old", "", "x", blank, true},
        {"old", "  ", "  ", "", false},  // blanks are a password here
        {"old", "n,w", "n,w", comma, true},
        {"old", ",", "", comma, true},
        {"old", "new", "New", mismatch, false},
        {"old", "new", "new ", mismatch, false},
    };
    for (const auto &k : cases) {
        ChangePasswordForm f;
        f.OldPassword = k.oldPassword;
        f.NewPassword = k.newPassword;
        f.Password2 = k.password2;
        const auto complaint = f.Check();
        const std::string what =
            (k.oldPassword + "|" + k.newPassword + "|" + k.password2).toStdString();
        if (k.expected.isEmpty()) {
            EXPECT_FALSE(complaint.has_value()) << what << ": " << complaint->text.toStdString();
            continue;
        }
        ASSERT_TRUE(complaint.has_value()) << what;
        EXPECT_EQ(complaint->text, k.expected) << what;
        EXPECT_EQ(complaint->focusNewPassword, k.focusNew) << what;
    }
}

TEST(ChangePasswordForm, PasswordsTravelExactlyAsTyped) {
    ChangePasswordForm f;
    f.OldPassword = "Old Pw ";
    f.NewPassword = "N\u00e9W";
    f.Password2 = f.NewPassword;
    EXPECT_EQ(f.OldForRequest(), "Old Pw ");
    EXPECT_EQ(f.NewForRequest(), "N\xe9W");
}

}  // namespace
