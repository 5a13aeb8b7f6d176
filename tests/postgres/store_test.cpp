// One set of store tests, run against the SQLite file and against PostgreSQL alike.

#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

#include "passwordhasher.h"
#include "pg_fixture.h"
#include "pguserstore.h"
#include "sqliteuserstore.h"

namespace quorvex::directory::test {
namespace {

// Selects the backend a parameterised test runs against; the suite is instantiated once per value.
enum class Kind { Sqlite, Postgres };

// Each test gets a fresh temporary folder for the SQLite file and a PgDatabase; m_store is the
// store under test, and open() makes more objects on the same data.
class Stores : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The check for PostgreSQL comes before open(), because the PostgreSQL store is opened
        // from m_db's URI.
        if (GetParam() == Kind::Postgres) QX_REQUIRE_POSTGRES(m_db);
        m_store = open();
        ASSERT_TRUE(m_store);
    }
    // A new store object on the same database, as a restart or a second server would have.
    std::unique_ptr<UserStore> open() {
        QString error;
        std::unique_ptr<UserStore> store;
        if (GetParam() == Kind::Sqlite)
            store = SqliteUserStore::Open(m_dir.filePath("users.sqlite"), &error);
        else
            store = PgUserStore::Open(m_db.uri(), &error);
        // EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
        // returning void; callers check the returned pointer themselves.
        EXPECT_TRUE(store) << error.toStdString();
        return store;
    }
    // Adds a user with a hash text built from the name and a last-update time of 1700000000, so
    // tests can check both come back unchanged.
    qint64 add(UserStore &s, QByteArrayView name) {
        qint64 id = 0;
        QString error;
        EXPECT_EQ(
            s.addUser(name, "$argon2id$hash-of-" + name.toByteArray(), 1700000000, &id, &error),
            UserStore::AddResult::Added)
            << error.toStdString();
        return id;
    }

    // Members are destroyed in reverse order, so m_store goes before the database and the folder
    // it uses.
    QTemporaryDir m_dir;
    PgDatabase m_db;
    std::unique_ptr<UserStore> m_store;
};

TEST_P(Stores, NamesAreUniqueInAnyCaseAndKeepTheirBytes) {
    UserStore &s = *m_store;
    const qint64 alice = add(s, "Alice");
    // Bytes outside ASCII and UTF-8 come back unchanged; only A-Z fold.
    const QByteArray odd("Z\xc3\xa9r\xff\x01o", 7);
    const qint64 other = add(s, odd);
    EXPECT_GT(alice, 0);
    // IDs grow with each added user.
    EXPECT_GT(other, alice);

    QString error;
    qint64 id = 0;
    for (const char *taken : {"Alice", "ALICE", "aLiCe"})
        EXPECT_EQ(s.addUser(taken, "h", 1, &id, &error), UserStore::AddResult::NameTaken) << taken;
    // The same bytes with only the ASCII letters Z and o in the other case, so the name counts as
    // taken.
    EXPECT_EQ(s.addUser(QByteArray("z\xc3\xa9R\xff\x01O", 7), "h", 1, &id, &error),
              UserStore::AddResult::NameTaken);
    // Non-ASCII letters do not fold: this is another name.
    EXPECT_EQ(s.addUser(QByteArray("Z\xc3\x89r\xff\x01o", 7), "h", 1, &id, &error),
              UserStore::AddResult::Added);
    // The successful add set id, and it is above every earlier ID.
    EXPECT_GT(id, other);

    // A lookup in any case finds the user and returns the spelling stored at registration.
    for (QByteArrayView name : {QByteArrayView("alice"), QByteArrayView("ALICE")}) {
        const std::optional<UserRecord> u = s.findByName(name, &error);
        ASSERT_TRUE(u) << error.toStdString();
        EXPECT_EQ(u->id, alice);
        EXPECT_EQ(u->name, "Alice");
    }
    const std::optional<UserRecord> byId = s.findById(other, &error);
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->name, odd);
    EXPECT_EQ(byId->passwordHash, "$argon2id$hash-of-" + odd);
    // Presence 1, mood 2 and an empty address are what addUser stores for a new user, since add
    // passes none of them.
    EXPECT_EQ(byId->presence, 1);
    EXPECT_EQ(byId->mood, 2);
    EXPECT_EQ(byId->ip, "");
    EXPECT_EQ(byId->lastUpdate, 1700000000);

    // The final check covers every call that shared error: taken names and misses both leave it
    // empty, so a miss is told apart from a failure.
    EXPECT_FALSE(s.findById(999999, &error));
    EXPECT_FALSE(s.findByName("Alic", &error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

TEST_P(Stores, WritesAreSeenByEveryOtherStoreObjectAtOnce) {
    const qint64 id = add(*m_store, "bea");
    // Opened after the user was added, as a second server would be.
    std::unique_ptr<UserStore> other = open();
    QString error;
    ASSERT_TRUE(m_store->updateLogin(id, 4, 7, "10.1.2.3", 1700000100, &error));
    ASSERT_TRUE(m_store->updateEmail(id, "bea@example.org", &error));
    ASSERT_TRUE(m_store->updatePasswordHash(id, "$argon2id$new", &error));
    // The upper-case lookup through the other object sees all three writes, so no store object
    // answers from its own copy.
    std::optional<UserRecord> u = other->findByName("BEA", &error);
    ASSERT_TRUE(u) << error.toStdString();
    EXPECT_EQ(u->presence, 4);
    EXPECT_EQ(u->mood, 7);
    EXPECT_EQ(u->ip, "10.1.2.3");
    EXPECT_EQ(u->lastUpdate, 1700000100);
    EXPECT_EQ(u->email, "bea@example.org");
    EXPECT_EQ(u->passwordHash, "$argon2id$new");

    // Written through the second object, read through the first; names stay taken for both.
    ASSERT_TRUE(other->updateLogin(id, 1, 3, "", 1700000200, &error));
    u = m_store->findById(id, &error);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->presence, 1);
    EXPECT_EQ(u->mood, 3);
    qint64 ignored = 0;
    EXPECT_EQ(other->addUser("Bea", "h", 1, &ignored, &error), UserStore::AddResult::NameTaken);
    // The ID counter is shared too: an add through the other object still gets a higher ID.
    const qint64 next = add(*other, "cleo");
    EXPECT_GT(next, id);
}

TEST_P(Stores, UsersAndTheIdCounterSurviveReopening) {
    const qint64 first = add(*m_store, "dan");
    // The old object is closed before the new one opens on the same database.
    m_store.reset();
    m_store = open();
    QString error;
    ASSERT_TRUE(m_store->findById(first, &error));
    // The counter survives the reopen: the next ID is still higher.
    EXPECT_GT(add(*m_store, "eve"), first);
}

TEST_P(Stores, SharedThrottleCountsBlocksAndExpires) {
    if (!m_store->keepsThrottle()) {
        // The embedded store leaves the throttle to the server's memory.
        QString error;
        EXPECT_EQ(m_store->addressBlocked("10.0.0.1", &error), std::optional<bool>(false));
        return;
    }
    // Three failures within 60 s block an address for 400 ms, and at most two addresses are
    // tracked.
    Throttle::Options rules;
    rules.failures = 3;
    rules.windowMs = 60 * 1000;
    rules.blockMs = 400;
    rules.maxAddresses = 2;
    std::unique_ptr<UserStore> other = open();
    QString error;
    // recordFailedCheck answers true only for the failure that starts a block, so two failures
    // through two objects stay below the limit.
    EXPECT_EQ(m_store->recordFailedCheck("10.0.0.1", rules, &error), std::optional<bool>(false));
    EXPECT_EQ(other->recordFailedCheck("10.0.0.1", rules, &error), std::optional<bool>(false));
    EXPECT_EQ(other->addressBlocked("10.0.0.1", &error), std::optional<bool>(false));
    // The third failure, wherever it is seen, starts the block for every store object.
    EXPECT_EQ(m_store->recordFailedCheck("10.0.0.1", rules, &error), std::optional<bool>(true))
        << error.toStdString();
    EXPECT_EQ(other->addressBlocked("10.0.0.1", &error), std::optional<bool>(true));
    EXPECT_EQ(m_store->addressBlocked("10.0.0.2", &error), std::optional<bool>(false));

    // Bounded: with two addresses tracked and both recent, a third goes uncounted.
    EXPECT_EQ(m_store->recordFailedCheck("10.0.0.2", rules, &error), std::optional<bool>(false));
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(m_store->recordFailedCheck("10.0.0.3", rules, &error),
                  std::optional<bool>(false));
    EXPECT_EQ(m_store->addressBlocked("10.0.0.3", &error), std::optional<bool>(false));

    // The block runs out.
    QThread::msleep(500);
    // The 500 ms sleep outlasts the 400 ms block, and the other object sees it lifted.
    EXPECT_EQ(other->addressBlocked("10.0.0.1", &error), std::optional<bool>(false));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

// The name generator gives readable test names such as
// BothStores/Stores.UsersAndTheIdCounterSurviveReopening/Sqlite.
INSTANTIATE_TEST_SUITE_P(BothStores, Stores, ::testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                             return info.param == Kind::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace quorvex::directory::test
