// Quorvex.ini on disk: loading edge cases, the fixed write order, the owner-only mode and the
// replace-by-rename; and the checks and storing behind the Settings window.
#include "core/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <limits>
#include <memory>

#include "core/global.h"
#include "core/settings_form.h"
#include "support/testsupport.h"

using namespace quorvex;
using quorvex::test::LogCapture;

namespace {

// These are the bounds of a 32-bit value, used by the cases that expect a setting clamped to them.
constexpr qint64 kI32Max = std::numeric_limits<qint32>::max();
constexpr qint64 kI32Min = std::numeric_limits<qint32>::min();

// One client's state with its settings file in a folder of its own.
struct SettingsUser {
    // AppDir is the folder with a trailing slash; the tests read and write the file at Path()
    // inside it.
    explicit SettingsUser(const QTemporaryDir &dir) { g.AppDir = dir.path() + '/'; }
    Global g;
    LogCapture log;
    // settings is declared after g and log, so in the order members are built, Settings receives
    // an already constructed Global and log sink.
    Settings settings{g, log.sink()};
};

// A failed save says so, once, and never claims the information was updated.
void ExpectSaveFailureLogged(const QList<QByteArray> &lines) {
    // There must be exactly one log line, naming the file followed by ": ".
    ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Unable to save user information to ")) << lines[0].constData();
    EXPECT_TRUE(lines[0].contains("Quorvex.ini: ")) << lines[0].constData();
}

class SettingsFile : public ::testing::Test {
protected:
    // Every test needs the temporary folder; without it the paths below would point nowhere.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path() const { return dir.path() + "/Quorvex.ini"; }
    void Write(const QByteArray &text) const {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray Read() const {
        QFile f(Path());
        // A missing file reads as "<missing>", so a comparison fails visibly instead of matching
        // an empty expectation.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // A fresh client that has loaded the given file.
    std::unique_ptr<SettingsUser> Load(const QByteArray &text) {
        Write(text);
        // A fresh SettingsUser is made each time, so nothing loaded earlier carries over.
        auto c = std::make_unique<SettingsUser>(dir);
        c->settings.LoadSettings();
        return c;
    }
    QStringList Entries() const {
        // Hidden entries are listed too, so a temporary file left over from a save would show up.
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
};

int ModeOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    // Returns only the permission bits, or -1 when stat fails.
    return static_cast<int>(st.st_mode & 0777);
}

FriendRecord Friend(const char *name, const char *id, int icon) {
    // Fields go in as ID then name, yet the saved line in kSavedText starts with the name.
    return {id, name, "127.0.0.1", icon, "2024-03-01 09:30", QByteArray(name) + "@example.org"};
}

// Fills the values a save writes, with the listen server's address and port deliberately
// different from the typed LocalIP and LocalPort.
void FillForSave(Global &g) {
    g.DirectoryServer = "dir.example.org";
    g.DirectoryPort = 5001;
    g.DSTimeout = 45;
    g.LocalIP = "typed.address";
    g.LocalPort = 6000;
    g.Me().IPAddress = "127.0.0.1";
    g.Me().Port = 5010;
    g.VerifyIP = 1;
    g.AutoScan = 0;
    g.MsgMode = 1;
    g.Me().UserID = "42";
    g.Me().UserName = "Ann";
    // An "=" inside the value checks that only the first "=" on a line splits the key from the
    // value.
    g.Password = "se=cret";
    g.Me().Mood = 3;
    g.Me().EMail = "ann@example.org";
}

// Thirteen settings come in a fixed order, then the friends, each line ending in CR LF. There is
// no Notify line, since a fresh Global has it on.
const QByteArray kSavedText =
    "DirectoryServer=dir.example.org\r\n"
    "DirectoryPort=5001\r\n"
    "DSTimeout=45\r\n"
    "LocalIP=127.0.0.1\r\n"
    "LocalPort=5010\r\n"
    "VerifyIP=1\r\n"
    "AutoScan=0\r\n"
    "MsgMode=1\r\n"
    "UserID=42\r\n"
    "UserName=Ann\r\n"
    "Password=se=cret\r\n"
    "UserMood=3\r\n"
    "UserEMail=ann@example.org\r\n"
    "Friend=Bob,7,127.0.0.1,1,2024-03-01 09:30,Bob@example.org\r\n"
    "Friend=Cy,8,127.0.0.1,4,2024-03-01 09:30,Cy@example.org\r\n";

TEST_F(SettingsFile, MissingFileAppliesTheDefaults) {
    SettingsUser c(dir);
    c.settings.LoadSettings();
    // Without a file every default applies, ports included, and a single log line asks the user to
    // register.
    EXPECT_EQ(c.log.lines, QList<QByteArray>{"User profile not found.  Register as a new user."});
    EXPECT_EQ(c.g.VerifyIP, 1);
    EXPECT_EQ(c.g.AutoScan, 1);
    EXPECT_EQ(c.g.MsgMode, 0);
    EXPECT_EQ(c.g.DirectoryServer, "");
    EXPECT_EQ(c.g.DirectoryPort, 5000);
    EXPECT_EQ(c.g.LocalPort, 5010);
    EXPECT_EQ(c.g.DSTimeout, 180);
    EXPECT_EQ(c.g.Me().Mood, 2);
    EXPECT_EQ(c.g.Me().UserStatus, 1);
    EXPECT_FALSE(QFile::exists(Path())) << "loading never creates the file";
}

TEST_F(SettingsFile, ProfileLineNamesTheUserOnlyWhenRegistered) {
    struct Case {
        QByteArray file;
        QByteArray logged;
    } cases[] = {
        {"UserID=0\r\n", "User profile loaded for <Not Registered>."},
        {"UserID=0\r\nUserName=Ann\r\n", "User profile loaded for <Not Registered>."},
        {"UserID=17\r\nUserName=Ann\r\n", "User profile loaded for Ann."},
    };
    for (const Case &k : cases) {
        auto c = Load(k.file);
        // The user is named only when UserID is not 0; a name with UserID=0 still logs <Not
        // Registered>.
        EXPECT_EQ(c->log.lines, QList<QByteArray>{k.logged}) << k.file.constData();
        // Present file: no port defaults, but mood, presence and time-out still get theirs.
        EXPECT_EQ(c->g.Me().Mood, 2);
        EXPECT_EQ(c->g.Me().UserStatus, 1);
        EXPECT_EQ(c->g.Me().Status, StatusOffline);
        EXPECT_EQ(c->g.DSTimeout, 180);
        // With a file present, the ports and VerifyIP get no defaults and stay 0 when the file
        // omits them.
        EXPECT_EQ(c->g.DirectoryPort, 0);
        EXPECT_EQ(c->g.LocalPort, 0);
        EXPECT_EQ(c->g.VerifyIP, 0);
    }
}

TEST_F(SettingsFile, CrLfAndLfFilesLoadAlike) {
    const QList<QByteArray> lines = {
        "DirectoryServer=dir.example.org",
        "DirectoryPort=5001",
        "LocalIP=127.0.0.1",
        "Password=pw",
        "MsgMode=1",
        "Friend=Bob,7,127.0.0.1,1,today,b@x",
        "UserEMail=ann@example.org",
    };
    auto seen = [](const Global &g) {
        const FriendRecord f = g.FriendsStore.value(0);
        return QList<QByteArray>{g.DirectoryServer,
                                 QByteArray::number(g.DirectoryPort),
                                 g.LocalIP,
                                 g.Password,
                                 QByteArray::number(g.MsgMode),
                                 QByteArray::number(g.FriendsStore.size()),
                                 f.EMail,
                                 g.Me().EMail};
    };
    const QList<QByteArray> expected = {
        "dir.example.org", "5001", "127.0.0.1", "pw", "1", "1", "b@x", "ann@example.org"};
    const QByteArray crlf = lines.join("\r\n");
    const QByteArray lf = lines.join("\n");
    // CR LF and LF files are tried, each with and without a final line end, so the last line must
    // load even without one.
    for (const QByteArray &file : {crlf + "\r\n", lf + "\n", crlf, lf}) {
        auto c = Load(file);
        // Percent-encoding shows the line ends in a failure message.
        EXPECT_EQ(seen(c->g), expected) << file.toPercentEncoding().constData();
    }
}

TEST_F(SettingsFile, KeysAndValuesAreTakenLiterally) {
    auto c = Load(
        "UserName=Ann\r\n"
        "DSTimeout=5\r\n"                        // only the window enforces the minimum of 10
        "Password=a=b=c\r\n"                     // everything after the first "="
        "DirectoryServer= dir.example.org \r\n"  // untrimmed
        "no equals sign here\r\n"                // skipped
        "UserName\r\n"                           // a key without "=": skipped, not cleared
        "=orphan value\r\n"                      // empty key: ignored
        "directoryport=77\r\n"                   // keys are case-sensitive
        "Colour=blue\r\n"                        // unknown key
        "LocalPort=6000\r\n"
        "LocalPort=6001\r\n"  // the later line wins
        "UserID=5\r\n");
    EXPECT_EQ(c->g.Me().UserName, "Ann");
    EXPECT_EQ(c->g.DSTimeout, 5);
    EXPECT_EQ(c->g.Password, "a=b=c");
    EXPECT_EQ(c->g.DirectoryServer, " dir.example.org ");
    // The line with the key "directoryport" does not count, so DirectoryPort stays at the 0 that a
    // present file gets.
    EXPECT_EQ(c->g.DirectoryPort, 0);
    EXPECT_EQ(c->g.LocalPort, 6001);
    // Malformed, empty-key and unknown lines are skipped silently; the only log line is the
    // profile one.
    EXPECT_EQ(c->log.lines, QList<QByteArray>{"User profile loaded for Ann."});
}

TEST_F(SettingsFile, NumbersAreReadLenientlyAndClampedToTheirVariable) {
    using Get = std::function<qint64(const Global &)>;
    const Get dirPort = [](const Global &g) { return g.DirectoryPort; };
    const Get timeout = [](const Global &g) { return g.DSTimeout; };
    const Get localPort = [](const Global &g) { return g.LocalPort; };
    const Get verify = [](const Global &g) { return g.VerifyIP; };
    const Get msgMode = [](const Global &g) { return g.MsgMode; };
    const Get autoScan = [](const Global &g) { return g.AutoScan; };
    const Get mood = [](const Global &g) { return g.Me().Mood; };
    // Each case is one file line, the variable it lands in, and the value expected there.
    struct Case {
        QByteArray line;
        Get get;
        qint64 expected;
    } cases[] = {
        {"DirectoryPort=99999999999", dirPort, kI32Max},
        {"DirectoryPort=-99999999999", dirPort, kI32Min},
        {"DSTimeout=999999999999999999999999999", timeout, kI32Max},
        {"DSTimeout=abc", timeout, 180},  // not a number reads 0, then the default applies
        {"LocalPort=5010abc", localPort, 5010},
        {"LocalPort= 5011", localPort, 5011},
        {"VerifyIP=70000", verify, 32767},
        {"MsgMode=-70000", msgMode, -32768},
        {"AutoScan=-1", autoScan, -1},
        {"UserMood=40000", mood, 32767},
    };
    for (const Case &k : cases) {
        auto c = Load(k.line + "\r\n");
        // Values are read by their leading number after blanks, then clamped to the variable's
        // range: 32 bits for ports and time-out, and 16 bits for VerifyIP, MsgMode, AutoScan and
        // mood, so VerifyIP=70000 loads as 32767. A time-out that reads 0 takes the default 180,
        // while AutoScan keeps -1 because only its type bounds it.
        EXPECT_EQ(k.get(c->g), k.expected) << k.line.constData();
    }
}

TEST_F(SettingsFile, FriendLinesLoadOrAreReported) {
    auto c = Load(
        "Friend=Bob,7,10.0.0.7,1,2024-03-01 09:30,bob@example.org\r\n"
        "Friend=Short,8,10.0.0.8,1,2024-03-01\r\n"                     // five fields
        "Friend=Smith, Jo,9,10.0.0.9,1,2024-03-01,jo@example.org\r\n"  // seven fields
        "Friend=\r\n"                                                  // none
        "Friend=Cy,10,10.0.0.10,x,later,cy@example.org\r\n");
    // A Friend line needs exactly six comma-separated fields. Lines with five fields, seven fields
    // (a comma in the name) or none are each refused, while Cy loads despite an icon of x.
    ASSERT_EQ(c->g.FriendsStore.size(), 2);
    const FriendRecord &bob = c->g.FriendsStore[0];
    EXPECT_EQ(bob.UserName, "Bob");
    EXPECT_EQ(bob.UserID, "7");
    EXPECT_EQ(bob.IPAddress, "10.0.0.7");
    EXPECT_EQ(bob.Icon, 1);
    EXPECT_EQ(bob.LastUpdate, "2024-03-01 09:30");
    EXPECT_EQ(bob.EMail, "bob@example.org");
    EXPECT_EQ(c->g.FriendsStore[1].UserName, "Cy");
    // Each refusal logs the text before the first comma, and the profile line comes last, as <Not
    // Registered> since no UserID was read.
    EXPECT_EQ(c->log.lines,
              (QList<QByteArray>{"Error loading friend Short...\n",
                                 "Error loading friend Smith...\n", "Error loading friend ...\n",
                                 "User profile loaded for <Not Registered>."}));
}

TEST_F(SettingsFile, IconFieldThatIsNotANumberLoadsAsThree) {
    const struct {
        QByteArray icon;
        int expected;
    } cases[] = {{"0", 0}, {"8", 8}, {" 5", 5}, {"x", 3}, {"", 3}, {"4x", 3}, {"99999", 32767}};
    for (const auto &k : cases) {
        auto c = Load("Friend=Bob,7,10.0.0.7," + k.icon + ",today,bob@example.org\r\n");
        ASSERT_EQ(c->g.FriendsStore.size(), 1) << k.icon.constData();
        EXPECT_EQ(c->g.FriendsStore[0].Icon, k.expected) << k.icon.constData();
    }
}

TEST_F(SettingsFile, FriendLinesPastTheHundredthAreLoggedAndSkipped) {
    QByteArray file;
    // Friends 101 and 102 overflow the hundred-friend list.
    for (int k = 1; k <= 102; ++k)
        file += "Friend=F" + QByteArray::number(k) + "," + QByteArray::number(k) +
                ",127.0.0.1,1,today,f@x\r\n";
    file += "UserID=3\r\nUserName=Ann\r\n";  // lines after the full list still load
    auto c = Load(file);
    ASSERT_EQ(c->g.FriendsStore.size(), 100);
    EXPECT_EQ(c->g.FriendsStore.first().UserName, "F1");
    EXPECT_EQ(c->g.FriendsStore.last().UserName, "F100");
    // Each overflow is logged by name, and the UserID and UserName lines after the friends still
    // load.
    EXPECT_EQ(c->log.lines, (QList<QByteArray>{"Friends list full: friend F101 not loaded.",
                                               "Friends list full: friend F102 not loaded.",
                                               "User profile loaded for Ann."}));
}

TEST_F(SettingsFile, SaveWritesTheFixedOrderWithTheListenAddress) {
    SettingsUser c(dir);
    FillForSave(c.g);
    // The save returns true, writes the fixed text, and logs one line.
    EXPECT_TRUE(c.settings.SaveSettings({Friend("Bob", "7", 1), Friend("Cy", "8", 4)}));
    EXPECT_EQ(Read(), kSavedText);
    EXPECT_EQ(c.log.lines, QList<QByteArray>{"User information updated."});
}

TEST_F(SettingsFile, NotificationsStayOnUnlessTheFileTurnsThemOff) {
    struct Case {
        QByteArray file;
        int notify;
    } cases[] = {
        {"UserID=7\r\n", 1},  // files from before the setting
        {"Notify=0\r\n", 0},
        {"Notify=1\r\n", 1},
        {"Notify=5\r\n", 1},
    };
    // Only a value of 0 turns notifications off; a missing key or any other number leaves them on.
    for (const Case &k : cases) EXPECT_EQ(Load(k.file)->g.Notify, k.notify) << k.file.constData();
    {
        Global fresh;
        EXPECT_EQ(fresh.Notify, 1) << "on without a settings file";
    }

    // Written only while off, after the identity and before the friends.
    auto c =
        Load("UserEMail=ann@example.org\r\nNotify=0\r\nFriend=Bob,7,127.0.0.1,1,today,b@x\r\n");
    ASSERT_TRUE(c->settings.SaveSettings(c->g.FriendsStore));
    EXPECT_TRUE(Read().contains("UserEMail=ann@example.org\r\nNotify=0\r\nFriend=Bob,"));
    c->g.Notify = 1;
    ASSERT_TRUE(c->settings.SaveSettings(c->g.FriendsStore));
    EXPECT_FALSE(Read().contains("Notify"));
}

TEST_F(SettingsFile, SaveAfterLoadPutsTheKeysBackInOrder) {
    // Scrambled order, LF line ends and an unknown key: the save rewrites it in the fixed
    // order with CR LF, dropping what it does not know.
    auto c = Load(
        "Friend=Bob,7,127.0.0.1,1,2024-03-01 09:30,Bob@example.org\n"
        "UserEMail=ann@example.org\n"
        "Password=se=cret\n"
        "Colour=blue\n"
        "MsgMode=1\n"
        "UserMood=3\n"
        "UserName=Ann\n"
        "UserID=42\n"
        "Friend=Cy,8,127.0.0.1,4,2024-03-01 09:30,Cy@example.org\n"
        "AutoScan=0\n"
        "VerifyIP=1\n"
        "LocalPort=5010\n"
        "LocalIP=127.0.0.1\n"
        "DSTimeout=45\n"
        "DirectoryPort=5001\n"
        "DirectoryServer=dir.example.org\n");
    // The listen server took the loaded address and port.
    c->g.Me().IPAddress = c->g.LocalIP;
    c->g.Me().Port = c->g.LocalPort;
    // The load kept neither Colour, nor the order, nor the LF ends; the save gives back exactly
    // kSavedText.
    ASSERT_TRUE(c->settings.SaveSettings(c->g.FriendsStore));
    EXPECT_EQ(Read(), kSavedText);
}

TEST_F(SettingsFile, FriendNameWithACommaDoesNotLoadNextTime) {
    SettingsUser writer(dir);
    // The save accepts a name with a comma and writes it; only the next load refuses that line,
    // logging the text before the comma.
    ASSERT_TRUE(writer.settings.SaveSettings({Friend("Smith, Jo", "9", 1), Friend("Bob", "7", 1)}));
    SettingsUser reader(dir);
    reader.settings.LoadSettings();
    ASSERT_EQ(reader.g.FriendsStore.size(), 1);
    EXPECT_EQ(reader.g.FriendsStore[0].UserName, "Bob");
    EXPECT_TRUE(reader.log.contains("Error loading friend Smith...\n"));
}

// A name from a peer or a directory reply with a line break in it must never become a line of
// its own: the next start would read it as a setting (a directory of the peer's choosing, which
// then receives the password at login).
TEST_F(SettingsFile, ValuesNeverCarryALineBreakOrNulIntoTheFile) {
    // CR LF, LF, NUL and a lone CR each appear. stripped is the same value with all four removed,
    // so the setting lines written inside it stay part of one value.
    const QByteArray evil =
        QByteArray("x\r\nDirectoryServer=evil.example\nDirectoryPort=6") + '\0' + '\r';
    const QByteArray stripped = "xDirectoryServer=evil.exampleDirectoryPort=6";
    struct Case {
        const char *key;
        std::function<void(Global &, QList<FriendRecord> &)> set;
        std::function<QByteArray(const Global &)> reloaded;
    };
    // LocalIP is set through Me().IPAddress because a save writes the listen address under that
    // key.
    const Case cases[] = {
        {"DirectoryServer", [&](Global &g, auto &) { g.DirectoryServer = evil; },
         [](const Global &g) { return g.DirectoryServer; }},
        {"LocalIP", [&](Global &g, auto &) { g.Me().IPAddress = evil; },
         [](const Global &g) { return g.LocalIP; }},
        {"UserID", [&](Global &g, auto &) { g.Me().UserID = evil; },
         [](const Global &g) { return g.Me().UserID; }},
        {"UserName", [&](Global &g, auto &) { g.Me().UserName = evil; },
         [](const Global &g) { return g.Me().UserName; }},
        {"Password", [&](Global &g, auto &) { g.Password = evil; },
         [](const Global &g) { return g.Password; }},
        {"UserEMail", [&](Global &g, auto &) { g.Me().EMail = evil; },
         [](const Global &g) { return g.Me().EMail; }},
        {"Friend", [&](Global &, auto &f) { f[0].UserName = evil; },
         [](const Global &g) { return g.FriendsStore.value(0).UserName; }},
        {"Friend", [&](Global &, auto &f) { f[1].EMail = evil; },
         [](const Global &g) { return g.FriendsStore.value(1).EMail; }},
        {"Friend", [&](Global &, auto &f) { f[1].LastUpdate = evil; },
         [](const Global &g) { return g.FriendsStore.value(1).LastUpdate; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        SettingsUser writer(dir);
        FillForSave(writer.g);
        QList<FriendRecord> friends = {Friend("Bob", "7", 1), Friend("Cy", "8", 4)};
        // Only this one value carries the line breaks; the rest come from FillForSave.
        c.set(writer.g, friends);
        ASSERT_TRUE(writer.settings.SaveSettings(friends));
        // The affected value is reported by its key.
        EXPECT_TRUE(writer.log.contains(QByteArray("Line break or NUL removed from the ") + c.key +
                                        " value before saving."));
        EXPECT_FALSE(writer.log.lines.join().contains("evil"));  // the log never shows the value
        const QByteArray text = Read();
        EXPECT_FALSE(text.contains('\0'));
        // Exactly the thirteen settings and the two friends, each on a line of its own.
        const QList<QByteArray> lines = text.split('\n');
        // Thirteen settings plus two friends give fifteen lines; splitting on LF adds an empty
        // piece after the last, hence sixteen.
        ASSERT_EQ(lines.size(), 16);
        EXPECT_TRUE(lines.last().isEmpty());
        for (qsizetype k = 0; k + 1 < lines.size(); ++k) {
            EXPECT_TRUE(lines[k].endsWith('\r')) << k;
            // Every line ends in one CR and holds no other.
            EXPECT_FALSE(lines[k].chopped(1).contains('\r')) << k;
        }

        SettingsUser reader(dir);
        reader.settings.LoadSettings();
        // The value reloads with the breaks removed and its text kept.
        EXPECT_EQ(c.reloaded(reader.g), stripped);
        // For DirectoryServer itself, the stripped text is the reloaded value, which is already
        // checked above.
        if (QByteArrayView(c.key) != "DirectoryServer") {
            EXPECT_EQ(reader.g.DirectoryServer, "dir.example.org");
        }
        // The DirectoryPort=6 inside the value never became a line of its own, so the port is
        // still 5001.
        EXPECT_EQ(reader.g.DirectoryPort, 5001);
        EXPECT_EQ(reader.g.FriendsStore.size(), 2);
    }
}

TEST_F(SettingsFile, SavedFileIsReadableByItsOwnerOnly) {
    // The file holds the directory password: whatever mode an old file had, and whatever
    // the umask allows, the saved one is 0600.
    for (const int oldMode : {-1, 0644, 0666}) {
        QFile::remove(Path());
        if (oldMode >= 0) {
            Write("UserID=1\r\n");
            ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), oldMode), 0);
        }
        // A umask of 0 would leave a new file with whatever mode it is created with, so a 0600
        // result must come from the save itself; the old mask is restored right after.
        const mode_t oldMask = ::umask(0);
        SettingsUser c(dir);
        FillForSave(c.g);
        const bool saved = c.settings.SaveSettings({});
        ::umask(oldMask);
        ASSERT_TRUE(saved);
        EXPECT_EQ(ModeOf(Path()), 0600) << "old mode " << oldMode;
    }
}

TEST_F(SettingsFile, SaveReplacesTheFileByRenameLeavingNoTemporaryFile) {
    Write("UserID=1\r\nUserName=Old\r\n");
    // A second name for the old file's contents: a save that rewrote the file in place would
    // change them too; a save that writes a new file and renames it over the old one cannot.
    const QString other = dir.path() + "/link-to-old";
    ASSERT_EQ(::link(QFile::encodeName(Path()).constData(), QFile::encodeName(other).constData()),
              0);
    SettingsUser c(dir);
    FillForSave(c.g);
    ASSERT_TRUE(c.settings.SaveSettings({Friend("Bob", "7", 1), Friend("Cy", "8", 4)}));
    EXPECT_EQ(Read(), kSavedText);
    QFile old(other);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "UserID=1\r\nUserName=Old\r\n");
    // There is no other entry, so no temporary file survives the rename.
    EXPECT_EQ(Entries(), (QStringList{"Quorvex.ini", "link-to-old"}));
}

TEST_F(SettingsFile, SaveThatFailsMidWriteKeepsTheOldFile) {
    const QByteArray old = "UserID=1\r\nUserName=Old\r\n";
    Write(old);
    // A file size limit far below the new contents: the write of the new file fails part way,
    // as it would on a full disk, for root too.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit tight = saved;
    tight.rlim_cur = 64;
    // Passing the limit raises SIGXFSZ, which by default ends the process; with the signal
    // ignored, the write fails with an error instead.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    SettingsUser c(dir);
    FillForSave(c.g);
    const bool ok = c.settings.SaveSettings({Friend("Bob", "7", 1), Friend("Cy", "8", 4)});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(Read(), old);
    ExpectSaveFailureLogged(c.log.lines);
    // The half-written new file is gone too, and only Quorvex.ini remains.
    EXPECT_EQ(Entries(), QStringList{"Quorvex.ini"});
}

TEST_F(SettingsFile, SaveIntoAReadOnlyFolderKeepsTheOldFile) {
    const QByteArray old = "UserID=1\r\nUserName=Old\r\n";
    Write(old);
    const QByteArray folder = QFile::encodeName(dir.path());
    // 0555 lets the folder be read and entered but not written, so no new file can be created in
    // it.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    // Root writes into read-only folders; as another file-system user it cannot. setfsuid
    // changes this thread only and gives the rights back when set to 0 again.
    const bool root = ::geteuid() == 0;
    if (root) ::setfsuid(65534);
    QFile probe(dir.path() + "/probe");
    // The probe confirms that the folder refuses new files for this file-system user before the
    // save is tried.
    const bool folderWritable = probe.open(QIODevice::WriteOnly);
    bool ok = true;
    SettingsUser c(dir);
    FillForSave(c.g);
    // The save is tried only once the probe has failed, so it cannot run while the folder still
    // accepts files.
    if (!folderWritable) ok = c.settings.SaveSettings({Friend("Bob", "7", 1)});
    if (root) ::setfsuid(0);
    ::chmod(folder.constData(), 0700);
    // This is asserted only after the rights and mode are restored, so a failure still leaves a
    // folder QTemporaryDir can remove.
    ASSERT_FALSE(folderWritable) << "the test could not make the folder read-only";

    EXPECT_FALSE(ok);
    EXPECT_EQ(Read(), old);
    ExpectSaveFailureLogged(c.log.lines);
    EXPECT_EQ(Entries(), QStringList{"Quorvex.ini"});
}

// ---- The checks and storing behind the Settings window -------------------------------------

SettingsForm ValidForm() {
    // A form that passes every check; each case below changes only what it tests.
    SettingsForm f;
    f.DirectoryName = "127.0.0.1";
    f.DirectoryPort = "5000";
    f.Timeout = "180";
    f.LocalIP = "127.0.0.1";
    f.LocalPort = "5010";
    f.VerifyIP = true;
    f.AutoScan = true;
    f.MsgMode = false;
    return f;
}

TEST(SettingsForm, ValidatesInOrderAndNamesTheFirstProblem) {
    const QString noName = "No Directory Name specified.\nDefault: localhost";
    const QString badPort = "Directory Port invalid or not specified.\nDefault: 5000";
    const QString shortTimeout = "Minimum timeout is 10 seconds.";
    const QString badLocal = "Local Port invalid or not specified.\nDefault: 5010";
    using Edit = std::function<void(SettingsForm &)>;
    const struct {
        const char *what;
        Edit edit;
        QString expected;
    } cases[] = {
        {"valid", [](SettingsForm &) {}, ""},
        {"empty name", [](SettingsForm &f) { f.DirectoryName = ""; }, noName},
        {"blank name", [](SettingsForm &f) { f.DirectoryName = "   "; }, noName},
        {"leading blanks", [](SettingsForm &f) { f.DirectoryName = "  dir"; }, ""},
        {"port 0", [](SettingsForm &f) { f.DirectoryPort = "0"; }, badPort},
        {"port text", [](SettingsForm &f) { f.DirectoryPort = "abc"; }, badPort},
        {"port negative", [](SettingsForm &f) { f.DirectoryPort = "-5000"; }, badPort},
        {"port leading number", [](SettingsForm &f) { f.DirectoryPort = " 12x"; }, ""},
        {"timeout 9", [](SettingsForm &f) { f.Timeout = "9"; }, shortTimeout},
        {"timeout empty", [](SettingsForm &f) { f.Timeout = ""; }, shortTimeout},
        {"timeout 10", [](SettingsForm &f) { f.Timeout = "10"; }, ""},
        {"local port 0", [](SettingsForm &f) { f.LocalPort = "0"; }, badLocal},
        {"local port huge", [](SettingsForm &f) { f.LocalPort = "99999999999"; }, ""},
        {"name before timeout",
         [](SettingsForm &f) {
             f.DirectoryName = " ";
             f.Timeout = "9";
         },
         noName},
        {"port before local port",
         [](SettingsForm &f) {
             f.DirectoryPort = "";
             f.LocalPort = "";
         },
         badPort},
        {"timeout before local port",
         [](SettingsForm &f) {
             f.Timeout = "-1";
             f.LocalPort = "x";
         },
         shortTimeout},
    };
    for (const auto &k : cases) {
        SettingsForm f = ValidForm();
        k.edit(f);
        // Validate returns an empty string or the first problem, in the order name, port,
        // time-out, local port. A blank name is spaces only. Ports are read by their leading
        // number, so " 12x" passes while 0, text and -5000 do not. An empty time-out reads 0,
        // below the minimum of 10, and a huge local port passes.
        EXPECT_EQ(f.Validate(), k.expected) << k.what;
    }
}

TEST(SettingsForm, ApplyStoresEverythingAndTellsWhetherAnythingChanged) {
    using Edit = std::function<void(SettingsForm &)>;
    const struct {
        const char *what;
        Edit edit;
        bool changed;
    } cases[] = {
        {"nothing", [](SettingsForm &) {}, false},
        {"same numbers, other text", [](SettingsForm &f) { f.DirectoryPort = "05000 "; }, false},
        {"directory name", [](SettingsForm &f) { f.DirectoryName = "127.0.0.1 "; }, true},
        {"directory port", [](SettingsForm &f) { f.DirectoryPort = "5001"; }, true},
        {"timeout", [](SettingsForm &f) { f.Timeout = "181"; }, true},
        {"local IP", [](SettingsForm &f) { f.LocalIP = "127.0.0.2"; }, true},
        {"local port", [](SettingsForm &f) { f.LocalPort = "5011"; }, true},
        {"verify IP", [](SettingsForm &f) { f.VerifyIP = false; }, true},
        {"auto scan", [](SettingsForm &f) { f.AutoScan = false; }, true},
        {"message mode", [](SettingsForm &f) { f.MsgMode = true; }, true},
    };
    for (const auto &k : cases) {
        Global g;
        const SettingsForm before = ValidForm();
        // The fresh Global's empty DirectoryServer differs from the form, so this first Apply
        // reports a change.
        ASSERT_TRUE(before.Apply(g));
        EXPECT_FALSE(SettingsForm::FromGlobal(g).Apply(g)) << "the opened values change nothing";
        SettingsForm f = before;
        k.edit(f);
        // Apply compares numbers after parsing, so "05000 " equals 5000 and is no change, but it
        // compares names as text, so a trailing space is a change.
        EXPECT_EQ(f.Apply(g), k.changed) << k.what;
        // FromGlobal reads the stored values back into a form.
        const SettingsForm stored = SettingsForm::FromGlobal(g);
        EXPECT_EQ(stored.DirectoryName, f.DirectoryName) << k.what;
        EXPECT_EQ(stored.LocalIP, f.LocalIP) << k.what;
        EXPECT_EQ(stored.VerifyIP, f.VerifyIP) << k.what;
        EXPECT_EQ(stored.AutoScan, f.AutoScan) << k.what;
        EXPECT_EQ(stored.MsgMode, f.MsgMode) << k.what;
    }
}

TEST(SettingsForm, NumbersAreStoredByTheirLeadingNumberClampedTo32Bits) {
    Global g;
    SettingsForm f = ValidForm();
    f.DirectoryPort = " 5001 extra";
    f.Timeout = "99999999999";
    f.LocalPort = "6000abc";
    f.VerifyIP = false;
    f.MsgMode = true;
    f.Apply(g);
    // Each number is its leading digits after blanks, and 99999999999 clamps to the 32-bit
    // maximum.
    EXPECT_EQ(g.DirectoryPort, 5001);
    EXPECT_EQ(g.DSTimeout, kI32Max);
    EXPECT_EQ(g.LocalPort, 6000);
    EXPECT_EQ(g.VerifyIP, 0);
    EXPECT_EQ(g.MsgMode, 1);
}

TEST(SettingsForm, RestartIsNeededWhenTheListenAddressDiffersFromLocalIP) {
    Global g;
    g.LocalIP = "127.0.0.1";
    g.Me().IPAddress = "127.0.0.1";
    // A restart is needed when the typed LocalIP differs from the address the listen server holds.
    EXPECT_FALSE(SettingsForm::NeedsRestart(g));
    g.LocalIP = "127.0.0.2";
    EXPECT_TRUE(SettingsForm::NeedsRestart(g));
}

}  // namespace
