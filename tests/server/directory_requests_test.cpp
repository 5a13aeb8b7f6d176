// Every request and reply of the directory, over real sockets to a real server.

#include <QDateTime>
#include <QFile>

#include "directory_fixture.h"
#include "net/fields.h"
#include "passwordhasher.h"

namespace quorvex::directory::test {
namespace {

using Requests = DirectoryTest;

// The ready reply "!" arrives before any request is sent, so next() reads it straight after
// connecting, and zero unread replies afterwards shows that nothing else comes ahead of a request.
TEST_F(Requests, GreetsWithTheReadyReplyBeforeAnyRequest) {
    startServer();
    Client c(m_server->serverPort());
    EXPECT_EQ(c.next(), "!");
    EXPECT_EQ(c.unreadReplies(), 0);
    EXPECT_TRUE(logHas("connected"));
}

TEST_F(Requests, RegisterAnswersNewExistingRefusedAndIncomplete) {
    startServer();
    auto c = connect();
    const QByteArray alice = registerUser(*c, "Alice", "pw1");
    EXPECT_GT(alice.toLongLong(), 0);
    const QByteArray bob = registerUser(*c, "bob", "pw2");
    EXPECT_GT(bob.toLongLong(), 0);
    EXPECT_NE(alice, bob);

    // Same name in another case with the same password: the stored name comes back.
    EXPECT_EQ(c->ask("R", "ALICE,pw1"), "R2" + alice + ",Alice,");
    // A wrong password on a name that exists answers R0: no second user is made and no R2 comes
    // back.
    EXPECT_EQ(c->ask("R", "alice,wrong"), "R0");

    // Each body lacks a name or a password, or carries a third field, and every one of these
    // shapes answers R3; the look-up after it shows that none of them created "carol".
    for (const char *body : {"", "carol", "carol,", ",pw", "carol,pw,extra", ","})
        EXPECT_EQ(c->ask("R", body), "R3") << "body \"" << body << '"';
    EXPECT_EQ(c->ask("WU", "carol"), "N");
}

TEST_F(Requests, LookUpByIdAndNameShowsSevenFields) {
    startServer();
    auto c = connect();
    const QByteArray id = registerUser(*c, "Dora", "pw");

    // Never logged in: offline, mood 2, no address yet.
    const QByteArray byId = c->ask("W#", id);
    ASSERT_TRUE(byId.startsWith('Q')) << byId.constData();
    // Fields are numbered from 1 here: the checks read f[1] to f[7] with a count of 7, which is
    // the id, name, address, status, mood, a UTC time and the e-mail.
    const ParsedFields f = ParseFields(byId.mid(1));
    ASSERT_EQ(f.count(), 7);
    EXPECT_EQ(f[1], id);
    EXPECT_EQ(f[2], "Dora");
    EXPECT_EQ(f[3], "");
    EXPECT_EQ(f[4], "1");
    EXPECT_EQ(f[5], "2");
    // The time is only checked to parse in this exact pattern, not for its value.
    EXPECT_TRUE(
        QDateTime::fromString(QString::fromLatin1(f[6]), "yyyy-MM-dd HH:mm:ss 'UTC'").isValid())
        << f[6].constData();
    EXPECT_EQ(f[7], "");

    // A name look-up ignores case and gives back exactly the same bytes as the look-up by id.
    EXPECT_EQ(c->ask("WU", "dORA"), byId);
    // An unknown id, an empty, non-numeric or negative id, an empty name and the prefix "Dor" all
    // answer N, so a name has to match whole.
    for (const auto &[code, body] : {std::pair{"W#", "999999"},
                                     {"W#", ""},
                                     {"W#", "abc"},
                                     {"W#", "-1"},
                                     {"WU", ""},
                                     {"WU", "Dor"}})
        EXPECT_EQ(c->ask(code, body), "N") << code << body;
}

TEST_F(Requests, LoginStoresPresenceMoodAndAddressAndLogoutToo) {
    startServer();
    auto c = connect();
    const QByteArray id = registerUser(*c, "erin", "pw");
    struct Case {
        QByteArray fields;   // after "ID,pw,"
        QByteArray ipShown;  // what a look-up shows afterwards
        QByteArray status;
        QByteArray mood;
    } cases[] = {
        {"2,5,10.1.2.3,1", "127.0.0.1", "2", "5"},  // verify: the address seen wins
        {"4,3,10.1.2.3,0", "10.1.2.3", "4", "3"},   // no verify: the address sent
        {"2,7,,0", "127.0.0.1", "2", "7"},          // nothing sent: the address seen
        {"1,7,10.9.9.9,0", "10.9.9.9", "1", "7"},   // a logout is stored the same way
    };
    // The rows run in order against one user, so each look-up has to show its own row's values,
    // not those of an earlier row.
    for (const Case &k : cases) {
        EXPECT_EQ(c->ask("L", id + ",pw," + k.fields), "L1127.0.0.1") << k.fields.constData();
        const ParsedFields f = ParseFields(c->ask("W#", id).mid(1));
        EXPECT_EQ(f[3], k.ipShown) << k.fields.constData();
        EXPECT_EQ(f[4], k.status) << k.fields.constData();
        EXPECT_EQ(f[5], k.mood) << k.fields.constData();
    }
}

TEST_F(Requests, LoginRefusals) {
    startServer();
    auto c = connect();
    const QByteArray id = registerUser(*c, "frank", "pw");
    // In turn: a wrong password, an unknown id, five fields, seven fields, status 3, an empty
    // body, a non-numeric id and an empty password; status 3 is refused even though 1, 2 and 4 are
    // accepted in the test above.
    for (const QByteArray &body : QByteArrayList{
             id + ",wrong,2,1,,1", "424242,pw,2,1,,1", id + ",pw,2,1,", id + ",pw,2,1,,1,x",
             id + ",pw,3,1,,1", QByteArray(), "x,pw,2,1,,1", id + ",,2,1,,1"})
        EXPECT_EQ(c->ask("L", body), "L0") << body.constData();
    // Nothing was stored by the refusals.
    EXPECT_EQ(ParseFields(c->ask("W#", id).mid(1))[4], "1");
}

TEST_F(Requests, UpdateProfileStoresTheEmail) {
    startServer();
    auto c = connect();
    const QByteArray id = registerUser(*c, "gina", "pw");
    EXPECT_EQ(c->ask("U", id + ",pw,gina@example.org"), "U1");
    EXPECT_EQ(ParseFields(c->ask("WU", "gina").mid(1))[7], "gina@example.org");
    // Registering an existing name again with its password returns the stored e-mail as the third
    // field.
    EXPECT_EQ(c->ask("R", "gina,pw"), "R2" + id + ",gina,gina@example.org");

    EXPECT_EQ(c->ask("U", id + ",wrong,x@y"), "U0");
    EXPECT_EQ(c->ask("U", "777777,pw,x@y"), "U0");
    // A wrong field count answers U2 followed by a text, unlike the bare U0 given for a failed
    // password or an unknown id.
    for (const QByteArray &body : QByteArrayList{id + ",pw", id + ",pw,a,b", QByteArray()}) {
        const QByteArray reply = c->ask("U", body);
        EXPECT_TRUE(reply.startsWith("U2") && reply.size() > 2) << reply.constData();
    }
    // None of the refused updates touched the e-mail that was stored before.
    EXPECT_EQ(ParseFields(c->ask("WU", "gina").mid(1))[7], "gina@example.org");
}

// A name, address or e-mail with a control character in it is never stored: a client writes
// names into its settings file, where a line break starts a setting of the sender's choosing.
TEST_F(Requests, NamesAddressesAndEmailsWithControlCharactersAreRefused) {
    startServer();
    auto c = connect();
    const QByteArray id = registerUser(*c, "Fay", "pw");
    // Each string is tried in all four places; DEL (0x7f) and tab count as control characters here
    // as well.
    const QByteArray controls[] = {
        "\r\nDirectoryServer=evil", "\n", "\r", "\x01", "\x1f", "\x7f", "\t"};
    for (const QByteArray &bad : controls) {
        SCOPED_TRACE(bad.toHex().constData());
        EXPECT_EQ(c->ask("R", "Mal" + bad + "lory,pw"), "R3");
        EXPECT_EQ(c->ask("WU", "Mal" + bad + "lory"), "N");
        EXPECT_EQ(c->ask("L", id + ",pw,2,5,10.0.0.1" + bad + ",0"), "L0");
        // The refusal of an e-mail is the only one of the four that carries a text, and that text
        // is fixed.
        EXPECT_EQ(c->ask("U", id + ",pw,fay@example.org" + bad),
                  "U2The e-mail address may not hold control characters.");
    }
    // Nothing of it was stored: never logged in, no e-mail.
    const ParsedFields f = ParseFields(c->ask("W#", id).mid(1));
    ASSERT_EQ(f.count(), 7);
    EXPECT_EQ(f[3], "");
    EXPECT_EQ(f[4], "1");
    EXPECT_EQ(f[7], "");
    EXPECT_TRUE(logHas("control character in the name"));
    // Ordinary text beyond ASCII is a name like any other.
    EXPECT_TRUE(c->ask("R", "J\xf6rg,pw").startsWith("R1"));
}

// The store is filled directly, so it holds control characters the server itself would refuse;
// when replying, the server drops those characters instead of refusing the record, as the expected
// reply shows without the \r\n and \x01.
TEST_F(Requests, RepliesNeverCarryControlCharactersAStoreStillHolds) {
    qint64 id = 0, pat = 0;
    {
        QString error;
        auto store = SqliteUserStore::Open(dbPath(), &error);
        ASSERT_TRUE(store) << error.toStdString();
        const QByteArray hash = PasswordHasher::HashNow("pw", PasswordHasher::Limits::Minimum());
        ASSERT_EQ(store->addUser("Old\r\nName", hash, 1700000000, &id, &error),
                  UserStore::AddResult::Added);
        // The arguments are status 2, mood 3, an address and a time; the expected look-up below
        // shows them as "2,3".
        ASSERT_TRUE(store->updateLogin(id, 2, 3, "10.0.0.9\n", 1700000000, &error));
        ASSERT_TRUE(store->updateEmail(id, "o@x\r\nDirectoryServer=evil\x01", &error));
        ASSERT_EQ(store->addUser("Pat", hash, 1700000000, &pat, &error),
                  UserStore::AddResult::Added);
        ASSERT_TRUE(store->updateEmail(pat, "pat@x\ry", &error));
    }
    // The store opened in the block above has gone out of scope before the server opens the same
    // file.
    startServer();
    auto c = connect();
    const QByteArray idText = QByteArray::number(id);
    const QByteArray found = c->ask("W#", idText);
    EXPECT_EQ(found, "Q" + idText +
                         ",OldName,10.0.0.9,2,3,2023-11-14 22:13:20 UTC,o@xDirectoryServer=evil");
    // Registering a name again answers with the stored e-mail, cleaned.
    EXPECT_EQ(c->ask("R", "pat,pw"), "R2" + QByteArray::number(pat) + ",Pat,pat@xy");
}

TEST_F(Requests, ChangePasswordNeedsTheOldOneAndANewOne) {
    startServer();
    auto c = connect();
    const QByteArray id = registerUser(*c, "hank", "old");
    // A wrong old password, an empty new one, a missing new one, an unknown id and an extra field
    // each answer P0; the reply code for C is P.
    for (const QByteArray &body : QByteArrayList{id + ",wrong,new", id + ",old,", id + ",old",
                                                 "555555,old,new", id + ",old,new,x"})
        EXPECT_EQ(c->ask("C", body), "P0") << body.constData();
    EXPECT_EQ(c->ask("C", id + ",old,new"), "P1");
    // After P1 the old password no longer logs in and the new one does.
    EXPECT_EQ(c->ask("L", id + ",old,2,1,,1"), "L0");
    EXPECT_EQ(c->ask("L", id + ",new,2,1,,1"), "L1127.0.0.1");
}

TEST_F(Requests, PasswordsAreStoredHashedAndNeverLogged) {
    startServer();
    auto c = connect();
    const QByteArray id = registerUser(*c, "ivy", "Sekrit-4417");
    EXPECT_EQ(c->ask("L", id + ",Sekrit-4417,2,1,,1"), "L1127.0.0.1");
    EXPECT_EQ(c->ask("C", id + ",Sekrit-4417,Other-9981"), "P1");
    stopServer();

    QByteArray stored;
    // The -wal file is read as well, since with SQLite's write-ahead log a committed write may
    // still sit only there.
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        QFile file(dbPath() + suffix);
        if (file.open(QIODevice::ReadOnly)) stored += file.readAll();
    }
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_TRUE(stored.contains("$argon2id$"));
    EXPECT_FALSE(stored.contains("Sekrit-4417"));
    EXPECT_FALSE(stored.contains("Other-9981"));
    // The log names the request by its code and the id, but holds neither password.
    EXPECT_TRUE(logHas("L id=" + QString::fromLatin1(id)));
    EXPECT_TRUE(m_log.filter("Sekrit").isEmpty());
    EXPECT_TRUE(m_log.filter("Other-9981").isEmpty());
}

TEST_F(Requests, ManyRequestsOnOneConnectionAnswerInOrder) {
    startServer();
    auto c = connect();
    const QByteArray id = registerUser(*c, "jo", "pw");
    // A login (answered after its hash) then look-ups that are ready at once, all in one
    // write and so in one read: the replies still come in request order.
    c->sendRaw(EncipheredPacket("L", id + ",pw,2,4,,1") + EncipheredPacket("W#", id) +
               EncipheredPacket("R", "jo,pw") + EncipheredPacket("WU", "nobody"));
    // L needs a hash and so is ready later than the look-ups behind it, yet its reply still comes
    // first.
    EXPECT_EQ(c->next(), "L1127.0.0.1");
    const QByteArray q = c->next();
    // Status 2 and mood 4 from this login are already visible to the look-up that came in the same
    // read.
    EXPECT_TRUE(q.startsWith("Q" + id + ",jo,127.0.0.1,2,4,")) << q.constData();
    EXPECT_EQ(c->next(), "R2" + id + ",jo,");
    EXPECT_EQ(c->next(), "N");
}

TEST_F(Requests, StoreFailureAnswersR4WithText) {
    // A store whose every call fails, as a full disk or a broken file would.
    class BrokenStore : public UserStore {
        std::optional<UserRecord> findById(qint64, QString *e) override { return fail(e); }
        std::optional<UserRecord> findByName(QByteArrayView, QString *e) override {
            return fail(e);
        }
        AddResult addUser(QByteArrayView, QByteArrayView, qint64, qint64 *, QString *e) override {
            fail(e);
            return AddResult::Failed;
        }
        bool updateLogin(qint64, int, int, QByteArrayView, qint64, QString *e) override {
            return fail(e).has_value();
        }
        bool updateEmail(qint64, QByteArrayView, QString *e) override {
            return fail(e).has_value();
        }
        bool updatePasswordHash(qint64, QByteArrayView, QString *e) override {
            return fail(e).has_value();
        }
        // This is shared by all the overrides; its empty result turns into false for the bool
        // ones.
        static std::optional<UserRecord> fail(QString *e) {
            *e = QStringLiteral("disk I/O error");
            return std::nullopt;
        }
    };
    startServer(std::make_unique<BrokenStore>(), TestOptions());
    auto c = connect();
    const QByteArray reply = c->ask("R", "kim,pw");
    // A store failure during registration answers R4 followed by a text of the server's own.
    EXPECT_TRUE(reply.startsWith("R4") && reply.size() > 2) << reply.constData();
    EXPECT_FALSE(reply.contains("disk")) << "the store's own error stays in the log";
    EXPECT_TRUE(logHas("disk I/O error"));
    // A failed store during a look-up or a login answers like not found or refused: N and L0.
    EXPECT_EQ(c->ask("W#", "1"), "N");
    EXPECT_EQ(c->ask("L", "1,pw,2,1,,1"), "L0");
}

}  // namespace
}  // namespace quorvex::directory::test

namespace quorvex::directory::test {
namespace {

TEST_F(Requests, LookUpOnAnotherConnectionDoesNotWaitForALoginsHash) {
    DirectoryServer::Options o = TestOptions();
    // Default limits make each hash slow enough that, with one hash thread, the login is still
    // hashing while the look-up is sent.
    o.hashLimits = PasswordHasher::Limits::Default();  // a hash that takes a while
    o.hashThreads = 1;
    startServer(o);
    auto setup = connect();
    const QByteArray id = registerUser(*setup, "ruth", "pw");

    auto loginClient = connect();
    auto lookupClient = connect();
    loginClient->send("L", id + ",pw,2,1,,1");
    lookupClient->send("W#", id);
    // The look-up is answered while the login's hash is still running.
    EXPECT_TRUE(lookupClient->next().startsWith("Q" + id));
    // The look-up came back while the login was still unanswered.
    EXPECT_EQ(loginClient->unreadReplies(), 0);
    EXPECT_EQ(loginClient->next(), "L1127.0.0.1");
}

}  // namespace
}  // namespace quorvex::directory::test
