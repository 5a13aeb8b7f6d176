#pragma once
// Runs the event loop until a condition holds, looking every millisecond: a file transfer is a
// long exchange of small steps, and a wait that sleeps between looks would spend most of the
// run asleep. Qt Core only, for the benchmarks too.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace quorvex::test {

// Returns whether pred() held before timeoutMs passed.
inline bool RunUntil(const std::function<bool()> &pred, int timeoutMs = 60000) {
    if (pred()) return true;
    QEventLoop loop;
    QTimer look;
    QElapsedTimer clock;
    clock.start();
    bool held = false;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (pred()) {
            held = true;
            loop.quit();
        } else if (clock.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    look.start(1);
    loop.exec();
    return held;
}

}  // namespace quorvex::test
