/*
 * Keeps users and the shared failed-check throttle in PostgreSQL, through one libpq connection per
 * store object. Open connects, creates or upgrades the schema under an advisory lock and then
 * prepares every statement; later calls go through exec, which reconnects after a growing backoff
 * and reruns a statement once when the connection was lost. Parameters and results travel in
 * binary form, built by Params and read back by the Int8At, Int4At and BytesAt helpers, and error
 * messages are scrubbed of the URI's password. Stores in one pool can share a PgConnectionState,
 * so a successful reconnect by one lets the others retry at once.
 */
#include "pguserstore.h"

#include <libpq-fe.h>

#include <QRegularExpression>
#include <QtEndian>
#include <chrono>

namespace quorvex::directory {

namespace {

// Parameter type OIDs of the built-in types this store sends.
constexpr Oid kInt8 = 20, kInt4 = 23, kBytea = 17;

// After a failed connect the next attempt waits 100 ms, then twice as long after each further
// failure, up to 2000 ms: 100, 200, 400, 800, 1600, 2000, 2000.
constexpr int kFirstBackoffMs = 100, kMaxBackoffMs = 2000;

// Monotonic milliseconds for backoff times and the shared lastUpMs, so changes to the wall clock
// cannot shift them.
qint64 SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Two servers starting on an empty database at once must not both create the schema.
constexpr char kSchemaLock[] = "SELECT pg_advisory_xact_lock(7402661)";

// Each entry takes the schema from the version before it to its own number; a release that
// changes the schema appends one, and an older database is brought up step by step.
const char *const kMigrations[] = {
    // 1: users, their name keys and the shared throttle
    "CREATE SEQUENCE users_id_seq;"
    "CREATE TABLE users ("
    " id bigint PRIMARY KEY DEFAULT nextval('users_id_seq'),"
    " name bytea NOT NULL,"
    " name_key bytea NOT NULL,"
    " password_hash bytea NOT NULL,"
    " email bytea NOT NULL DEFAULT '',"
    " ip bytea NOT NULL DEFAULT '',"
    " presence integer NOT NULL DEFAULT 1,"
    " mood integer NOT NULL DEFAULT 2,"
    " last_update bigint NOT NULL,"
    " registered bigint NOT NULL);"
    "ALTER SEQUENCE users_id_seq OWNED BY users.id;"
    "CREATE UNIQUE INDEX users_name_key ON users (name_key);"
    "CREATE TABLE failed_checks ("
    " address bytea PRIMARY KEY,"
    " failures integer NOT NULL,"
    " window_start timestamptz NOT NULL,"
    " blocked_until timestamptz NOT NULL);",
};
// createOrUpgradeSchema runs kMigrations[v] for each version v below kSchemaVersion, so the array
// must hold exactly one entry per version.
static_assert(std::size(kMigrations) == PgUserStore::kSchemaVersion);

// One prepared statement: its name, its SQL and its parameter type OIDs, which end at the first 0
// or after the sixth entry; entries not listed are zero-initialised.
struct StatementText {
    const char *name;
    const char *sql;
    Oid types[6];  // up to the first 0
};

#define QX_SELECT \
    "SELECT id, name, password_hash, email, ip, presence, mood, last_update FROM users"
// QX_AGO(p) and QX_AHEAD(p) give the moment p milliseconds before or after now, where p is a
// parameter placeholder; clock_timestamp() is the real time of the call, not the start of the
// transaction.
#define QX_AGO(p) "clock_timestamp() - make_interval(secs => " p "::double precision / 1000)"
#define QX_AHEAD(p) "clock_timestamp() + make_interval(secs => " p "::double precision / 1000)"

// exec finds a statement as kStatementText[st], so the entries must stay in the order of the
// Statement values. Example for fail_known with a 60000 ms window: a row whose window began 70 s
// ago restarts at 1 failure with a new window, while one begun 10 s ago goes up by one. fail_new
// sets blocked_until to -infinity, so a fresh row is never blocked.
const StatementText kStatementText[] = {
    {"by_id", QX_SELECT " WHERE id = $1", {kInt8}},
    {"by_name", QX_SELECT " WHERE name_key = $1", {kBytea}},
    // A name taken meanwhile by another server ends in no row rather than an error.
    {"add",
     "INSERT INTO users (name, name_key, password_hash, last_update, registered)"
     " VALUES ($1, $2, $3, $4, $4) ON CONFLICT (name_key) DO NOTHING RETURNING id",
     {kBytea, kBytea, kBytea, kInt8}},
    {"login",
     "UPDATE users SET presence = $2, mood = $3, ip = $4, last_update = $5 WHERE id = $1",
     {kInt8, kInt4, kInt4, kBytea, kInt8}},
    {"email", "UPDATE users SET email = $2 WHERE id = $1", {kInt8, kBytea}},
    {"hash", "UPDATE users SET password_hash = $2 WHERE id = $1", {kInt8, kBytea}},
    {"blocked",
     "SELECT 1 FROM failed_checks WHERE address = $1 AND blocked_until > clock_timestamp()",
     {kBytea}},
    // Failures count within a window that starts at the first of them; the row lock of the
    // update makes concurrent failures from two servers count both.
    {"fail_known",
     "UPDATE failed_checks SET"
     " failures = CASE WHEN window_start <= " QX_AGO(
         "$2") " THEN 1 ELSE failures + 1 END,"
               " window_start = CASE WHEN window_start <= " QX_AGO(
                   "$2") " THEN clock_timestamp() ELSE window_start END"
                         " WHERE address = $1 RETURNING failures",
     {kBytea, kInt8}},
    // A new address gets a row only while the table is below its bound.
    {"fail_new",
     "INSERT INTO failed_checks AS f (address, failures, window_start, blocked_until)"
     " SELECT $1, 1, clock_timestamp(), '-infinity' WHERE (SELECT count(*) FROM failed_checks) < $2"
     " ON CONFLICT (address) DO UPDATE SET failures = f.failures + 1 RETURNING failures",
     {kBytea, kInt8}},
    {"block",
     "UPDATE failed_checks SET failures = 0, window_start = clock_timestamp(),"
     " blocked_until = " QX_AHEAD("$2") " WHERE address = $1",
     {kBytea, kInt8}},
    {"forget",
     "DELETE FROM failed_checks WHERE window_start <= " QX_AGO(
         "$1") " AND blocked_until <= clock_timestamp()",
     {kInt8}},
    {"ping", "SELECT 1", {}},
};

#undef QX_SELECT
#undef QX_AGO
#undef QX_AHEAD

// A NULL or wrongly sized column reads as 0 instead of reading past the value; the bytes are
// big-endian because results are requested in binary.
qint64 Int8At(const PGresult *r, int row, int col) {
    if (PQgetlength(r, row, col) != 8) return 0;
    return qFromBigEndian<qint64>(PQgetvalue(r, row, col));
}
int Int4At(const PGresult *r, int row, int col) {
    if (PQgetlength(r, row, col) != 4) return 0;
    return qFromBigEndian<qint32>(PQgetvalue(r, row, col));
}
// A binary bytea comes back as raw bytes, so the reported length, not a terminating NUL, bounds
// the copy.
QByteArray BytesAt(const PGresult *r, int row, int col) {
    return QByteArray(PQgetvalue(r, row, col), PQgetlength(r, row, col));
}

}  // namespace

// Parameters in binary form: bytes go in unchanged, whatever they hold.
class PgUserStore::Params {
public:
    // int8 and int4 parameters go out as 8 and 4 big-endian bytes, the binary form of those types.
    Params &add(qint64 v) {
        QByteArray b(8, Qt::Uninitialized);
        qToBigEndian(v, b.data());
        return push(std::move(b));
    }
    Params &add(int v) {
        QByteArray b(4, Qt::Uninitialized);
        qToBigEndian(static_cast<qint32>(v), b.data());
        return push(std::move(b));
    }
    Params &add(QByteArrayView v) { return push(v.toByteArray()); }

    int count() const { return static_cast<int>(m_data.size()); }
    const char *const *values() const { return m_values.data(); }
    const int *lengths() const { return m_lengths.data(); }
    const int *formats() const { return m_formats.data(); }

private:
    // Each value is stored in m_data and m_values is rebuilt from it, so values() lists the
    // current data of every element in order; every format is 1, binary.
    Params &push(QByteArray b) {
        m_data.push_back(std::move(b));
        m_values.clear();
        for (const QByteArray &d : m_data) m_values.push_back(d.constData());
        m_lengths.push_back(static_cast<int>(m_data.back().size()));
        m_formats.push_back(1);
        return *this;
    }
    std::vector<QByteArray> m_data;
    std::vector<const char *> m_values;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
};

// Owns one result; empty when the statement failed.
struct PgUserStore::Result {
    // Move assignment swaps, so the result this object held before is cleared by the moved-from
    // object's destructor.
    PGresult *r = nullptr;
    QByteArray state;  // the SQLSTATE of a failure
    Result() = default;
    Result(Result &&o) noexcept : r(std::exchange(o.r, nullptr)), state(std::move(o.state)) {}
    Result &operator=(Result &&o) noexcept {
        std::swap(r, o.r);
        std::swap(state, o.state);
        return *this;
    }
    ~Result() { PQclear(r); }
    explicit operator bool() const { return r != nullptr; }
    int rows() const { return r ? PQntuples(r) : 0; }
};

bool PgUserStore::IsUri(QStringView value) {
    return value.startsWith(u"postgresql://") || value.startsWith(u"postgres://");
}

QString PgUserStore::Redacted(QStringView uri) {
    static const QRegularExpression userInfo(QStringLiteral("^([a-z]+://[^:@/?]*):[^@/?]*@"));
    static const QRegularExpression query(QStringLiteral("([?&]password=)[^&]*"));
    QString out = uri.toString();
    out.replace(userInfo, QStringLiteral("\\1:***@"));
    out.replace(query, QStringLiteral("\\1***"));
    return out;
}

QByteArray PgUserStore::NameKey(QByteArrayView name) {
    // Folds only ASCII A to Z and leaves every other byte as it is, so "AbC" and "abc" share a key
    // and collide on the unique index, while case differences outside ASCII do not.
    QByteArray key = name.toByteArray();
    for (char &c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

PgUserStore::PgUserStore(QByteArray uri, std::shared_ptr<PgConnectionState> shared)
    : m_uri(std::move(uri)), m_shared(std::move(shared)) {
    // Parsing up front tells connectNow whether the URI can be used at all, and captures its
    // password so that clean() can cut it out of libpq messages.
    if (PQconninfoOption *options = PQconninfoParse(m_uri.constData(), nullptr)) {
        m_uriReadable = true;
        for (PQconninfoOption *o = options; o->keyword; ++o)
            if (qstrcmp(o->keyword, "password") == 0 && o->val) m_secret = o->val;
        PQconninfoFree(options);
    }
}

std::unique_ptr<PgUserStore> PgUserStore::Create(const QByteArray &uri,
                                                 std::shared_ptr<PgConnectionState> shared) {
    return std::unique_ptr<PgUserStore>(new PgUserStore(uri, std::move(shared)));
}

std::unique_ptr<PgUserStore> PgUserStore::Open(const QByteArray &uri, QString *error,
                                               std::shared_ptr<PgConnectionState> shared) {
    // Any failing step returns null with error set, and the store and its connection are
    // destroyed.
    std::unique_ptr<PgUserStore> store = Create(uri, std::move(shared));
    // The statements can only be prepared once the tables exist.
    if (!store->connectNow(error, false) || !store->createOrUpgradeSchema(error) ||
        !store->prepareAll(error))
        return nullptr;
    return store;
}

PgUserStore::~PgUserStore() { drop(); }

void PgUserStore::drop() {
    PQfinish(m_conn);
    m_conn = nullptr;
}

QString PgUserStore::clean(QString message) const {
    // Masks the password wherever libpq quotes it; simplified() folds the message's line breaks
    // into single spaces so it fits on one log line.
    if (!m_secret.isEmpty()) message.replace(QString::fromUtf8(m_secret), QStringLiteral("***"));
    return message.simplified();
}

bool PgUserStore::connected(QString *why) const {
    // A connection whose status is not CONNECTION_OK counts as down even while m_conn is set; why
    // then gets the last connect error, or "connection lost" if none was recorded.
    const bool up = m_conn && PQstatus(m_conn) == CONNECTION_OK;
    if (!up && why)
        *why =
            m_lastConnectError.isEmpty() ? QStringLiteral("connection lost") : m_lastConnectError;
    return up;
}

bool PgUserStore::prepareAll(QString *error) {
    for (const StatementText &st : kStatementText) {
        // Counts the parameter types up to the first 0: login has five, ping none.
        int types = 0;
        while (types < 6 && st.types[types] != 0) ++types;
        // Prepared statements belong to the session, so each new connection has to prepare all of
        // them again.
        PGresult *r = PQprepare(m_conn, st.name, st.sql, types, st.types);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) {
            *error = clean(QString::fromUtf8(PQerrorMessage(m_conn)));
            return false;
        }
    }
    return true;
}

bool PgUserStore::connectNow(QString *error, bool prepare) {
    // The previous connection is closed first, so after this call m_conn is either the new
    // connection or null.
    drop();
    if (!m_uriReadable) {
        // libpq's own complaint may quote the URI, password and all.
        *error = QStringLiteral("the connection URI cannot be read");
        m_lastConnectError = *error;
        return false;
    }
    // A short connect time-out unless the URI names its own: a worker waiting on a dead host
    // holds back every request queued behind it.
    const char *keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    // With expand_dbname 1, the URI in dbname is expanded and the settings it names override the
    // earlier keys, so connect_timeout 5 and the application name apply only where the URI gives
    // none.
    const char *values[] = {"5", "quorvex-directory", m_uri.constData(), nullptr};
    m_conn = PQconnectdbParams(keys, values, 1);
    bool ok = m_conn && PQstatus(m_conn) == CONNECTION_OK;
    // Replies wait for durable writes, whatever the database's default says.
    ok = ok && run("SET synchronous_commit TO on", error) &&
         run("SET client_min_messages TO warning", error);
    // Open passes false and prepares after the schema step instead.
    ok = ok && (!prepare || prepareAll(error));
    const qint64 now = SteadyMs();
    if (!ok) {
        m_lastConnectError =
            clean(QString::fromUtf8(m_conn ? PQerrorMessage(m_conn) : "out of memory"));
        *error = QStringLiteral("database unreachable: ") + m_lastConnectError;
        drop();
        // m_failedAtMs lets ensureConnected tell whether another store has connected since this
        // failure.
        m_backoffMs = m_backoffMs ? std::min(m_backoffMs * 2, kMaxBackoffMs) : kFirstBackoffMs;
        m_failedAtMs = now;
        m_nextAttemptMs = now + m_backoffMs;
        return false;
    }
    // Success clears the backoff and stamps the shared state, so stores still waiting out their
    // own backoff can retry at once.
    m_backoffMs = 0;
    m_nextAttemptMs = 0;
    if (m_shared) m_shared->lastUpMs = now;
    return true;
}

bool PgUserStore::ensureConnected(QString *error) {
    if (connected()) return true;
    const qint64 now = SteadyMs();
    // True when another store on the shared state connected after this one last failed, a sign
    // that the database is back.
    const bool otherGotThrough = m_shared && m_shared->lastUpMs.load() > m_failedAtMs;
    // Skips the attempt only when there is no connection, the backoff window is still open and
    // nothing shows recovery; a connection that exists but has gone bad is reconnected at once.
    if (m_conn == nullptr && now < m_nextAttemptMs && !otherGotThrough) {
        *error = QStringLiteral("database unreachable: ") + m_lastConnectError;
        return false;
    }
    return connectNow(error);
}

bool PgUserStore::run(const char *sql, QString *error) {
    // Runs parameterless SQL text for session settings and transaction control; any error is
    // scrubbed of the password.
    PGresult *r = PQexec(m_conn, sql);
    const ExecStatusType s = PQresultStatus(r);
    const bool ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    if (!ok) *error = clean(QString::fromUtf8(PQerrorMessage(m_conn)));
    PQclear(r);
    return ok;
}

PgUserStore::Result PgUserStore::exec(Statement st, const Params &p, QString *error) {
    Result result;
    // A connection the database dropped (a restart, a failover) shows only when used: the
    // statement then runs once more on a fresh one. Every statement here may run twice.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Returns an empty Result with error set while the store is still backing off or cannot
        // connect.
        if (!ensureConnected(error)) return result;
        PGresult *r = PQexecPrepared(m_conn, kStatementText[st].name, p.count(), p.values(),
                                     p.lengths(), p.formats(), 1);
        const ExecStatusType s = PQresultStatus(r);
        if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) {
            result.r = r;
            return result;
        }
        const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        result.state = state ? QByteArray(state) : QByteArray();
        *error = clean(QString::fromUtf8(PQerrorMessage(m_conn)));
        PQclear(r);
        // With the connection still up, the failure came from the statement itself and is returned
        // without a retry. Otherwise the connection is dropped and the loop reconnects with no
        // backoff, since m_nextAttemptMs is 0 after a successful connect.
        if (PQstatus(m_conn) == CONNECTION_OK) return result;
        m_lastConnectError = *error;
        drop();
    }
    return result;
}

bool PgUserStore::createOrUpgradeSchema(QString *error) {
    // The check and the migrations form one transaction, so the advisory lock is held until COMMIT
    // or ROLLBACK; a second server waits, then finds the schema already at this version.
    if (!run("BEGIN", error)) return false;
    auto fail = [&] {
        QString ignored;
        run("ROLLBACK", &ignored);
        return false;
    };
    if (!run(kSchemaLock, error) ||
        !run("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)", error))
        return fail();
    // Read after the lock is taken, so it sees the version committed by any server that held the
    // lock before.
    PGresult *r = PQexec(m_conn, "SELECT version FROM schema_version");
    int version = 0;
    const bool read = PQresultStatus(r) == PGRES_TUPLES_OK;
    const bool empty = read && PQntuples(r) == 0;
    // An empty table means version 0. Example: version 0 with kSchemaVersion 1 runs kMigrations[0]
    // and then inserts the version row.
    if (read && !empty) version = atoi(PQgetvalue(r, 0, 0));
    PQclear(r);
    if (!read) {
        *error = clean(QString::fromUtf8(PQerrorMessage(m_conn)));
        return fail();
    }
    if (version > kSchemaVersion) {
        *error = QStringLiteral(
                     "database schema version %1 is not known to this program (it "
                     "knows %2)")
                     .arg(version)
                     .arg(kSchemaVersion);
        return fail();
    }
    for (int v = version; v < kSchemaVersion; ++v)
        if (!run(kMigrations[v], error)) return fail();
    const QByteArray setVersion =
        (empty ? "INSERT INTO schema_version VALUES (" : "UPDATE schema_version SET version = (") +
        QByteArray::number(kSchemaVersion) + ')';
    if (version != kSchemaVersion && !run(setVersion.constData(), error)) return fail();
    return run("COMMIT", error);
}

std::optional<UserRecord> PgUserStore::findOne(Statement st, const Params &p, QString *error) {
    const Result r = exec(st, p, error);
    // A failed statement also gives nullopt, with error set.
    if (r.rows() == 0) return std::nullopt;
    UserRecord user;
    user.id = Int8At(r.r, 0, 0);
    user.name = BytesAt(r.r, 0, 1);
    user.passwordHash = BytesAt(r.r, 0, 2);
    user.email = BytesAt(r.r, 0, 3);
    user.ip = BytesAt(r.r, 0, 4);
    user.presence = Int4At(r.r, 0, 5);
    user.mood = Int4At(r.r, 0, 6);
    user.lastUpdate = Int8At(r.r, 0, 7);
    return user;
}

std::optional<UserRecord> PgUserStore::findById(qint64 id, QString *error) {
    return findOne(ById, Params().add(id), error);
}

std::optional<UserRecord> PgUserStore::findByName(QByteArrayView name, QString *error) {
    // Looks up by the folded key, so ASCII case in the name does not matter.
    return findOne(ByName, Params().add(QByteArrayView(NameKey(name))), error);
}

UserStore::AddResult PgUserStore::addUser(QByteArrayView name, QByteArrayView passwordHash,
                                          qint64 now, qint64 *id, QString *error) {
    const QByteArray key = NameKey(name);
    const Result r =
        exec(Add, Params().add(name).add(QByteArrayView(key)).add(passwordHash).add(now), error);
    if (!r) return AddResult::Failed;
    // ON CONFLICT DO NOTHING returns no row when the name key already exists, including a key
    // another server inserted meanwhile.
    if (r.rows() == 0) return AddResult::NameTaken;
    *id = Int8At(r.r, 0, 0);
    return AddResult::Added;
}

bool PgUserStore::runUpdate(Statement st, const Params &p, QString *error) {
    // Success means the statement ran; an UPDATE that matched no row still counts.
    return static_cast<bool>(exec(st, p, error));
}

bool PgUserStore::updateLogin(qint64 id, int presence, int mood, QByteArrayView ip, qint64 now,
                              QString *error) {
    return runUpdate(Login, Params().add(id).add(presence).add(mood).add(ip).add(now), error);
}

bool PgUserStore::updateEmail(qint64 id, QByteArrayView email, QString *error) {
    return runUpdate(Email, Params().add(id).add(email), error);
}

bool PgUserStore::updatePasswordHash(qint64 id, QByteArrayView passwordHash, QString *error) {
    return runUpdate(Hash, Params().add(id).add(passwordHash), error);
}

std::optional<bool> PgUserStore::addressBlocked(QByteArrayView address, QString *error) {
    const Result r = exec(Blocked, Params().add(address), error);
    if (!r) return std::nullopt;
    return r.rows() > 0;
}

std::optional<bool> PgUserStore::recordFailedCheck(QByteArrayView address,
                                                   const Throttle::Options &rules, QString *error) {
    // Gives nullopt on a database error, false when the address is still below the threshold or
    // could not be counted, and true when this failure reached rules.failures and the address was
    // just blocked.
    Result r = exec(FailKnown, Params().add(address).add(rules.windowMs), error);
    if (!r) return std::nullopt;
    // No row means the address has no entry yet, so fail_new adds one while the table holds fewer
    // than rules.maxAddresses rows.
    if (r.rows() == 0) {
        const Params add = Params().add(address).add(qint64(rules.maxAddresses));
        r = exec(FailNew, add, error);
        if (r && r.rows() == 0) {
            // Full: forget addresses with nothing recent, as the in-memory throttle does,
            // and try once more. Still full means this address goes uncounted.
            if (!exec(Forget, Params().add(rules.windowMs), error)) return std::nullopt;
            r = exec(FailNew, add, error);
        }
        if (!r) return std::nullopt;
        if (r.rows() == 0) return false;
    }
    // Example: with rules.failures 5, the fifth failure in one window returns 5 and blocks; block
    // also resets the count to 0 and starts a new window.
    if (Int4At(r.r, 0, 0) < rules.failures) return false;
    if (!exec(Block, Params().add(address).add(rules.blockMs), error)) return std::nullopt;
    return true;
}

bool PgUserStore::ping(QString *error) { return static_cast<bool>(exec(Ping, Params(), error)); }

bool PgUserStore::importUsers(const std::vector<UserRecord> &users, qint64 lastId, QString *error) {
    // The import is a single transaction, so a failed insert leaves no imported user behind.
    if (!ensureConnected(error) || !run("BEGIN", error)) return false;
    auto fail = [&] {
        QString ignored;
        run("ROLLBACK", &ignored);
        return false;
    };
    // EXCLUSIVE mode lets others read users but not write them until COMMIT, so no user can be
    // added between the emptiness check and the inserts.
    if (!run("LOCK TABLE users IN EXCLUSIVE MODE", error)) return fail();
    PGresult *r = PQexec(m_conn, "SELECT 1 FROM users LIMIT 1");
    const bool read = PQresultStatus(r) == PGRES_TUPLES_OK;
    const bool hasUsers = read && PQntuples(r) > 0;
    PQclear(r);
    if (!read) {
        *error = clean(QString::fromUtf8(PQerrorMessage(m_conn)));
        return fail();
    }
    if (hasUsers) {
        *error = QStringLiteral(
            "the database already holds users; import only into an empty "
            "directory");
        return fail();
    }
    const char *insert =
        "INSERT INTO users (id, name, name_key, password_hash, email, ip, presence, mood,"
        " last_update, registered) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $9)";
    // Sent unprepared, because no prepared statement inserts explicit IDs; the types follow the
    // order of the Params below.
    const Oid types[] = {kInt8, kBytea, kBytea, kBytea, kBytea, kBytea, kInt4, kInt4, kInt8};
    qint64 highest = lastId;
    for (const UserRecord &u : users) {
        const QByteArray key = NameKey(u.name);
        Params p;
        p.add(u.id)
            .add(QByteArrayView(u.name))
            .add(QByteArrayView(key))
            .add(QByteArrayView(u.passwordHash))
            .add(QByteArrayView(u.email))
            .add(QByteArrayView(u.ip))
            .add(u.presence)
            .add(u.mood)
            .add(u.lastUpdate);
        PGresult *ins =
            PQexecParams(m_conn, insert, p.count(), types, p.values(), p.lengths(), p.formats(), 1);
        const bool ok = PQresultStatus(ins) == PGRES_COMMAND_OK;
        PQclear(ins);
        if (!ok) {
            *error = QStringLiteral("user %1: %2")
                         .arg(u.id)
                         .arg(clean(QString::fromUtf8(PQerrorMessage(m_conn))));
            return fail();
        }
        highest = std::max(highest, u.id);
    }
    // The counter never goes back: IDs the old directory handed out stay used.
    if (highest > 0) {
        // setval also marks the sequence as called, so nextval gives the value plus one, and
        // GREATEST keeps any higher value already handed out. Example: highest 42 on a fresh
        // sequence makes the next ID 43.
        const QByteArray setval = "SELECT setval('users_id_seq', GREATEST(" +
                                  QByteArray::number(highest) +
                                  ", (SELECT CASE WHEN is_called THEN last_value ELSE 0 END "
                                  "FROM users_id_seq)))";
        if (!run(setval.constData(), error)) return fail();
    }
    return run("COMMIT", error);
}

}  // namespace quorvex::directory
