// Quorvex.ini through the real reader and writer, on real files in a temporary folder: a file
// of any bytes is read, the values may then be replaced by any bytes (the way names, e-mails
// and addresses from the directory or a window end up in them), written, and read again.
// What must hold:
// - the written file is exactly the known keys, one per line, each line ended by CR LF and
//   holding no other CR, LF or NUL: no value can add a line;
// - what is read back is what was written: every value that the writer kept whole reads back
//   equal, every friend comes back (and every friend line that could not be loaded stays), and
//   writing again gives the same file;
// - a file the writer refuses is left as it was.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/global.h"
#include "core/settings.h"

using namespace quorvex;

namespace {

[[noreturn]] void Fail(const char *what, const QByteArray &text) {
    std::fprintf(stderr, "settings property broken: %s\n--- file ---\n%s\n", what,
                 text.toPercentEncoding(" =,").constData());
    std::abort();
}

const char *const kKeys[] = {"DirectoryServer", "DirectoryPort", "DSTimeout", "LocalIP",
                             "LocalPort",       "VerifyIP",      "AutoScan",  "MsgMode",
                             "UserID",          "UserName",      "Password",  "UserMood",
                             "UserEMail"};

QString Folder() {
    static QTemporaryDir dir;  // one folder for the whole run, removed at exit
    return dir.path() + QLatin1Char('/');
}

QByteArray ReadFile() {
    QFile f(Folder() + QStringLiteral("Quorvex.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QByteArray &text) {
    QFile f(Folder() + QStringLiteral("Quorvex.ini"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        std::abort();
}

// Reads the file into g and moves the address and port where the running program has them
// when it saves (the listen server takes them from the settings at start).
void Load(Global &g) {
    g.AppDir = Folder();
    Settings(g, {}).LoadSettings();
    g.Me().IPAddress = g.LocalIP;
    g.Me().Port = g.LocalPort;
}

QByteArray Bytes(FuzzedDataProvider &in) {
    const std::string s = in.ConsumeRandomLengthString(24);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

bool Clean(const QByteArray &v) {
    return !v.contains('\r') && !v.contains('\n') && !v.contains('\0');
}

// The fixed keys in their order, "Notify" when notifications are off (the only time it is
// written), then one Friend line per friend.
void CheckShape(const QByteArray &text, bool notifyOff, qsizetype friends) {
    if (!text.endsWith("\r\n")) Fail("file does not end with CR LF", text);
    QList<QByteArray> keys(std::begin(kKeys), std::end(kKeys));
    if (notifyOff) keys.append("Notify");
    const QList<QByteArray> lines = text.chopped(2).split('\n');
    if (lines.size() != keys.size() + friends) Fail("a value added a line", text);
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QByteArray &line = lines[k];
        if (k + 1 < lines.size() && !line.endsWith('\r')) Fail("LF without CR", text);
        const QByteArray body = k + 1 < lines.size() ? line.chopped(1) : line;
        if (!Clean(body)) Fail("CR, LF or NUL inside a line", text);
        const QByteArray key = k < keys.size() ? keys[k] : QByteArray("Friend");
        if (!body.startsWith(key + '=')) Fail("unexpected key", text);
    }
}

// A value the writer kept whole reads back equal.
void Same(const QByteArray &before, const QByteArray &after, const QByteArray &text) {
    if (Clean(before) && before != after) Fail("a value changed on the way through the file", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool replace = in.ConsumeBool();
    QByteArray original;
    {
        const std::string s = in.ConsumeRandomLengthString(4096);
        original = QByteArray(s.data(), static_cast<qsizetype>(s.size()));
    }
    WriteFile(original);

    Global g1;
    Load(g1);
    if (replace) {
        ConnectionRecord &me = g1.Me();
        me.UserName = Bytes(in);
        me.UserID = Bytes(in);
        me.EMail = Bytes(in);
        g1.Password = Bytes(in);
        g1.DirectoryServer = Bytes(in);
        me.IPAddress = Bytes(in);
        if (!g1.FriendsStore.isEmpty() || in.ConsumeBool()) {
            if (g1.FriendsStore.isEmpty()) g1.FriendsStore.append(FriendRecord{});
            // A friend's values reach the list as fields of a reply or an identity block, so
            // none of them holds a comma.
            FriendRecord &f = g1.FriendsStore.last();
            f.UserName = Bytes(in).replace(',', "");
            f.LastUpdate = Bytes(in).replace(',', "");
            f.EMail = Bytes(in).replace(',', "");
        }
    }
    const bool saved = Settings(g1, {}).SaveSettings(g1.FriendsStore);
    const QByteArray text1 = ReadFile();
    if (!saved) {
        if (text1 != original) Fail("a refused save changed the file", text1);
        return 0;
    }
    // Friend lines that could not be loaded are kept as they were, after the loaded ones.
    CheckShape(text1, g1.Notify == 0, g1.FriendsStore.size() + g1.SkippedFriendLines.size());

    Global g2;
    Load(g2);
    const ConnectionRecord &a = g1.Me(), &b = g2.Me();
    Same(g1.DirectoryServer, g2.DirectoryServer, text1);
    Same(a.IPAddress, b.IPAddress, text1);
    Same(a.UserID, b.UserID, text1);
    Same(a.UserName, b.UserName, text1);
    Same(g1.Password, g2.Password, text1);
    Same(a.EMail, b.EMail, text1);
    if (g1.DirectoryPort != g2.DirectoryPort || g1.DSTimeout != g2.DSTimeout || a.Port != b.Port ||
        g1.VerifyIP != g2.VerifyIP || g1.AutoScan != g2.AutoScan || g1.MsgMode != g2.MsgMode ||
        a.Mood != b.Mood)
        Fail("a number changed on the way through the file", text1);
    if (g2.FriendsStore.size() != g1.FriendsStore.size()) Fail("a friend was lost", text1);
    if (g2.SkippedFriendLines.size() != g1.SkippedFriendLines.size())
        Fail("a friend line that was kept got lost", text1);
    for (qsizetype k = 0; k < g1.FriendsStore.size(); ++k) {
        const FriendRecord &x = g1.FriendsStore[k], &y = g2.FriendsStore[k];
        if (x.Icon != y.Icon) Fail("a friend's icon changed", text1);
        for (const auto &[u, v] : {std::pair{x.UserName, y.UserName},
                                   {x.UserID, y.UserID},
                                   {x.IPAddress, y.IPAddress},
                                   {x.LastUpdate, y.LastUpdate},
                                   {x.EMail, y.EMail}})
            Same(u, v, text1);
    }

    if (!Settings(g2, {}).SaveSettings(g2.FriendsStore))
        Fail("the written file cannot be written again", text1);
    if (ReadFile() != text1) Fail("writing what was read gives another file", text1);
    return 0;
}
