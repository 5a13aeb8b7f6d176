/*
 * Keeps directory users in one SQLite file behind the UserStore interface. OpenFile opens the file
 * in WAL mode with full sync, then createOrCheckSchema accepts the known user_version, builds the
 * schema in a fresh file, or refuses; prepareAll then prepares the six per-request statements once
 * and keeps them in m_st until the destructor finalizes them. Each lookup or write binds one of
 * those statements, steps it once and is reset on the way out by StatementRun, so the same
 * statement serves call after call. allUsers instead prepares and finalizes its own statements.
 * The connection is opened with SQLITE_OPEN_NOMUTEX, so one store must not be used by two threads
 * at the same time.
 */
#include "sqliteuserstore.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

namespace quorvex::directory {

namespace {

// Resets a statement on every way out, so a failed step never leaves it half-run.
struct StatementRun {
    // Only reset and unbound here; the statement stays prepared and is finalized by the store's
    // destructor.
    sqlite3_stmt *st;
    // Clearing the bindings as well means no text bound by one call can be left over for the next
    // run of the same statement.
    ~StatementRun() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

// Wire texts are bytes, not necessarily UTF-8: they go in and come out unchanged.
void BindBytes(sqlite3_stmt *st, int k, QByteArrayView bytes) {
    // A null view is bound as an empty text rather than SQL NULL, which the NOT NULL columns would
    // refuse; SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the step.
    sqlite3_bind_text64(st, k, bytes.isNull() ? "" : bytes.data(),
                        static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

QByteArray ColumnBytes(sqlite3_stmt *st, int k) {
    // Reading the column as a blob returns the stored bytes with no text conversion; the size is
    // asked after the pointer, which is the order SQLite expects.
    const auto *data = static_cast<const char *>(sqlite3_column_blob(st, k));
    return QByteArray(data, sqlite3_column_bytes(st, k));
}

// Run in order inside one transaction on a fresh file; addUser supplies only name, hash and the
// two times, so a new user starts with presence 1, mood 2 and empty email and ip.
const char *const kSchema[] = {
    // AUTOINCREMENT keeps IDs from ever being handed out twice, even after the highest row
    // has gone; NOCASE makes the unique name check and the name look-up ignore case.
    "CREATE TABLE users ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " password_hash TEXT NOT NULL,"
    " email TEXT NOT NULL DEFAULT '',"
    " ip TEXT NOT NULL DEFAULT '',"
    " presence INTEGER NOT NULL DEFAULT 1,"
    " mood INTEGER NOT NULL DEFAULT 2,"
    " last_update INTEGER NOT NULL,"
    " registered INTEGER NOT NULL)",
};

// The order here is the column index findOne reads: 0 is id, 7 is last_update; registered is never
// selected.
constexpr char kColumns[] = "id, name, password_hash, email, ip, presence, mood, last_update";

}  // namespace

std::unique_ptr<SqliteUserStore> SqliteUserStore::Open(const QString &path, QString *error) {
    return OpenFile(path, true, error);
}

std::unique_ptr<SqliteUserStore> SqliteUserStore::OpenExisting(const QString &path,
                                                               QString *error) {
    return OpenFile(path, false, error);
}

std::unique_ptr<SqliteUserStore> SqliteUserStore::OpenFile(const QString &path, bool mayCreate,
                                                           QString *error) {
    const QFileInfo info(path);
    // Without this check OpenExisting would still fail in SQLite, but this gives a plain error
    // first.
    if (!mayCreate && !info.isFile()) {
        *error = QStringLiteral("no such file");
        return nullptr;
    }
    // mkpath also succeeds when the folder already exists.
    if (mayCreate && !QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
        return nullptr;
    }
    std::unique_ptr<SqliteUserStore> store(new SqliteUserStore);
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    if (sqlite3_open_v2(
            file.constData(), &store->m_db,
            SQLITE_OPEN_READWRITE | (mayCreate ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX,
            nullptr) != SQLITE_OK) {
        *error = store->m_db ? store->lastError() : QStringLiteral("out of memory");
        return nullptr;
    }
    // Extended codes are what let addUser tell SQLITE_CONSTRAINT_UNIQUE apart from other failures.
    sqlite3_extended_result_codes(store->m_db, 1);
    // Another connection's lock is waited on for up to 2000 ms before a step fails as busy.
    sqlite3_busy_timeout(store->m_db, 2000);
    // WAL with FULL sync: each commit is on disk before the call returns, which is what lets
    // the server answer only after a write is durable.
    const char *pragmas =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;";
    if (sqlite3_exec(store->m_db, pragmas, nullptr, nullptr, nullptr) != SQLITE_OK ||
        !store->createOrCheckSchema(mayCreate, error) || !store->prepareAll(error)) {
        if (error->isEmpty()) *error = store->lastError();
        return nullptr;
    }
    return store;
}

SqliteUserStore::~SqliteUserStore() {
    for (sqlite3_stmt *st : m_st) sqlite3_finalize(st);
    sqlite3_close(m_db);
}

QString SqliteUserStore::lastError() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

// Four cases by user_version: 1 is accepted as is; 0 with mayCreate builds the schema; 0 without
// it means an SQLite file that never held this schema; anything else fails, e.g. 2 gives "version
// 2 ... (it knows 1)", and -1 (no row read) takes SQLite's message.
bool SqliteUserStore::createOrCheckSchema(bool mayCreate, QString *error) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &st, nullptr) != SQLITE_OK)
        return false;
    int version = -1;
    if (sqlite3_step(st) == SQLITE_ROW) version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (version == kSchemaVersion) return true;
    if (version == 0 && !mayCreate) {
        *error = QStringLiteral("not a directory database");
        return false;
    }
    if (version != 0) {
        *error = version < 0 ? lastError()
                             : QStringLiteral(
                                   "database schema version %1 is not known to this "
                                   "program (it knows %2)")
                                   .arg(version)
                                   .arg(kSchemaVersion);
        return false;
    }
    // A fresh file: the schema and its version go in together or not at all.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    bool ok = true;
    for (const char *sql : kSchema)
        ok = ok && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    const QByteArray setVersion = "PRAGMA user_version = " + QByteArray::number(kSchemaVersion);
    ok = ok && sqlite3_exec(m_db, setVersion.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        *error = lastError();
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteUserStore::prepareAll(QString *error) {
    const QByteArray select = QByteArray("SELECT ") + kColumns + " FROM users WHERE ";
    // The array order must match the Statement enum, ById through Hash, as handlers index m_st by
    // it. In the insert, ?3 fills both last_update and registered with the same time.
    const QByteArray sql[kStatements] = {
        select + "id = ?1",
        select + "name = ?1",  // the column's NOCASE collation applies
        "INSERT INTO users (name, password_hash, last_update, registered) VALUES (?1, ?2, ?3, ?3)",
        "UPDATE users SET presence = ?2, mood = ?3, ip = ?4, last_update = ?5 WHERE id = ?1",
        "UPDATE users SET email = ?2 WHERE id = ?1",
        "UPDATE users SET password_hash = ?2 WHERE id = ?1",
    };
    for (int k = 0; k < kStatements; ++k) {
        if (sqlite3_prepare_v3(m_db, sql[k].constData(), -1, SQLITE_PREPARE_PERSISTENT, &m_st[k],
                               nullptr) != SQLITE_OK) {
            *error = lastError();
            return false;
        }
    }
    return true;
}

// SQLITE_DONE returns nullopt and leaves *error alone, so callers tell "no such user" from a
// failure only by whether *error was set.
std::optional<UserRecord> SqliteUserStore::findOne(sqlite3_stmt *st, QString *error) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) {
        *error = lastError();
        return std::nullopt;
    }
    UserRecord user;
    user.id = sqlite3_column_int64(st, 0);
    user.name = ColumnBytes(st, 1);
    user.passwordHash = ColumnBytes(st, 2);
    user.email = ColumnBytes(st, 3);
    user.ip = ColumnBytes(st, 4);
    user.presence = sqlite3_column_int(st, 5);
    user.mood = sqlite3_column_int(st, 6);
    user.lastUpdate = sqlite3_column_int64(st, 7);
    return user;
}

std::optional<UserRecord> SqliteUserStore::findById(qint64 id, QString *error) {
    sqlite3_stmt *st = m_st[ById];
    // Declared before binding so the reset runs after findOne has copied every column into the
    // returned record.
    StatementRun run{st};
    sqlite3_bind_int64(st, 1, id);
    return findOne(st, error);
}

std::optional<UserRecord> SqliteUserStore::findByName(QByteArrayView name, QString *error) {
    sqlite3_stmt *st = m_st[ByName];
    StatementRun run{st};
    BindBytes(st, 1, name);
    return findOne(st, error);
}

UserStore::AddResult SqliteUserStore::addUser(QByteArrayView name, QByteArrayView passwordHash,
                                              qint64 now, qint64 *id, QString *error) {
    sqlite3_stmt *st = m_st[Add];
    StatementRun run{st};
    BindBytes(st, 1, name);
    BindBytes(st, 2, passwordHash);
    sqlite3_bind_int64(st, 3, now);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) {
        *id = sqlite3_last_insert_rowid(m_db);
        return AddResult::Added;
    }
    // Name is the only UNIQUE column filled from outside, so this means a duplicate name; with
    // NOCASE, adding "ann" when "Ann" exists lands here.
    if (rc == SQLITE_CONSTRAINT_UNIQUE) return AddResult::NameTaken;
    *error = lastError();
    return AddResult::Failed;
}

bool SqliteUserStore::runUpdate(sqlite3_stmt *st, QString *error) {
    // An UPDATE whose id matches no row still ends in SQLITE_DONE, so true does not prove a row
    // changed.
    if (sqlite3_step(st) != SQLITE_DONE) {
        *error = lastError();
        return false;
    }
    return true;
}

bool SqliteUserStore::updateLogin(qint64 id, int presence, int mood, QByteArrayView ip, qint64 now,
                                  QString *error) {
    sqlite3_stmt *st = m_st[Login];
    StatementRun run{st};
    sqlite3_bind_int64(st, 1, id);
    sqlite3_bind_int(st, 2, presence);
    sqlite3_bind_int(st, 3, mood);
    BindBytes(st, 4, ip);
    sqlite3_bind_int64(st, 5, now);
    return runUpdate(st, error);
}

bool SqliteUserStore::updateEmail(qint64 id, QByteArrayView email, QString *error) {
    sqlite3_stmt *st = m_st[Email];
    StatementRun run{st};
    sqlite3_bind_int64(st, 1, id);
    BindBytes(st, 2, email);
    return runUpdate(st, error);
}

bool SqliteUserStore::updatePasswordHash(qint64 id, QByteArrayView passwordHash, QString *error) {
    sqlite3_stmt *st = m_st[Hash];
    StatementRun run{st};
    sqlite3_bind_int64(st, 1, id);
    BindBytes(st, 2, passwordHash);
    return runUpdate(st, error);
}

// *error must be empty on entry: the loop below ends on both end-of-rows and failure, and only a
// non-empty *error marks the failure.
bool SqliteUserStore::allUsers(std::vector<UserRecord> *users, qint64 *lastId, QString *error) {
    users->clear();
    *lastId = 0;
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = QByteArray("SELECT ") + kColumns + " FROM users ORDER BY id";
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        *error = lastError();
        return false;
    }
    for (;;) {
        std::optional<UserRecord> user = findOne(st, error);
        if (!user) break;
        users->push_back(std::move(*user));
    }
    sqlite3_finalize(st);
    if (!error->isEmpty()) return false;
    // AUTOINCREMENT keeps the highest ID it ever gave in sqlite_sequence.
    if (sqlite3_prepare_v2(m_db, "SELECT seq FROM sqlite_sequence WHERE name = 'users'", -1, &st,
                           nullptr) != SQLITE_OK) {
        *error = lastError();
        return false;
    }
    // No row exists before the first insert, leaving *lastId at 0.
    if (sqlite3_step(st) == SQLITE_ROW) *lastId = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    // Taking the highest listed ID as well keeps lastId from being below any row; with rows 1, 2
    // and 5 left after 6 was removed, seq is 6 and lastId is 6.
    for (const UserRecord &u : *users) *lastId = std::max(*lastId, u.id);
    return true;
}

}  // namespace quorvex::directory
