#include "passwordhasher.h"

#include <sodium.h>

#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <cstring>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace quorvex::directory {

namespace {

// Linux lets a single thread lower its own scheduling priority. Hash workers run niced so
// that, on a machine with few cores, the event loop wins whenever both want the CPU.
void LowerThisThreadsPriority() {
#ifdef __linux__
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

class Job : public QRunnable {
public:
    explicit Job(std::function<void()> work) : m_work(std::move(work)) {}
    void run() override {
        LowerThisThreadsPriority();
        m_work();
    }

private:
    std::function<void()> m_work;
};

}  // namespace

PasswordHasher::Limits PasswordHasher::Limits::Default() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE / 2};
}

PasswordHasher::Limits PasswordHasher::Limits::Minimum() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

PasswordHasher::PasswordHasher(Limits limits, int threads, QObject *parent)
    : QObject(parent), m_limits(limits) {
    if (sodium_init() < 0) qFatal("libsodium cannot start");
    if (threads <= 0) threads = std::max(1, QThread::idealThreadCount() - 1);
    m_pool.setMaxThreadCount(threads);
}

PasswordHasher::~PasswordHasher() {
    m_pool.clear();
    m_pool.waitForDone();
}

QByteArray PasswordHasher::HashNow(QByteArrayView password, Limits limits) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(),
                              static_cast<unsigned long long>(password.size()), limits.opsLimit,
                              limits.memLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return QByteArray(out);
}

bool PasswordHasher::VerifyNow(QByteArrayView encoded, QByteArrayView password) {
    // The stored text must be NUL-terminated and fit the encoded form; anything else is no
    // hash of ours and matches nothing.
    if (encoded.isEmpty() || encoded.size() >= crypto_pwhash_STRBYTES) return false;
    char str[crypto_pwhash_STRBYTES] = {};
    memcpy(str, encoded.data(), static_cast<size_t>(encoded.size()));
    return crypto_pwhash_str_verify(str, password.data(),
                                    static_cast<unsigned long long>(password.size())) == 0;
}

// job runs on a worker and returns what is to run back on this object's thread.
void PasswordHasher::run(std::function<std::function<void()>()> job) {
    ++m_pending;
    // The destructor drains the pool before the object goes, so this outlives every job.
    m_pool.start(new Job([job = std::move(job), this] {
        std::function<void()> finish = job();
        // Posting to this object (not calling) puts the answer on the owner's thread; the
        // event is dropped if the hasher is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, finish = std::move(finish)] {
                --m_pending;
                finish();
            },
            Qt::QueuedConnection);
    }));
}

void PasswordHasher::hash(QByteArray password, std::function<void(QByteArray)> done) {
    const Limits limits = m_limits;
    run([password = std::move(password), done = std::move(done), limits]() mutable {
        QByteArray encoded = HashNow(password, limits);
        sodium_memzero(password.data(), static_cast<size_t>(password.size()));
        return std::function<void()>(
            [done = std::move(done), encoded = std::move(encoded)] { done(encoded); });
    });
}

void PasswordHasher::verify(QByteArray encoded, QByteArray password,
                            std::function<void(bool)> done) {
    run([encoded = std::move(encoded), password = std::move(password),
         done = std::move(done)]() mutable {
        const bool ok = VerifyNow(encoded, password);
        sodium_memzero(password.data(), static_cast<size_t>(password.size()));
        return std::function<void()>([done = std::move(done), ok] { done(ok); });
    });
}

void PasswordHasher::verifyAndRehash(QByteArray encoded, QByteArray oldPassword,
                                     QByteArray newPassword,
                                     std::function<void(bool, QByteArray)> done) {
    const Limits limits = m_limits;
    run([encoded = std::move(encoded), oldPassword = std::move(oldPassword),
         newPassword = std::move(newPassword), done = std::move(done), limits]() mutable {
        const bool ok = VerifyNow(encoded, oldPassword);
        QByteArray fresh = ok ? HashNow(newPassword, limits) : QByteArray();
        sodium_memzero(oldPassword.data(), static_cast<size_t>(oldPassword.size()));
        sodium_memzero(newPassword.data(), static_cast<size_t>(newPassword.size()));
        return std::function<void()>(
            [done = std::move(done), ok, fresh = std::move(fresh)] { done(ok, fresh); });
    });
}

}  // namespace quorvex::directory
