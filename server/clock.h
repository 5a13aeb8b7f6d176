#pragma once
// Where the directory reads the time: a monotonic count for the guessing throttle and the
// calendar time it stores with a user. The request handler is given one at construction, so
// that tests can move time on by hand instead of sleeping.

#include <QDateTime>
#include <QElapsedTimer>

namespace quorvex::directory {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a clock that never goes back; only differences mean anything.
    virtual qint64 monotonicMs() const = 0;
    // Seconds since 1970-01-01 UTC.
    virtual qint64 epochSeconds() const = 0;
};

// The machine's clocks.
class SystemClock final : public Clock {
public:
    SystemClock() { m_started.start(); }
    qint64 monotonicMs() const override { return m_started.elapsed(); }
    qint64 epochSeconds() const override { return QDateTime::currentSecsSinceEpoch(); }

private:
    QElapsedTimer m_started;
};

}  // namespace quorvex::directory
