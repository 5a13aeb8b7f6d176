#pragma once
// The directory's answers, free of sockets: a request text and the caller's address go in,
// the reply text comes out through a callback: at once when the store is embedded and no
// password is involved, later when a password is checked or set (on the hasher's workers) or
// when the store sits behind a network (on the store pool's workers).

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <functional>
#include <optional>

#include "clock.h"
#include "metrics.h"
#include "passwordhasher.h"
#include "storepool.h"
#include "throttle.h"
#include "userstore.h"

namespace quorvex::directory {

struct Request {
    QByteArray code;  // "R", "L", "W#", "WU", "U", "C", or whatever else was sent
    QByteArray body;  // the fields after the code
};

// A deciphered packet as a request: nullopt when it does not start with the packet header
// and a code character.
std::optional<Request> ParseRequest(QByteArrayView plain);

// The address a peer is seen at, as dotted IPv4 when it is one (an IPv4 address that came in
// on an IPv6 socket loses its mapping prefix).
QByteArray SeenAddress(const QHostAddress &address);

// The last-update text of a look-up: readable, UTC, and free of commas.
QByteArray LastUpdateText(qint64 secondsSinceEpoch);

// The reply (the text after the "!" type character) with every field emptied that would put a
// packet mark inside the enciphered packet, so that no stored text can forge a reply behind
// its own. Fields are what follows the code (and the sub-code of "R", "L", "P" and "U"),
// split at commas; *dropped gets the 1-based numbers of the emptied ones. Empty when even
// that cannot help (the reply is then not sent).
QByteArray ReplyWithoutMarks(const QByteArray &reply, QList<int> *dropped);

// True when the enciphered reply would hold a packet mark anywhere but at its start.
bool ReplyHasInnerMark(const QByteArray &reply);

// Makes untrusted bytes safe for one log line: printable ASCII only, at most maxLength.
QByteArray Printable(QByteArrayView bytes, qsizetype maxLength = 40);

class RequestHandler {
public:
    struct Outcome {
        QByteArray reply;  // the reply after the "!" type character: code, sub-code, data
        QByteArray note;   // why, for the log (never holds a password)
    };
    using Done = std::function<void(const Outcome &)>;

    struct Options {
        int maxPendingHashes = 256;  // beyond this, password requests are refused at once
    };

    // The throttle is used when the store keeps none of its own. Time is read from clock,
    // the system's when none is given; it must outlive the handler.
    RequestHandler(StorePool &store, PasswordHasher &hasher, Throttle &throttle, Metrics &metrics,
                   Options options, const Clock *clock = nullptr);

    static bool IsKnown(QByteArrayView code);
    // The request as the log shows it: its code and the ID or name it names.
    static QByteArray Describe(const Request &request);

    // Answers one known request; done runs exactly once, now or later on this thread.
    void handle(const Request &request, const QHostAddress &peer, Done done);

private:
    // What one trip to the store found: the user asked for, and whether the caller's address
    // is throttled (when that was asked; the user is then not looked up).
    struct Lookup {
        std::optional<UserRecord> user;
        bool blocked = false;
        QString error;  // the store failed
    };
    using Found = std::function<void(const Lookup &)>;
    enum class BlockCheck {
        None,
        First,    // before the lookup, which is skipped for a throttled address
        IfFound,  // after the lookup, only when it found the user
    };

    void registerUser(QByteArray name, QByteArray password, QHostAddress peer, Done done,
                      bool retried);
    void addUser(QByteArray name, QByteArray password, QHostAddress peer, Done done, bool retried);
    void login(const Request &request, const QHostAddress &peer, Done done);
    void whoIs(const Request &request, Done done);
    void updateProfile(const Request &request, const QHostAddress &peer, Done done);
    void changePassword(const Request &request, const QHostAddress &peer, Done done);

    // Looks up the user by ID (id > 0) or by name (non-empty), checking the throttle for
    // peer as check says.
    void find(const QHostAddress &peer, BlockCheck check, qint64 id, QByteArray name, Found found);
    // The note for a lookup that found no user: a store failure or no such ID; *storeFailed
    // tells them apart.
    static QByteArray missingNote(const Lookup &lookup, bool *storeFailed);
    // Counts a failed check against peer, then hands the note on, extended when the address
    // is throttled from now on.
    void failedCheck(const QHostAddress &peer, QByteArray note,
                     std::function<void(const QByteArray &)> then);
    bool overloaded() const { return m_hasher.pending() >= m_options.maxPendingHashes; }
    qint64 nowMs() const { return m_clock.monotonicMs(); }

    StorePool &m_store;
    PasswordHasher &m_hasher;
    Throttle &m_throttle;
    Metrics &m_metrics;
    Options m_options;
    SystemClock m_systemClock;
    const Clock &m_clock;
};

}  // namespace quorvex::directory
