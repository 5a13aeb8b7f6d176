// Several directory servers on one PostgreSQL database, as clients see them over real
// sockets: each answers the others' writes, names stay unique under races, the guessing
// throttle counts across servers, and a server rides out its database going away.

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSet>

#include "net/fields.h"
#include "pg_fixture.h"
#include "pguserstore.h"
#include "server/directory_fixture.h"

namespace quorvex::directory::test {
namespace {

class Servers : public ::testing::Test {
protected:
    void SetUp() override { QX_REQUIRE_POSTGRES(m_db); }
    void TearDown() override { m_servers.clear(); }

    static DirectoryServer::Options Options() {
        DirectoryServer::Options o;
        o.address = QHostAddress::LocalHost;
        o.port = 0;
        o.hashLimits = PasswordHasher::Limits::Minimum();
        o.hashThreads = 2;
        o.connection.quietMs = 1000;
        return o;
    }
    // Another server on the same database, with a pool of two connections.
    DirectoryServer &startServer(DirectoryServer::Options o = Options()) {
        QString error;
        auto shared = std::make_shared<PgConnectionState>();
        std::vector<std::unique_ptr<UserStore>> stores;
        std::unique_ptr<PgUserStore> first = PgUserStore::Open(m_db.uri(), &error, shared);
        EXPECT_TRUE(first) << error.toStdString();
        stores.push_back(std::move(first));
        stores.push_back(PgUserStore::Create(m_db.uri(), shared));
        auto server =
            std::make_unique<DirectoryServer>(std::make_unique<StorePool>(std::move(stores)), o);
        const int number = static_cast<int>(m_servers.size());
        QObject::connect(server.get(), &DirectoryServer::logLine, [this, number](const QString &l) {
            m_log.append(QStringLiteral("[%1] ").arg(number) + l);
        });
        EXPECT_TRUE(server->listen(&error)) << error.toStdString();
        m_servers.push_back(std::move(server));
        return *m_servers.back();
    }
    std::unique_ptr<Client> connect(DirectoryServer &server) {
        auto client = std::make_unique<Client>(server.serverPort());
        EXPECT_TRUE(client->greeted());
        return client;
    }
    int logCount(const QString &part) const { return static_cast<int>(m_log.filter(part).size()); }

    PgDatabase m_db;
    std::vector<std::unique_ptr<DirectoryServer>> m_servers;
    QStringList m_log;
};

TEST_F(Servers, EachServerAnswersTheOthersWritesAtOnce) {
    auto a = connect(startServer());
    auto b = connect(startServer());
    const QByteArray reply = a->ask("R", "Fiona,pw");
    ASSERT_TRUE(reply.startsWith("R1")) << reply.constData();
    const QByteArray id = reply.mid(2);

    EXPECT_TRUE(b->ask("WU", "FIONA").startsWith("Q" + id + ",Fiona,"));
    EXPECT_EQ(b->ask("L", id + ",pw,2,9,10.4.4.4,0"), "L1127.0.0.1");
    ParsedFields f = ParseFields(a->ask("W#", id).mid(1));
    EXPECT_EQ(f[3], "10.4.4.4");
    EXPECT_EQ(f[4], "2");
    EXPECT_EQ(f[5], "9");

    EXPECT_EQ(a->ask("U", id + ",pw,fiona@example.org"), "U1");
    EXPECT_EQ(ParseFields(b->ask("W#", id).mid(1))[7], "fiona@example.org");
    EXPECT_EQ(b->ask("C", id + ",pw,newpw"), "P1");
    EXPECT_EQ(a->ask("L", id + ",pw,2,1,,1"), "L0");
    EXPECT_EQ(a->ask("L", id + ",newpw,2,1,,1"), "L1127.0.0.1");
    // Registering the name again on the other server is the password check it always was.
    EXPECT_EQ(b->ask("R", "fiona,newpw"), "R2" + id + ",Fiona,fiona@example.org");
    const QByteArray next = b->ask("R", "gus,pw");
    ASSERT_TRUE(next.startsWith("R1"));
    EXPECT_GT(next.mid(2).toLongLong(), id.toLongLong());
}

TEST_F(Servers, RequestsInOneReadAreAnsweredInOrderAndSeeEachOther) {
    auto c = connect(startServer());
    const QByteArray id = c->ask("R", "kira,pw").mid(2);
    c->sendRaw(EncipheredPacket("L", id + ",pw,4,8,,1") + EncipheredPacket("W#", id) +
               EncipheredPacket("U", id + ",pw,kira@example.org") + EncipheredPacket("WU", "KIRA"));
    EXPECT_EQ(c->next(), "L1127.0.0.1");
    const ParsedFields f = ParseFields(c->next().mid(1));
    EXPECT_EQ(f[4], "4");
    EXPECT_EQ(f[5], "8");
    EXPECT_EQ(c->next(), "U1");
    EXPECT_EQ(ParseFields(c->next().mid(1))[7], "kira@example.org");
}

TEST_F(Servers, AQueryWaitingOnTheDatabaseHoldsBackOnlyItsOwnRequest) {
    DirectoryServer &server = startServer();
    auto a = connect(server);
    const QByteArray id = a->ask("R", "lena,pw").mid(2);
    // Another session holds the user's row, so the login's write has to wait for it.
    PGconn *locker = PQconnectdb(m_db.uri().constData());
    ASSERT_EQ(PQstatus(locker), CONNECTION_OK);
    for (const QByteArray &sql :
         {QByteArray("BEGIN"), "SELECT 1 FROM users WHERE id = " + id + " FOR UPDATE"})
        PQclear(PQexec(locker, sql.constData()));
    a->send("L", id + ",pw,2,3,,1");
    auto b = connect(server);
    EXPECT_TRUE(b->ask("WU", "lena").startsWith("Q" + id + ",lena,"));
    EXPECT_TRUE(b->ask("W#", id).startsWith("Q" + id + ",lena,"));
    EXPECT_EQ(a->unreadReplies(), 0);
    PQclear(PQexec(locker, "COMMIT"));
    PQfinish(locker);
    EXPECT_EQ(a->next(), "L1127.0.0.1");
    EXPECT_EQ(ParseFields(b->ask("W#", id).mid(1))[5], "3");
}

TEST_F(Servers, TheSameNameRegisteredThroughTwoServersAtOnceGoesToOne) {
    DirectoryServer::Options o = Options();
    o.throttle.failures = 1000;  // the losers' password checks are not the point here
    DirectoryServer &one = startServer(o);
    DirectoryServer &two = startServer(o);
    QSet<QByteArray> ids;
    for (int round = 0; round < 25; ++round) {
        auto a = connect(one);
        auto b = connect(two);
        const QByteArray name = "race" + QByteArray::number(round);
        // Different letter case and passwords: the loser must see the name as taken.
        a->send("R", name + ",pwA");
        b->send("R", name.toUpper() + ",pwB");
        const QByteArray ra = a->next(), rb = b->next();
        const bool aWon = ra.startsWith("R1");
        EXPECT_NE(aWon, rb.startsWith("R1")) << ra.constData() << " / " << rb.constData();
        EXPECT_EQ(aWon ? rb : ra, "R0");
        const QByteArray id = (aWon ? ra : rb).mid(2);
        EXPECT_FALSE(ids.contains(id));
        ids.insert(id);
        EXPECT_TRUE(b->ask("WU", name).startsWith("Q" + id + ','));
    }
    EXPECT_EQ(m_db.query("SELECT count(*) FROM users"), "25");
}

TEST_F(Servers, FailedChecksCountTogetherWhicheverServerTheyReach) {
    DirectoryServer::Options o = Options();
    o.throttle.failures = 4;
    auto a = connect(startServer(o));
    auto b = connect(startServer(o));
    const QByteArray id = a->ask("R", "hana,pw").mid(2);
    EXPECT_EQ(a->ask("L", id + ",guess1,2,1,,1"), "L0");
    EXPECT_EQ(b->ask("L", id + ",guess2,2,1,,1"), "L0");
    EXPECT_EQ(a->ask("U", id + ",guess3,x@y"), "U0");
    EXPECT_EQ(b->ask("C", id + ",guess4,new"), "P0");  // the fourth: blocked from now on
    EXPECT_EQ(logCount("address now throttled"), 1);

    for (Client *c : {a.get(), b.get()}) {
        EXPECT_EQ(c->ask("L", id + ",pw,2,1,,1"), "L0");
        EXPECT_EQ(c->ask("R", "HANA,pw"), "R0");
        EXPECT_TRUE(c->ask("W#", id).startsWith("Q" + id));
    }
    EXPECT_EQ(m_log.filter("[0]").filter("not checked").size(), 2);
    EXPECT_EQ(m_log.filter("[1]").filter("not checked").size(), 2);
}

TEST_F(Servers, ARunningServerRidesOutItsDatabaseGoingAway) {
    DirectoryServer &server = startServer();
    auto c = connect(server);
    const QByteArray id = c->ask("R", "ivy,pw").mid(2);
    ASSERT_EQ(c->ask("L", id + ",pw,2,4,,1"), "L1127.0.0.1");

    ASSERT_TRUE(PgDatabase::Control("stop"));
    // Failure replies, never a wrong success, on the same connection and on new ones.
    const QByteArray failure = "Directory store failure, please try later.";
    EXPECT_EQ(c->ask("W#", id), "N");
    EXPECT_EQ(c->ask("L", id + ",pw,2,4,,1"), "L0");
    EXPECT_EQ(c->ask("R", "jack,pw"), "R4" + failure);
    auto d = connect(server);
    EXPECT_EQ(d->ask("U", id + ",pw,ivy@example.org"), "U2" + failure);
    EXPECT_EQ(d->ask("C", id + ",pw,other"), "P0");
    EXPECT_EQ(d->ask("WU", "ivy"), "N");
    EXPECT_FALSE(server.storeReachable());
    EXPECT_TRUE(server.metricsText().contains("\nquorvex_directory_database_reachable 0\n"));
    EXPECT_EQ(logCount("database unreachable, answering"), 1) << m_log.join('\n').toStdString();

    ASSERT_TRUE(PgDatabase::Control("start"));
    // Back by itself: the pool probes without waiting for a request.
    EXPECT_TRUE(quorvex::test::WaitUntil([&] { return server.storeReachable(); }, 20000));
    EXPECT_EQ(logCount("database reachable again"), 1);
    EXPECT_TRUE(server.metricsText().contains("\nquorvex_directory_database_reachable 1\n"));
    const ParsedFields f = ParseFields(d->ask("W#", id).mid(1));
    EXPECT_EQ(f[2], "ivy");
    EXPECT_EQ(f[4], "2");
    EXPECT_EQ(f[5], "4");
    EXPECT_EQ(c->ask("L", id + ",pw,4,5,,1"), "L1127.0.0.1");
    const QByteArray jack = c->ask("R", "jack,pw");
    EXPECT_TRUE(jack.startsWith("R1")) << jack.constData();
    EXPECT_GT(jack.mid(2).toLongLong(), id.toLongLong());
}

// ---- the program: --import-sqlite, and --db values that are no file ----

QString DirectoryProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath("quorvex-directory");
}

struct ProgramRun {
    int code;
    QByteArray output;
};
ProgramRun RunProgram(const QStringList &args, const QString &workDir) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(DirectoryProgram(), args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return {-1, p.readAll()};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

TEST_F(Servers, ImportCopiesASqliteDirectoryWithItsIdsAndRefusesAFullDatabase) {
    QTemporaryDir dir;
    const QString file = dir.filePath("old.sqlite");
    QByteArray kim, lou;
    {
        // An old directory, filled through its own server.
        QString error;
        auto server =
            std::make_unique<DirectoryServer>(SqliteUserStore::Open(file, &error), Options());
        ASSERT_TRUE(server->listen(&error));
        auto c = connect(*server);
        kim = c->ask("R", "Kim,pw1").mid(2);
        lou = c->ask("R", "lou,pw2").mid(2);
        c->ask("R", "max,pw3");  // the highest ID, removed below: it must never come back
        EXPECT_EQ(c->ask("L", kim + ",pw1,4,6,10.9.8.7,0"), "L1127.0.0.1");
        EXPECT_EQ(c->ask("U", lou + ",pw2,lou@example.org"), "U1");
    }
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        EXPECT_EQ(
            sqlite3_exec(db, "DELETE FROM users WHERE name = 'max'", nullptr, nullptr, nullptr),
            SQLITE_OK);
        EXPECT_EQ(sqlite3_changes(db), 1);
        sqlite3_close(db);
    }

    const ProgramRun run =
        RunProgram({"--import-sqlite", file, "--db", QString::fromUtf8(m_db.uri())}, dir.path());
    ASSERT_EQ(run.code, 0) << run.output.constData();
    EXPECT_TRUE(run.output.contains("imported")) << run.output.constData();

    auto c = connect(startServer());
    EXPECT_EQ(c->ask("R", "KIM,pw1"), "R2" + kim + ",Kim,");
    const ParsedFields f = ParseFields(c->ask("W#", kim).mid(1));
    EXPECT_EQ(f[3], "10.9.8.7");
    EXPECT_EQ(f[4], "4");
    EXPECT_EQ(f[5], "6");
    EXPECT_EQ(c->ask("L", lou + ",pw2,2,1,,1"), "L1127.0.0.1");
    EXPECT_EQ(ParseFields(c->ask("WU", "LOU").mid(1))[7], "lou@example.org");
    const QByteArray next = c->ask("R", "nell,pw").mid(2);
    EXPECT_GT(next.toLongLong(), lou.toLongLong() + 1);  // past max's ID too

    const ProgramRun again =
        RunProgram({"--import-sqlite", file, "--db", QString::fromUtf8(m_db.uri())}, dir.path());
    EXPECT_NE(again.code, 0);
    EXPECT_TRUE(again.output.contains("already holds users")) << again.output.constData();
    EXPECT_EQ(m_db.query("SELECT count(*) FROM users"), "3");
}

TEST(DirectoryProgram, ADbValueThatLooksLikeAUriNeverBecomesAFile) {
    QTemporaryDir dir;
    const struct {
        const char *db;
        const char *says;
    } cases[] = {
        // Nothing listens on port 1: the server says so and stops, without the password.
        {"postgresql://quorvex:s3cret-word@127.0.0.1:1/directory", "cannot open the database"},
        {"postgres://quorvex@127.0.0.1:1/directory?password=s3cret-word", "cannot open"},
        {"mysql://quorvex:s3cret-word@127.0.0.1/directory", "postgresql:// URI"},
        {"postgresql:directory", "postgresql:// URI"},
        // Unreadable to libpq, whose complaint would quote it.
        {"postgresql://quorvex:s3cret-word@127.0.0.1:1/directory?%zz=1", "cannot be read"},
    };
    for (const auto &c : cases) {
        const ProgramRun run = RunProgram({"--db", c.db, "--port", "1"}, dir.path());
        EXPECT_NE(run.code, 0) << c.db;
        EXPECT_TRUE(run.output.contains(c.says)) << run.output.constData();
        EXPECT_FALSE(run.output.contains("s3cret-word")) << run.output.constData();
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
            << c.db;
    }
}

}  // namespace
}  // namespace quorvex::directory::test
