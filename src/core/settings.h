#pragma once
// Quorvex.ini: key=value lines with the configuration, the own identity and the friends.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <functional>

#include "core/global.h"

namespace quorvex {

class Settings {
public:
    using LogFn = std::function<void(const QByteArray &)>;

    Settings(Global &global, LogFn log) : m_g(global), m_log(std::move(log)) {}

    QString FilePath() const;

    // Reads the file once at start-up; defaults apply when it is missing.
    void LoadSettings();
    // Applies one line of the file (without its line end).
    void ApplySetting(QByteArrayView line);
    // Appends one Friend value to the friends store, or logs why it cannot.
    void LoadFriendLine(QByteArrayView value);
    // Rewrites the file whole, friends in the given order. Returns false when it could not be
    // written (nothing is reported then, and the old file stays as it was).
    bool SaveSettings(const QList<FriendRecord> &friends);

    // The text SaveSettings writes.
    QByteArray Serialize(const QList<FriendRecord> &friends) const;

private:
    void Log(const QByteArray &line) const {
        if (m_log) m_log(line);
    }
    // A value as it may be written: without CR, LF or NUL.
    QByteArray Clean(const char *key, const QByteArray &value) const;
    Global &m_g;
    LogFn m_log;
};

}  // namespace quorvex
