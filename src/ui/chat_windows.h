#pragma once
// The windows of calls and chat lines: creates, fills and unloads them as the call service
// reports, and keeps the pools they live in. The service speaks of connection slots and line
// numbers; which Accept Call or Select Line window (pool entry 1..10) shows which slot is
// decided here, and the windows hand the user's answers back by slot.

#include <QObject>
#include <QPointer>
#include <array>

#include "friends/icons.h"

class QWidget;

namespace quorvex {

class CallDialog;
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
    static constexpr int kPoolSize = 10;
    frmAcceptCall *AcceptCallWin(int k) const;
    frmLine *LineWin(int k) const;
    // The window asking about the call on a slot, or null.
    frmAcceptCall *AcceptCallWinFor(int slot) const;
    frmChat *ChatWin(int n) const;

    // The shutdown: every chat window closes its line, every other window goes.
    void UnloadAll();

signals:
    // A chat window's Give File button and files dropped on it (see frmChat).
    void giveFileRequested(int line, const QList<int> &selectedSlots, const QString &packetSize);
    void filesDropped(int line, const QList<int> &selectedSlots, const QStringList &paths,
                      const QString &packetSize);

private:
    // Pool entries 1..kPoolSize of one kind of window that asks about a call, and the slot
    // each one asks about (0 = free). An entry is free again as soon as its window closes,
    // before the window is gone.
    struct QuestionPool {
        std::array<QPointer<CallDialog>, kPoolSize + 1> windows;
        std::array<int, kPoolSize + 1> slotOf{};
        CallDialog *At(int k) const;
        CallDialog *For(int slot) const;
        int FreeEntry() const;
        void Unload(int slot);
    };
    // A new window of type W in the first free entry of the pool, asking about slot (the one
    // asking about it before goes); null when the pool is full.
    template <class W>
    W *Ask(QuestionPool &pool, int slot);

    void ShowCall(int slot, const QString &text);
    void ShowAccept(int slot, const QByteArray &from, const QByteArray &ip, int mood);
    void ShowLine(int slot, const QList<int> &lines);
    void OpenChat(int n);
    void ShowWait(const QString &text);

    CallService &m_calls;
    QWidget *m_parent;
    const IconSet &m_icons;
    QPointer<frmCall> m_call;
    QPointer<frmMsg> m_msg;
    QPointer<frmPassword> m_password;
    QuestionPool m_accept;
    QuestionPool m_line;
    std::array<QPointer<frmChat>, 21> m_chat;
};

}  // namespace quorvex
