/*
 * Runs store jobs either at once on the caller's thread, with a single inline store, or on one
 * worker thread per store that takes the next task from a queue shared under m_mutex. Every
 * completion ends in finished on the pool's own thread, which lowers the pending count, reports
 * the job's time and watches reachability. When a store reports itself down, finished logs it and
 * starts a probe timer; each probe that finds it still down doubles the delay up to the cap, and
 * the first job that finds it up stops the probe.
 */
#include "storepool.h"

#include <chrono>

namespace quorvex::directory {

namespace {
// The probe delays go 250, 500, 1000, 2000, 4000 ms, then stay at 5000.
constexpr int kFirstProbeMs = 250, kMaxProbeMs = 5000;

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

StorePool::StorePool(std::unique_ptr<UserStore> store, QObject *parent)
    : QObject(parent), m_inline(true) {
    m_keepsThrottle = store->keepsThrottle();
    m_stores.push_back(std::move(store));
}

StorePool::StorePool(std::vector<std::unique_ptr<UserStore>> stores, QObject *parent)
    : QObject(parent), m_inline(false), m_stores(std::move(stores)) {
    m_keepsThrottle = !m_stores.empty() && m_stores.front()->keepsThrottle();
    m_probe.setSingleShot(true);
    connect(&m_probe, &QTimer::timeout, this, &StorePool::probe);
    // Each worker keeps a raw pointer to its store; the destructor joins every worker before the
    // stores are destroyed.
    for (auto &store : m_stores) m_workers.emplace_back([this, s = store.get()] { work(*s); });
}

StorePool::~StorePool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Queued tasks are dropped here, and their done callbacks never run.
        m_tasks.clear();
    }
    m_wake.notify_all();
    for (std::thread &t : m_workers) t.join();
}

void StorePool::run(Job job, std::function<void()> done) {
    // On the inline path the count goes up and back down within this same call.
    ++m_pending;
    if (m_inline) {
        const auto start = std::chrono::steady_clock::now();
        job(*m_stores.front());
        // An inline store is reported as up after every job, so it never starts a probe.
        return finished(true, {}, Since(start), done);
    }
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(Task{std::move(job), std::move(done)});
    }
    m_wake.notify_one();
}

void StorePool::work(UserStore &store) {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_stopping) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        const auto start = std::chrono::steady_clock::now();
        task.job(store);
        const double seconds = Since(start);
        QString why;
        // Reachability is asked on the worker thread right after the job, so it reflects that
        // job's trip to the store.
        const bool up = store.connected(&why);
        // Posted to this object: dropped if the pool is gone by the time it would run.
        QMetaObject::invokeMethod(
            this,
            [this, up, why, seconds, done = std::move(task.done)] {
                finished(up, why, seconds, done);
            },
            Qt::QueuedConnection);
    }
}

void StorePool::finished(bool up, const QString &why, double seconds,
                         const std::function<void()> &done) {
    --m_pending;
    if (onJobTimed) onJobTimed(seconds);
    if (up != m_reachable) {
        m_reachable = up;
        if (up) {
            m_probe.stop();
            emit logLine(QStringLiteral("database reachable again"));
        } else {
            emit logLine(QStringLiteral("database unreachable, answering with failure replies "
                                        "and reconnecting: ") +
                         why);
            m_probeMs = kFirstProbeMs;
            m_probe.start(m_probeMs);
        }
    }
    if (done) done();
}

void StorePool::probe() {
    // A look at the database on its own, so that it is found again without waiting for a
    // request; each probe waits longer than the last while it stays away.
    if (m_reachable) return;
    // Sent through run, so the probe is counted as pending and its result reaches finished like
    // any job; that is where a store that is back stops the timer before this callback can restart
    // it.
    run(
        [](UserStore &s) {
            QString ignored;
            s.ping(&ignored);
        },
        [this] {
            if (m_reachable) return;
            m_probeMs = std::min(m_probeMs * 2, kMaxProbeMs);
            m_probe.start(m_probeMs);
        });
}

}  // namespace quorvex::directory
