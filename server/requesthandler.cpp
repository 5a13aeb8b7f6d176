#include "requesthandler.h"

#include <QDateTime>

#include "net/fields.h"
#include "net/packet.h"

namespace quorvex::directory {

namespace {

// What a store failure tells the client; the real error goes to the log only.
constexpr char kStoreFailure[] = "Directory store failure, please try later.";
constexpr char kBusy[] = "Directory busy, please try later.";

// A user ID as the client writes it: decimal digits only, positive, within 64 bits.
qint64 ParseId(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 18) return 0;
    for (char c : text)
        if (c < '0' || c > '9') return 0;
    return LeadingNumber(text);
}

QByteArray LookupReply(const UserRecord &user) {
    // Stored names, addresses and e-mails arrived as single fields, so none holds a comma.
    return "Q" + QByteArray::number(user.id) + ',' + user.name + ',' + user.ip + ',' +
           QByteArray::number(user.presence) + ',' + QByteArray::number(user.mood) + ',' +
           LastUpdateText(user.lastUpdate) + ',' + user.email;
}

}  // namespace

std::optional<Request> ParseRequest(QByteArrayView plain) {
    if (plain.size() <= kHeaderLength || !plain.startsWith(QByteArrayView(PacketIDHeader())))
        return std::nullopt;
    const qsizetype codeLength = (plain[kHeaderLength] == 'W' && plain.size() > kHeaderLength + 1)
                                     ? 2
                                     : 1;
    return Request{plain.sliced(kHeaderLength, codeLength).toByteArray(),
                   plain.sliced(kHeaderLength + codeLength).toByteArray()};
}

QByteArray SeenAddress(const QHostAddress &address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4) : address).toString().toLatin1();
}

QByteArray LastUpdateText(qint64 secondsSinceEpoch) {
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
               .toLatin1() +
           " UTC";
}

QByteArray Printable(QByteArrayView bytes, qsizetype maxLength) {
    QByteArray out;
    const qsizetype n = std::min(bytes.size(), maxLength);
    out.reserve(n + 3);
    for (qsizetype k = 0; k < n; ++k) {
        const char c = bytes[k];
        out.append(c >= 0x20 && c < 0x7f ? c : '?');
    }
    if (bytes.size() > maxLength) out.append("...");
    return out;
}

RequestHandler::RequestHandler(UserStore &store, PasswordHasher &hasher, Throttle &throttle,
                               Options options)
    : m_store(store), m_hasher(hasher), m_throttle(throttle), m_options(options) {
    m_clock.start();
}

bool RequestHandler::IsKnown(QByteArrayView code) {
    return code == "R" || code == "L" || code == "W#" || code == "WU" || code == "U" ||
           code == "C";
}

QByteArray RequestHandler::Describe(const Request &request) {
    const ParsedFields f = ParseFields(request.body);
    const QByteArray code = Printable(request.code, 2);
    if (request.code == "R") return code + " name=" + Printable(f[1]);
    if (request.code == "WU") return code + " name=" + Printable(request.body);
    if (request.code == "W#") return code + " id=" + Printable(request.body, 20);
    // L, U and C carry a password in field 2 (and C a new one in 3): show the ID only.
    return code + " id=" + Printable(f[1], 20);
}

void RequestHandler::handle(const Request &request, const QHostAddress &peer, Done done) {
    const QByteArray &code = request.code;
    if (code == "W#" || code == "WU") return whoIs(request, std::move(done));
    if (code == "L") return login(request, peer, std::move(done));
    if (code == "U") return updateProfile(request, peer, std::move(done));
    if (code == "C") return changePassword(request, peer, std::move(done));
    if (code == "R") {
        const ParsedFields f = ParseFields(request.body);
        if (f.count() != 2 || f[1].isEmpty() || f[2].isEmpty())
            return done({"R3", "expects a name and a password"});
        if (overloaded()) return done({QByteArray("R4") + kBusy, "too many hashes pending"});
        return registerUser(f[1], f[2], peer, std::move(done), false);
    }
    done({{}, "unknown request"});
}

void RequestHandler::failedCheck(const QHostAddress &peer, QByteArray *note) {
    if (m_throttle.recordFailure(peer, nowMs())) *note += ", address now throttled";
}

std::optional<UserRecord> RequestHandler::knownUser(QByteArrayView idText, QByteArray *note,
                                                    bool *storeFailed) {
    *storeFailed = false;
    const qint64 id = ParseId(idText);
    QString error;
    std::optional<UserRecord> user;
    if (id > 0) user = m_store.findById(id, &error);
    if (!error.isEmpty()) {
        *storeFailed = true;
        *note = "store failure: " + error.toUtf8();
    } else if (!user) {
        *note = "no such ID";
    }
    return user;
}

void RequestHandler::registerUser(QByteArray name, QByteArray password, QHostAddress peer,
                                  Done done, bool retried) {
    QString error;
    const std::optional<UserRecord> existing = m_store.findByName(name, &error);
    if (!error.isEmpty())
        return done({QByteArray("R4") + kStoreFailure, "store failure: " + error.toUtf8()});

    if (existing) {
        // Registering an existing name again checks its password, so a blocked address gets
        // the taken-name answer without the check, the same as for a login.
        if (m_throttle.blocked(peer, nowMs()))
            return done({"R0", "name taken, throttled, not checked"});
        const UserRecord user = *existing;
        m_hasher.verify(user.passwordHash, std::move(password),
                        [this, user, peer, done = std::move(done)](bool ok) {
                            if (ok)
                                return done({"R2" + QByteArray::number(user.id) + ',' +
                                                 user.name + ',' + user.email,
                                             "registered again"});
                            QByteArray note = "name taken, other password";
                            failedCheck(peer, &note);
                            done({"R0", note});
                        });
        return;
    }

    m_hasher.hash(password, [this, name, password, peer, done = std::move(done),
                             retried](const QByteArray &encoded) mutable {
        if (encoded.isEmpty())
            return done({QByteArray("R4") + kStoreFailure, "password hashing failed"});
        QString error;
        qint64 id = 0;
        switch (m_store.addUser(name, encoded, QDateTime::currentSecsSinceEpoch(), &id, &error)) {
        case UserStore::AddResult::Added:
            return done({"R1" + QByteArray::number(id), "new user"});
        case UserStore::AddResult::NameTaken:
            // Someone registered the name while this password was being hashed: answer as if
            // the name had been there all along.
            if (!retried)
                return registerUser(std::move(name), std::move(password), peer, std::move(done),
                                    true);
            return done({QByteArray("R4") + kStoreFailure, "name appeared twice while hashing"});
        case UserStore::AddResult::Failed:
            break;
        }
        done({QByteArray("R4") + kStoreFailure, "store failure: " + error.toUtf8()});
    });
}

void RequestHandler::login(const Request &request, const QHostAddress &peer, Done done) {
    if (m_throttle.blocked(peer, nowMs())) return done({"L0", "throttled, not checked"});
    const ParsedFields f = ParseFields(request.body);
    if (f.count() != 6) return done({"L0", "expects 6 fields"});
    const qint64 presence = LeadingNumber(f[3]);
    if (presence != 1 && presence != 2 && presence != 4) return done({"L0", "unknown presence"});
    if (overloaded()) return done({"L0", "too many hashes pending"});

    QByteArray note;
    bool storeFailed = false;
    const std::optional<UserRecord> user = knownUser(f[1], &note, &storeFailed);
    if (!user) {
        if (!storeFailed) failedCheck(peer, &note);
        return done({"L0", note});
    }
    const int mood = ClampedNumber(f[4], 0, 32767);
    const QByteArray seen = SeenAddress(peer);
    const QByteArray ip = (LeadingNumber(f[6]) == 1 || f[5].isEmpty()) ? seen : f[5];
    m_hasher.verify(user->passwordHash, f[2],
                    [this, id = user->id, presence, mood, ip, seen, peer,
                     done = std::move(done)](bool ok) {
                        if (!ok) {
                            QByteArray note = "wrong password";
                            failedCheck(peer, &note);
                            return done({"L0", note});
                        }
                        QString error;
                        if (!m_store.updateLogin(id, static_cast<int>(presence), mood, ip,
                                                 QDateTime::currentSecsSinceEpoch(), &error))
                            return done({"L0", "store failure: " + error.toUtf8()});
                        done({"L1" + seen, presence == 1 ? "logged out" : "logged in"});
                    });
}

void RequestHandler::whoIs(const Request &request, Done done) {
    QString error;
    std::optional<UserRecord> user;
    if (request.code == "W#") {
        const qint64 id = ParseId(request.body);
        if (id > 0) user = m_store.findById(id, &error);
    } else if (!request.body.isEmpty()) {
        user = m_store.findByName(request.body, &error);
    }
    if (!error.isEmpty()) return done({"N", "store failure: " + error.toUtf8()});
    if (!user) return done({"N", "not found"});
    done({LookupReply(*user), "found"});
}

void RequestHandler::updateProfile(const Request &request, const QHostAddress &peer, Done done) {
    if (m_throttle.blocked(peer, nowMs())) return done({"U0", "throttled, not checked"});
    const ParsedFields f = ParseFields(request.body);
    if (f.count() != 3)
        return done({"U2Expected your ID, password and e-mail address.", "expects 3 fields"});
    if (overloaded()) return done({QByteArray("U2") + kBusy, "too many hashes pending"});

    QByteArray note;
    bool storeFailed = false;
    const std::optional<UserRecord> user = knownUser(f[1], &note, &storeFailed);
    if (!user) {
        if (!storeFailed) {
            failedCheck(peer, &note);
            return done({"U0", note});
        }
        return done({QByteArray("U2") + kStoreFailure, note});
    }
    m_hasher.verify(user->passwordHash, f[2],
                    [this, id = user->id, email = f[3], peer, done = std::move(done)](bool ok) {
                        if (!ok) {
                            QByteArray note = "wrong password";
                            failedCheck(peer, &note);
                            return done({"U0", note});
                        }
                        QString error;
                        if (!m_store.updateEmail(id, email, &error))
                            return done({QByteArray("U2") + kStoreFailure,
                                         "store failure: " + error.toUtf8()});
                        done({"U1", "e-mail stored"});
                    });
}

void RequestHandler::changePassword(const Request &request, const QHostAddress &peer,
                                    Done done) {
    if (m_throttle.blocked(peer, nowMs())) return done({"P0", "throttled, not checked"});
    const ParsedFields f = ParseFields(request.body);
    if (f.count() != 3 || f[3].isEmpty()) return done({"P0", "expects ID, old and new password"});
    if (overloaded()) return done({"P0", "too many hashes pending"});

    QByteArray note;
    bool storeFailed = false;
    const std::optional<UserRecord> user = knownUser(f[1], &note, &storeFailed);
    if (!user) {
        if (!storeFailed) failedCheck(peer, &note);
        return done({"P0", note});
    }
    m_hasher.verifyAndRehash(
        user->passwordHash, f[2], f[3],
        [this, id = user->id, peer, done = std::move(done)](bool ok, const QByteArray &encoded) {
            if (!ok) {
                QByteArray note = "wrong password";
                failedCheck(peer, &note);
                return done({"P0", note});
            }
            if (encoded.isEmpty()) return done({"P0", "password hashing failed"});
            QString error;
            if (!m_store.updatePasswordHash(id, encoded, &error))
                return done({"P0", "store failure: " + error.toUtf8()});
            done({"P1", "password changed"});
        });
}

}  // namespace quorvex::directory
