#pragma once
// Where the request handler's store work runs. An embedded store (the SQLite file) runs each
// job at once on the event loop, as it always has. A store behind a network (PostgreSQL)
// gets one worker thread per connection, so a slow query holds back only the request that
// waits for it; answers come back on the pool's own thread. The pool also notices when the
// database goes away and comes back, says so once in the log, and keeps probing meanwhile.

#include <QObject>
#include <QString>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "userstore.h"

namespace quorvex::directory {

class StorePool : public QObject {
    Q_OBJECT
public:
    using Job = std::function<void(UserStore &)>;

    // Every job runs at once on the calling thread.
    explicit StorePool(std::unique_ptr<UserStore> store, QObject *parent = nullptr);
    // One worker thread per store; each store is only ever used by its own worker.
    explicit StorePool(std::vector<std::unique_ptr<UserStore>> stores, QObject *parent = nullptr);
    // Waits for the jobs that are running; queued ones and every answer still due are dropped.
    ~StorePool() override;

    // job runs against one of the stores; done runs afterwards on this object's thread.
    void run(Job job, std::function<void()> done);

    bool keepsThrottle() const { return m_keepsThrottle; }
    bool reachable() const { return m_reachable; }
    int pending() const { return m_pending; }  // jobs queued or running

    // How long store work takes, for the metrics; set before the first job.
    std::function<void(double seconds)> onJobTimed;

signals:
    void logLine(const QString &line);

private:
    struct Task {
        Job job;
        std::function<void()> done;
    };
    void work(UserStore &store);
    void finished(bool up, const QString &why, double seconds, const std::function<void()> &done);
    void probe();

    const bool m_inline;
    bool m_keepsThrottle = false;
    std::vector<std::unique_ptr<UserStore>> m_stores;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    bool m_stopping = false;
    int m_pending = 0;
    bool m_reachable = true;
    QTimer m_probe;
    int m_probeMs = 0;
};

}  // namespace quorvex::directory
