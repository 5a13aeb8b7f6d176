#pragma once
// The store for several directory servers in front of one PostgreSQL database. Each object
// holds one connection and is used by one thread at a time; a server keeps a few of them on
// worker threads (see StorePool). Losing the connection is not fatal: the next call
// reconnects, backing off while the database stays away, and fails meanwhile.
//
// Names are kept as bytes together with a key that folds A-Z to a-z (the same folding the
// SQLite store's NOCASE does); a unique index on that key makes "taken in any case" hold for
// every server at once. IDs come from a sequence, so no two servers ever hand out the same.
// The guessing throttle's failures live here too, so they count whichever server sees them.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "userstore.h"

struct pg_conn;
struct pg_result;

namespace quorvex::directory {

// Shared by the connections of one server: when one of them gets through again, the others
// try at once instead of waiting out their back-off.
struct PgConnectionState {
    std::atomic<qint64> lastUpMs{0};
};

class PgUserStore : public UserStore {
public:
    static constexpr int kSchemaVersion = 1;

    // Whether a --db value is meant as a PostgreSQL connection URI.
    static bool IsUri(QStringView value);
    // The URI as a log line may show it: any password in it replaced by "***".
    static QString Redacted(QStringView uri);

    // A store that connects on first use. shared may be null.
    static std::unique_ptr<PgUserStore> Create(const QByteArray &uri,
                                               std::shared_ptr<PgConnectionState> shared);
    // Connects now and creates or upgrades the schema; nullptr with *error set when that
    // fails, including a database written by a newer schema than this program knows.
    static std::unique_ptr<PgUserStore> Open(const QByteArray &uri, QString *error,
                                             std::shared_ptr<PgConnectionState> shared = {});
    ~PgUserStore() override;

    PgUserStore(const PgUserStore &) = delete;
    PgUserStore &operator=(const PgUserStore &) = delete;

    std::optional<UserRecord> findById(qint64 id, QString *error) override;
    std::optional<UserRecord> findByName(QByteArrayView name, QString *error) override;
    AddResult addUser(QByteArrayView name, QByteArrayView passwordHash, qint64 now, qint64 *id,
                      QString *error) override;
    bool updateLogin(qint64 id, int presence, int mood, QByteArrayView ip, qint64 now,
                     QString *error) override;
    bool updateEmail(qint64 id, QByteArrayView email, QString *error) override;
    bool updatePasswordHash(qint64 id, QByteArrayView passwordHash, QString *error) override;

    bool keepsThrottle() const override { return true; }
    std::optional<bool> addressBlocked(QByteArrayView address, QString *error) override;
    std::optional<bool> recordFailedCheck(QByteArrayView address, const Throttle::Options &rules,
                                          QString *error) override;
    bool ping(QString *error) override;
    bool connected(QString *why = nullptr) const override;

    // Copies users, with their IDs, and the ID counter into this database in one
    // transaction; refuses when the database already holds a user.
    bool importUsers(const std::vector<UserRecord> &users, qint64 lastId, QString *error);

    // The name as the unique index compares it.
    static QByteArray NameKey(QByteArrayView name);

private:
    enum Statement {
        ById,
        ByName,
        Add,
        Login,
        Email,
        Hash,
        Blocked,
        FailKnown,
        FailNew,
        Block,
        Forget,
        Ping,
        kStatements
    };
    class Params;
    struct Result;

    PgUserStore(QByteArray uri, std::shared_ptr<PgConnectionState> shared);
    bool ensureConnected(QString *error);
    bool connectNow(QString *error, bool prepare = true);
    bool prepareAll(QString *error);
    void drop();
    bool createOrUpgradeSchema(QString *error);
    bool run(const char *sql, QString *error);
    Result exec(Statement st, const Params &params, QString *error);
    std::optional<UserRecord> findOne(Statement st, const Params &params, QString *error);
    bool runUpdate(Statement st, const Params &params, QString *error);
    QString clean(QString message) const;

    const QByteArray m_uri;
    QByteArray m_secret;  // the URI's password, kept out of every error text
    bool m_uriReadable = false;
    std::shared_ptr<PgConnectionState> m_shared;
    pg_conn *m_conn = nullptr;
    qint64 m_nextAttemptMs = 0;
    qint64 m_failedAtMs = 0;
    int m_backoffMs = 0;
    QString m_lastConnectError;
};

}  // namespace quorvex::directory
