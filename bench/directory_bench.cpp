// The directory server under load, against a minimal server on the same event loop that
// greets, reads one request and writes a fixed reply. Clients dial a new connection per
// request, as the client program does. With a PostgreSQL cluster at hand (QUORVEX_TEST_PG, as
// scripts/with-postgres.sh provides; scripts/bench-postgres.sh runs this under it) the same
// look-ups and logins also go to one server and to two servers on one PostgreSQL database.
// At the end the rates are set side by side:
//   look-ups / baseline        (target: 0.5 or more)
//   look-ups during logins / look-ups alone   (target: 0.5 or more)
//   look-ups, one server on PostgreSQL / one on SQLite   (target: 0.5 or more)
//   look-ups, two servers on PostgreSQL / one             (target: 1.5 or more)

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "directoryserver.h"
#include "net/cipher.h"
#include "net/packet.h"
#include "pguserstore.h"
#include "sqliteuserstore.h"

using namespace quorvex;
using namespace quorvex::directory;

namespace {

// ---- the client side: plain blocking sockets, so the client costs little ----

bool ReadSome(int fd, QByteArray *out) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    *out = QByteArray(buf, static_cast<qsizetype>(n));
    return true;
}

// One exchange the way the client does it: dial, wait for "!", send, read the reply, close.
// Returns the deciphered reply after the "!" type character, empty on failure.
QByteArray Exchange(quint16 port, const QByteArray &request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray greeting, reply;
    const bool ok =
        connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 && ReadSome(fd, &greeting) &&
        send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) ==
            request.size() &&
        ReadSome(fd, &reply);
    close(fd);
    if (!ok) return {};
    return DecryptText(reply, kDefaultKey).mid(kHeaderLength + 1);
}

// ---- the baseline: greets, reads one request, writes a fixed reply ----

class BaselineServer : public QObject {
public:
    BaselineServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    s->write(m_reply);
                });
                s->write(m_greeting);
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    const QByteArray m_greeting = EncipheredPacket("!", "!");
    const QByteArray m_reply =
        EncipheredPacket("!", "Q1,someone,10.0.0.1,2,2,2024-01-01 00:00:00 UTC,");
};

// ---- both servers on one event loop in a thread of their own ----

struct Rig {
    QTemporaryDir dir;
    QThread thread;
    QObject *home = nullptr;  // lives in the thread; the servers are made through it
    DirectoryServer *directory = nullptr;
    BaselineServer *baseline = nullptr;
    quint16 directoryPort = 0, baselinePort = 0;
    QByteArray lookup;  // an enciphered W# request for the bench user
    QByteArray login;   // an enciphered L request for the bench user
    std::atomic<bool> loginsRunning{false};
    std::atomic<long> loginsDone{0};
    std::vector<std::thread> loginStream;

    bool start() {
        thread.start();
        home = new QObject;
        home->moveToThread(&thread);
        bool ok = false;
        QMetaObject::invokeMethod(
            home,
            [this, &ok] {
                QString error;
                auto store = SqliteUserStore::Open(dir.filePath("users.sqlite"), &error);
                if (!store) return;
                DirectoryServer::Options o;
                o.port = 0;  // the real hash cost (PasswordHasher::Limits::Default)
                directory = new DirectoryServer(std::move(store), o);
                baseline = new BaselineServer;
                ok = directory->listen(&error) && baseline->port() != 0;
                directoryPort = directory->serverPort();
                baselinePort = baseline->port();
            },
            Qt::BlockingQueuedConnection);
        if (!ok) return false;
        const QByteArray reply = Exchange(directoryPort, EncipheredPacket("R", "benchuser,pw"));
        if (!reply.startsWith("R1")) return false;
        const QByteArray id = reply.mid(2);
        lookup = EncipheredPacket("W#", id);
        login = EncipheredPacket("L", id + ",pw,2,1,,1");
        return true;
    }
    void stop() {
        QMetaObject::invokeMethod(
            home,
            [this] {
                delete directory;
                delete baseline;
                delete home;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    // A steady stream of logins from a few clients, each one after the other.
    void startLogins(int clients) {
        loginsRunning = true;
        for (int k = 0; k < clients; ++k)
            loginStream.emplace_back([this] {
                while (loginsRunning)
                    if (Exchange(directoryPort, login).startsWith("L1")) ++loginsDone;
            });
    }
    void stopLogins() {
        loginsRunning = false;
        for (std::thread &t : loginStream) t.join();
        loginStream.clear();
    }
};

// ---- directory servers on PostgreSQL, each on an event loop in a thread of its own ----

// A database of its own on the cluster QUORVEX_TEST_PG names, dropped at the end.
struct PgBenchDatabase {
    QByteArray admin = qgetenv("QUORVEX_TEST_PG");
    QByteArray name = "quorvex_bench_" + QByteArray::number(getpid());
    QByteArray uri;
    bool exec(const QByteArray &sql) {
        PGconn *c = PQconnectdb(admin.constData());
        PGresult *r = PQexec(c, sql.constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) std::fprintf(stderr, "%s", PQerrorMessage(c));
        PQclear(r);
        PQfinish(c);
        return ok;
    }
    bool create() {
        if (admin.isEmpty()) return false;
        uri = admin.left(admin.lastIndexOf('/') + 1) + name;
        return exec("CREATE DATABASE " + name);
    }
    ~PgBenchDatabase() {
        if (!uri.isEmpty()) exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    }
};

struct PgServer {
    QThread thread;
    QObject *home = nullptr;
    DirectoryServer *directory = nullptr;
    quint16 port = 0;

    bool start(const QByteArray &uri, int connections) {
        thread.start();
        home = new QObject;
        home->moveToThread(&thread);
        bool ok = false;
        QMetaObject::invokeMethod(
            home,
            [&] {
                QString error;
                auto shared = std::make_shared<PgConnectionState>();
                std::vector<std::unique_ptr<UserStore>> stores;
                std::unique_ptr<PgUserStore> first = PgUserStore::Open(uri, &error, shared);
                if (!first) {
                    std::fprintf(stderr, "%s\n", qPrintable(error));
                    return;
                }
                stores.push_back(std::move(first));
                while (static_cast<int>(stores.size()) < connections)
                    stores.push_back(PgUserStore::Create(uri, shared));
                DirectoryServer::Options o;
                o.port = 0;
                directory = new DirectoryServer(std::make_unique<StorePool>(std::move(stores)), o);
                ok = directory->listen(&error);
                port = directory->serverPort();
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }
    void stop() {
        if (!home) return;
        QMetaObject::invokeMethod(
            home,
            [this] {
                delete directory;
                delete home;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        home = nullptr;
    }
};

void Run(benchmark::State &state, quint16 port, const QByteArray &request, char expect) {
    long failures = 0;
    for (auto _ : state) {
        const QByteArray reply = Exchange(port, request);
        if (reply.isEmpty() || reply[0] != expect) ++failures;
    }
    state.SetItemsProcessed(state.iterations());
    if (failures) state.SkipWithError("some requests got no right reply");
}

// Remembers every rate so the ratios can be printed after the table.
class RateReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end() && !run.error_occurred)
                rates[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Rig rig;
    if (!rig.start()) {
        std::fprintf(stderr, "the servers did not start\n");
        return 1;
    }
    constexpr int kConcurrent = 16;
    constexpr double kSeconds = 2.0;

    benchmark::RegisterBenchmark(
        "baseline_sequential",
        [&](benchmark::State &s) { Run(s, rig.baselinePort, rig.lookup, 'Q'); })
        ->UseRealTime()
        ->MinTime(kSeconds);
    benchmark::RegisterBenchmark(
        "baseline_16", [&](benchmark::State &s) { Run(s, rig.baselinePort, rig.lookup, 'Q'); })
        ->UseRealTime()
        ->MinTime(kSeconds)
        ->Threads(kConcurrent);
    benchmark::RegisterBenchmark(
        "lookup_sequential",
        [&](benchmark::State &s) { Run(s, rig.directoryPort, rig.lookup, 'Q'); })
        ->UseRealTime()
        ->MinTime(kSeconds);
    benchmark::RegisterBenchmark(
        "lookup_16", [&](benchmark::State &s) { Run(s, rig.directoryPort, rig.lookup, 'Q'); })
        ->UseRealTime()
        ->MinTime(kSeconds)
        ->Threads(kConcurrent);
    benchmark::RegisterBenchmark(
        "login_sequential", [&](benchmark::State &s) { Run(s, rig.directoryPort, rig.login, 'L'); })
        ->UseRealTime()
        ->MinTime(kSeconds);
    benchmark::RegisterBenchmark(
        "login_4", [&](benchmark::State &s) { Run(s, rig.directoryPort, rig.login, 'L'); })
        ->UseRealTime()
        ->MinTime(kSeconds)
        ->Threads(4);
    // Look-ups while four other clients log in again and again.
    benchmark::RegisterBenchmark("lookup_16_during_logins",
                                 [&](benchmark::State &s) {
                                     if (s.thread_index() == 0) rig.startLogins(4);
                                     Run(s, rig.directoryPort, rig.lookup, 'Q');
                                     if (s.thread_index() == 0) rig.stopLogins();
                                 })
        ->UseRealTime()
        ->MinTime(kSeconds)
        ->Threads(kConcurrent);

    // The same look-ups and logins through one server and through two on one PostgreSQL
    // database, four connections each.
    PgBenchDatabase pg;
    PgServer pgOne, pgTwoA, pgTwoB;
    QByteArray pgLookup, pgLogin;
    bool onPostgres = false;
    if (pg.create() && pgOne.start(pg.uri, 4) && pgTwoA.start(pg.uri, 4) &&
        pgTwoB.start(pg.uri, 4)) {
        const QByteArray reply = Exchange(pgOne.port, EncipheredPacket("R", "benchuser,pw"));
        if (reply.startsWith("R1")) {
            const QByteArray id = reply.mid(2);
            pgLookup = EncipheredPacket("W#", id);
            pgLogin = EncipheredPacket("L", id + ",pw,2,1,,1");
            onPostgres = true;
        }
    }
    if (onPostgres) {
        benchmark::RegisterBenchmark(
            "pg1_lookup_sequential",
            [&](benchmark::State &s) { Run(s, pgOne.port, pgLookup, 'Q'); })
            ->UseRealTime()
            ->MinTime(kSeconds);
        benchmark::RegisterBenchmark(
            "pg1_lookup_16", [&](benchmark::State &s) { Run(s, pgOne.port, pgLookup, 'Q'); })
            ->UseRealTime()
            ->MinTime(kSeconds)
            ->Threads(kConcurrent);
        benchmark::RegisterBenchmark("pg2_lookup_16",
                                     [&](benchmark::State &s) {
                                         Run(s, s.thread_index() % 2 ? pgTwoA.port : pgTwoB.port,
                                             pgLookup, 'Q');
                                     })
            ->UseRealTime()
            ->MinTime(kSeconds)
            ->Threads(kConcurrent);
        benchmark::RegisterBenchmark("pg1_login_4",
                                     [&](benchmark::State &s) { Run(s, pgOne.port, pgLogin, 'L'); })
            ->UseRealTime()
            ->MinTime(kSeconds)
            ->Threads(4);
        benchmark::RegisterBenchmark("pg2_login_4",
                                     [&](benchmark::State &s) {
                                         Run(s, s.thread_index() % 2 ? pgTwoA.port : pgTwoB.port,
                                             pgLogin, 'L');
                                     })
            ->UseRealTime()
            ->MinTime(kSeconds)
            ->Threads(4);
    } else {
        std::fprintf(stderr,
                     "\n*** no PostgreSQL cluster (QUORVEX_TEST_PG): the PostgreSQL "
                     "figures are left out; run scripts/bench-postgres.sh ***\n\n");
    }

    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    rig.stop();
    pgOne.stop();
    pgTwoA.stop();
    pgTwoB.stop();

    auto ratio = [&](const char *what, const char *top, const char *bottom, double target) {
        const double a = reporter.rates[top], b = reporter.rates[bottom];
        if (a <= 0 || b <= 0) return;
        std::printf("%-44s %8.0f / %8.0f = %5.2f  (target >= %.2f: %s)\n", what, a, b, a / b,
                    target, a / b >= target ? "met" : "NOT met");
    };
    std::printf("\n");
    ratio("look-ups vs baseline, sequential", "lookup_sequential", "baseline_sequential", 0.5);
    ratio("look-ups vs baseline, 16 at once", "lookup_16", "baseline_16", 0.5);
    ratio("look-ups during logins vs alone, 16 at once", "lookup_16_during_logins", "lookup_16",
          0.5);
    std::printf("logins per second: %.1f sequential, %.1f with 4 at once\n",
                reporter.rates["login_sequential"], reporter.rates["login_4"]);
    if (onPostgres) {
        ratio("look-ups, PostgreSQL vs SQLite, sequential", "pg1_lookup_sequential",
              "lookup_sequential", 0.5);
        ratio("look-ups, PostgreSQL vs SQLite, 16 at once", "pg1_lookup_16", "lookup_16", 0.5);
        ratio("look-ups, two PostgreSQL servers vs one, 16", "pg2_lookup_16", "pg1_lookup_16", 1.5);
        std::printf("logins per second on PostgreSQL, 4 at once: %.1f on one server, %.1f on two\n",
                    reporter.rates["pg1_login_4"], reporter.rates["pg2_login_4"]);
    }
    std::printf("on %u cores\n", std::thread::hardware_concurrency());
    return 0;
}
