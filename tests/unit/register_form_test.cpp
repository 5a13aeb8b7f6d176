// The checks the Register window makes before the directory hears of a registration, and the
// identity a registration that passes them sends.
#include "directory/register_form.h"

#include <gtest/gtest.h>

#include "core/global.h"

using namespace quorvex;

namespace {

using Box = RegisterForm::Box;

// Builds a form with the three typed boxes filled and every other field left as constructed.
RegisterForm Form(const QString &name, const QString &password, const QString &password2) {
    RegisterForm f;
    f.UserName = name;
    f.Password = password;
    f.Password2 = password2;
    return f;
}

TEST(RegisterForm, ChecksInOrderAndNamesTheFirstProblemAndItsBox) {
    const QString noName = "User name is blank.";
    const QString noPassword = "Password is blank.";
    const QString commaName = "A user name cannot contain a comma.";
    const QString commaPassword = "A password cannot contain a comma.";
    const QString mismatch = "Passwords do not match.  Re-Type them both.";
    const QString busy = "Quorvex is currently online with a Directory Server.";
    // Each case holds the typed name and both passwords, whether the directory is busy, the
    // expected complaint, and the box to focus.
    const struct {
        QString name, password, password2;
        bool busy;
        QString expected;  // empty: no complaint
        Box focus;
    } cases[] = {
        {"Jo", "pw", "pw", false, "", Box::None},
        {"", "pw", "pw", false, noName, Box::UserName},
        {"   ", "pw", "pw", false, noName, Box::UserName},
        {" Jo", "pw", "pw", false, "", Box::None},
        {"Jo", "", "", false, noPassword, Box::Password},
        {"Jo", "  ", "  ", false, noPassword, Box::Password},
        {"Jo", " pw", " pw", false, "", Box::None},
        {"Smith, Jo", "pw", "pw", false, commaName, Box::UserName},
        {",", "p,w", "p,w", false, commaName, Box::UserName},
        {"Jo", "p,w", "p,w", false, commaPassword, Box::Password},
        {"Jo", "pw", "pW", false, mismatch, Box::Password},
        {"Jo", "pw", "", false, mismatch, Box::Password},
        {"Jo", "pw", "pw", true, busy, Box::None},
        // The typed values come first: a busy directory is named only for a sound form.
        {"", "", "x", true, noName, Box::UserName},
        {"Jo", "", "x", true, noPassword, Box::Password},
        {"Jo", "pw", "x", true, mismatch, Box::Password},
    };
    for (const auto &k : cases) {
        // Check returns no value for a sound form, otherwise the first problem found. Name
        // problems come before password problems, a blank password before a mismatch, and busy
        // last. Blank means spaces only, so " Jo" passes, and the match is case-sensitive, so pw
        // against pW fails.
        const auto complaint = Form(k.name, k.password, k.password2).Check(k.busy);
        const std::string what = (k.name + "|" + k.password + "|" + k.password2).toStdString();
        if (k.expected.isEmpty()) {
            EXPECT_FALSE(complaint.has_value()) << what << ": " << complaint->text.toStdString();
            continue;
        }
        ASSERT_TRUE(complaint.has_value()) << what;
        EXPECT_EQ(complaint->text, k.expected) << what;
        EXPECT_EQ(complaint->focus, k.focus) << what;
    }
}

TEST(RegisterForm, ApplyMakesTheNameAndTheLowerCasePasswordTheOwnIdentity) {
    // Each case holds the typed name and password, the bytes expected in Global, and the password
    // text Apply returns.
    const struct {
        QString name, password;
        QByteArray storedName, storedPassword;
        QString shown;
    } cases[] = {
        {"Jo Smith ", "SeCreT", "Jo Smith ", "secret", "secret"},
        {"J\u00f6rg", "X\u00c4", "J\xf6rg", "x\xe4", "x\u00e4"},
        {"Jo", QString(RegisterForm::kMaxLength, u'P'), "Jo",
         QByteArray(RegisterForm::kMaxLength, 'p'), QString(RegisterForm::kMaxLength, u'p')},
        // Lower case that grows longer is cut to what the box takes.
        {"Jo", QString(RegisterForm::kMaxLength, QChar(0x0130)), "Jo",
         QByteArray("i?").repeated(RegisterForm::kMaxLength / 2),
         QString::fromUtf16(u"i\u0307").repeated(RegisterForm::kMaxLength / 2)},
    };
    for (const auto &k : cases) {
        // Old values are set first so the checks show that Apply overwrites both.
        Global g;
        g.Me().UserName = "old";
        g.Password = "old";
        const RegisterForm f = Form(k.name, k.password, k.password);
        // The name is kept as typed, trailing space included, and the password is lower-cased;
        // both are stored one byte per character, so ö becomes \xf6. Lower-casing U+0130 gives two
        // characters, i and U+0307, so the text is cut back to kMaxLength, and U+0307, which has
        // no one-byte form, is stored as ?.
        EXPECT_EQ(f.Apply(g), k.shown) << k.name.toStdString();
        EXPECT_EQ(g.Me().UserName, k.storedName) << k.name.toStdString();
        EXPECT_EQ(g.Password, k.storedPassword) << k.name.toStdString();
    }
}

}  // namespace
