// The main window and the directory client against a scripted directory on 127.0.0.1: start-up,
// login state, menus, time-outs, refused connections, the own IP check and the log.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTcpSocket>
#include <QTextBlock>

#include "client/client.h"
#include "support/client_harness.h"
#include "support/fake_directory.h"
#include "ui/frmChangePassword.h"
#include "ui/frmProfile.h"
#include "ui/frmRegisterUser.h"

namespace quorvex::test {
namespace {

// Answers like a directory that knows one user, ID 7, "Alice"/"pw", and sees 127.0.0.1.
QByteArray FriendlyDirectory(const QByteArray &request) {
    // The reply "R1142" is what gives Bob the ID 142 in the first-start test, and each "L1…" reply
    // is a granted login whose text after the "L1" is the address shown in lblIP. Any other
    // request gets an empty reply.
    if (request.startsWith("R")) return "R1142";
    if (request.startsWith("L")) return "L1127.0.0.1";
    if (request.startsWith("C")) return "P1";
    if (request.startsWith("U")) return "U1";
    return {};
}

// This returns "<missing>" instead of crashing when the window or the label is absent, so a
// renamed label fails the comparison rather than the whole run.
QString LabelText(QWidget *w, const char *name) {
    auto *label = w ? w->findChild<QLabel *>(QLatin1String(name)) : nullptr;
    return label ? label->text() : QStringLiteral("<missing>");
}

// The window is only built here and never started, so a free port with nothing listening is
// enough. The menu indices used by later tests come from these lists: Start 0 is Login, 1 is
// Logoff, 5 is Save Log and 7 is Exit. Options 5 is Message Mode.
TEST(MainWindow, HasEveryMenuItemAtItsIndex) {
    TestClient c(TestIni(FreePort()));
    // Separators are written as "-" so that the expected lists also pin down where each separator
    // sits.
    auto captions = [](QMenu *m) {
        QStringList out;
        for (QAction *a : m->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    frmMain &w = c.main();
    EXPECT_EQ(captions(w.mnuStart()),
              QStringList({"&Login User", "L&ogoff User", "-", "&Register User", "-",
                           "&Save Log to File", "-", "E&xit"}));
    EXPECT_EQ(captions(w.mnuView()), QStringList({"&Messages", "&Connections"}));
    EXPECT_EQ(captions(w.mnuOptions()), QStringList({"&Settings", "&Profile", "&Change Password",
                                                     "-", "&Edit Message", "&Message Mode"}));
    EXPECT_EQ(captions(w.mnuHelp()), QStringList({"&About Quorvex..."}));
    EXPECT_EQ(w.mnuStart()->title(), "&Start");
    EXPECT_EQ(w.mnuOptions()->title(), "&Options");
    for (const char *name :
         {"cmdExit", "cmdRemove", "cmdRefresh", "cmdProfile", "cmdCall", "cmdFind"})
        EXPECT_NE(w.findChild<QPushButton *>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(w.windowTitle(), "Quorvex");
}

TEST(MainWindow, FirstStartRegistersLogsInAndSavesTheNewIdentity) {
    FakeDirectory dir;
    dir.script = FriendlyDirectory;
    // With no UserID in the settings, the start-up shows the register window rather than dialing
    // the directory.
    TestClient c(TestIni(dir.port(), "VerifyIP=1\r\n"));
    c.Start();
    EXPECT_EQ(c.main().windowTitle(), "Quorvex v0.3 - Offline");
    ASSERT_TRUE(WaitUntil(
        [&] { return c.main().RegisterWindow() && c.main().RegisterWindow()->isVisible(); }));
    EXPECT_EQ(dir.connections, 0);  // no login at start-up without an ID

    frmRegisterUser *reg = c.main().RegisterWindow();
    auto *name = reg->findChild<QLineEdit *>("txtUserName");
    auto *pw = reg->findChild<QLineEdit *>("txtPassword");
    auto *pw2 = reg->findChild<QLineEdit *>("txtPassword2");
    auto *button = reg->findChild<QPushButton *>("cmdRegister");
    // The keys are typed rather than set, because the comma is only filtered on the key path.
    QTest::keyClicks(name, "Bo,b");
    EXPECT_EQ(name->text(), "Bob");  // the comma is refused
    pw->setText("SeCret");
    pw2->setText("SeCret");
    button->click();
    // Clicking Register lower-cases the password in place before it is sent, which is why the
    // request below carries "secret".
    EXPECT_EQ(pw->text(), "secret");

    // The login that follows registration has finished once bLoggedIn is set and directory slot 1
    // is back to status 0.
    ASSERT_TRUE(WaitUntil([&] { return c.g().bLoggedIn && c.g().Connections[1].Status == 0; }));
    ASSERT_EQ(dir.requests.size(), 2);
    EXPECT_EQ(dir.requests[0], "RBob,secret");
    // The login reuses the new ID 142. Its last field is 1 here, the auto-login after registering,
    // while a start-up login with a stored ID sends 0.
    EXPECT_EQ(dir.requests[1], "L142,secret,2,2,127.0.0.1,1");
    EXPECT_EQ(LabelText(reg, "lblMsg"), "Registration Completed.");
    EXPECT_EQ(LabelText(reg, "lblID"), "142");
    EXPECT_EQ(button->text(), "OK");
    EXPECT_FALSE(name->isEnabled());
    EXPECT_EQ(c.main().windowTitle(), "Quorvex v0.3 (142)");
    EXPECT_EQ(c.g().RegisterCount, 1);
    // The new identity is written as one CRLF block, so the next start finds UserID and logs in
    // directly.
    EXPECT_TRUE(c.IniText().contains("UserID=142\r\nUserName=Bob\r\nPassword=secret\r\n"));
    EXPECT_TRUE(c.LogHas("Registration Completed."));
    EXPECT_TRUE(c.LogHas("Quorvex Directory: Auto-Login"));
    button->click();  // "OK" closes the window
    EXPECT_TRUE(WaitUntil([&] { return c.main().RegisterWindow() == nullptr; }));
}

TEST(MainWindow, StartWithAStoredIdLogsInAtStartUp) {
    FakeDirectory dir;
    dir.script = FriendlyDirectory;
    TestClient c(TestIni(dir.port(), RegisteredUser()));
    c.Start();
    auto *exit = c.main().findChild<QPushButton *>("cmdExit");
    // While the start-up login waits, the Exit button reads Cancel. It goes back to "E&xit" once
    // the reply arrives, and the wait below uses that change.
    EXPECT_EQ(exit->text(), "Cancel");
    EXPECT_EQ(LabelText(&c.main(), "lblMsg"), "Alice ");
    ASSERT_TRUE(WaitUntil([&] { return c.g().bLoggedIn && exit->text() == "E&xit"; }));
    EXPECT_EQ(dir.requests, QList<QByteArray>({"L7,pw,2,2,127.0.0.1,0"}));
    EXPECT_EQ(c.main().windowTitle(), "Quorvex v0.3 (7)");
    EXPECT_EQ(LabelText(&c.main(), "lblNS"), " Information Updated");
    EXPECT_EQ(LabelText(&c.main(), "lblMsg"), " Alice");
    EXPECT_EQ(LabelText(&c.main(), "lblIP"), "127.0.0.1");
    EXPECT_TRUE(c.LogHas("Quorvex Directory: Login"));
    EXPECT_TRUE(c.LogHas("Dialing Quorvex Directory (127.0.0.1)..."));
    // The brief wait lets a queued first activation run before the test checks that no register
    // window appeared.
    QTest::qWait(50);  // the first activation shows no register window for a known user
    EXPECT_EQ(c.main().RegisterWindow(), nullptr);
}

TEST(MainWindow, DeniedLoginLeavesTheUserLoggedOut) {
    FakeDirectory dir;
    // The "L0" reply is a refused login. The client logs it and stays logged out, and the program
    // keeps running.
    dir.script = [](const QByteArray &) { return QByteArray("L0"); };
    TestClient c(TestIni(dir.port(), RegisteredUser()));
    c.Start();
    ASSERT_TRUE(WaitUntil([&] { return c.LogHas("Login Denied."); }));
    EXPECT_FALSE(c.g().bLoggedIn);
    EXPECT_EQ(LabelText(&c.main(), "lblNS"), " Login Denied");
    EXPECT_EQ(c.ended, 0);
}

TEST(MainWindow, MenuLogoffAndLoginAndTheRefusalWhileARequestRuns) {
    FakeDirectory dir;
    bool answer = false;
    // Until answer is set, the directory accepts connections but never replies, which keeps the
    // start-up login in flight.
    dir.script = [&](const QByteArray &r) { return answer ? FriendlyDirectory(r) : QByteArray(); };
    TestClient c(TestIni(dir.port(), RegisteredUser()));
    c.Start();
    ASSERT_TRUE(WaitUntil([&] { return dir.requests.size() == 1; }));
    // The start-up login is still waiting: a second request is refused.
    c.main().mnuStart()->actions()[0]->trigger();
    EXPECT_EQ(c.prompts.shown.value(0), "Quorvex currently online with a Directory Server.");
    // Cancel ends the waiting login.
    c.main().findChild<QPushButton *>("cmdExit")->click();
    EXPECT_EQ(LabelText(&c.main(), "lblNS"), " User Cancelled");
    EXPECT_EQ(c.ended, 0);

    // A logoff while logged out only prompts and sends nothing.
    c.main().mnuStart()->actions()[1]->trigger();
    EXPECT_EQ(c.prompts.shown.value(1), "Your not logged in.");

    answer = true;
    c.main().mnuStart()->actions()[0]->trigger();
    ASSERT_TRUE(WaitUntil([&] { return c.g().bLoggedIn; }));
    c.main().mnuStart()->actions()[1]->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !c.g().bLoggedIn; }));
    // A logout is the same L request with its third field set to 1. It is 2 for a normal login and
    // 4 in message mode, as the message-mode test shows.
    EXPECT_EQ(dir.requests.last(), "L7,pw,1,2,127.0.0.1,0");
    EXPECT_TRUE(c.LogHas("Alice logged out."));
    EXPECT_EQ(c.g().Me().UserStatus, 1);
    EXPECT_EQ(c.ended, 0);
}

TEST(MainWindow, ExitLogsOutFirstWhenLoggedInAndEndsAtOnceOtherwise) {
    FakeDirectory dir;
    dir.script = FriendlyDirectory;
    {
        TestClient c(TestIni(dir.port(), RegisteredUser()));
        c.Start();
        ASSERT_TRUE(WaitUntil([&] { return c.g().bLoggedIn && c.g().Connections[1].Status == 0; }));
        // Exit while logged in first sends a logout and only ends the program when the reply
        // arrives, so ended is still 0 right after the trigger.
        c.main().mnuStart()->actions()[7]->trigger();
        EXPECT_EQ(c.ended, 0);  // waits for the logout reply
        ASSERT_TRUE(WaitUntil([&] { return c.ended == 1; }));
        EXPECT_EQ(dir.requests.last(), "L7,pw,1,2,127.0.0.1,0");
        EXPECT_TRUE(c.g().bEnding);
        EXPECT_TRUE(WaitUntil([&] { return !c.main().isVisible(); }));
    }
    const int before = dir.connections;
    // Without a stored ID there is no login, so Exit ends at once, opens no connection, and still
    // writes the settings file.
    TestClient c(TestIni(dir.port()));
    c.Start();
    c.main().mnuStart()->actions()[7]->trigger();
    EXPECT_EQ(c.ended, 1);
    EXPECT_EQ(dir.connections, before);
    EXPECT_TRUE(c.IniText().startsWith("DirectoryServer=127.0.0.1\r\n"));  // settings saved
}

TEST(MainWindow, MessageModeToggleChecksTheMenuAndPublishesThePresence) {
    FakeDirectory dir;
    dir.script = FriendlyDirectory;
    TestClient c(TestIni(dir.port(), RegisteredUser()));
    c.Start();
    ASSERT_TRUE(WaitUntil([&] { return c.g().bLoggedIn && c.g().Connections[1].Status == 0; }));
    QAction *mode = c.main().mnuOptions()->actions()[5];
    EXPECT_EQ(LabelText(&c.main(), "lblMsg2"), "Answer");
    // Each toggle of Message Mode flips the menu check and the lblMsg2 caption. It also
    // republishes the presence with a new L request whose third field is 4 when on and 2 when off.
    mode->trigger();
    EXPECT_TRUE(mode->isChecked());
    EXPECT_EQ(LabelText(&c.main(), "lblMsg2"), "Message");
    EXPECT_TRUE(c.LogHas("Message mode turned ON."));
    ASSERT_TRUE(WaitUntil([&] { return dir.requests.size() == 2; }));
    EXPECT_EQ(dir.requests[1], "L7,pw,4,2,127.0.0.1,0");
    // The test waits for slot 1 to be free again before the second toggle, since a request made
    // while one is pending is refused.
    ASSERT_TRUE(WaitUntil([&] { return c.g().Connections[1].Status == 0; }));
    mode->trigger();
    EXPECT_FALSE(mode->isChecked());
    EXPECT_TRUE(c.LogHas("Message mode turned OFF."));
    ASSERT_TRUE(WaitUntil([&] { return dir.requests.size() == 3; }));
    EXPECT_EQ(dir.requests[2], "L7,pw,2,2,127.0.0.1,0");
}

TEST(MainWindow, TimeOutsCloseTheSlotAndALogoutTimeOutEndsTheProgram) {
    FakeDirectory dir;  // accepts, greets, never answers
    // With msPerSecond set to 5, a DSTimeout of 2 seconds expires after about 10 ms, so the
    // time-out paths run quickly.
    TestClient c(
        TestIni(dir.port(), "UserID=7\r\nUserName=Alice\r\nPassword=pw\r\nDSTimeout=2\r\n"),
        /*msPerSecond=*/5);
    c.Start();
    ASSERT_TRUE(WaitUntil([&] { return c.LogHas("Timeout on Quorvex Directory"); }));
    EXPECT_EQ(LabelText(&c.main(), "lblNS"), "Quorvex Directory (127.0.0.1) Timed Out");
    EXPECT_EQ(c.main().findChild<QPushButton *>("cmdExit")->text(), "E&xit");
    // A time-out frees slot 1 (status 0), restores the Exit caption, and does not end the program.
    EXPECT_EQ(c.g().Connections[1].Status, 0);
    EXPECT_EQ(c.ended, 0);

    // Setting bLoggedIn directly makes Logoff send a logout. The directory never answers it, and
    // the logout's time-out ends the program.
    c.g().bLoggedIn = true;  // as if a login had been answered
    c.main().mnuStart()->actions()[1]->trigger();
    ASSERT_TRUE(WaitUntil([&] { return c.ended == 1; }));
    EXPECT_FALSE(c.g().bLoggedIn);
}

TEST(MainWindow, LongTimeOutsCountInTenSecondTicks) {
    FakeDirectory dir;
    struct Case {
        int timeout;
        int tag;
        int interval;
    };
    // Each case is {seconds, ticks, ms per tick}. Up to 60 s the whole time-out is one tick: 30
    // gives 1×30000 and 60 gives 1×60000. Above that it counts 10 s ticks: 61 gives 6, 180 gives
    // 18. A time-out of 0 behaves like 180.
    for (const Case &k : {Case{60, 1, 60000}, Case{61, 6, 10000}, Case{180, 18, 10000},
                          Case{0, 18, 10000}, Case{30, 1, 30000}}) {
        TestClient c(TestIni(dir.port()));
        c.Start();
        c.g().DSTimeout = k.timeout;
        // LoginUser returns the slot it opened, and the transport holds that slot's timer tag and
        // interval.
        const int slot = c.client().directory().LoginUser(0, false);
        ASSERT_GT(slot, 0);
        EXPECT_EQ(c.program().transport().TimerTag(slot), QByteArray::number(k.tag)) << k.timeout;
        EXPECT_EQ(c.program().transport().TimerInterval(slot), k.interval) << k.timeout;
    }
}

TEST(MainWindow, ARefusedDirectoryIsReportedAtOnce) {
    // Nothing listens on the free port, so the connection is refused at once. The 600 s time-out
    // makes sure the report comes from the refusal and not from a timer.
    TestClient c(TestIni(FreePort(), "DSTimeout=600\r\n"));
    c.Start();
    ASSERT_TRUE(WaitUntil([&] { return c.main().RegisterWindow() != nullptr; }));
    frmRegisterUser *reg = c.main().RegisterWindow();
    reg->findChild<QLineEdit *>("txtUserName")->setText("Bob");
    reg->findChild<QLineEdit *>("txtPassword")->setText("pw");
    reg->findChild<QLineEdit *>("txtPassword2")->setText("pw");
    auto *button = reg->findChild<QPushButton *>("cmdRegister");
    button->click();
    // The Register button stays disabled while a request is pending and is enabled again once the
    // failure is reported.
    EXPECT_FALSE(button->isEnabled());
    // Long before the ten-minute time-out.
    ASSERT_TRUE(WaitUntil([&] { return button->isEnabled(); }));
    EXPECT_EQ(LabelText(reg, "lblMsg"), "Unable to connect to Quorvex Directory Server.");
    EXPECT_EQ(LabelText(&c.main(), "lblNS"), " Unable to connect to Quorvex Directory Server.");
    EXPECT_EQ(c.main().findChild<QPushButton *>("cmdExit")->text(), "E&xit");
}

TEST(MainWindow, TheOwnAddressTheDirectorySeesRestartsTheListenServerOnlyWhenAsked) {
    FakeDirectory dir;
    dir.script = [](const QByteArray &) { return QByteArray("L1127.0.0.2"); };
    for (const int verify : {1, 0}) {
        TestClient c(TestIni(dir.port(),
                             RegisteredUser() + "VerifyIP=" + QByteArray::number(verify) + "\r\n"));
        c.Start();
        ASSERT_TRUE(WaitUntil([&] { return c.g().bLoggedIn && c.g().Connections[1].Status == 0; }));
        const QByteArray says = "Server says IP=127.0.0.2, Local IP=127.0.0.1";
        Transport &t = c.program().transport();
        if (verify == 1) {
            EXPECT_TRUE(c.LogHas("Server is reporting a different IP.  Must restart server."));
            // With VerifyIP=1 the listen server is restarted on the reported address. The new
            // address is stored, saved and shown, and the connect below proves the server really
            // listens there.
            EXPECT_EQ(t.LocalAddress(0), "127.0.0.2");
            EXPECT_EQ(c.g().LocalIP, "127.0.0.2");
            EXPECT_TRUE(c.IniText().contains("LocalIP=127.0.0.2\r\n"));
            EXPECT_EQ(LabelText(&c.main(), "lblIP"), "127.0.0.2");
            QTcpSocket peer;
            peer.connectToHost(QStringLiteral("127.0.0.2"), t.LocalPort(0));
            EXPECT_TRUE(peer.waitForConnected(3000));
        } else {
            EXPECT_TRUE(
                c.LogHas("Server is reporting a different IP.  User request not to "
                         "restart. User on LAN, not Internet?"));
            EXPECT_EQ(t.LocalAddress(0), "127.0.0.1");
            // With VerifyIP=0 the server stays on the local address, and the label shows it in
            // angle brackets.
            EXPECT_EQ(LabelText(&c.main(), "lblIP"), "<127.0.0.1>");
        }
        EXPECT_TRUE(c.LogHas(QString::fromLatin1(says))) << verify;
    }
}

// A peer that makes us log a line per packet must not make the window redraw the whole log
// per line: the log box holds the newest lines only, while Save Log writes every line.
TEST(MainWindow, TheLogBoxStaysBoundedAndSaveLogWritesEveryLine) {
    TestClient c(TestIni(FreePort()));
    c.Start();
    auto *log = c.main().findChild<QPlainTextEdit *>("txtLog");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isReadOnly());
    constexpr int kLines = 20000;
    for (int k = 0; k < kLines; ++k) c.client().SendLog("Packet " + QByteArray::number(k));

    EXPECT_EQ(log->blockCount(), frmMain::kLogViewLines);
    EXPECT_EQ(log->document()->firstBlock().text(),
              QStringLiteral("Packet %1").arg(kLines - frmMain::kLogViewLines));
    EXPECT_EQ(log->document()->lastBlock().text(), QStringLiteral("Packet %1").arg(kLines - 1));
    // The caret sits at the end, so the newest line is the one in view.
    EXPECT_EQ(log->textCursor().position(), log->document()->characterCount() - 1);

    // Start menu item 5 is Save Log. It writes the full kept log, not the bounded box.
    c.main().mnuStart()->actions()[5]->trigger();
    QFile f(c.dataDir() + "QuorvexLog.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> saved = f.readAll().split('\n');
    const qsizetype first = saved.indexOf("Packet 0");
    ASSERT_GE(first, 1);                          // the start-up lines come first
    // The split yields the start-up lines, then the 20000 packet lines, then one empty piece after
    // the last line break and one more after the added break.
    ASSERT_EQ(saved.size(), first + kLines + 2);  // the last line break, then the added one
    for (int k = 0; k < kLines; ++k) ASSERT_EQ(saved[first + k], "Packet " + QByteArray::number(k));
    EXPECT_TRUE(saved.mid(0, first).contains("Quorvex started on 127.0.0.1 [" +
                                             QByteArray::number(c.g().Me().Port) + "]"));
}

TEST(MainWindow, TheKeptLogIsBoundedDropsItsOldestLinesWholeAndKeepsTheNewest) {
    constexpr qsizetype kKeep = 20000;
    // The 1000 keeps one test second as a real second. kKeep bounds how many characters of log
    // text the client keeps.
    TestClient c(TestIni(FreePort()), 1000, kKeep);
    c.Start();
    // Numbered lines of 100 characters, to well past the bound, and one longer than half of it.
    auto line = [](int k) {
        // Each line is an 8-digit zero-padded number followed by 92 x's, making 100 characters
        // plus the newline, so the order of the lines can be checked.
        return QByteArray::number(k).rightJustified(8, '0') + QByteArray(92, 'x');
    };
    // This gives 3 × 20000 / 100 = 600 lines, about three times the bound. The size is checked
    // after every line, not just at the end.
    const int lines = 3 * kKeep / 100;
    for (int k = 0; k < lines; ++k) {
        c.client().SendLog(line(k));
        ASSERT_LE(c.client().LogText().size(), kKeep) << k;
    }
    const QString kept = c.client().LogText();
    EXPECT_GE(kept.size(), kKeep / 2);
    // When old lines are dropped, the text starts with a 14-character marker, which is why the
    // check below skips 14 characters.
    ASSERT_TRUE(kept.startsWith("<Log Cleared>\n"));
    ASSERT_TRUE(kept.endsWith(QString::fromLatin1(line(lines - 1)) + "\n"));
    // What follows the marker is whole, consecutive lines up to the newest.
    const QStringList rest = kept.mid(14).split('\n', Qt::SkipEmptyParts);
    // The oldest surviving line number is worked out from how many lines are left, and every line
    // after it must follow in order.
    const int oldest = lines - static_cast<int>(rest.size());
    for (int k = 0; k < rest.size(); ++k)
        ASSERT_EQ(rest[k], QString::fromLatin1(line(oldest + k))) << k;

    // This line of 15000 characters, three quarters of the bound, must still be kept whole at the
    // end, even though it forces nearly everything older out.
    const QByteArray huge(kKeep * 3 / 4, 'h');
    c.client().SendLog(huge);
    EXPECT_TRUE(c.client().LogText().endsWith(QString::fromLatin1(huge) + "\n"));
}

TEST(MainWindow, LongLogLinesWrapInsteadOfHidingBehindAScrollBar) {
    TestClient c(TestIni(FreePort()));
    c.Start();
    c.main().resize(340, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.main()));
    auto *log = c.main().findChild<QPlainTextEdit *>("txtLog");
    c.client().SendLog(
        "Server is reporting a different IP.  User request not to restart. User on "
        "LAN, not Internet?");
    // A 300-character run has no blank, so it can only wrap by breaking inside the word.
    c.client().SendLog(QByteArray(300, 'w'));  // no blank to break at
    QApplication::processEvents();
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(log->horizontalScrollBar()->isVisible());
    EXPECT_LE(log->width(), 340);
    // A line far longer than a screen is shown in pieces; the saved log has it whole.
    const int blocks = log->blockCount();
    const QByteArray huge = "Quorvex Directory Error: " + QByteArray(4975, 'e');
    c.client().SendLog(huge);
    // The 25-character prefix plus 4975 characters make 5000. The box shows them as five blocks,
    // while the kept log holds the line whole.
    EXPECT_EQ(log->blockCount(), blocks + 5);
    EXPECT_TRUE(c.client().LogText().endsWith(QString::fromLatin1(huge) + "\n"));
}

TEST(MainWindow, SaveLogWritesTheFileOrSaysWhyItCannot) {
    TestClient c(TestIni(FreePort()));
    c.Start();
    c.client().SendLog("hello");
    c.main().mnuStart()->actions()[5]->trigger();
    const QString path = c.dataDir() + "QuorvexLog.txt";
    EXPECT_EQ(c.prompts.shown.value(0), "Log file saved to " + path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The saved file ends with the last line's break plus one added break.
    EXPECT_TRUE(f.readAll().endsWith("hello\n\n"));
    f.close();
    f.remove();
    // A folder with the file's name makes the save fail. The prompt then names the path, and the
    // program keeps running.
    ASSERT_TRUE(QDir(c.dataDir()).mkdir("QuorvexLog.txt"));  // a folder in its place
    c.main().mnuStart()->actions()[5]->trigger();
    EXPECT_TRUE(c.prompts.shown.value(1).startsWith("Unable to save the log to " + path));
    EXPECT_EQ(c.ended, 0);
}

}  // namespace
}  // namespace quorvex::test
