#pragma once
// The directory's answers, free of sockets: a request text and the caller's address go in,
// the reply text comes out through a callback, at once for look-ups and later for anything
// that checks or sets a password (those run on the hasher's workers).

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QHostAddress>
#include <functional>
#include <optional>

#include "passwordhasher.h"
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

    RequestHandler(UserStore &store, PasswordHasher &hasher, Throttle &throttle,
                   Options options);

    static bool IsKnown(QByteArrayView code);
    // The request as the log shows it: its code and the ID or name it names.
    static QByteArray Describe(const Request &request);

    // Answers one known request; done runs exactly once, now or later on this thread.
    void handle(const Request &request, const QHostAddress &peer, Done done);

private:
    void registerUser(QByteArray name, QByteArray password, QHostAddress peer, Done done,
                      bool retried);
    void login(const Request &request, const QHostAddress &peer, Done done);
    void whoIs(const Request &request, Done done);
    void updateProfile(const Request &request, const QHostAddress &peer, Done done);
    void changePassword(const Request &request, const QHostAddress &peer, Done done);

    // The user an ID field names; nullopt with *note saying why, and *storeFailed when the
    // store, not the ID, was at fault.
    std::optional<UserRecord> knownUser(QByteArrayView idText, QByteArray *note,
                                        bool *storeFailed);
    void failedCheck(const QHostAddress &peer, QByteArray *note);
    bool overloaded() const { return m_hasher.pending() >= m_options.maxPendingHashes; }
    qint64 nowMs() const { return m_clock.elapsed(); }

    UserStore &m_store;
    PasswordHasher &m_hasher;
    Throttle &m_throttle;
    Options m_options;
    QElapsedTimer m_clock;  // monotonic, for the throttle
};

}  // namespace quorvex::directory
