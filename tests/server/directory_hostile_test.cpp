// Hostile clients: stored texts chosen to forge replies, requests cut into pieces, and one
// address trying to take every connection.

#include <QThread>

#include "directory_fixture.h"
#include "net/fields.h"
#include "support/forgery.h"

namespace quorvex::directory::test {
namespace {

using Hostile = DirectoryTest;
using quorvex::test::ForgingText;

// A name chosen so that its look-up would carry a forged look-up reply behind a packet mark:
// the directory sends the reply without that name, and says so in its log.
TEST_F(Hostile, StoredNameCannotForgeALookUpReply) {
    startServer();
    auto c = connect();
    const QByteArray victim = registerUser(*c, "vera", "pw");
    const QByteArray id = QByteArray::number(victim.toLongLong() + 1);
    // "Q" + id + "," puts the name at this wire position of the look-up reply.
    const qsizetype at = kHeaderLength + 1 + 1 + id.size() + 1;
    const QByteArray forged = "Q" + victim + ",vera,6.6.6.6,2,1,x,vera@evil.example";
    const QByteArray name = ForgingText(at, "!", forged, QByteArray(",\0", 2));
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(c->ask("R", name + ",pw"), "R1" + id);

    const QByteArray reply = c->ask("W#", id);
    const ParsedFields f = ParseFields(reply.mid(1));
    EXPECT_EQ(f.count(), 7) << reply.toHex().toStdString();
    EXPECT_EQ(f[1], id);
    EXPECT_EQ(f[2], "");
    QThread::msleep(50);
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
    const QByteArray email = ForgingText(at, "!", "L1", QByteArray(",\0", 2));
    ASSERT_FALSE(email.isEmpty());
    EXPECT_EQ(c->ask("U", id + ",pw," + email), "U2That e-mail address cannot be stored.");
    EXPECT_EQ(c->ask("W#", id), before);
    EXPECT_EQ(c->ask("U", id + ",pw,mal@example.org"), "U1");
}

}  // namespace
}  // namespace quorvex::directory::test
