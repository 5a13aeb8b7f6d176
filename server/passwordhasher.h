#pragma once
// Argon2id password hashes, computed on worker threads of its own pool so that the event
// loop keeps answering look-ups while a login is being checked. Results come back as
// callbacks on the thread that owns the hasher.

#include <QByteArray>
#include <QObject>
#include <QThreadPool>
#include <functional>

namespace quorvex::directory {

class PasswordHasher : public QObject {
    Q_OBJECT
public:
    struct Limits {
        unsigned long long opsLimit;
        size_t memLimit;
        // What the server uses unless told otherwise: libsodium's interactive work factor
        // with half its memory, so that a few logins at once stay within a small machine.
        static Limits Default();
        // The cheapest Argon2id libsodium allows; for tests only.
        static Limits Minimum();
    };

    // threads <= 0 picks one thread fewer than the machine has cores (at least one), so a
    // burst of logins always leaves a core for the event loop.
    explicit PasswordHasher(Limits limits, int threads = 0, QObject *parent = nullptr);
    ~PasswordHasher() override;  // waits for hashes still running

    // done gets the encoded hash, or an empty text when hashing failed (out of memory).
    void hash(QByteArray password, std::function<void(QByteArray)> done);
    // done gets whether password matches the encoded hash.
    void verify(QByteArray encoded, QByteArray password, std::function<void(bool)> done);
    // Checks oldPassword and, only when it matches, hashes newPassword in the same job.
    // done gets (matched, new hash); the new hash is empty when hashing failed.
    void verifyAndRehash(QByteArray encoded, QByteArray oldPassword, QByteArray newPassword,
                         std::function<void(bool, QByteArray)> done);

    // Hash jobs queued or running; the server uses it to refuse new work under overload.
    int pending() const { return m_pending; }

    // Synchronous forms, for the worker jobs and for tests.
    static QByteArray HashNow(QByteArrayView password, Limits limits);
    static bool VerifyNow(QByteArrayView encoded, QByteArrayView password);

private:
    void run(std::function<std::function<void()>()> job);

    Limits m_limits;
    QThreadPool m_pool;
    int m_pending = 0;
};

}  // namespace quorvex::directory
