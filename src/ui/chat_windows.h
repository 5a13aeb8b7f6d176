#pragma once
// The windows of calls and chat lines: creates, fills and unloads them as the call service
// reports, and keeps the pools they live in.

#include <QObject>
#include <QPointer>
#include <array>

#include "friends/icons.h"

class QWidget;

namespace quorvex {

class CallService;
class frmAcceptCall;
class frmCall;
class frmChat;
class frmLine;
class frmMsg;
class frmPassword;

class ChatWindows : public QObject {
    Q_OBJECT
public:
    // icons: the client's friends-list pictures; parent: the main window, which the windows
    // stay above.
    ChatWindows(CallService &calls, const IconSet &icons, QWidget *parent = nullptr);
    ~ChatWindows() override;

    frmCall *CallWindow() const;
    frmMsg *WaitWindow() const;
    frmPassword *PasswordWindow() const;
    frmAcceptCall *AcceptCallWin(int k) const;
    frmLine *LineWin(int k) const;
    frmChat *ChatWin(int n) const;

    // The shutdown: every chat window closes its line, every other window goes.
    void UnloadAll();

signals:
    // A chat window's Give File button and files dropped on it (see frmChat).
    void giveFileRequested(int line, const QList<int> &selectedSlots, const QString &packetSize);
    void filesDropped(int line, const QList<int> &selectedSlots, const QStringList &paths,
                      const QString &packetSize);

private:
    void ShowCall(int slot, const QString &text);
    void ShowAccept(int k, int slot, const QString &from, const QString &ip, int mood);
    void ShowLine(int k, int slot, const QList<int> &lines);
    void OpenChat(int n);
    void ShowWait(const QString &text);

    CallService &m_calls;
    QWidget *m_parent;
    const IconSet &m_icons;
    QPointer<frmCall> m_call;
    QPointer<frmMsg> m_msg;
    QPointer<frmPassword> m_password;
    std::array<QPointer<frmAcceptCall>, 11> m_accept;
    std::array<QPointer<frmLine>, 11> m_line;
    std::array<QPointer<frmChat>, 21> m_chat;
};

}  // namespace quorvex
