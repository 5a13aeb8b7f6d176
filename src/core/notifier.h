#pragma once
// Desktop notifications: what the user should notice while the windows are hidden (a call, a
// left message, chat text, a file). The program gets the desktop's notification service,
// tests a fake that records what it was told. Texts are plain; names come from peers.

#include <QString>
#include <functional>

namespace quorvex {

class Notifier {
public:
    // What a click on the notification does (raise the window it is about); may be empty.
    using Activate = std::function<void()>;

    virtual ~Notifier() = default;
    virtual void IncomingCall(const QString &caller, Activate onClick) = 0;
    virtual void MessageLeft(const QString &sender, Activate onClick) = 0;
    virtual void ChatText(const QString &sender, const QString &text, Activate onClick) = 0;
    virtual void FileOffered(const QString &sender, const QString &fileName, Activate onClick) = 0;
    virtual void FileReceived(const QString &fileName, Activate onClick) = 0;
};

}  // namespace quorvex
