/*
 * Turns each decrypted request into a reply: ParseRequest splits off a one- or two-byte code, and
 * handle wraps the caller's callback so that every reply is counted in the metrics before it is
 * sent, then dispatches on the code. Register, login, profile update and password change each
 * follow the same chain: find checks the address throttle and looks the user up, PasswordHasher
 * verifies or hashes asynchronously, Ask runs the write on a StorePool worker, and the reply is
 * built in its callback on the handler's thread. The throttle is kept either in the local Throttle
 * or in the store, as keepsThrottle says, and find and failedCheck are the only places that choose
 * between them. A wrong password or unknown ID goes through failedCheck, which records the failure
 * before the reply goes out. ReplyHasInnerMark and ReplyWithoutMarks test and strip packet marks
 * in replies.
 */
#include "requesthandler.h"

#include <QDateTime>

#include "net/address.h"
#include "net/fields.h"
#include "net/packet.h"

namespace quorvex::directory {

namespace {

// What a store failure tells the client; the real error goes to the log only.
constexpr char kStoreFailure[] = "Directory store failure, please try later.";
// Follows "R4" or "U2" when overloaded() holds; login and password change answer a busy server
// with only their bare failure code.
constexpr char kBusy[] = "Directory busy, please try later.";

// A user ID as the client writes it: decimal digits only, positive, within 64 bits; 0 when
// it is not one.
qint64 ParseId(QByteArrayView text) { return StrictNumber(text).value_or(0); }

// A stored text as a reply may carry it. Nothing is stored with a control character any more,
// but a store kept from before, or shared with another server, may still hold one; a client
// would take a line break in a name into its settings file.
QByteArray ReplyText(QByteArray text) {
    // Each byte is tested as a one-byte view and dropped when it counts as a control character, so
    // "a\nb" comes out as "ab".
    text.removeIf([](char c) { return HasControlChars(QByteArrayView(&c, 1)); });
    return text;
}

// Builds "Q" followed by seven comma-separated fields: ID, name, address, presence, mood, last
// update time and e-mail. An ID of 42 with name "ann" gives "Q42,ann,…".
QByteArray LookupReply(const UserRecord &user) {
    // Stored names, addresses and e-mails arrived as single fields, so none holds a comma.
    return "Q" + QByteArray::number(user.id) + ',' + ReplyText(user.name) + ',' +
           ReplyText(user.ip) + ',' + QByteArray::number(user.presence) + ',' +
           QByteArray::number(user.mood) + ',' + LastUpdateText(user.lastUpdate) + ',' +
           ReplyText(user.email);
}

// The answer to registering an existing name with its right password: "R2", then the ID, name and
// e-mail, separated by commas.
QByteArray ReregisteredReply(const UserRecord &user) {
    return "R2" + QByteArray::number(user.id) + ',' + ReplyText(user.name) + ',' +
           ReplyText(user.email);
}

// Runs job against the store and hands its result to then, on the handler's thread.
template <class T>
void Ask(StorePool &pool, std::function<T(UserStore &)> job, std::function<void(T)> then) {
    // job fills this shared T on the store's thread and then moves it out, so T must be
    // default-constructible. The shared_ptr keeps it alive between the two callbacks.
    auto result = std::make_shared<T>();
    pool.run([result, job = std::move(job)](UserStore &s) { *result = job(s); },
             [result, then = std::move(then)] { then(std::move(*result)); });
}

// The outcome of one write.
struct Written {
    bool ok = false;
    QString error;
};

}  // namespace

// The code is two bytes when the byte after the header is 'W' and at least one more byte follows;
// otherwise it is one. Header+"W#17" gives code "W#" and body "17". Header+"W" alone gives code
// "W" with an empty body, which IsKnown rejects. Input with nothing after the header yields
// nullopt.
std::optional<Request> ParseRequest(QByteArrayView plain) {
    if (plain.size() <= kHeaderLength || !plain.startsWith(QByteArrayView(PacketIDHeader())))
        return std::nullopt;
    const qsizetype codeLength =
        (plain[kHeaderLength] == 'W' && plain.size() > kHeaderLength + 1) ? 2 : 1;
    return Request{plain.sliced(kHeaderLength, codeLength).toByteArray(),
                   plain.sliced(kHeaderLength + codeLength).toByteArray()};
}

// Builds the packet as it would be sent under the one-byte code "!" and reports whether
// InnerMarkAt finds a mark anywhere in it.
bool ReplyHasInnerMark(const QByteArray &reply) {
    return InnerMarkAt(EncipheredPacket("!", reply)) >= 0;
}

// Keeps the reply's prefix and empties, field by field, whatever a mark found in the sent packet
// overlaps, until no mark is left. It appends each emptied field's 1-based index to *dropped,
// which must be non-null whenever a field gets cleared.
QByteArray ReplyWithoutMarks(const QByteArray &reply, QList<int> *dropped) {
    if (reply.isEmpty()) return reply;
    // The prefix is two bytes when the reply starts with R, L, P or U, and one byte otherwise. A
    // one-byte reply such as "R" keeps a one-byte prefix through the min.
    const qsizetype prefixLength =
        std::min<qsizetype>(QByteArrayView("RLPU").contains(reply[0]) ? 2 : 1, reply.size());
    const QByteArray prefix = reply.left(prefixLength);
    QList<QByteArray> fields = reply.mid(prefixLength).split(',');
    // Each round empties at least one field, so this ends.
    for (;;) {
        const QByteArray current = prefix + fields.join(',');
        const qsizetype at = InnerMarkAt(EncipheredPacket("!", current));
        if (at < 0) return current;
        bool emptied = false;
        // The 1 skips the one-byte code "!" given to EncipheredPacket, so field 1 begins right
        // after the header, that code and the prefix.
        qsizetype start = kHeaderLength + 1 + prefixLength;  // wire position of field 1
        for (int k = 0; k < fields.size(); ++k) {
            const qsizetype end = start + fields[k].size();
            // A mark found at position at is taken to span kHeaderLength bytes. A non-empty field
            // whose span [start, end) overlaps [at, at + kHeaderLength) is cleared.
            if (!fields[k].isEmpty() && start < at + kHeaderLength && end > at) {
                fields[k].clear();
                dropped->append(k + 1);
                emptied = true;
            }
            // The extra 1 steps over the comma that join put between this field and the next.
            start = end + 1;
        }
        // The mark covers no non-empty field, for example when it lies in the prefix. Clearing
        // more cannot remove it, so the result is an empty array.
        if (!emptied) return {};
    }
}

QByteArray SeenAddress(const QHostAddress &address) { return DottedAddress(address); }

// Formats the seconds in UTC as "yyyy-MM-dd HH:mm:ss" and appends " UTC". The digits and
// separators are all ASCII, so toLatin1 loses nothing.
QByteArray LastUpdateText(qint64 secondsSinceEpoch) {
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
               .toLatin1() +
           " UTC";
}

// Copies at most maxLength bytes and replaces anything outside 0x20..0x7e with '?'. A char that is
// signed makes bytes of 0x80 and up negative, so they also become '?'. It appends "..." when it
// truncates: "ab\ncd" with maxLength 3 gives "ab?...".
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

// A null clock makes the handler use its own m_systemClock.
RequestHandler::RequestHandler(StorePool &store, PasswordHasher &hasher, Throttle &throttle,
                               Metrics &metrics, Options options, const Clock *clock)
    : m_store(store),
      m_hasher(hasher),
      m_throttle(throttle),
      m_metrics(metrics),
      m_options(options),
      m_clock(clock ? *clock : m_systemClock) {}

// Only these six codes are handled. "W#" and "WU" are two-byte codes, and a bare "W" is not among
// them.
bool RequestHandler::IsKnown(QByteArrayView code) {
    return code == "R" || code == "L" || code == "W#" || code == "WU" || code == "U" || code == "C";
}

// Builds a log line that never shows a password. Fields are numbered from 1, and any code not
// listed falls through to the last line, which shows field 1 as an ID.
QByteArray RequestHandler::Describe(const Request &request) {
    const ParsedFields f = ParseFields(request.body);
    const QByteArray code = Printable(request.code, 2);
    if (request.code == "R") return code + " name=" + Printable(f[1]);
    if (request.code == "WU") return code + " name=" + Printable(request.body);
    if (request.code == "W#") return code + " id=" + Printable(request.body, 20);
    // L, U and C carry a password in field 2 (and C a new one in 3): show the ID only.
    return code + " id=" + Printable(f[1], 20);
}

void RequestHandler::handle(const Request &request, const QHostAddress &peer, Done answer) {
    const QByteArray &code = request.code;
    // code is captured by value, so the copy outlives the request. The reply is counted by its
    // first two bytes when it starts with R, L, U or P, and by one byte otherwise. For example,
    // "R1" plus an ID counts as "R1", "Q42,…" as "Q", and an empty reply as "none".
    Done done = [this, code, answer = std::move(answer)](const Outcome &outcome) {
        const QByteArray &reply = outcome.reply;
        const bool hasSubCode = !reply.isEmpty() && QByteArrayView("RLUP").contains(reply[0]);
        m_metrics.countRequest(
            code, reply.isEmpty() ? QByteArray("none") : reply.left(hasSubCode ? 2 : 1));
        answer(outcome);
    };
    if (code == "W#" || code == "WU") return whoIs(request, std::move(done));
    if (code == "L") return login(request, peer, std::move(done));
    if (code == "U") return updateProfile(request, peer, std::move(done));
    if (code == "C") return changePassword(request, peer, std::move(done));
    if (code == "R") {
        const ParsedFields f = ParseFields(request.body);
        // A registration needs exactly two fields, both non-empty. Anything else gets R3 before
        // the store is touched.
        if (f.count() != 2 || f[1].isEmpty() || f[2].isEmpty())
            return done({"R3", "expects a name and a password"});
        if (HasControlChars(f[1])) return done({"R3", "control character in the name"});
        if (overloaded()) return done({QByteArray("R4") + kBusy, "too many hashes pending"});
        return registerUser(f[1], f[2], peer, std::move(done), false);
    }
    // An unknown code gets an empty reply, which the wrapper counts as "none".
    done({{}, "unknown request"});
}

// Callers pass ID 0 with an empty name when a request is malformed or the server is busy. The
// store lookup is then skipped, but the block check still runs, so a blocked address is told it is
// throttled before it is told anything else. A positive ID is looked up in preference to a name.
void RequestHandler::find(const QHostAddress &peer, BlockCheck check, qint64 id, QByteArray name,
                          Found found) {
    const bool local = !m_store.keepsThrottle();
    // With a local throttle, First is decided here on the handler's thread, without any store
    // work, and the lookup comes back with no user.
    if (check == BlockCheck::First && local && m_throttle.blocked(peer, nowMs())) {
        Lookup l;
        l.blocked = true;
        return found(l);
    }
    // A local throttle leaves the store job no address check to do; IfFound is then applied in the
    // completion at 313.
    const BlockCheck inStore = local ? BlockCheck::None : check;
    Ask<Lookup>(
        m_store,
        [inStore, id, name, address = SeenAddress(peer)](UserStore &s) {
            Lookup l;
            if (inStore == BlockCheck::First) {
                const std::optional<bool> blocked = s.addressBlocked(address, &l.error);
                l.blocked = blocked.value_or(false);
                // Stops when the block query failed, leaving l.error set and blocked false, or
                // when the address is blocked; either way no user is looked up.
                if (!blocked || l.blocked) return l;
            }
            if (id > 0)
                l.user = s.findById(id, &l.error);
            else if (!name.isEmpty())
                l.user = s.findByName(name, &l.error);
            // Only an existing user is worth a block check here. If this query fails, the user
            // stays set but l.error is filled, and callers check the error first.
            if (inStore == BlockCheck::IfFound && l.user) {
                const std::optional<bool> blocked = s.addressBlocked(address, &l.error);
                l.blocked = blocked.value_or(false);
            }
            return l;
        },
        [this, local, check, peer, found = std::move(found)](Lookup l) {
            if (local && check == BlockCheck::IfFound && l.user)
                l.blocked = m_throttle.blocked(peer, nowMs());
            // Counted whichever side, store or local throttle, found the address blocked.
            if (l.blocked) m_metrics.countThrottledRequest();
            found(l);
        });
}

// Sets *storeFailed when the lookup carried an error. Otherwise the ID simply does not exist,
// which callers count as a failed guess.
QByteArray RequestHandler::missingNote(const Lookup &lookup, bool *storeFailed) {
    *storeFailed = !lookup.error.isEmpty();
    return *storeFailed ? "store failure: " + lookup.error.toUtf8() : QByteArray("no such ID");
}

// Counts a failed password or ID check, then hands then the log note extended with the outcome.
// With a local throttle, recordFailure returns true when this failure blocks the address. With the
// store throttle, the store applies the same rules as the local Throttle.
void RequestHandler::failedCheck(const QHostAddress &peer, QByteArray note,
                                 std::function<void(const QByteArray &)> then) {
    m_metrics.countFailedCheck();
    if (!m_store.keepsThrottle()) {
        if (m_throttle.recordFailure(peer, nowMs())) {
            m_metrics.countThrottleBlock();
            note += ", address now throttled";
        }
        return then(note);
    }
    // Counted before the reply goes out, so that the next guess, whichever server it
    // reaches, already sees it.
    struct Counted {
        std::optional<bool> blocks;
        QString error;
    };
    Ask<Counted>(
        m_store,
        [address = SeenAddress(peer), rules = m_throttle.options()](UserStore &s) {
            Counted c;
            c.blocks = s.recordFailedCheck(address, rules, &c.error);
            return c;
        },
        [this, note, then = std::move(then)](Counted c) mutable {
            // nullopt means the store could not count the failure; the reply still goes out, with
            // the reason in the note.
            if (!c.blocks)
                note += ", not counted: store failure: " + c.error.toUtf8();
            else if (*c.blocks) {
                m_metrics.countThrottleBlock();
                note += ", address now throttled";
            }
            then(note);
        });
}

// A lookup error answers R4. A taken name from a blocked address answers R0 without hashing. A
// taken name with its right password answers R2, and with a wrong one goes through failedCheck to
// R0. A free name goes on to addUser. retried is true only on the second pass after a lost race.
void RequestHandler::registerUser(QByteArray name, QByteArray password, QHostAddress peer,
                                  Done done, bool retried) {
    // Registering an existing name again checks its password, so a blocked address gets the
    // taken-name answer without the check, the same as for a login.
    find(peer, BlockCheck::IfFound, 0, name,
         [this, name, password, peer, done = std::move(done), retried](const Lookup &l) mutable {
             if (!l.error.isEmpty())
                 return done(
                     {QByteArray("R4") + kStoreFailure, "store failure: " + l.error.toUtf8()});
             if (l.user) {
                 if (l.blocked) return done({"R0", "name taken, throttled, not checked"});
                 const UserRecord user = *l.user;
                 m_hasher.verify(user.passwordHash, std::move(password),
                                 [this, user, peer, done = std::move(done)](bool ok) {
                                     if (ok)
                                         return done({ReregisteredReply(user), "registered again"});
                                     failedCheck(peer, "name taken, other password",
                                                 [done](const QByteArray &note) {
                                                     done({"R0", note});
                                                 });
                                 });
                 return;
             }
             addUser(std::move(name), std::move(password), peer, std::move(done), retried);
         });
}

// Hashes the password first, where an empty encoding means hashing failed, then inserts with the
// current epoch seconds. password is kept in the captures because a lost race needs it to verify
// against the other user's hash.
void RequestHandler::addUser(QByteArray name, QByteArray password, QHostAddress peer, Done done,
                             bool retried) {
    m_hasher.hash(password, [this, name, password, peer, done = std::move(done),
                             retried](const QByteArray &encoded) mutable {
        if (encoded.isEmpty())
            return done({QByteArray("R4") + kStoreFailure, "password hashing failed"});
        struct Added {
            UserStore::AddResult result = UserStore::AddResult::Failed;
            qint64 id = 0;
            QString error;
        };
        Ask<Added>(
            m_store,
            [name, encoded, now = m_clock.epochSeconds()](UserStore &s) {
                Added a;
                a.result = s.addUser(name, encoded, now, &a.id, &a.error);
                return a;
            },
            [this, name, password, peer, done = std::move(done), retried](Added a) mutable {
                switch (a.result) {
                    case UserStore::AddResult::Added:
                        return done({"R1" + QByteArray::number(a.id), "new user"});
                    case UserStore::AddResult::NameTaken:
                        // Someone registered the name while this password was being hashed (here
                        // or on another server): answer as if the name had been there all along.
                        if (!retried)
                            return registerUser(std::move(name), std::move(password), peer,
                                                std::move(done), true);
                        // The name was taken again after one re-check, so the handler gives up
                        // with R4 rather than looping between registerUser and addUser.
                        return done({QByteArray("R4") + kStoreFailure,
                                     "name appeared twice while hashing"});
                    // Failed, and any value outside the three cases, reaches the shared
                    // store-failure reply below.
                    case UserStore::AddResult::Failed: break;
                }
                done({QByteArray("R4") + kStoreFailure, "store failure: " + a.error.toUtf8()});
            });
    });
}

// The fields are ID, password, presence (1, 2 or 4), mood, address and an address flag. Format and
// busy are decided before find so that a bad or busy request skips the lookup. The callback then
// answers in a fixed order: throttled, format errors, busy, missing ID, wrong password.
void RequestHandler::login(const Request &request, const QHostAddress &peer, Done done) {
    const ParsedFields f = ParseFields(request.body);
    const qint64 presence = LeadingNumber(f[3]);
    const bool wellFormed = f.count() == 6 && (presence == 1 || presence == 2 || presence == 4) &&
                            !HasControlChars(f[5]);
    const bool busy = overloaded();
    find(peer, BlockCheck::First, wellFormed && !busy ? ParseId(f[1]) : 0, {},
         [this, f, presence, busy, peer, done = std::move(done)](const Lookup &l) {
             if (l.blocked) return done({"L0", "throttled, not checked"});
             if (f.count() != 6) return done({"L0", "expects 6 fields"});
             if (presence != 1 && presence != 2 && presence != 4)
                 return done({"L0", "unknown presence"});
             if (HasControlChars(f[5])) return done({"L0", "control character in the address"});
             if (busy) return done({"L0", "too many hashes pending"});
             bool storeFailed = false;
             if (!l.user) {
                 const QByteArray note = missingNote(l, &storeFailed);
                 if (storeFailed) return done({"L0", note});
                 return failedCheck(peer, note, [done](const QByteArray &n) { done({"L0", n}); });
             }
             const int mood = ClampedNumber(f[4], 0, 32767);
             const QByteArray seen = SeenAddress(peer);
             // When field 6 reads 1 or field 5 is empty, the address the server saw is stored;
             // otherwise the client's own field 5 is.
             const QByteArray ip = (LeadingNumber(f[6]) == 1 || f[5].isEmpty()) ? seen : f[5];
             m_hasher.verify(
                 l.user->passwordHash, f[2],
                 [this, user = *l.user, presence, mood, ip, seen, peer, done](bool ok) {
                     if (!ok)
                         return failedCheck(peer, "wrong password", [done](const QByteArray &n) {
                             done({"L0", n});
                         });
                     const qint64 now = m_clock.epochSeconds();
                     // The address travels in look-ups: it must not put a packet mark into the
                     // user's look-up reply as it will stand.
                     UserRecord after = user;
                     after.presence = static_cast<int>(presence);
                     after.mood = mood;
                     after.ip = ip;
                     after.lastUpdate = now;
                     // The reply is checked as it will stand after the update. If it would carry a
                     // mark, nothing is written.
                     if (ReplyHasInnerMark(LookupReply(after)))
                         return done({"L0", "address would put a packet mark in a look-up"});
                     Ask<Written>(
                         m_store,
                         [id = user.id, presence, mood, ip, now](UserStore &s) {
                             Written w;
                             w.ok = s.updateLogin(id, static_cast<int>(presence), mood, ip, now,
                                                  &w.error);
                             return w;
                         },
                         [this, presence, seen, done](Written w) {
                             if (!w.ok) return done({"L0", "store failure: " + w.error.toUtf8()});
                             m_metrics.countLogin();
                             // "L1" carries the address the server saw, whatever address was
                             // stored. Presence 1 is logged as a log-out.
                             done({"L1" + seen, presence == 1 ? "logged out" : "logged in"});
                         });
                 });
         });
}

// Look-ups check no throttle, so they pass an empty peer. A W# body that is not a valid ID parses
// to 0, and an empty WU body is an empty name; either way no lookup runs and the reply is N "not
// found".
void RequestHandler::whoIs(const Request &request, Done done) {
    const bool byId = request.code == "W#";
    find({}, BlockCheck::None, byId ? ParseId(request.body) : 0, byId ? QByteArray() : request.body,
         [done = std::move(done)](const Lookup &l) {
             if (!l.error.isEmpty()) return done({"N", "store failure: " + l.error.toUtf8()});
             if (!l.user) return done({"N", "not found"});
             done({LookupReply(*l.user), "found"});
         });
}

// The fields are ID, password and e-mail. U0 covers throttling, an unknown ID and a wrong
// password, while U2 carries a text for the client. Busy and format are decided before find, as in
// login.
void RequestHandler::updateProfile(const Request &request, const QHostAddress &peer, Done done) {
    const ParsedFields f = ParseFields(request.body);
    const bool busy = overloaded();
    const bool wellFormed = f.count() == 3 && !HasControlChars(f[3]);
    find(peer, BlockCheck::First, wellFormed && !busy ? ParseId(f[1]) : 0, {},
         [this, f, busy, peer, done = std::move(done)](const Lookup &l) {
             if (l.blocked) return done({"U0", "throttled, not checked"});
             if (f.count() != 3)
                 return done(
                     {"U2Expected your ID, password and e-mail address.", "expects 3 fields"});
             if (HasControlChars(f[3]))
                 return done({"U2The e-mail address may not hold control characters.",
                              "control character in the e-mail address"});
             if (busy) return done({QByteArray("U2") + kBusy, "too many hashes pending"});
             bool storeFailed = false;
             if (!l.user) {
                 const QByteArray note = missingNote(l, &storeFailed);
                 if (storeFailed) return done({QByteArray("U2") + kStoreFailure, note});
                 return failedCheck(peer, note, [done](const QByteArray &n) { done({"U0", n}); });
             }
             m_hasher.verify(l.user->passwordHash, f[2],
                             [this, user = *l.user, email = f[3], peer, done](bool ok) {
                                 if (!ok)
                                     return failedCheck(peer, "wrong password",
                                                        [done](const QByteArray &n) {
                                                            done({"U0", n});
                                                        });
                                 // The e-mail travels in look-ups and in the answer to
                                 // registering again; it must not put a packet mark into
                                 // either as they stand now.
                                 UserRecord after = user;
                                 after.email = email;
                                 // The e-mail appears in both the look-up reply and the R2 reply,
                                 // so both are checked before anything is written.
                                 if (ReplyHasInnerMark(LookupReply(after)) ||
                                     ReplyHasInnerMark(ReregisteredReply(after)))
                                     return done({"U2That e-mail address cannot be stored.",
                                                  "e-mail would put a packet mark in a reply"});
                                 Ask<Written>(
                                     m_store,
                                     [id = user.id, email](UserStore &s) {
                                         Written w;
                                         w.ok = s.updateEmail(id, email, &w.error);
                                         return w;
                                     },
                                     [done](Written w) {
                                         if (!w.ok)
                                             return done({QByteArray("U2") + kStoreFailure,
                                                          "store failure: " + w.error.toUtf8()});
                                         done({"U1", "e-mail stored"});
                                     });
                             });
         });
}

// The fields are ID, old password and new password, and the new one must be non-empty.
// verifyAndRehash checks the old password and encodes the new one in a single step. Every failure
// answers P0.
void RequestHandler::changePassword(const Request &request, const QHostAddress &peer, Done done) {
    const ParsedFields f = ParseFields(request.body);
    const bool wellFormed = f.count() == 3 && !f[3].isEmpty();
    const bool busy = overloaded();
    find(peer, BlockCheck::First, wellFormed && !busy ? ParseId(f[1]) : 0, {},
         [this, f, wellFormed, busy, peer, done = std::move(done)](const Lookup &l) {
             if (l.blocked) return done({"P0", "throttled, not checked"});
             if (!wellFormed) return done({"P0", "expects ID, old and new password"});
             if (busy) return done({"P0", "too many hashes pending"});
             bool storeFailed = false;
             if (!l.user) {
                 const QByteArray note = missingNote(l, &storeFailed);
                 if (storeFailed) return done({"P0", note});
                 return failedCheck(peer, note, [done](const QByteArray &n) { done({"P0", n}); });
             }
             m_hasher.verifyAndRehash(
                 l.user->passwordHash, f[2], f[3],
                 [this, id = l.user->id, peer, done](bool ok, const QByteArray &encoded) {
                     if (!ok)
                         return failedCheck(peer, "wrong password", [done](const QByteArray &n) {
                             done({"P0", n});
                         });
                     // The old password matched, but encoding the new one yielded nothing, so the
                     // stored hash is left as it was.
                     if (encoded.isEmpty()) return done({"P0", "password hashing failed"});
                     Ask<Written>(
                         m_store,
                         [id, encoded](UserStore &s) {
                             Written w;
                             w.ok = s.updatePasswordHash(id, encoded, &w.error);
                             return w;
                         },
                         [done](Written w) {
                             if (!w.ok) return done({"P0", "store failure: " + w.error.toUtf8()});
                             done({"P1", "password changed"});
                         });
                 });
         });
}

}  // namespace quorvex::directory
