// Persistence, the guessing throttle and the limits that keep one client from hurting the
// others.

#include <QThread>

#include "directory_fixture.h"
#include "net/fields.h"

namespace quorvex::directory::test {
namespace {

using Limits = DirectoryTest;

TEST_F(Limits, UsersSurviveARestartAndIdsAreNeverReused) {
    startServer();
    QByteArray first;
    {
        auto c = connect();
        first = registerUser(*c, "lena", "pw");
        EXPECT_EQ(c->ask("L", first + ",pw,4,6,10.0.0.7,0"), "L1127.0.0.1");
        EXPECT_EQ(c->ask("U", first + ",pw,lena@example.org"), "U1");
    }
    stopServer();
    startServer();
    auto c = connect();
    EXPECT_EQ(c->ask("R", "LENA,pw"), "R2" + first + ",lena,lena@example.org");
    const ParsedFields f = ParseFields(c->ask("W#", first).mid(1));
    EXPECT_EQ(f[2], "lena");
    EXPECT_EQ(f[3], "10.0.0.7");
    EXPECT_EQ(f[4], "4");
    EXPECT_EQ(f[5], "6");
    const QByteArray second = registerUser(*c, "max", "pw");
    EXPECT_GT(second.toLongLong(), first.toLongLong());
}

TEST_F(Limits, TenFailedChecksBlockTheAddressForAWhile) {
    DirectoryServer::Options o = TestOptions();
    o.clock = &m_clock;
    // Requests that end in a password or an e-mail wait for a quiet spell: keep the test quick.
    o.connection.quietMs = 20;
    startServer(o);
    auto c = connect();
    const QByteArray id = registerUser(*c, "nina", "pw");
    for (int k = 0; k < 9; ++k) EXPECT_EQ(c->ask("L", id + ",guess,2,1,,1"), "L0");
    EXPECT_EQ(c->ask("U", id + ",guess,x@y"), "U0");  // the tenth failure
    EXPECT_TRUE(logHas("throttled"));

    // Right passwords are refused now without being checked; look-ups still work.
    EXPECT_EQ(c->ask("L", id + ",pw,2,1,,1"), "L0");
    EXPECT_EQ(c->ask("U", id + ",pw,x@y"), "U0");
    EXPECT_EQ(c->ask("U", "malformed"), "U0");
    EXPECT_EQ(c->ask("C", id + ",pw,new"), "P0");
    EXPECT_EQ(c->ask("R", "NINA,pw"), "R0");  // registering again is a password check too
    EXPECT_TRUE(c->ask("W#", id).startsWith("Q" + id));
    EXPECT_EQ(m_log.filter("not checked").size(), 5);

    // Once the block has run out the same login succeeds, and the password never changed.
    m_clock.advance(o.throttle.blockMs - 1);
    EXPECT_EQ(c->ask("L", id + ",pw,2,1,,1"), "L0");
    m_clock.advance(1);
    EXPECT_EQ(c->ask("L", id + ",pw,2,1,,1"), "L1127.0.0.1");
}

TEST_F(Limits, GarbageIsIgnoredAndTheConnectionStaysUsable) {
    startServer();
    auto c = connect();
    const QByteArray id = registerUser(*c, "otto", "pw");
    const QByteArray garbage[] = {
        EncipheredPacket("X", "1,2,3"),  // unknown code
        EncipheredPacket("W", ""),       // a code cut short
        PlainPacket("W#", id),           // not enciphered
        QByteArray("hello there\r\n"),   // not a packet at all
        QByteArray(300, '\xff'),
        EncryptText("\x01QV00001!W#" + id, kDefaultKey),  // a wrong header
    };
    for (const QByteArray &bytes : garbage) {
        c->sendRaw(bytes);
        // Whatever the garbage did, the next request gets the next reply.
        EXPECT_TRUE(c->ask("W#", id).startsWith("Q" + id)) << bytes.toHex().constData();
    }
    EXPECT_EQ(c->unreadReplies(), 0);
    EXPECT_EQ(m_log.filter("ignored").size(), static_cast<qsizetype>(std::size(garbage)));
}

TEST_F(Limits, TwoRequestsInOneReadAndARequestSplitByTcp) {
    startServer();
    auto c = connect();
    const QByteArray id = registerUser(*c, "pia", "pw");
    c->sendRaw(EncipheredPacket("W#", id) + EncipheredPacket("WU", "PIA"));
    const QByteArray first = c->next();
    EXPECT_TRUE(first.startsWith("Q" + id + ",pia,")) << first.constData();
    EXPECT_EQ(c->next(), first);

    // A long request whose first part fills a long read waits for the rest.
    const QByteArray email(2500, 'e');
    const QByteArray packet = EncipheredPacket("U", id + ",pw," + email);
    c->sendRaw(packet.left(2000));
    // The server runs meanwhile: past the settle time of a piece that looks whole (40 ms) and
    // short of the quiet spell (200 ms here), it must still hold this one, since an e-mail has
    // no end of its own, instead of answering it cut.
    QTest::qWait(100);
    EXPECT_EQ(c->unreadReplies(), 0);
    c->sendRaw(packet.mid(2000));
    EXPECT_EQ(c->next(), "U1");
    EXPECT_EQ(ParseFields(c->ask("W#", id).mid(1))[7], email);
}

TEST_F(Limits, OversizedRequestClosesOnlyThatConnection) {
    startServer();
    auto bystander = connect();
    auto c = connect();
    c->sendRaw(EncipheredPacket("WU", QByteArray(5000, 'a')));
    EXPECT_TRUE(c->waitClosed());
    EXPECT_EQ(c->unreadReplies(), 0);
    EXPECT_TRUE(logHas("over the 4096-byte request limit"));
    EXPECT_EQ(bystander->ask("WU", "nobody"), "N");
}

TEST_F(Limits, TooMuchWithoutAValidRequestCloses) {
    startServer();
    auto c = connect();
    // Many small packets with an unknown code: each is ignored until the total passes 64 KB.
    QByteArray flood;
    while (flood.size() <= 70 * 1024) flood += EncipheredPacket("X", QByteArray(900, 'x'));
    c->sendRaw(flood);
    EXPECT_TRUE(c->waitClosed());
    EXPECT_TRUE(logHas("without a valid request, over the 65536-byte limit"));
    EXPECT_EQ(connect()->ask("WU", "nobody"), "N");
}

TEST_F(Limits, IdleConnectionsAreClosed) {
    DirectoryServer::Options o = TestOptions();
    o.connection.idleTimeoutMs = 200;
    startServer(o);
    auto quiet = connect();
    auto busy = connect();
    EXPECT_EQ(busy->ask("WU", "nobody"), "N");
    EXPECT_TRUE(quiet->waitClosed());
    EXPECT_TRUE(busy->waitClosed());
    EXPECT_TRUE(logHas("idle for 200 ms, closing"));
    EXPECT_TRUE(quorvex::test::WaitUntil([&] { return m_server->connectionCount() == 0; }));
}

TEST_F(Limits, ConnectionsBeyondTheMaximumAreClosedAtOnce) {
    DirectoryServer::Options o = TestOptions();
    o.maxConnections = 5;
    startServer(o);
    std::vector<std::unique_ptr<Client>> open;
    for (int k = 0; k < 5; ++k) open.push_back(connect());

    Client refused(m_server->serverPort());
    EXPECT_TRUE(refused.waitClosed());
    EXPECT_EQ(refused.unreadReplies(), 0);
    EXPECT_TRUE(logHas("refused: 5 connections open"));

    // A place that comes free is taken by the next client, who is served as usual.
    open.front()->socket().disconnectFromHost();
    EXPECT_TRUE(quorvex::test::WaitUntil([&] { return m_server->connectionCount() == 4; }));
    EXPECT_EQ(connect()->ask("WU", "nobody"), "N");
}

TEST_F(Limits, ManyIdleConnectionsDoNotStopAnswers) {
    DirectoryServer::Options o = TestOptions();
    o.maxPerAddress = o.maxConnections;  // all of them from 127.0.0.1
    startServer(o);
    // In batches, so the listen backlog never overflows into slow SYN retries.
    std::vector<std::unique_ptr<Client>> idle;
    for (int batch = 1; batch <= 10; ++batch) {
        for (int k = 0; k < 30; ++k)
            idle.push_back(std::make_unique<Client>(m_server->serverPort()));
        ASSERT_TRUE(
            quorvex::test::WaitUntil([&] { return m_server->connectionCount() == 30 * batch; }));
    }
    auto c = connect();
    const QByteArray id = registerUser(*c, "quinn", "pw");
    EXPECT_EQ(c->ask("L", id + ",pw,2,1,,1"), "L1127.0.0.1");
    EXPECT_EQ(m_server->connectionCount(), 301);
}

}  // namespace
}  // namespace quorvex::directory::test
