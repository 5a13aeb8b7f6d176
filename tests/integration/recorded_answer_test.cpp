// The recorded answer and the left message against scripted peers: long texts are shown cut
// short, and an answer window whose connection has gone never acts on the connection that
// takes its slot next.

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>

#include "integration/chat_fixture.h"
#include "messages/message_store.h"
#include "support/wire_peer.h"
#include "ui/message_windows.h"
#include "ui/messages_part.h"

namespace quorvex::test {
namespace {

QByteArray Answer(const QByteArray &text) { return "4,Zed,4,2," + QByteArray(1, '\0') + text; }

class RecordedAnswerTest : public ChatTest {
protected:
    // A callee on a raw socket at address, listening on the port every peer uses.
    std::unique_ptr<WirePeer> Dial(Peer &from, QTcpServer &server, const QByteArray &name) {
        from.SelectFriend(name, Dotted(server));
        from.PressCall();
        if (!WaitUntil([&] { return server.hasPendingConnections(); })) return nullptr;
        return std::make_unique<WirePeer>(server.nextPendingConnection());
    }
    static QByteArray Dotted(const QTcpServer &s) {
        return s.serverAddress().toString().toLatin1();
    }
    static QString Text(QWidget *w) { return Find<QPlainTextEdit>(w, "txtMsg")->toPlainText(); }
    // A long line is shown in pieces; these put it back together and measure the pieces.
    static QString Unbroken(QString text) { return text.remove(QLatin1Char('\n')); }
    static qsizetype LongestLine(const QString &text) {
        qsizetype longest = 0;
        for (const QString &line : text.split(QLatin1Char('\n')))
            longest = std::max(longest, line.size());
        return longest;
    }
    // The slot the calling window dials on.
    static int CallSlot(Peer &p) {
        return p.wins().CallWindow() ? p.wins().CallWindow()->UserIndex : 0;
    }
};

TEST_F(RecordedAnswerTest, LongTextsFromPeersAreShownCutShort) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    QTcpServer zedServer;
    ASSERT_TRUE(zedServer.listen(QHostAddress(QStringLiteral("127.0.0.4")), m_port));

    // A recorded answer of 300 KB.
    auto zed = Dial(ann, zedServer, "Zed");
    ASSERT_TRUE(zed);
    zed->Send("M", Answer(QByteArray(300000, 'a')));
    ASSERT_TRUE(WaitUntil([&] { return ann.program->messages().AnswerWindow() != nullptr; }));
    frmShowMsg *answer = ann.program->messages().AnswerWindow();
    EXPECT_EQ(Unbroken(Text(answer)),
              QString(kMaxShownText, 'a') +
                  QStringLiteral("... (%1 more characters not shown)").arg(300000 - kMaxShownText));
    EXPECT_LE(LongestLine(Text(answer)), 1000);
    Find<QPushButton>(answer, "cmdNo")->click();
    EXPECT_TRUE(zed->WaitClosed());

    // A left message of 1 MB, from a caller of Ann's in message mode.
    ann.program->client().ToggleMessageMode(true);
    WirePeer eve(QHostAddress(QStringLiteral("127.0.0.1")), m_port);
    ASSERT_TRUE(eve.Expect("M"));
    eve.Send("T", "Eve,9," + QByteArray(1 << 20, 't'));
    ASSERT_TRUE(ann.WaitLog(QStringLiteral("Text Message from Eve received.")));
    EXPECT_TRUE(eve.WaitClosed());
    ann.program->messages().ShowViewer();
    auto *viewer = ann.main()->findChild<frmViewMessages *>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(
        Unbroken(Text(viewer)),
        QString(kMaxShownText, 't') +
            QStringLiteral("... (%1 more characters not shown)").arg((1 << 20) - kMaxShownText));
    EXPECT_LE(LongestLine(Text(viewer)), 1000);

    // A caller that introduces itself with a megabyte of name is not rung for.
    ann.program->client().ToggleMessageMode(true);  // back to answering
    WirePeer mal(QHostAddress(QStringLiteral("127.0.0.1")), m_port);
    ASSERT_TRUE(mal.Expect("W"));
    mal.Send("C", "9," + QByteArray(1 << 20, 'n') + ",2,2");
    EXPECT_TRUE(ann.WaitLog(QStringLiteral(" (127.0.0.1) - Not correct answer parameters.")));
    EXPECT_EQ(ann.AcceptWindow(), nullptr);
}

TEST_F(RecordedAnswerTest, AnAnswerWindowActsOnlyOnTheConnectionItWasOpenedFor) {
    Peer &ann = AddPeer("Ann", "127.0.0.1");
    QTcpServer zedServer, yanServer;
    ASSERT_TRUE(zedServer.listen(QHostAddress(QStringLiteral("127.0.0.4")), m_port));
    ASSERT_TRUE(yanServer.listen(QHostAddress(QStringLiteral("127.0.0.5")), m_port));

    enum class Press { No, YesThenOK, OKInAnOpenLeaveWindow };
    for (const Press press : {Press::No, Press::YesThenOK, Press::OKInAnOpenLeaveWindow}) {
        SCOPED_TRACE(static_cast<int>(press));
        // Zed answers, Ann's answer window opens; then Zed hangs up.
        auto zed = Dial(ann, zedServer, "Zed");
        ASSERT_TRUE(zed);
        const int slot = CallSlot(ann);
        ASSERT_GT(slot, 0);
        zed->Send("M", Answer("Away"));
        ASSERT_TRUE(WaitUntil([&] { return ann.program->messages().AnswerWindow() != nullptr; }));
        frmShowMsg *answer = ann.program->messages().AnswerWindow();
        frmLeaveMsg *leave = nullptr;
        if (press == Press::OKInAnOpenLeaveWindow) {
            Find<QPushButton>(answer, "cmdYes")->click();
            leave = ann.main()->findChild<frmLeaveMsg *>();
            ASSERT_NE(leave, nullptr);
        }
        zed.reset();
        ASSERT_TRUE(WaitUntil([&] { return ann.g().Connections[slot].Status == StatusFree; }));

        // Another call takes the same slot.
        auto yan = Dial(ann, yanServer, "Yan");
        ASSERT_TRUE(yan);
        ASSERT_EQ(CallSlot(ann), slot);

        if (press == Press::No) {
            Find<QPushButton>(answer, "cmdNo")->click();
        } else if (press == Press::YesThenOK) {
            Find<QPushButton>(answer, "cmdYes")->click();
            leave = ann.main()->findChild<frmLeaveMsg *>();
        }
        if (leave) {
            Find<QPlainTextEdit>(leave, "txtMsg")->setPlainText("meant for Zed");
            Find<QPushButton>(leave, "cmdOK")->click();
        }

        // Yan's call goes on untouched: it still rings, and what Ann sends next is the answer
        // to Yan's "W", with nothing before it.
        EXPECT_EQ(ann.g().Connections[slot].Status, StatusAwaitingOutgoing);
        ASSERT_NE(ann.wins().CallWindow(), nullptr);
        yan->Send("W");
        ASSERT_TRUE(yan->Expect("C"));
        for (const QByteArray &p : yan->received) EXPECT_NE(p.mid(kHeaderLength, 1), "T");
        if (press == Press::OKInAnOpenLeaveWindow) {
            EXPECT_TRUE(
                ann.LogHas(QStringLiteral("Message to Zed not sent: the connection has closed.")));
        }

        // End Yan's call for the next round.
        Find<QPushButton>(ann.wins().CallWindow(), "cmdCancel")->click();
        EXPECT_TRUE(yan->WaitClosed());
        if (auto *w = ann.program->messages().AnswerWindow()) w->close();
        ASSERT_TRUE(WaitUntil([&] { return ann.program->messages().AnswerWindow() == nullptr; }));
    }
}

}  // namespace
}  // namespace quorvex::test
