#pragma once
// What the outcome of a directory request changes in the program around it: the log, the
// status line, the main window's title and labels, the buttons held while a request runs, the
// settings file, the listen server and the shutdown that waits for a logout.

#include <QByteArray>
#include <QString>

namespace quorvex {

class DirectoryHost {
public:
    virtual ~DirectoryHost() = default;

    virtual void SendLog(const QByteArray &line) = 0;
    virtual void SetStatusLine(const QString &text) = 0;
    virtual void ShowTitle(const QString &suffix) = 0;
    virtual void SetOwnName(const QString &text) = 0;
    virtual void SetIpLabel(const QString &text) = 0;
    // A request is on its way: the buttons wait for it.
    virtual void RequestStarted(int slot) = 0;
    // A login or logout on this slot was answered.
    virtual void LoginAnswered(int slot) = 0;
    // The own presence changed (logged in, logged out).
    virtual void PresenceChanged() = 0;
    // A logout was denied: a call being set up goes with it.
    virtual void LogoutDenied() = 0;
    // The logout the user's exit waited for is over (answered, denied or failed).
    virtual void LogoutFinished() = 0;
    virtual void SaveSettings() = 0;
    // Listens again on LocalIP and LocalPort; false when that failed and the listen server
    // went back to where it was.
    virtual bool RestartServer() = 0;
};

}  // namespace quorvex
