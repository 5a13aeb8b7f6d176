// File transfer end to end: two complete clients in one process (Ann on 127.0.0.1, Bob on
// 127.0.0.2, on a chat line through a real directory server) give each other a 256 MiB file
// of random bytes. The yardstick is the same stop-and-wait exchange done with plain POSIX
// sockets between two threads in the same run: a header and one packet of file data out, a
// short acknowledgement back, the receiver writing each packet to its file.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "chat/call_service.h"
#include "core/prompts.h"
#include "directoryserver.h"
#include "sqliteuserstore.h"
#include "support/loopback.h"
#include "support/run_until.h"
#include "transfer/file_transfers.h"
#include "ui/chat_part.h"
#include "ui/chat_windows.h"
#include "ui/frmAcceptCall.h"
#include "ui/frmFileTransfer.h"
#include "ui/program.h"
#include "ui/transfer_part.h"

using namespace quorvex;

namespace {

constexpr qint64 kFileSize = 256ll << 20;

// ---- helpers -------------------------------------------------------------------------------

// Whole transfers of the big file take a while.
bool RunUntil(const std::function<bool()> &pred, int timeoutMs = 600000) {
    // The default limit of 600000 ms is ten minutes, room for a whole 256 MiB transfer; the set-up
    // steps in Pair pass limits of 10 or 30 seconds instead.
    return test::RunUntil(pred, timeoutMs);
}

// Resident and peak resident memory of the process, in bytes.
qint64 StatusField(const char *name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name, 0) == 0) return std::stoll(line.substr(std::strlen(name))) * 1024;
    // Gives 0 when the field is absent, so a missing VmHWM makes the growth figure negative and it
    // is then lost to the max with 0.
    return 0;
}
// On Linux, writing 5 to clear_refs sets the peak resident size (VmHWM) back to the current one,
// so a later VmHWM read shows the peak of this one transfer.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Answers every prompt without a user: questions and OK/Cancel get yes, opening a file gets
// nothing, and saving returns saveAs, the path the bench sets before each transfer.
class AnswerAll : public Prompts {
public:
    QString saveAs;
    void Information(const QString &, Icon) override {}
    bool Question(const QString &, const QString &, bool) override { return true; }
    bool OkCancel(const QString &) override { return true; }
    QString OpenFile(const QString &, const QString &) override { return {}; }
    QString SaveFile(const QString &, const QString &, const QString &) override { return saveAs; }
};

struct Client {
    QTemporaryDir dir;
    AnswerAll prompts;
    std::unique_ptr<Program> program;

    // The ini is written into the client's own temporary directory before the Program is built,
    // because config.dataDir points the program at that directory.
    Client(const QByteArray &name, const QByteArray &address, quint16 port, quint16 dirPort) {
        QFile ini(dir.filePath(QStringLiteral("Quorvex.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(test::TestIni(
                dirPort, "UserName=" + name + "\r\nPassword=pw\r\nUserMood=2\r\n", port, address));
        ini.close();
        Program::Config config;
        config.dataDir = dir.path();
        config.prompts = &prompts;
        program = std::make_unique<Program>(config);
        program->Start();
    }
    FileTransfers &transfers() { return program->transfer().transfers(); }
};

// Ann and Bob on one chat line, set up once for the whole run.
struct Pair {
    QTemporaryDir files;
    std::unique_ptr<directory::DirectoryServer> directory;
    std::unique_ptr<Client> ann, bob;
    QString source;
    int annSlot = 0;
    bool ready = false;

    // Each early return leaves ready false, and both benchmarks check it and skip rather than run
    // on a half-built pair.
    Pair() {
        QString error;
        auto store =
            directory::SqliteUserStore::Open(files.filePath(QStringLiteral("u.sqlite")), &error);
        directory::DirectoryServer::Options o;
        o.address = QHostAddress::LocalHost;
        o.port = 0;
        // Minimum hash limits keep the two registrations quick; only the file transfer is timed.
        o.hashLimits = directory::PasswordHasher::Limits::Minimum();
        directory = std::make_unique<directory::DirectoryServer>(std::move(store), o);
        if (!directory->listen(&error)) return;
        // Both listen on one port, each on its own address.
        const quint16 port = test::FreePort(QHostAddress(QStringLiteral("127.0.0.2")));
        ann = std::make_unique<Client>("Ann", "127.0.0.1", port, directory->serverPort());
        bob = std::make_unique<Client>("Bob", "127.0.0.2", port, directory->serverPort());
        for (Client *c : {ann.get(), bob.get()}) {
            c->program->client().directory().RegisterUser(0, false);
            // Registers Ann, then Bob, each waiting up to 30 seconds for the program to count
            // itself registered.
            if (!RunUntil([c] { return c->program->global().IsRegistered(); }, 30000)) return;
        }
        ann->program->chat().calls().BeginCallAFriend(FriendPick{"Bob", "127.0.0.2"});
        frmAcceptCall *accept = nullptr;
        RunUntil(
            [&] {
                // Looks through Bob's accept-call windows 1 to 10 until the call from Ann shows
                // one.
                for (int k = 1; k <= 10 && !accept; ++k)
                    accept = bob->program->chat().windows().AcceptCallWin(k);
                return accept != nullptr;
            },
            10000);
        if (!accept) return;
        accept->findChild<QAbstractButton *>(QStringLiteral("cmdYes"))->click();
        if (!RunUntil(
                [&] {
                    return ann->program->chat().calls().LineInUse(1) &&
                           bob->program->chat().calls().LineInUse(1);
                },
                10000))
            return;
        annSlot = ann->program->chat().calls().Line(1).Members.value(0).Slot;
        // Bob says Yes to every offer at once.
        QObject::connect(&bob->transfers(), &FileTransfers::offerArrived, &bob->transfers(),
                         [this](int, int f, int) {
                             // The accept is queued with a zero timer, so AcceptOffer runs from
                             // the event loop after the offerArrived emission has returned.
                             QTimer::singleShot(0, &bob->transfers(),
                                                [this, f] { bob->transfers().AcceptOffer(f); });
                         });
        source = files.filePath(QStringLiteral("random.bin"));
        QFile out(source);
        if (!out.open(QIODevice::WriteOnly)) return;
        // A 1 MiB block refilled with random words 256 times gives the 256 MiB file; fillRange
        // takes a count of quint32s, hence size / 4.
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 done = 0; done < kFileSize; done += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()),
                                                  block.size() / 4);
            out.write(block);
        }
        out.close();
        // Set only once the whole source file is on disk.
        ready = true;
    }
};

// Built on first use, gone before the application object.
std::unique_ptr<Pair> g_pair;
// Built on first use, so both benchmarks share one pair; main resets g_pair before the
// QApplication goes.
Pair &TheClients() {
    if (!g_pair) g_pair = std::make_unique<Pair>();
    return *g_pair;
}

// Filled by BM_SocketBaseline, which is registered first, and read by BM_ClientTransfer for the
// ratio counter.
std::map<int, double> g_baseline;  // bytes per second of the socket yardstick, by packet size

// ---- the clients ---------------------------------------------------------------------------

void BM_ClientTransfer(benchmark::State &state) {
    const int packetSize = static_cast<int>(state.range(0));
    Pair &p = TheClients();
    if (!p.ready) {
        state.SkipWithError("the two clients could not be set up");
        return;
    }
    const QString target = p.files.filePath(QStringLiteral("received.bin"));
    // Bob's save prompt returns this path, so the check after the transfer knows where to look.
    p.bob->prompts.saveAs = target;
    qint64 rssGrowth = 0;
    double seconds = 0;
    // Chat text on the chat connection while the file flows: how long from Ann's send until
    // Bob's client has it for his chat window.
    qint64 chatMaxMs = 0, chatSumMs = 0, chats = 0;
    for (auto _ : state) {
        // Removes the file from an earlier iteration, so the size check sees only this transfer.
        QFile::remove(target);
        bool done = false;
        auto c = QObject::connect(&p.bob->transfers(), &FileTransfers::transferEnded,
                                  [&](int, bool) { done = true; });
        QElapsedTimer chatClock;
        QTimer chatTimer;
        // Every 250 ms Ann sends one line of chat, but only when no earlier line is still waiting
        // for Bob.
        QObject::connect(&chatTimer, &QTimer::timeout, [&] {
            if (chatClock.isValid()) return;  // one at a time
            chatClock.start();
            p.ann->program->chat().calls().SendText(1, {}, "are you there?");
        });
        auto chat =
            QObject::connect(&p.bob->program->chat().calls(), &CallService::chatTextReceived,
                             [&](int, const QByteArray &, const QByteArray &) {
                                 // Text that arrives with no clock running is not one of the timed
                                 // lines and is not counted.
                                 if (!chatClock.isValid()) return;
                                 const qint64 ms = chatClock.elapsed();
                                 chatMaxMs = std::max(chatMaxMs, ms);
                                 chatSumMs += ms;
                                 ++chats;
                                 // An invalid clock lets the timer send the next line.
                                 chatClock.invalidate();
                             });
        ResetPeak();
        // The growth is the peak after the transfer minus this figure, taken over the whole
        // process, which holds both clients.
        const qint64 before = StatusField("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        chatTimer.start(250);
        p.ann->transfers().PutFile(p.annSlot, p.source, packetSize);
        RunUntil([&] { return done; });
        chatTimer.stop();
        seconds += clock.nsecsElapsed() / 1e9;
        // Manual time (UseManualTime) counts only the transfer, not the set-up and tidying in this
        // iteration.
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        rssGrowth = std::max(rssGrowth, StatusField("VmHWM:") - before);
        QObject::disconnect(c);
        QObject::disconnect(chat);
        // A short file marks the run as an error, and its figures are not to be trusted.
        if (QFileInfo(target).size() != kFileSize)
            state.SkipWithError("the file did not arrive whole");
        // The windows go, and with them the entries.
        for (Client *cl : {p.ann.get(), p.bob.get()})
            for (int k = 1; k <= 20; ++k)
                if (QWidget *w = cl->program->transfer().windows().TransWin(k)) w->close();
        // The predicate never holds, so this waits the full 50 ms after the windows are closed,
        // before the next iteration starts.
        RunUntil([] { return false; }, 50);
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
    state.counters["receiver_rss_growth_MiB"] = static_cast<double>(rssGrowth) / (1 << 20);
    state.counters["chat_max_ms"] = static_cast<double>(chatMaxMs);
    state.counters["chat_mean_ms"] = chats ? static_cast<double>(chatSumMs) / chats : 0.0;
    // Bytes per second; the max with 1e-9 keeps the division off zero. For example, 256 MiB in 4 s
    // is 67108864 B/s, and against a baseline of 134217728 B/s the ratio is 0.5.
    const double rate =
        static_cast<double>(kFileSize) * state.iterations() / std::max(1e-9, seconds);
    // The ratio is reported only when the baseline ran with the same packet size.
    if (g_baseline.count(packetSize))
        state.counters["ratio_to_baseline"] = rate / g_baseline[packetSize];
}

// ---- the yardstick -------------------------------------------------------------------------

bool ReadExactly(int fd, char *buf, size_t n) {
    // Loops over short reads; a read of 0 (peer closed) or an error ends with false, leaving a
    // part of buf filled.
    while (n > 0) {
        const ssize_t got = ::read(fd, buf, n);
        if (got <= 0) return false;
        buf += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}
bool WriteAll(int fd, const char *buf, size_t n) {
    // Loops over short writes until all n bytes are out or a write fails.
    while (n > 0) {
        const ssize_t put = ::write(fd, buf, n);
        if (put <= 0) return false;
        buf += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

void BM_SocketBaseline(benchmark::State &state) {
    const int packetSize = static_cast<int>(state.range(0));
    Pair &p = TheClients();
    if (!p.ready) {
        state.SkipWithError("no source file");
        return;
    }
    const std::string source = p.source.toStdString();
    const std::string target = p.files.filePath(QStringLiteral("baseline.bin")).toStdString();
    double seconds = 0;
    for (auto _ : state) {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(0x7f000001);
        ::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(listener, 1);
        socklen_t len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
        QElapsedTimer clock;
        clock.start();
        std::thread receiver([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(0x7f000002);
            ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from);
            ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
            const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            std::string buf(static_cast<size_t>(packetSize), '\0');
            char header[32];
            // Each packet is a 16-byte header and then up to packetSize bytes. At 6000 that is
            // 44740 packets, the last of 1456 bytes, since 268435456 = 44739 × 6000 + 1456.
            for (qint64 left = kFileSize; left > 0;) {
                const size_t n = static_cast<size_t>(std::min<qint64>(left, packetSize));
                if (!ReadExactly(fd, header, 16) || !ReadExactly(fd, buf.data(), n)) break;
                WriteAll(out, buf.data(), n);
                left -= static_cast<qint64>(n);
                // The acknowledgement goes back only after the data is written to the file, so the
                // disk write sits inside each round trip.
                WriteAll(fd, "ACK-PACKET-DONE!", 16);
            }
            ::close(out);
            ::close(fd);
        });
        const int conn = ::accept(listener, nullptr, nullptr);
        const int one = 1;
        ::setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int in = ::open(source.c_str(), O_RDONLY);
        // The first 16 bytes stay as the 'H' header, and each read puts the file data just behind
        // it, so one write sends both.
        std::string packet(16 + static_cast<size_t>(packetSize), 'H');
        char ack[16];
        for (qint64 left = kFileSize; left > 0;) {
            const size_t n = static_cast<size_t>(std::min<qint64>(left, packetSize));
            if (::read(in, packet.data() + 16, n) != static_cast<ssize_t>(n)) break;
            // Stop-and-wait: the next packet goes out only after the 16-byte acknowledgement has
            // come back.
            if (!WriteAll(conn, packet.data(), 16 + n) || !ReadExactly(conn, ack, 16)) break;
            left -= static_cast<qint64>(n);
        }
        ::close(in);
        // The join comes before the clock is read, so the time includes the receiver's last file
        // write and close.
        receiver.join();
        ::close(conn);
        ::close(listener);
        const double s = clock.nsecsElapsed() / 1e9;
        seconds += s;
        state.SetIterationTime(s);
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
    // Stored per packet size for the client run that follows.
    g_baseline[packetSize] = static_cast<double>(kFileSize) * state.iterations() / seconds;
}

}  // namespace

// The yardstick runs first so each client run can be read against it.
BENCHMARK(BM_SocketBaseline)
    ->Arg(6000)
    ->Arg(1 << 20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Both runs do one iteration each: one whole transfer of the 256 MiB file.
BENCHMARK(BM_ClientTransfer)
    ->Arg(6000)
    ->Arg(1 << 20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // Set without looking at the environment, so the clients' windows never need a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The pair holds the directory server and both programs, which are gone before the
    // QApplication is destroyed.
    g_pair.reset();
    return 0;
}
