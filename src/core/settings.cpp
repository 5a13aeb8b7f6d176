/*
 * Reads and writes Quorvex.ini in the application folder. Loading walks the file line by line
 * through ApplySetting, which hands each key=value pair to the matching field of Global or of the
 * own identity in slot 0, and Friend values to LoadFriendLine. Saving builds the whole text with
 * Serialize, stripping line breaks and NULs from free-text values, and hands it to
 * SaveFileAtomically with owner-only permissions. Friend lines skipped on load are written back
 * unchanged after the friends.
 */
#include "core/settings.h"

#include <QFile>

#include "core/save_file.h"
#include "net/fields.h"

namespace quorvex {

namespace {

// True only for optional leading spaces, an optional sign and at least one digit running to the
// end: " 12" and "-3" pass; "", "+", "3x" and "3 " do not.
bool IsInteger(QByteArrayView v) {
    qsizetype k = 0;
    while (k < v.size() && v[k] == ' ') ++k;
    if (k < v.size() && (v[k] == '-' || v[k] == '+')) ++k;
    const qsizetype digits = k;
    while (k < v.size() && v[k] >= '0' && v[k] <= '9') ++k;
    return k > digits && k == v.size();
}

}  // namespace

QString Settings::FilePath() const { return m_g.AppDir + QStringLiteral("Quorvex.ini"); }

void Settings::LoadSettings() {
    QFile file(FilePath());
    ConnectionRecord &me = m_g.Me();
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            QByteArray line = file.readLine();
            // LF is chopped before CR, so both the "\r\n" that Serialize writes and a bare "\n"
            // are removed.
            if (line.endsWith('\n')) line.chop(1);
            if (line.endsWith('\r')) line.chop(1);
            ApplySetting(line);
        }
        // Status is not a key of the file, so the own status always starts as offline once the
        // file was read.
        me.Status = StatusOffline;
        Log("User profile loaded for " +
            (m_g.IsRegistered() ? me.UserName : QByteArray("<Not Registered>")) + ".");
    } else {
        // Without a file only these values get defaults; the checks after the if/else apply either
        // way.
        Log("User profile not found.  Register as a new user.");
        m_g.VerifyIP = 1;
        m_g.AutoScan = 1;
        m_g.MsgMode = 0;
        m_g.DirectoryServer.clear();
        m_g.DirectoryPort = kDefaultDirectoryPort;
        m_g.LocalPort = kDefaultLocalPort;
    }
    // A 0 here, from a missing key or a stored 0, is replaced: mood 2, user status 1, timeout
    // kDefaultTimeout.
    if (me.Mood == 0) me.Mood = 2;
    if (me.UserStatus == 0) me.UserStatus = 1;
    if (m_g.DSTimeout == 0) m_g.DSTimeout = kDefaultTimeout;
}

void Settings::ApplySetting(QByteArrayView line) {
    // Only the first '=' splits: "Password=a=b" gives key "Password" and value "a=b". Keys match
    // exactly and case-sensitively; unknown keys are ignored.
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) return;  // no key, nothing to apply
    const QByteArrayView key = line.first(eq);
    const QByteArrayView value = line.sliced(eq + 1);
    ConnectionRecord &me = m_g.Me();
    if (key == "DirectoryServer")
        m_g.DirectoryServer = value.toByteArray();
    else if (key == "LocalIP")
        m_g.LocalIP = value.toByteArray();
    else if (key == "UserID")
        me.UserID = value.toByteArray();
    else if (key == "UserName")
        me.UserName = value.toByteArray();
    else if (key == "Password")
        m_g.Password = value.toByteArray();
    else if (key == "UserEMail")
        me.EMail = value.toByteArray();
    else if (key == "DirectoryPort")
        m_g.DirectoryPort = Int32Of(value);
    else if (key == "DSTimeout")
        m_g.DSTimeout = Int32Of(value);
    else if (key == "LocalPort")
        m_g.LocalPort = Int32Of(value);
    else if (key == "VerifyIP")
        m_g.VerifyIP = Int16Of(value);
    else if (key == "AutoScan")
        m_g.AutoScan = Int16Of(value);
    else if (key == "MsgMode")
        m_g.MsgMode = Int16Of(value);
    else if (key == "UserMood")
        me.Mood = Int16Of(value);
    else if (key == "Notify")
        m_g.Notify = Int16Of(value) != 0 ? 1 : 0;
    else if (key == "Friend")
        LoadFriendLine(value);
}

void Settings::LoadFriendLine(QByteArrayView value) {
    const ParsedFields f = ParseFields(value);
    // A Friend value must split into exactly six fields, used in this order: name, ID, address,
    // icon, last update, e-mail.
    if (f.count() != 6) {
        Log("Error loading friend " + f[1] + "...\n");
        m_g.SkippedFriendLines.append(value.toByteArray());
        return;
    }
    // Checked after the shape, so malformed lines never count against the limit; both kinds go to
    // SkippedFriendLines and are saved back.
    if (m_g.FriendsStore.size() >= kMaxFriends) {
        Log("Friends list full: friend " + f[1] + " not loaded.");
        m_g.SkippedFriendLines.append(value.toByteArray());
        return;
    }
    FriendRecord r;
    r.UserName = f[1];
    r.UserID = f[2];
    r.IPAddress = f[3];
    // An icon that is not a number shows as the unknown mark.
    r.Icon = IsInteger(f[4]) ? Int16Of(f[4]) : 3;
    r.LastUpdate = f[5];
    r.EMail = f[6];
    m_g.FriendsStore.append(r);
}

QByteArray Settings::Clean(const char *key, const QByteArray &value) const {
    // A line break inside a value would start a line of its own, which the next start reads
    // as a setting (a peer's name could point DirectoryServer at itself); a NUL cuts the
    // value short for other readers. They go, and the log says where, never what: the value
    // may be the password.
    if (!value.contains('\r') && !value.contains('\n') && !value.contains('\0')) return value;
    // Example: "ab\r\ncd" becomes "abcd".
    QByteArray clean = value;
    clean.removeIf([](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    Log(QByteArray("Line break or NUL removed from the ") + key + " value before saving.");
    return clean;
}

QByteArray Settings::Serialize(const QList<FriendRecord> &friends) const {
    const ConnectionRecord &me = m_g.Me();
    const QByteArray eol = "\r\n";
    QByteArray out;
    out += "DirectoryServer=" + Clean("DirectoryServer", m_g.DirectoryServer) + eol;
    out += "DirectoryPort=" + QByteArray::number(m_g.DirectoryPort) + eol;
    out += "DSTimeout=" + QByteArray::number(m_g.DSTimeout) + eol;
    // The address and port come from slot 0's identity, not from the LocalIP and LocalPort fields
    // that ApplySetting fills.
    out += "LocalIP=" + Clean("LocalIP", me.IPAddress) + eol;
    out += "LocalPort=" + QByteArray::number(me.Port) + eol;
    out += "VerifyIP=" + QByteArray::number(m_g.VerifyIP) + eol;
    out += "AutoScan=" + QByteArray::number(m_g.AutoScan) + eol;
    out += "MsgMode=" + QByteArray::number(m_g.MsgMode) + eol;
    out += "UserID=" + Clean("UserID", me.UserID) + eol;
    out += "UserName=" + Clean("UserName", me.UserName) + eol;
    out += "Password=" + Clean("Password", m_g.Password) + eol;
    out += "UserMood=" + QByteArray::number(me.Mood) + eol;
    out += "UserEMail=" + Clean("UserEMail", me.EMail) + eol;
    if (m_g.Notify == 0) out += "Notify=0" + eol;
    // Clean removes CR, LF and NUL but not commas, so a comma inside a field gives the line more
    // than six fields; the next load then skips it and keeps it in SkippedFriendLines.
    for (const FriendRecord &f : friends)
        out +=
            "Friend=" +
            Clean("Friend", f.UserName + "," + f.UserID + "," + f.IPAddress + "," +
                                QByteArray::number(f.Icon) + "," + f.LastUpdate + "," + f.EMail) +
            eol;
    // What was not loaded is not ours to drop.
    for (const QByteArray &line : m_g.SkippedFriendLines)
        out += "Friend=" + Clean("Friend", line) + eol;
    return out;
}

bool Settings::SaveSettings(const QList<FriendRecord> &friends) {
    // Readable by the owner only: the file holds the directory password.
    QString error;
    // The text is written to a new file first, so a failed write leaves the previous file intact.
    if (!SaveFileAtomically(FilePath(), Serialize(friends),
                            QFileDevice::ReadOwner | QFileDevice::WriteOwner, &error)) {
        // The old file stays; the user has to know that the changes were not kept.
        Log("Unable to save user information to " + FilePath().toLocal8Bit() + ": " +
            error.toLocal8Bit());
        // false means the changes are not on disk; the values in Global stay changed.
        return false;
    }
    Log("User information updated.");
    return true;
}

}  // namespace quorvex
