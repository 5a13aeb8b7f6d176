// One client's call and chat logic driven by scripted packets on several slots at once. The
// client is the library part of the program (Global, Transport with its listen server, the
// call service) on real sockets on 127.0.0.1: two callers dial its listen server and it dials
// a third peer through its own call path. The script then routes packets of every code, with
// identity blocks, chat text, NULs, marks and secured bodies, into any of those slots, mixed
// with the local user's actions (accept, reject, line choice, send, secure, close).
// What must hold, besides no sanitizer report:
// - every chat line's members are open connections on that line, each at most once;
// - every accept and line window belongs to an open connection;
// - a transcript stays within its bound;
// - everything the client wrote on the wire cuts, at its packet marks, into packets whose
//   header deciphers and whose code is one a client sends: no packet ever carried a mark
//   past its start.

#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chat/call_service.h"
#include "chat/transport_call_link.h"
#include "core/friend_directory.h"
#include "core/global.h"
#include "core/prompts.h"
#include "core/transport.h"
#include "net/cipher.h"
#include "net/packet.h"
#include "net/reassembler.h"
#include "support/loopback.h"

using namespace quorvex;
using quorvex::test::FreePort;

namespace {

[[noreturn]] void Fail(const char *what, const QByteArray &detail = {}) {
    std::fprintf(stderr, "peer message property broken: %s [%s]\n", what,
                 detail.toPercentEncoding().constData());
    std::abort();
}

// The user answers every box with yes and every file dialog with cancel.
class YesPrompts : public Prompts {
public:
    void Information(const QString &, Icon) override {}
    bool Question(const QString &, const QString &, bool) override { return true; }
    bool OkCancel(const QString &) override { return true; }
    QString OpenFile(const QString &, const QString &) override { return {}; }
    QString SaveFile(const QString &, const QString &, const QString &) override { return {}; }
};

bool RunUntil(const std::function<bool()> &done, int ms = 2000) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

QByteArray Bytes(FuzzedDataProvider &in, size_t max) {
    const std::string s = in.ConsumeRandomLengthString(max);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QByteArray Body(FuzzedDataProvider &in) {
    QByteArray body;
    const int parts = in.ConsumeIntegralInRange(0, 6);
    for (int k = 0; k < parts; ++k) {
        switch (in.ConsumeIntegralInRange(0, 7)) {
            case 0: body += "42,Eve,2,9"; break;  // an identity block
            case 1: body += ','; break;
            case 2: body += "\r\n"; break;
            case 3: body += '\0'; break;
            case 4: body += PacketIDHeader(); break;
            case 5: body += EncipheredHeader(); break;
            case 6: body += QByteArray::number(in.ConsumeIntegralInRange(-3, 40)); break;
            default: body += Bytes(in, 24);
        }
    }
    return body;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

// No friends list: identities that arrive refresh nothing.
struct NoFriends : FriendDirectory {
    int FriendCount() const override { return 0; }
    QByteArray FriendName(int) const override { return {}; }
    QByteArray FriendID(int) const override { return {}; }
    void UpdateFriend(const DirectoryEntry &) override {}
};
// Message mode off: every caller rings.
struct AnswerMode : CallHost {
    bool MessageModeOn() const override { return false; }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    static const quint16 listenPort = FreePort();

    QTcpServer callee;  // the peer this client dials
    callee.listen(QHostAddress::LocalHost, 0);
    std::vector<std::unique_ptr<QTcpSocket>> peers;  // the far ends, to read what was sent
    QObject::connect(&callee, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = callee.nextPendingConnection()) peers.emplace_back(s);
    });

    Global g;
    g.LocalIP = "127.0.0.1";
    g.LocalPort = listenPort;
    g.Me().UserID = "5";
    g.Me().UserName = "Me";
    g.Me().UserStatus = 2;
    g.Me().Mood = 2;
    YesPrompts prompts;
    Transport::Options options;
    options.quietMs = 1;
    auto transport = std::make_unique<Transport>(g, options);
    NoFriends friends;
    AnswerMode answering;
    auto link = std::make_unique<TransportCallLink>(*transport);
    auto calls = std::make_unique<CallService>(g, *link, prompts, friends, answering);
    link->Connect(*calls);
    QObject::connect(transport.get(), &Transport::incomingConnection, calls.get(),
                     &CallService::AnswerIncomingCall);
    transport->StartServer();
    if (transport->State(0) != Transport::Listening) Fail("the listen server did not start");
    g.Me().Port = callee.serverPort();  // a friend is dialled on the own port number

    for (int k = 0; k < 2; ++k) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, listenPort);
        peers.push_back(std::move(s));
    }
    calls->ConnectToFriend("127.0.0.1", "Bob");
    auto slotsUp = [&] {
        int up = 0;
        for (int i = 1; i <= 3; ++i) up += transport->State(i) == Transport::Connected;
        return up == 3 && peers.size() == 3;
    };
    if (!RunUntil(slotsUp)) Fail("the three connections did not come up");

    const char *const codes[] = {"A", "B", "C", "D", "M", "R", "S",  "T",
                                 "W", "F", "X", "Z", "*", "!", "FP", "SC"};
    for (int step = 0; step < 32 && in.remaining_bytes() > 0; ++step) {
        const int slot = in.ConsumeIntegralInRange(1, 3);
        const int line = in.ConsumeIntegralInRange(1, 3);
        switch (in.ConsumeIntegralInRange(0, 15)) {
            case 10: calls->ProcessMsg(slot, "ACCEPTCALL"); break;
            // The accept and line windows: a click only reaches a window that is up, for the
            // connection it was opened for, and the line list offers the lines in use.
            case 11:
            case 12: {
                // A caller that rings: its accept window answers it.
                if (!calls->Ringing(slot)) break;
                if (in.ConsumeBool()) {
                    calls->AcceptCall(slot);
                } else {
                    calls->RejectCall(slot, [&calls, slot] { calls->IgnoreCall(slot); });
                }
                break;
            }
            case 13: {
                const QList<int> lines = calls->LinesInUse();
                const int pick =
                    in.ConsumeIntegralInRange<int>(-1, static_cast<int>(lines.size()) - 1);
                if (calls->ChoosingLine(slot)) calls->LineChosen(slot, pick < 0 ? -1 : lines[pick]);
                break;
            }
            case 14: {
                const QByteArray text = Body(in);
                if (in.ConsumeBool())
                    calls->SendText(line, {slot}, text);
                else
                    calls->SecureConnections(line, {slot}, Bytes(in, 8));
                break;
            }
            case 15:
                switch (in.ConsumeIntegralInRange(0, 4)) {
                    case 0: transport->CloseLine(slot, false); break;
                    case 1: calls->CloseChatLine(line); break;
                    case 2: calls->CancelCall(); break;
                    case 3: calls->IgnoreCall(slot); break;
                    default: calls->AbandonLineChoice(slot);
                }
                break;
            default: {
                // A packet from the peer on that slot, as its reassembly cut it out.
                const QByteArray plain =
                    PlainPacket(codes[in.ConsumeIntegralInRange(0, 15)], Body(in));
                const QByteArray &password = g.Connections[slot].SecurePassword;
                QByteArray wire;
                switch (in.ConsumeIntegralInRange(0, 3)) {
                    case 0: wire = plain; break;
                    case 1:
                        wire = password.isEmpty() ? EncryptText(plain, kDefaultKey)
                                                  : EncryptText(plain.first(10), kDefaultKey) +
                                                        EncryptText(plain.sliced(10), password);
                        break;
                    case 2: wire = Bytes(in, 40); break;
                    default: wire = EncryptText(plain, kDefaultKey);
                }
                transport->RoutePacket(slot, wire, wire.size());
            }
        }

        for (int n = 1; n <= CallService::kMaxLines; ++n) {
            if (!calls->LineInUse(n)) continue;
            const ChatLine &l = calls->Line(n);
            if (l.Transcript.size() > CallService::kMaxTranscript + CallService::kMaxShownMessage)
                Fail("transcript past its bound");
            for (const ChatMember &m : l.Members) {
                const ConnectionRecord &c = g.Connections[m.Slot];
                if (c.Status <= 0) Fail("a closed connection is still a member");
                if (c.ChatWinIndex != n) Fail("a member of another line");
                int seen = 0;
                for (int o = 1; o <= CallService::kMaxLines; ++o)
                    if (calls->LineInUse(o))
                        for (const ChatMember &x : calls->Line(o).Members) seen += x.Slot == m.Slot;
                if (seen != 1) Fail("a connection on a line more than once");
            }
        }
        for (int s = 1; s <= kMaxSlots; ++s)
            if ((calls->Ringing(s) || calls->ChoosingLine(s)) && g.Connections[s].Status <= 0)
                Fail("a question about a closed connection");
    }

    // Let everything queued leave, then read what each peer got.
    auto flushed = [&] {
        for (int i = 1; i <= kMaxSlots; ++i)
            if (transport->IsSending(i)) return false;
        return true;
    };
    RunUntil(flushed);
    calls.reset();
    transport.reset();
    RunUntil(
        [&] {
            for (auto &p : peers)
                if (p->state() == QAbstractSocket::ConnectedState) return false;
            return true;
        },
        500);
    const QByteArray header = EncipheredHeader();
    for (auto &p : peers) {
        const QByteArray got = p->readAll();
        PacketReassembler rx;
        QList<QByteArray> packets = rx.feed(got);
        packets.append(rx.flush());
        for (const QByteArray &packet : packets) {
            if (packet.isEmpty()) continue;
            const QByteArray head =
                DecryptText(packet.first(std::min<qsizetype>(10, packet.size())), kDefaultKey);
            if (!packet.startsWith(header) || head.size() < 10 ||
                !QByteArrayView("WCADRBMTSFXZ*").contains(head[9]))
                Fail("a sent packet was cut at a mark inside it", packet);
        }
    }
    return 0;
}
