// Hostile clients: stored texts chosen to forge replies, requests cut into pieces, and one
// address trying to take every connection.

#include "directory_fixture.h"
#include "net/fields.h"
#include "support/forgery.h"

namespace quorvex::directory::test {
namespace {

using Hostile = DirectoryTest;
using quorvex::test::ForgingText;

// Bytes no stored field may hold: the comma and the control characters.
QByteArray NotInAField() {
    QByteArray out(",\x7f");
    for (int c = 0; c < 0x20; ++c) out += char(c);
    return out;
}
const QByteArray kNotInAField = NotInAField();

// A name chosen so that its look-up reply would be cut at a packet mark inside it:
// the directory sends the reply without that name, and says so in its log.
TEST_F(Hostile, StoredNameCannotForgeALookUpReply) {
    startServer();
    auto c = connect();
    const QByteArray victim = registerUser(*c, "vera", "pw");
    const QByteArray id = QByteArray::number(victim.toLongLong() + 1);
    // "Q" + id + "," puts the name at this wire position of the look-up reply.
    const qsizetype at = kHeaderLength + 1 + 1 + id.size() + 1;
    // Names hold no control characters, which rules out most forged texts: a bare mark is
    // enough to cut the reply.
    const QByteArray name = ForgingText(at, "", "", kNotInAField);
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(c->ask("R", name + ",pw"), "R1" + id);

    const QByteArray reply = c->ask("W#", id);
    const ParsedFields f = ParseFields(reply.mid(1));
    EXPECT_EQ(f.count(), 7) << reply.toHex().toStdString();
    EXPECT_EQ(f[1], id);
    EXPECT_EQ(f[2], "");
    EXPECT_EQ(c->next(200), "<none>") << "a second reply arrived";
    EXPECT_TRUE(logHas("dropped field 2 of the reply: it would put a packet mark inside"));
}

// The directory refuses to store an e-mail address that would put a mark into the user's
// look-up reply as it stands.
TEST_F(Hostile, EmailThatWouldForgeAReplyIsRefused) {
    startServer();
    auto c = connect();
    const QByteArray id = registerUser(*c, "mal", "pw");
    const QByteArray before = c->ask("W#", id);
    ASSERT_TRUE(before.endsWith(',')) << before.constData();  // no e-mail yet, it is last
    const qsizetype at = kHeaderLength + 1 + before.size();
    const QByteArray email = ForgingText(at, "", "", kNotInAField);
    ASSERT_FALSE(email.isEmpty());
    EXPECT_EQ(c->ask("U", id + ",pw," + email), "U2That e-mail address cannot be stored.");
    EXPECT_EQ(c->ask("W#", id), before);
    EXPECT_EQ(c->ask("U", id + ",pw,mal@example.org"), "U1");
}

// However the network cuts a request, and however long the rest takes, it is answered once
// and whole.
TEST_F(Hostile, RequestCutAnywhereIsAnsweredWhole) {
    startServer();
    auto c = connect();
    const QByteArray id = registerUser(*c, "otto", "pw");
    const QByteArray login = EncipheredPacket("L", id + ",pw,2,3,127.0.0.1,0");
    for (qsizetype cut = 1; cut < login.size(); ++cut) {
        c->sendRaw(login.left(cut));
        QTest::qWait(60);  // longer than the directory ever waited for the rest
        c->sendRaw(login.mid(cut));
        ASSERT_EQ(c->next(), "L1127.0.0.1") << "cut at " << cut;
    }
    EXPECT_EQ(c->next(100), "<none>");

    // A password is never taken for whole while more of it may come.
    const QByteArray reg = EncipheredPacket("R", "paula,secret-4417");
    c->sendRaw(reg.left(reg.size() - 3));
    QTest::qWait(120);  // past the short wait for a request with all its fields
    c->sendRaw(reg.right(3));
    const QByteArray reply = c->next();
    ASSERT_TRUE(reply.startsWith("R1")) << reply.constData();
    EXPECT_EQ(c->ask("L", reply.mid(2) + ",secret-4417,2,1,,1"), "L1127.0.0.1");
}

// One address cannot hold every connection: past its own cap it is refused, and everybody
// else is still served.
TEST_F(Hostile, OneAddressCannotTakeEveryConnection) {
    DirectoryServer::Options o = TestOptions();
    o.maxPerAddress = 3;
    startServer(o);
    std::vector<std::unique_ptr<Client>> open;
    for (int k = 0; k < 3; ++k) open.push_back(connect());

    Client refused(m_server->serverPort());
    EXPECT_TRUE(refused.waitClosed());
    EXPECT_EQ(refused.unreadReplies(), 0);
    EXPECT_TRUE(logHas("refused: 3 connections open from this address, the limit"));

    Client other(m_server->serverPort(), QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(other.greeted());
    EXPECT_EQ(other.ask("WU", "nobody"), "N");

    // A place that comes free is the address's again.
    open.front()->socket().disconnectFromHost();
    EXPECT_TRUE(quorvex::test::WaitUntil([&] { return m_server->connectionCount() == 3; }));
    EXPECT_EQ(connect()->ask("WU", "nobody"), "N");
}

}  // namespace
}  // namespace quorvex::directory::test
