#pragma once
// The default store: one SQLite file, created on first start. The schema version lives in
// the file's user_version so a later release can upgrade an older file in place.

#include <QString>
#include <memory>
#include <vector>

#include "userstore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quorvex::directory {

class SqliteUserStore : public UserStore {
public:
    static constexpr int kSchemaVersion = 1;

    // Opens (or creates) the database at path; nullptr with *error set when that fails,
    // including a file written by a newer schema than this program knows.
    static std::unique_ptr<SqliteUserStore> Open(const QString &path, QString *error);
    // Opens a directory file that must already exist, for copying it elsewhere; never
    // creates a file or a schema.
    static std::unique_ptr<SqliteUserStore> OpenExisting(const QString &path, QString *error);
    ~SqliteUserStore() override;

    SqliteUserStore(const SqliteUserStore &) = delete;
    SqliteUserStore &operator=(const SqliteUserStore &) = delete;

    std::optional<UserRecord> findById(qint64 id, QString *error) override;
    std::optional<UserRecord> findByName(QByteArrayView name, QString *error) override;
    AddResult addUser(QByteArrayView name, QByteArrayView passwordHash, qint64 now, qint64 *id,
                      QString *error) override;
    bool updateLogin(qint64 id, int presence, int mood, QByteArrayView ip, qint64 now,
                     QString *error) override;
    bool updateEmail(qint64 id, QByteArrayView email, QString *error) override;
    bool updatePasswordHash(qint64 id, QByteArrayView passwordHash, QString *error) override;

    // Every user in ID order, and the highest ID ever handed out (deleted rows included).
    bool allUsers(std::vector<UserRecord> *users, qint64 *lastId, QString *error);

private:
    enum Statement { ById, ByName, Add, Login, Email, Hash, kStatements };

    SqliteUserStore() = default;
    bool prepareAll(QString *error);
    bool createOrCheckSchema(bool mayCreate, QString *error);
    static std::unique_ptr<SqliteUserStore> OpenFile(const QString &path, bool mayCreate,
                                                     QString *error);
    std::optional<UserRecord> findOne(sqlite3_stmt *st, QString *error);
    bool runUpdate(sqlite3_stmt *st, QString *error);
    QString lastError() const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_st[kStatements] = {};
};

}  // namespace quorvex::directory
