#pragma once
// What the directory keeps about each user, and the small interface every store offers.
// A server uses each store object from one thread at a time: the SQLite store on the event
// loop itself, PostgreSQL connections on a StorePool's workers.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

#include "throttle.h"

namespace quorvex::directory {

struct UserRecord {
    qint64 id = 0;
    QByteArray name;          // as first registered; look-ups ignore case
    QByteArray passwordHash;  // the libsodium Argon2id string, never the password
    QByteArray email;
    QByteArray ip;     // empty until the first login
    int presence = 1;  // 1 offline, 2 online, 4 message mode
    int mood = 2;
    qint64 lastUpdate = 0;  // seconds since the epoch, UTC
};

class UserStore {
public:
    enum class AddResult { Added, NameTaken, Failed };

    virtual ~UserStore() = default;

    // Lookups give nullopt both for "no such user" and for a failing store; *error tells
    // them apart (empty when the user simply is not there).
    virtual std::optional<UserRecord> findById(qint64 id, QString *error) = 0;
    virtual std::optional<UserRecord> findByName(QByteArrayView name, QString *error) = 0;

    // Adds a user who has never logged in. On Added, *id is the new ID, never handed out
    // before; NameTaken when the name exists in any case.
    virtual AddResult addUser(QByteArrayView name, QByteArrayView passwordHash, qint64 now,
                              qint64 *id, QString *error) = 0;

    // Each write is durable when it returns true.
    virtual bool updateLogin(qint64 id, int presence, int mood, QByteArrayView ip, qint64 now,
                             QString *error) = 0;
    virtual bool updateEmail(qint64 id, QByteArrayView email, QString *error) = 0;
    virtual bool updatePasswordHash(qint64 id, QByteArrayView passwordHash, QString *error) = 0;

    // The guessing throttle, for a store that several servers share: failed checks then
    // count whichever server sees them. A store that keeps none leaves it to the server's
    // own Throttle. Both give nullopt with *error set when the store fails.
    virtual bool keepsThrottle() const { return false; }
    virtual std::optional<bool> addressBlocked(QByteArrayView, QString *) { return false; }
    // Counts one failed check from address; true when it starts a block.
    virtual std::optional<bool> recordFailedCheck(QByteArrayView, const Throttle::Options &,
                                                  QString *) {
        return false;
    }

    // For a store behind a network connection: a cheap round trip that reconnects when the
    // connection was lost, and whether the connection is up now (*why says why not).
    virtual bool ping(QString *) { return true; }
    virtual bool connected(QString *why = nullptr) const {
        (void)why;
        return true;
    }
};

}  // namespace quorvex::directory
