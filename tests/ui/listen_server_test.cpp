// Where the listen server runs: the address the directory reports, a Local Port changed in the
// Settings window, and an own status that says "Listen Server" only while something listens.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

#include "client/client.h"
#include "core/settings.h"
#include "core/transport.h"
#include "support/client_harness.h"
#include "support/fake_directory.h"
#include "ui/frmSettings.h"

namespace quorvex::test {
namespace {

// Returns "<missing>" when either the widget or the label is absent, so a failed check prints that
// text and no null pointer is used.
QString LabelText(QWidget *w, const char *name) {
    auto *label = w ? w->findChild<QLabel *>(QLatin1String(name)) : nullptr;
    return label ? label->text() : QStringLiteral("<missing>");
}

// Opens a real TCP connection with a 3000 ms limit; it returns true only if something accepts.
bool Reachable(const QString &address, quint16 port) {
    QTcpSocket peer;
    peer.connectToHost(address, port);
    return peer.waitForConnected(3000);
}

// The Local Port of the settings file as a fresh start reads it.
qint32 SavedLocalPort(const QString &dataDir) {
    // A fresh Global with AppDir set reads the file on disk, apart from the running client's
    // settings in memory.
    Global g;
    g.AppDir = dataDir;
    Settings(g, {}).LoadSettings();
    return g.LocalPort;
}

// Slots run from 1 to kMaxSlots; any nonzero Status means a directory exchange is still open.
bool LoggedInAndIdle(TestClient &c) {
    if (!c.g().bLoggedIn) return false;
    for (int i = 1; i <= kMaxSlots; ++i)
        if (c.g().Connections[i].Status != 0) return false;
    return true;
}

TEST(ListenServer, ADirectoryBehindARouterReportsAnAddressThatIsNotOnThisComputer) {
    // A documentation address: never dialled, and no interface of this machine has it.
    const QByteArray router = "203.0.113.7";
    // Precondition for the test: the reported address must not belong to this machine.
    ASSERT_FALSE(Transport::IsOwnAddress(router));
    FakeDirectory dir;
    dir.script = [&](const QByteArray &r) {
        return r.startsWith("L") ? "L1" + router : QByteArray();
    };
    TestClient c(TestIni(dir.port(), RegisteredUser() + "VerifyIP=1\r\n"));
    c.Start();
    // Two runs, with a Restart at the end of the first, so the same outcome must also hold after
    // the saved settings are read back.
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(WaitUntil([&] { return LoggedInAndIdle(c); })) << run;
        Transport &t = c.program().transport();
        EXPECT_TRUE(t.IsListening()) << run;
        // The server keeps listening on loopback even though the directory reported another
        // address.
        EXPECT_EQ(t.LocalAddress(0), "127.0.0.1") << run;
        EXPECT_EQ(c.g().Me().Status, StatusListenServer) << run;
        EXPECT_EQ(c.g().LocalIP, "127.0.0.1") << run;
        EXPECT_TRUE(c.LogHas("Server is reporting a different IP.  Must restart server.")) << run;
        EXPECT_TRUE(c.LogHas("Server says IP=203.0.113.7, Local IP=127.0.0.1")) << run;
        EXPECT_TRUE(
            c.LogHas("The reported IP 203.0.113.7 is not an address of this computer; "
                     "Quorvex keeps listening on 127.0.0.1."))
            << run;
        EXPECT_FALSE(c.LogHas("Unable to start Quorvex Server.")) << run;
        // The label shows the reported address in angle brackets, not the listening one.
        EXPECT_EQ(LabelText(&c.main(), "lblIP"), "<203.0.113.7>") << run;
        // The reported address is not saved as LocalIP; loopback is.
        EXPECT_TRUE(c.IniText().contains("\r\nLocalIP=127.0.0.1\r\n")) << run;
        EXPECT_TRUE(Reachable(QStringLiteral("127.0.0.1"), t.LocalPort(0))) << run;
        // The next start still listens and still takes calls.
        if (run == 1) c.Restart();
    }
}

TEST(ListenServer, ASavedLocalIPThatIsNotOnThisComputerNoLongerStopsTheServer) {
    // What an older version saved behind a router.
    TestClient c(
        TestIni(FreePort(), RegisteredUser()).replace("LocalIP=127.0.0.1", "LocalIP=203.0.113.7"));
    c.Start();
    Transport &t = c.program().transport();
    EXPECT_TRUE(t.IsListening());
    EXPECT_EQ(t.LocalAddress(0), "127.0.0.1");
    EXPECT_EQ(c.g().Me().Status, StatusListenServer);
    EXPECT_TRUE(
        c.LogHas("Local IP 203.0.113.7 is not an address of this computer; Quorvex "
                 "listens on 127.0.0.1."));
    EXPECT_TRUE(Reachable(QStringLiteral("127.0.0.1"), t.LocalPort(0)));
    c.client().SaveSettings();
    EXPECT_TRUE(c.IniText().contains("\r\nLocalIP=127.0.0.1\r\n"));
}

TEST(ListenServer, TheOwnStatusSaysListenServerOnlyWhileSomethingListens) {
    TestClient c(TestIni(FreePort()));
    c.Start();
    Transport &t = c.program().transport();
    ASSERT_TRUE(t.IsListening());
    ASSERT_EQ(c.g().Me().Status, StatusListenServer);
    // Closing the listen socket moves the own status away from StatusListenServer.
    t.CloseListenSocket();
    EXPECT_NE(c.g().Me().Status, StatusListenServer);
    // Another program holds the port now: the start fails and the status stays offline.
    QTcpServer other;
    // Binds the client's own port on loopback, so StartServer cannot bind it.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, static_cast<quint16>(c.g().Me().Port)));
    t.StartServer();
    EXPECT_FALSE(t.IsListening());
    EXPECT_TRUE(c.LogHas("Unable to start Quorvex Server."));
    EXPECT_EQ(c.g().Me().Status, StatusOffline);
}

class SettingsLocalPort : public ::testing::Test {
protected:
    void SetUp() override {
        // Every login is answered with L1127.0.0.1; other requests get an empty reply.
        dir.script = [](const QByteArray &r) {
            return r.startsWith("L") ? QByteArray("L1127.0.0.1") : QByteArray();
        };
        c = std::make_unique<TestClient>(TestIni(dir.port(), RegisteredUser()));
        c->Start();
        ASSERT_TRUE(WaitUntil([&] { return LoggedInAndIdle(*c); }));
        // The port in use after login, to compare against once a change is tried.
        oldPort = c->program().transport().LocalPort(0);
    }
    // Types a Local Port into the Settings window and presses OK.
    void ChangeLocalPort(quint16 port) {
        c->main().ShowSettings();
        frmSettings *w = c->main().SettingsWindow();
        ASSERT_NE(w, nullptr);
        w->findChild<QLineEdit *>("txtLocalPort")->setText(QString::number(port));
        w->findChild<QPushButton *>("cmdOK")->click();
    }

    FakeDirectory dir;
    std::unique_ptr<TestClient> c;
    quint16 oldPort = 0;
};

TEST_F(SettingsLocalPort, IsAppliedAndSaved) {
    const quint16 newPort = FreePort();
    // A new port must differ from the current one, or the change would prove nothing.
    ASSERT_NE(newPort, oldPort);
    ChangeLocalPort(newPort);
    EXPECT_EQ(c->prompts.shown, QStringList{"Changes require restarting the server?"});
    Transport &t = c->program().transport();
    EXPECT_EQ(t.LocalPort(0), newPort);
    EXPECT_EQ(c->g().Me().Status, StatusListenServer);
    EXPECT_TRUE(Reachable(QStringLiteral("127.0.0.1"), newPort));
    EXPECT_TRUE(c->LogHas(QStringLiteral("Quorvex started on 127.0.0.1 [%1]").arg(newPort)));
    // The new port is in the file on disk, not only in memory.
    EXPECT_EQ(SavedLocalPort(c->dataDir()), newPort);
    // A later save (here the one at the end of the program) keeps it too.
    c->Restart();
    EXPECT_EQ(c->program().transport().LocalPort(0), newPort);
    EXPECT_EQ(SavedLocalPort(c->dataDir()), newPort);
}

TEST_F(SettingsLocalPort, APortThatCannotBeBoundIsReportedAndTheOldOneKept) {
    QTcpServer other;
    // Port 0 lets the system choose a free port, which `other` then holds, so taken cannot be
    // bound by the client.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    const quint16 taken = other.serverPort();
    ChangeLocalPort(taken);
    // The failure appears as a second prompt naming both the refused port and the port kept.
    EXPECT_EQ(c->prompts.shown,
              (QStringList{"Changes require restarting the server?",
                           QStringLiteral("Unable to start Quorvex Server on 127.0.0.1 [%1].\n"
                                          "Quorvex keeps listening on 127.0.0.1 [%2].")
                               .arg(taken)
                               .arg(oldPort)}));
    Transport &t = c->program().transport();
    EXPECT_TRUE(t.IsListening());
    EXPECT_EQ(t.LocalPort(0), oldPort);
    // The port in Global is rolled back too, so a later save writes the old port, as checked
    // below.
    EXPECT_EQ(c->g().LocalPort, oldPort);
    EXPECT_EQ(c->g().Me().Status, StatusListenServer);
    EXPECT_TRUE(Reachable(QStringLiteral("127.0.0.1"), oldPort));
    c->client().SaveSettings();
    EXPECT_EQ(SavedLocalPort(c->dataDir()), oldPort);
}

}  // namespace
}  // namespace quorvex::test
