#include "directory/register_form.h"

namespace quorvex {

namespace {

// Blank: empty once its trailing blanks are cut.
bool Blank(const QString &s) {
    QString t = s;
    while (t.endsWith(QLatin1Char(' '))) t.chop(1);
    return t.isEmpty();
}

}  // namespace

std::optional<RegisterForm::Complaint> RegisterForm::Check(bool directoryBusy) const {
    if (Blank(UserName)) return Complaint{QStringLiteral("User name is blank."), Box::UserName};
    if (Blank(Password)) return Complaint{QStringLiteral("Password is blank."), Box::Password};
    // Fields are separated by commas on the wire: the directory cannot take one in either.
    if (UserName.contains(QLatin1Char(',')))
        return Complaint{QStringLiteral("A user name cannot contain a comma."), Box::UserName};
    if (Password.contains(QLatin1Char(',')))
        return Complaint{QStringLiteral("A password cannot contain a comma."), Box::Password};
    if (Password != Password2)
        return Complaint{QStringLiteral("Passwords do not match.  Re-Type them both."),
                         Box::Password};
    if (directoryBusy)
        return Complaint{QStringLiteral("Quorvex is currently online with a Directory Server."),
                         Box::None};
    return std::nullopt;
}

QString RegisterForm::Apply(Global &g) const {
    // Lower case can be longer than the typed text; the box still holds no more than it takes.
    const QString password = Password.toLower().left(kMaxLength);
    g.Me().UserName = UserName.toLatin1();
    g.Password = password.toLatin1();
    return password;
}

}  // namespace quorvex
