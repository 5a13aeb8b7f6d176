#pragma once
// Slows password guessing: an address that fails too many password checks in a short
// window is refused without checking for a while. Bounded: addresses with nothing recent
// are forgotten, and the table never holds more than maxAddresses entries.

#include <QHash>
#include <QHostAddress>
#include <QList>

namespace quorvex::directory {

class Throttle {
public:
    struct Options {
        int failures = 10;  // this many failed checks within windowMs ...
        qint64 windowMs = 60 * 1000;
        qint64 blockMs = 60 * 1000;  // ... refuse the address for this long
        int maxAddresses = 100000;
    };

    explicit Throttle(Options options) : m_options(options) {}

    bool blocked(const QHostAddress &address, qint64 nowMs) const;
    // Returns true when this failure starts a block.
    bool recordFailure(const QHostAddress &address, qint64 nowMs);

    const Options &options() const { return m_options; }
    int trackedAddresses() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry {
        QList<qint64> failures;  // times of recent failures, oldest first, at most `failures`
        qint64 blockedUntil = 0;
    };
    void forgetStale(qint64 nowMs);

    Options m_options;
    QHash<QHostAddress, Entry> m_entries;
};

}  // namespace quorvex::directory
