// The call handshake and the peer message set fed by hand through a fake link: no sockets, no
// windows. What the service sends, closes and reports is read back from the fake and from its
// signals.

#include "chat/call_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "chat/call_link.h"
#include "core/global.h"
#include "net/cipher.h"
#include "net/packet.h"
#include "support/recording_friends.h"
#include "support/testsupport.h"

namespace quorvex {
namespace {

// The slots as the service sees them: what it sends and closes, a call state for each
// connection in use, and a close that runs the clean-up the way the socket layer does.
class FakeCallLink : public CallLink {
public:
    explicit FakeCallLink(Global &g) : m_g(g) {}
    CallService *calls = nullptr;
    QStringList sent;  // "slot code data", plain text
    QList<int> closed;
    QList<int> changed;
    QList<int> sending;  // slots whose last packet has not left yet

    void Send(int slot, const QByteArray &packet, bool enciphered) override {
        const QByteArray plain = enciphered ? EncryptText(packet, kDefaultKey) : packet;
        EXPECT_TRUE(plain.startsWith(PacketIDHeader())) << plain.toStdString();
        sent << QString::fromLatin1(QByteArray::number(slot) + " " + plain.mid(9, 1) + " " +
                                    plain.mid(10));
    }
    void Close(int slot) override {
        closed << slot;
        ConnectionRecord &c = m_g.Connections[slot];
        if (calls && c.Status > 0) calls->OnSlotClosing(slot);
        c.Status = StatusFree;
        states.erase(slot);
        sending.removeAll(slot);
        if (calls) calls->OnSlotClosed(slot);
        c.SecurePassword.clear();
        c.FilePassword.clear();
    }
    int Dial(const QByteArray &userName, const QByteArray &ip, qint32 port) override {
        return m_g.AllocateSlot(userName, ip, port, StatusAwaitingOutgoing);
    }
    bool Sending(int slot) const override { return sending.contains(slot); }
    QByteArray PeerAddress(int slot) const override { return m_g.Connections[slot].IPAddress; }
    void ConnectionChanged(int slot) override { changed << slot; }
    CallState *CallOf(int slot) override {
        if (slot < 1 || slot > kMaxSlots || m_g.Connections[slot].Status <= 0) return nullptr;
        std::unique_ptr<CallState> &held = states[slot];
        if (!held) held = std::make_unique<CallState>();
        return held.get();
    }
    const CallState *FindCall(int slot) const override {
        const auto found = states.find(slot);
        return found == states.end() ? nullptr : found->second.get();
    }

private:
    Global &m_g;
    std::map<int, std::unique_ptr<CallState>> states;
};

struct Answering : CallHost {
    bool messageMode = false;
    bool MessageModeOn() const override { return messageMode; }
};

class CallServiceTest : public ::testing::Test {
protected:
    Global g;
    FakeCallLink link{g};
    test::FakePrompts prompts;
    test::RecordingFriends friends;
    Answering host;
    std::unique_ptr<CallService> calls;
    QStringList events;
    QList<QByteArray> log;

    void SetUp() override {
        ConnectionRecord &me = g.Me();
        me.UserID = "77";
        me.UserName = "Eve";
        me.UserStatus = 2;
        me.Mood = 5;
        me.Port = 5010;
        calls = std::make_unique<CallService>(g, link, prompts, friends, host);
        link.calls = calls.get();
        Record();
    }

    void Record() {
        CallService *c = calls.get();
        auto say = [this](const QString &text) { events << text; };
        auto n = [](int v) { return QString::number(v); };
        auto s = [](const QByteArray &b) { return QString::fromLatin1(b); };
        QObject::connect(c, &CallService::logLine, [this](const QByteArray &l) { log << l; });
        QObject::connect(c, &CallService::callDialling,
                         [=](int slot, const QByteArray &name, const QByteArray &ip) {
                             say("dialling " + n(slot) + " " + s(name) + " " + s(ip));
                         });
        QObject::connect(c, &CallService::callAwaitingAnswer,
                         [=](int slot) { say("awaiting " + n(slot)); });
        QObject::connect(c, &CallService::callDeclined,
                         [=](int slot) { say("declined " + n(slot)); });
        QObject::connect(c, &CallService::callEnded, [=](int slot) { say("ended " + n(slot)); });
        QObject::connect(
            c, &CallService::callRinging,
            [=](int slot, const QByteArray &from, const QByteArray &ip, int mood) {
                say("ringing " + n(slot) + " " + s(from) + " " + s(ip) + " " + n(mood));
            });
        QObject::connect(c, &CallService::ringingStopped,
                         [=](int slot) { say("ringing stopped " + n(slot)); });
        QObject::connect(c, &CallService::lineChoiceNeeded, [=](int slot, const QList<int> &lines) {
            QStringList l;
            for (int line : lines) l << n(line);
            say("choose line " + n(slot) + " of " + l.join(','));
        });
        QObject::connect(c, &CallService::lineChoiceCancelled,
                         [=](int slot) { say("line choice cancelled " + n(slot)); });
        QObject::connect(
            c, &CallService::waitingForPeerLine,
            [=](int slot, const QByteArray &name) { say("waiting " + n(slot) + " " + s(name)); });
        QObject::connect(c, &CallService::peerLineWaitEnded,
                         [=](int slot) { say("wait ended " + n(slot)); });
        QObject::connect(c, &CallService::lineOpened,
                         [=](int line) { say("line opened " + n(line)); });
        QObject::connect(c, &CallService::lineClosed,
                         [=](int line) { say("line closed " + n(line)); });
        QObject::connect(c, &CallService::chatMembersChanged,
                         [=](int line) { say("members " + n(line)); });
        QObject::connect(c, &CallService::chatTextReceived,
                         [=](int line, const QByteArray &from, const QByteArray &text) {
                             say("text " + n(line) + " " + s(from) + " " + s(text));
                         });
        QObject::connect(
            c, &CallService::recordedAnswerArrived,
            [=](int slot, const QByteArray &text) { say("recorded " + n(slot) + " " + s(text)); });
        QObject::connect(c, &CallService::messageLeft, [=](int slot, const QByteArray &data) {
            say("left " + n(slot) + " " + s(data));
        });
        QObject::connect(c, &CallService::fileMessage,
                         [=](int slot, const QByteArray &code, const QByteArray &data) {
                             say("file " + n(slot) + " " + s(code) + " " + s(data));
                         });
    }

    void Forget() {
        events.clear();
        log.clear();
        link.sent.clear();
        link.closed.clear();
    }
    // A caller the listen server took: status "incoming request", no name yet.
    int Incoming(const QByteArray &ip = "127.0.0.5") {
        return g.AllocateSlot({}, ip, 0, StatusIncomingRequest);
    }
    // Our call to Bob, dialled.
    int Dialled() { return calls->ConnectToFriend("127.0.0.2", "Bob"); }
    void Peer(int slot, const QByteArray &code, const QByteArray &data = {}) {
        calls->HandlePeerMessage(slot, code, data);
    }
    // A call of ours that has reached its chat line (the callee's "B" arrived).
    int CallInChat() {
        const int slot = Dialled();
        Peer(slot, "W");
        Peer(slot, "A", "1042,Ann,2,9");
        Peer(slot, "B");
        return slot;
    }
};

// ---- one message, one state: what is sent, closed, reported and logged ----------------------

// The slot a message arrives on: our call to Bob, just dialled; a caller that has not
// introduced itself yet; or Ann, a caller that has rung (and was put aside).
enum class On { OurCall, NewCaller, Ann };

struct PeerCase {
    const char *name;
    On on;
    QByteArray code;
    QByteArray data;
    QStringList sent;  // "slot code data"
    bool closes;
    QStringList events;
    QList<QByteArray> logged;  // lines that must be among the log lines
    bool logsNothing = false;
};

class PeerMessages : public CallServiceTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(PeerMessages, AnswerCloseAndReportAsTheCodeSays) {
    const PeerCase &p = GetParam();
    const int slot = p.on == On::OurCall ? Dialled() : Incoming();
    if (p.on == On::Ann) {
        Peer(slot, "C", "1042,Ann,2,9");
        calls->IgnoreCall(slot);
    }
    ASSERT_EQ(slot, 1);
    Forget();
    Peer(slot, p.code, p.data);
    EXPECT_EQ(link.sent, p.sent);
    EXPECT_EQ(link.closed, p.closes ? QList<int>{slot} : QList<int>{});
    EXPECT_EQ(events, p.events);
    for (const QByteArray &line : p.logged) EXPECT_TRUE(log.contains(line)) << line.toStdString();
    if (p.logsNothing) {
        EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    CallService, PeerMessages,
    ::testing::Values(
        PeerCase{"W_AnswersWithOurIdentity",
                 On::OurCall,
                 "W",
                 "",
                 {"1 C 77,Eve,2,5"},
                 false,
                 {"awaiting 1"},
                 {},
                 true},
        PeerCase{"C_Rings",
                 On::NewCaller,
                 "C",
                 "1042,Ann,2,9",
                 {},
                 false,
                 {"ringing 1 Ann 127.0.0.5 9"},
                 {">Ann (127.0.0.5)"}},
        PeerCase{"C_WithACommaInTheNameIsRefused",
                 On::NewCaller,
                 "C",
                 "1042,An,n,2,9",
                 {},
                 false,
                 {},
                 {" (127.0.0.5) - Not correct answer parameters."}},
        PeerCase{"C_TwiceRingsOnce",
                 On::Ann,
                 "C",
                 "1042,Ann,2,9",
                 {},
                 false,
                 {},
                 {"*** Ann (127.0.0.5) - Call request out of turn ignored."}},
        PeerCase{"C_OnOurOwnCallIsOutOfTurn",
                 On::OurCall,
                 "C",
                 "1042,Ann,2,9",
                 {},
                 false,
                 {},
                 {"*** Bob (127.0.0.2) - Call request out of turn ignored."}},
        PeerCase{"A_EndsTheCallingAndChoosesANewLine",
                 On::OurCall,
                 "A",
                 "1042,Ann,2,9",
                 {"1 R "},
                 false,
                 {"ended 1", "waiting 1 Ann"},
                 {"Ann (127.0.0.2) - Accepting call.", "Auto-Selecting New Line"}},
        PeerCase{"A_WithThreeFieldsStillGoesOn",
                 On::OurCall,
                 "A",
                 "1042,Ann,2",
                 {"1 R "},
                 false,
                 {"ended 1", "waiting 1 Bob"},
                 {"Bob (127.0.0.2) - Not correct answer parameters.",
                  "Bob (127.0.0.2) - Accepting call."}},
        PeerCase{"A_FromACallerIsOutOfTurn",
                 On::Ann,
                 "A",
                 "1042,Ann,2,9",
                 {},
                 false,
                 {},
                 {"*** Ann (127.0.0.5) - Call acceptance out of turn ignored."}},
        PeerCase{"D_ClosesAndDeclines", On::OurCall, "D", "", {}, true, {"declined 1"}, {}},
        PeerCase{"R_BeforeOurChoiceWaitsForUs",
                 On::Ann,
                 "R",
                 "",
                 {},
                 false,
                 {"wait ended 1"},
                 {"Ann (127.0.0.5) - Ready To Chat (R).",
                  "Ann (127.0.0.5) - Waiting for YOU to select a line..."}},
        PeerCase{"B_BeforeOurRIsOutOfTurn",
                 On::OurCall,
                 "B",
                 "",
                 {},
                 false,
                 {},
                 {"*** Bob (127.0.0.2) - Ready to Chat (B) out of turn ignored."}},
        PeerCase{"M_BringsTheRecordedAnswer",
                 On::OurCall,
                 "M",
                 QByteArray("1042,Ann,4,9,\0Away", 18),
                 {},
                 false,
                 {"ended 1", "recorded 1 Away"},
                 {}},
        PeerCase{"M_WithoutItsNulCloses",
                 On::OurCall,
                 "M",
                 "1042,Ann,4,9,Away",
                 {},
                 true,
                 {"ended 1"},
                 {"Message didn't return 5 parameters."}},
        PeerCase{"T_FromACallerIsLeftForTheStore",
                 On::Ann,
                 "T",
                 "Ann,1042,hello",
                 {},
                 false,
                 {"left 1 Ann,1042,hello"},
                 {},
                 true},
        PeerCase{"T_OnOurOwnCallCloses",
                 On::OurCall,
                 "T",
                 "Ann,1042,hello",
                 {},
                 true,
                 {},
                 {"*** Bob (127.0.0.2) - Text Message not expected here; ignored."}},
        PeerCase{"S_GoesToFileTransfer", On::Ann, "S", "W", {}, false, {"file 1 S W"}, {}, true},
        PeerCase{
            "F_GoesToFileTransfer", On::Ann, "F", "PA3", {}, false, {"file 1 F PA3"}, {}, true},
        PeerCase{"F_WithoutPIsIgnored", On::Ann, "F", "XA3", {}, false, {}, {}, true},
        PeerCase{"X_OutsideAChat",
                 On::Ann,
                 "X",
                 "hi\r\n",
                 {},
                 false,
                 {},
                 {"Chat Message Received when Not in Chat Mode."}},
        PeerCase{"Z_OutsideAChat",
                 On::Ann,
                 "Z",
                 "hi\r\n",
                 {},
                 false,
                 {},
                 {"Whisper Message Received when Not in Chat Mode."}},
        PeerCase{"Star_IsNotOurs", On::OurCall, "*", "", {}, false, {}, {}, true},
        PeerCase{"UnknownCode_IsNotOurs", On::Ann, "Q", "x", {}, false, {}, {}, true}),
    [](const ::testing::TestParamInfo<PeerCase> &info) { return std::string(info.param.name); });

// ---- the handshake as a whole ----------------------------------------------------------------

TEST_F(CallServiceTest, TheCallerDialsIntroducesItselfChoosesAndChats) {
    const int slot = Dialled();
    EXPECT_EQ(events, QStringList{"dialling 1 Bob 127.0.0.2"});
    EXPECT_TRUE(log.contains("Dialing Bob (127.0.0.2)..."));
    EXPECT_TRUE(g.bCallInProgress);
    Peer(slot, "W");
    Peer(slot, "A", "1042,Ann,2,9");
    EXPECT_FALSE(g.bCallInProgress);
    EXPECT_EQ(link.sent, (QStringList{"1 C 77,Eve,2,5", "1 R "}));
    EXPECT_EQ(friends.updates.size(), 1);
    EXPECT_EQ(friends.updates[0].IPAddress, "127.0.0.2");
    Forget();
    Peer(slot, "B");
    EXPECT_EQ(events, (QStringList{"wait ended 1", "line opened 1"}));
    EXPECT_EQ(g.Connections[slot].Status, StatusOutgoingCall);
    EXPECT_EQ(g.Connections[slot].ChatWinIndex, 1);
    EXPECT_TRUE(log.contains("Ann (127.0.0.2) - Quorvex - Line #1"));

    Forget();
    Peer(slot, "X", "hello\r\n");
    EXPECT_EQ(events, QStringList{"text 1 Ann hello\r\n"});
    calls->SendText(1, {}, "and you");
    EXPECT_EQ(link.sent, QStringList{"1 X and you\r\n"});
    EXPECT_EQ(calls->Line(1).Transcript, "Ann: hello\r\nEve: and you\r\n");
}

TEST_F(CallServiceTest, TheCalleeRingsAcceptsAndAnswersTheCallersReady) {
    const int slot = Incoming();
    calls->AnswerIncomingCall(slot);
    EXPECT_EQ(link.sent, QStringList{"1 W "});
    Peer(slot, "C", "1042,Ann,2,9");
    EXPECT_TRUE(calls->Ringing(slot));
    Forget();
    calls->AcceptCall(slot);
    EXPECT_FALSE(calls->Ringing(slot));
    // No line exists: the new line is chosen at once, and the caller's "R" is awaited.
    EXPECT_EQ(link.sent, QStringList{"1 A 77,Eve,2,5"});
    EXPECT_EQ(events, QStringList{"waiting 1 Ann"});
    EXPECT_EQ(g.Connections[slot].HandshakeStep, 1);
    Forget();
    Peer(slot, "R");
    EXPECT_EQ(link.sent, QStringList{"1 B "});
    EXPECT_EQ(events, (QStringList{"wait ended 1", "line opened 1"}));
    EXPECT_EQ(g.Connections[slot].Status, StatusIncomingCall);
}

TEST_F(CallServiceTest, ACallerOnAnExistingLineIsAskedAndJoinsTheChosenOne) {
    const int first = CallInChat();
    ASSERT_TRUE(calls->LineInUse(1));
    const int slot = Incoming();
    Peer(slot, "C", "1043,Carl,2,3");
    Forget();
    calls->AcceptCall(slot);
    EXPECT_EQ(events, QStringList{"choose line 2 of 1"});
    EXPECT_TRUE(calls->ChoosingLine(slot));
    // The caller is ready before we chose: our choice answers "B" at once.
    Peer(slot, "R");
    EXPECT_EQ(g.Connections[slot].HandshakeStep, 2);
    Forget();
    calls->LineChosen(slot, 1);
    EXPECT_FALSE(calls->ChoosingLine(slot));
    EXPECT_EQ(link.sent, QStringList{"2 B "});
    EXPECT_EQ(events, (QStringList{"waiting 2 Carl", "wait ended 2", "members 1"}));
    EXPECT_TRUE(log.contains("Carl (127.0.0.5) - Quorvex - Conference Line #1"));
    ASSERT_EQ(calls->Line(1).Members.size(), 2);
    EXPECT_EQ(calls->Line(1).Members[0].Slot, first);
    EXPECT_EQ(calls->Line(1).Members[1].Slot, slot);
    EXPECT_EQ(calls->Line(1).Members[1].Secure, QString());
}

TEST_F(CallServiceTest, ADeclineWaitsForTheDToLeaveAndTheCallerClosesOnIt) {
    const int slot = Incoming();
    Peer(slot, "C", "1042,Ann,2,9");
    Forget();
    link.sending << slot;  // "D" is still on its way
    bool done = false;
    calls->RejectCall(slot, [&] { done = true; });
    EXPECT_EQ(link.sent, QStringList{"1 D "});
    EXPECT_TRUE(log.contains("Rejecting call from Ann - 127.0.0.5"));
    EXPECT_FALSE(done);
    EXPECT_TRUE(calls->Ringing(slot));
    link.sending.removeAll(slot);
    calls->OnSendComplete(slot);
    EXPECT_TRUE(done);
    EXPECT_FALSE(calls->Ringing(slot));
    EXPECT_TRUE(link.closed.isEmpty()) << "the caller ends the connection";

    // The caller's side: "D" closes, and the calling stays until the user lets it go.
    const int ours = Dialled();
    Forget();
    Peer(ours, "D");
    EXPECT_EQ(link.closed, QList<int>{ours});
    EXPECT_EQ(events, QStringList{"declined 2"});
    EXPECT_TRUE(calls->CallInProgress());
    calls->CancelCall();
    EXPECT_EQ(events, (QStringList{"declined 2", "ended 2"}));
    EXPECT_FALSE(log.contains("Cancelled call to 127.0.0.2")) << "nothing left to cancel";
}

TEST_F(CallServiceTest, TenCallersRingAtOnceAndTheEleventhIsNotAsked) {
    QList<int> callers;
    for (int i = 0; i < 11; ++i) {
        const int slot = Incoming(QByteArray("127.0.0.") + QByteArray::number(10 + i));
        Peer(slot, "C", "10" + QByteArray::number(i) + ",Caller" + QByteArray::number(i) + ",2,1");
        callers << slot;
    }
    EXPECT_EQ(events.filter("ringing").size(), 10);
    EXPECT_FALSE(calls->Ringing(callers.last()));
    EXPECT_FALSE(log.contains(">Caller10 (127.0.0.20)"));
    // One is put aside: the next caller rings again.
    calls->IgnoreCall(callers.first());
    const int next = Incoming("127.0.0.40");
    Peer(next, "C", "1100,Late,2,1");
    EXPECT_TRUE(calls->Ringing(next));
}

TEST_F(CallServiceTest, ACallerThatHangsUpStopsRingingAndItsLineChoiceGoes) {
    CallInChat();  // a line exists, so the next call is asked for its line
    const int ringing = Incoming("127.0.0.6");
    Peer(ringing, "C", "1042,Ann,2,9");
    const int choosing = Incoming("127.0.0.7");
    Peer(choosing, "C", "1043,Carl,2,9");
    calls->AcceptCall(choosing);
    Forget();
    link.Close(ringing);
    link.Close(choosing);
    EXPECT_EQ(events, (QStringList{"ringing stopped 2", "line choice cancelled 3"}));
    EXPECT_FALSE(calls->Ringing(ringing));
    EXPECT_FALSE(calls->ChoosingLine(choosing));
    // A late answer about the gone call does nothing.
    Forget();
    calls->LineChosen(choosing, -1);
    EXPECT_TRUE(link.sent.isEmpty());
    EXPECT_TRUE(events.isEmpty());
}

// ---- nothing of a call survives its slot --------------------------------------------------

TEST_F(CallServiceTest, TheNextConnectionOnAClosedSlotStartsFresh) {
    // A call that got as far as its chat line, and a caller that rang, both on slot 1.
    const int slot = CallInChat();
    link.Close(slot);
    EXPECT_TRUE(calls->Line(1).Transcript.endsWith("Ann has left...\r\n"));

    // The slot number serves a new caller: it rings like any first caller does, and its
    // chat text belongs to no line.
    Forget();
    ASSERT_EQ(Incoming(), slot);
    Peer(slot, "X", "hi\r\n");
    EXPECT_TRUE(log.contains("Chat Message Received when Not in Chat Mode."));
    Peer(slot, "C", "1050,Dan,2,1");
    EXPECT_EQ(events, QStringList{"ringing 1 Dan 127.0.0.5 1"});
    link.Close(slot);

    // Once more, after that caller was accepted and asked for its line: the next one on the
    // slot rings, and the old choice is not waiting for it.
    ASSERT_EQ(Incoming(), slot);
    Peer(slot, "C", "1051,Fay,2,1");
    calls->AcceptCall(slot);
    ASSERT_TRUE(calls->ChoosingLine(slot));
    link.Close(slot);
    Forget();
    ASSERT_EQ(Incoming(), slot);
    EXPECT_FALSE(calls->Ringing(slot));
    EXPECT_FALSE(calls->ChoosingLine(slot));
    Peer(slot, "C", "1052,Gus,2,1");
    EXPECT_EQ(events, QStringList{"ringing 1 Gus 127.0.0.5 1"});
    calls->LineChosen(slot, -1);  // no choice was asked of this call
    EXPECT_TRUE(link.sent.isEmpty());
}

TEST_F(CallServiceTest, ACallWhoseConnectionFailedLeavesTheSlotsNextUserAlone) {
    const int slot = Dialled();
    link.Close(slot);  // the connect failed after it started
    EXPECT_TRUE(calls->CallInProgress()) << "the calling goes on until the user cancels";

    // Another connection takes the slot number: what it says is not our call's business.
    Forget();
    ASSERT_EQ(Incoming("127.0.0.9"), slot);
    Peer(slot, "W");
    EXPECT_EQ(events, QStringList{}) << "no 'waiting for response' for someone else";
    calls->CancelCall();
    EXPECT_TRUE(log.contains("Cancelled call to 127.0.0.2"));
    EXPECT_TRUE(link.closed.isEmpty()) << "the new connection stays";
    EXPECT_EQ(g.Connections[slot].Status, StatusIncomingRequest);
    EXPECT_EQ(events, QStringList{"ended 1"});
}

}  // namespace
}  // namespace quorvex
