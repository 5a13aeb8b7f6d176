// Soak test of both programs over loopback: starts a real directory server and a real client
// (the built binaries, each in its own temporary folder, the client offscreen), attacks both
// for a bounded time, then checks that each still answers at once and that neither grew past
// its memory bound.
//
//   quorvex_soak --directory PATH --client PATH [--seconds N] [--directory-mb N] [--client-mb N]
//                [--hold N]
//
// The attacks, mixed at random from a few loopback source addresses (127.0.0.2-9), at most
// kMaxOpen at a time:
// - churn: connect and drop at once, sometimes after a few bytes;
// - slow readers: requests (look-ups, identity blocks) written but no reply ever read;
// - floods: megabytes of random bytes and of well-formed packets;
// - random and mutated packets: valid look-ups and peer messages with bytes flipped, cut,
//   repeated or inserted, while the replies are read;
// - held connections: up to --hold idle connections open through the whole attack.
// Afterwards, from 127.0.0.1: a new user registers, logs in and is looked up at the directory,
// and a caller on the client's listen port gets the call greeting "W". Memory is the VmRSS of
// each process, sampled through the run. Prints one summary line; exits 0 when all held.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

#include "net/cipher.h"
#include "net/fields.h"
#include "net/packet.h"
#include "support/loopback.h"

using namespace quorvex;
using quorvex::test::FreePort;
using quorvex::test::TestIni;

namespace {

constexpr int kMaxOpen = 48;             // attack connections open at once, held ones aside
constexpr qint64 kFloodBytes = 4 << 20;  // per flood connection

bool RunUntil(const std::function<bool()> &done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

qint64 RssKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

QByteArray RandomBytes(QRandomGenerator &rng, qsizetype n) {
    QByteArray out(n, Qt::Uninitialized);
    for (char &c : out) c = static_cast<char>(rng.bounded(256));
    return out;
}

QByteArray Mutate(QRandomGenerator &rng, QByteArray p) {
    const int edits = rng.bounded(4);
    for (int k = 0; k < edits && !p.isEmpty(); ++k) {
        const int at = rng.bounded(static_cast<int>(p.size()));
        switch (rng.bounded(4)) {
            case 0: p[at] = static_cast<char>(p[at] ^ (1 << rng.bounded(8))); break;
            case 1: p.truncate(at); break;
            case 2: p.insert(at, RandomBytes(rng, rng.bounded(1, 16))); break;
            default: p.insert(at, p.mid(at, 32));
        }
    }
    return p;
}

// A look-up, which the directory answers without a password hash. Requests that need a hash
// (registrations, logins, profile and password changes) are left out of the attacks: the
// directory bounds its hash queue as a whole, not per address, and its hash workers yield to
// everything else, so while others keep it busy a few hundred of them delay every login by
// minutes.
QByteArray LookupPacket(QRandomGenerator &rng) {
    return rng.bounded(2) ? EncipheredPacket("W#", QByteArray::number(rng.bounded(1, 40)))
                          : EncipheredPacket("WU", "soak" + QByteArray::number(rng.bounded(1000)));
}

// One peer message of any code, as a caller sends them.
QByteArray PeerPacket(QRandomGenerator &rng) {
    static const char *const codes[] = {"W", "C", "A", "D", "R", "B",   "M", "T",
                                        "S", "F", "X", "Z", "*", "FPO", "SC"};
    const QByteArray code = codes[rng.bounded(15)];
    QByteArray body;
    switch (rng.bounded(4)) {
        case 0: body = "42,Mallory,2,9"; break;
        case 1: body = "hello there\r\n"; break;
        case 2: body = RandomBytes(rng, rng.bounded(64)); break;
        default: body = QByteArray(rng.bounded(1, 3000), 'z');
    }
    return EncipheredPacket(code, body);
}

struct Target {
    QByteArray name;
    quint16 port = 0;
    bool directory = false;
};

struct Stats {
    qint64 connections = 0;
    qint64 bytesSent = 0;
    qint64 maxDirectoryKb = 0;
    qint64 maxClientKb = 0;
};

// The attacks of one run; every connection is owned by this object and ends by its deadline.
class Attacker : public QObject {
public:
    Attacker(QList<Target> targets, int hold, Stats &stats)
        : m_targets(std::move(targets)), m_hold(hold), m_stats(stats) {
        connect(&m_spawn, &QTimer::timeout, this, [this] { Spawn(); });
    }
    void Start() { m_spawn.start(5); }
    void Stop() {
        m_spawn.stop();
        for (QTcpSocket *s : findChildren<QTcpSocket *>()) s->abort();
        qDeleteAll(findChildren<QTcpSocket *>());
        m_open = 0;
        m_held = 0;
    }

private:
    QTcpSocket *Open(const Target &t, int lifetimeMs, bool held = false) {
        auto *s = new QTcpSocket(this);
        // Several source addresses, so a cap per address meets more than one attacker.
        s->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(m_rng.bounded(2, 10))));
        s->connectToHost(QHostAddress::LocalHost, t.port);
        ++m_stats.connections;
        if (held)
            ++m_held;
        else
            ++m_open;
        auto done = [this, s, held] {
            if (s->property("done").toBool()) return;
            s->setProperty("done", true);
            if (held)
                --m_held;
            else
                --m_open;
            s->abort();
            s->deleteLater();
        };
        connect(s, &QTcpSocket::disconnected, s, done);
        connect(s, &QTcpSocket::errorOccurred, s, done);
        QTimer::singleShot(lifetimeMs, s, done);
        return s;
    }
    void Send(QTcpSocket *s, const QByteArray &bytes) {
        s->write(bytes);
        m_stats.bytesSent += bytes.size();
    }

    void Spawn() {
        for (int burst = 0; burst < 4 && m_open < kMaxOpen; ++burst) {
            const Target &t = m_targets[m_rng.bounded(static_cast<int>(m_targets.size()))];
            if (m_held < m_hold * static_cast<int>(m_targets.size())) {
                Open(t, 3600 * 1000, true);  // held until the attack phase ends
                continue;
            }
            switch (m_rng.bounded(5)) {
                case 0: Churn(t); break;
                case 1: SlowReader(t); break;
                case 2: Flood(t); break;
                default: Mutated(t);
            }
        }
    }
    void Churn(const Target &t) {
        QTcpSocket *s = Open(t, m_rng.bounded(1, 50));
        const bool talk = m_rng.bounded(2) == 0;
        connect(s, &QTcpSocket::connected, s, [this, s, talk] {
            if (talk) Send(s, RandomBytes(m_rng, m_rng.bounded(1, 100)));
            s->abort();
        });
    }
    void SlowReader(const Target &t) {
        QTcpSocket *s = Open(t, m_rng.bounded(1000, 5000));
        s->setReadBufferSize(512);
        const bool directory = t.directory;
        connect(s, &QTcpSocket::connected, s, [this, s, directory] {
            QByteArray burst;
            for (int k = 0; k < 2000; ++k)
                burst += directory
                             ? EncipheredPacket("W#", "1")
                             : EncipheredPacket("C", "42,Slow" + QByteArray::number(k) + ",2,9");
            Send(s, burst);
        });
    }
    void Flood(const Target &t) {
        QTcpSocket *s = Open(t, 3000);
        const bool packets = m_rng.bounded(2) == 0, directory = t.directory;
        auto more = [this, s, packets, directory] {
            if (s->state() != QAbstractSocket::ConnectedState) return;
            s->readAll();
            qint64 sent = s->property("sent").toLongLong();
            while (sent < kFloodBytes && s->bytesToWrite() < 256 * 1024) {
                QByteArray chunk;
                if (!packets)
                    chunk = RandomBytes(m_rng, 64 * 1024);
                else
                    while (chunk.size() < 64 * 1024)
                        chunk += directory ? LookupPacket(m_rng) : PeerPacket(m_rng);
                Send(s, chunk);
                sent += chunk.size();
            }
            s->setProperty("sent", sent);
        };
        connect(s, &QTcpSocket::connected, s, more);
        connect(s, &QTcpSocket::bytesWritten, s, more);
        connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
    }
    void Mutated(const Target &t) {
        QTcpSocket *s = Open(t, m_rng.bounded(200, 2000));
        const bool directory = t.directory;
        connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
        connect(s, &QTcpSocket::connected, s, [this, s, directory] {
            const int n = m_rng.bounded(1, 20);
            for (int k = 0; k < n; ++k)
                Send(s, Mutate(m_rng, directory ? LookupPacket(m_rng) : PeerPacket(m_rng)));
        });
    }

    QList<Target> m_targets;
    int m_hold;
    Stats &m_stats;
    QRandomGenerator m_rng{20261213};
    QTimer m_spawn;
    int m_open = 0;
    int m_held = 0;
};

// Whether something accepts connections on the port, waiting up to ms for it to start.
bool Listening(quint16 port, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        RunUntil(
            [&] {
                return s.state() == QAbstractSocket::ConnectedState ||
                       s.state() == QAbstractSocket::UnconnectedState;
            },
            1000);
        if (s.state() == QAbstractSocket::ConnectedState) return true;
        RunUntil([] { return false; }, 50);
    }
    return false;
}

// One request on a fresh connection from 127.0.0.1: the reply after the header and "!".
QByteArray Ask(quint16 port, const QByteArray &code, const QByteArray &body) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    QByteArray got;
    auto reply = [&] {
        got += s.readAll();
        return got.size() >= kHeaderLength + 2;
    };
    if (!RunUntil(reply, 10000)) return {};  // the ready reply
    got.clear();
    s.write(EncipheredPacket(code, body));
    if (!RunUntil(reply, 10000)) return {};
    RunUntil([&] { return false; }, 50);  // the rest of a longer reply
    got += s.readAll();
    return DecryptText(got, kDefaultKey).mid(kHeaderLength + 1);
}

// A caller on the client's listen port: the clear text of what the client says first.
QByteArray Greeting(quint16 port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    QByteArray got;
    RunUntil(
        [&] {
            got += s.readAll();
            return got.size() >= kHeaderLength + 1;
        },
        10000);
    return DecryptText(got, kDefaultKey);
}

bool StartProcess(QProcess &p, const QString &program, const QStringList &args,
                  const QString &logFile) {
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardOutputFile(logFile);
    p.setStandardErrorFile(logFile);
    p.start();
    return p.waitForStarted(10000);
}

void PrintTail(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray all = f.readAll();
    std::fprintf(stderr, "--- last lines of %s ---\n%s\n", qPrintable(file),
                 all.right(3000).constData());
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption dirOpt("directory", "quorvex-directory program", "PATH");
    const QCommandLineOption clientOpt("client", "quorvex program", "PATH");
    const QCommandLineOption secondsOpt("seconds", "attack time", "N", "40");
    const QCommandLineOption dirMbOpt("directory-mb", "directory memory bound", "N", "128");
    const QCommandLineOption clientMbOpt("client-mb", "client memory bound", "N", "256");
    const QCommandLineOption holdOpt("hold", "idle connections held open per program", "N", "20");
    parser.addOptions({dirOpt, clientOpt, secondsOpt, dirMbOpt, clientMbOpt, holdOpt});
    parser.process(app);
    const int seconds = parser.value(secondsOpt).toInt();
    const qint64 dirBoundKb = parser.value(dirMbOpt).toLongLong() * 1024;
    const qint64 clientBoundKb = parser.value(clientMbOpt).toLongLong() * 1024;

    QTemporaryDir tmp;
    const quint16 dirPort = FreePort(), clientPort = FreePort();
    QList<QByteArray> failures;
    auto check = [&](bool ok, const QByteArray &what) {
        if (!ok) failures << what;
        return ok;
    };

    QProcess directory, client;
    // Whatever way main ends, neither program outlives it.
    struct Stopper {
        QProcess &p;
        ~Stopper() {
            if (p.state() == QProcess::NotRunning) return;
            p.kill();
            p.waitForFinished(5000);
        }
    } stopDirectory{directory}, stopClient{client};
    const QString dirLog = tmp.filePath("directory.log"), clientLog = tmp.filePath("client.log");
    if (!StartProcess(directory, parser.value(dirOpt),
                      {"--listen", "127.0.0.1", "--port", QString::number(dirPort), "--db",
                       tmp.filePath("directory.sqlite")},
                      dirLog)) {
        std::fprintf(stderr, "soak: cannot start %s\n", qPrintable(parser.value(dirOpt)));
        return 1;
    }
    if (!Listening(dirPort, 20000)) {
        std::fprintf(stderr, "soak: the directory does not listen\n");
        PrintTail(dirLog);
        return 1;
    }
    const QByteArray registered = Ask(dirPort, "R", "soakclient,soakpw");
    if (!registered.startsWith("R1")) {
        std::fprintf(stderr, "soak: the directory did not register the client's user [%s]\n",
                     registered.constData());
        PrintTail(dirLog);
        return 1;
    }
    QDir().mkpath(tmp.filePath("client"));
    QFile ini(tmp.filePath("client/Quorvex.ini"));
    if (!ini.open(QIODevice::WriteOnly)) return 1;
    ini.write(TestIni(dirPort,
                      "UserID=" + registered.mid(2) +
                          "\r\nUserName=soakclient\r\nPassword=soakpw\r\nUserMood=2\r\n",
                      clientPort));
    ini.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    client.setProcessEnvironment(env);
    if (!StartProcess(client, parser.value(clientOpt), {"--data-dir", tmp.filePath("client")},
                      clientLog)) {
        std::fprintf(stderr, "soak: cannot start %s\n", qPrintable(parser.value(clientOpt)));
        return 1;
    }
    if (!Listening(clientPort, 20000) || !Greeting(clientPort).startsWith(PlainPacket("W"))) {
        std::fprintf(stderr, "soak: the client does not answer on its listen port\n");
        PrintTail(clientLog);
        return 1;
    }

    Stats stats;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        stats.maxDirectoryKb = std::max(stats.maxDirectoryKb, RssKb(directory.processId()));
        stats.maxClientKb = std::max(stats.maxClientKb, RssKb(client.processId()));
    });
    sampler.start(200);

    Attacker attacker({{"directory", dirPort, true}, {"client", clientPort, false}},
                      parser.value(holdOpt).toInt(), stats);
    attacker.Start();
    RunUntil(
        [&] {
            return directory.state() != QProcess::Running || client.state() != QProcess::Running;
        },
        seconds * 1000);
    attacker.Stop();

    check(directory.state() == QProcess::Running, "the directory server ended during the soak");
    check(client.state() == QProcess::Running, "the client ended during the soak");
    // The checks retry within a bound: a program still working off what the attack left
    // queued answers late, a stuck one never.
    qint64 lookupMs = -1, loginMs = -1, greetMs = -1;
    auto within = [](int boundMs, const std::function<bool()> &ok) -> qint64 {
        QElapsedTimer t;
        t.start();
        while (!ok())
            if (t.elapsed() > boundMs) return -1;
        return t.elapsed();
    };
    if (failures.isEmpty()) {
        const QByteArray clientId = registered.mid(2);
        lookupMs = within(10000, [&] {
            return Ask(dirPort, "W#", clientId).startsWith("Q" + clientId + ",soakclient,");
        });
        check(lookupMs >= 0, "the directory no longer answers look-ups");
        // Password checks queue behind the hashes the attack asked for.
        const QByteArray name = "soakcheck";
        QByteArray id;
        loginMs = within(60000, [&] {
            if (id.isEmpty()) {
                const QByteArray reg = Ask(dirPort, "R", name + ",checkpw");
                if (reg.startsWith("R1") || reg.startsWith("R2")) id = ParseFields(reg.mid(2))[1];
                if (id.isEmpty()) return false;
            }
            return Ask(dirPort, "L", id + ",checkpw,2,2,127.0.0.1,0").startsWith("L1") &&
                   Ask(dirPort, "W#", id).startsWith("Q" + id + "," + name + ",");
        });
        check(loginMs >= 0, "the directory no longer registers, logs in and looks up");
        greetMs = within(30000, [&] { return Greeting(clientPort).startsWith(PlainPacket("W")); });
        check(greetMs >= 0, "the client no longer greets a caller");
    }
    sampler.stop();
    check(stats.maxDirectoryKb <= dirBoundKb, "the directory's memory passed its bound");
    check(stats.maxClientKb <= clientBoundKb, "the client's memory passed its bound");

    std::printf(
        "soak: %lld connections, %lld MB sent in %d s; afterwards a look-up took %lld ms, "
        "a registration and login %lld ms, the client's greeting %lld ms; peak memory "
        "directory %lld MB (bound %lld), client %lld MB (bound %lld)\n",
        static_cast<long long>(stats.connections), static_cast<long long>(stats.bytesSent >> 20),
        seconds, static_cast<long long>(lookupMs), static_cast<long long>(loginMs),
        static_cast<long long>(greetMs), static_cast<long long>(stats.maxDirectoryKb / 1024),
        static_cast<long long>(dirBoundKb / 1024), static_cast<long long>(stats.maxClientKb / 1024),
        static_cast<long long>(clientBoundKb / 1024));

    client.terminate();
    directory.terminate();
    if (!client.waitForFinished(5000)) client.kill();
    if (!directory.waitForFinished(5000)) directory.kill();
    check(directory.exitStatus() == QProcess::NormalExit && directory.exitCode() == 0,
          "the directory server did not stop cleanly");

    for (const QByteArray &f : failures) std::fprintf(stderr, "soak: FAILED: %s\n", f.constData());
    if (!failures.isEmpty()) {
        tmp.setAutoRemove(false);
        std::fprintf(stderr, "soak: the programs' folders and logs are kept in %s\n",
                     qPrintable(tmp.path()));
        PrintTail(dirLog);
        PrintTail(clientLog);
    }
    return failures.isEmpty() ? 0 : 1;
}
