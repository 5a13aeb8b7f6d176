/*
 * Keeps, for each address, a table entry with its recent failure times and a block deadline.
 * recordFailure drops times outside the window and appends the new one; on reaching the limit it
 * clears the list and sets blockedUntil, which blocked compares against the caller's clock. A new
 * address gets an entry only when the table has room, after stale entries are swept.
 */
#include "throttle.h"

namespace quorvex::directory {

bool Throttle::blocked(const QHostAddress &address, qint64 nowMs) const {
    const auto it = m_entries.constFind(address);
    return it != m_entries.cend() && nowMs < it->blockedUntil;
}

bool Throttle::recordFailure(const QHostAddress &address, qint64 nowMs) {
    if (m_entries.size() >= m_options.maxAddresses && !m_entries.contains(address))
        forgetStale(nowMs);
    if (m_entries.size() >= m_options.maxAddresses && !m_entries.contains(address)) {
        // Every slot is busy with a live entry: this address gets none. Its guesses still
        // cost it a slow hash each.
        return false;
    }
    Entry &entry = m_entries[address];
    // With the default 60000 ms window at nowMs 100000, a failure at 40000 is dropped and one at
    // 40001 stays.
    while (!entry.failures.isEmpty() && entry.failures.front() <= nowMs - m_options.windowMs)
        entry.failures.removeFirst();
    entry.failures.append(nowMs);
    if (entry.failures.size() < m_options.failures) return false;
    entry.failures.clear();
    entry.blockedUntil = nowMs + m_options.blockMs;
    return true;
}

void Throttle::forgetStale(qint64 nowMs) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const bool recent =
            !it->failures.isEmpty() && it->failures.back() > nowMs - m_options.windowMs;
        if (!recent && nowMs >= it->blockedUntil)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

}  // namespace quorvex::directory
