#include "ui/chat_windows.h"

#include <QCoreApplication>

#include "chat/call_service.h"
#include "ui/frmAcceptCall.h"
#include "ui/frmCall.h"
#include "ui/frmChat.h"
#include "ui/frmLine.h"
#include "ui/frmMsg.h"
#include "ui/frmPassword.h"

namespace quorvex {

namespace {

template <class W>
W *AsWindow(W *w) {
    // Top-level windows of their own that stay with the main window.
    w->setWindowFlag(Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    return w;
}

}  // namespace

ChatWindows::ChatWindows(CallService &calls, const IconSet &icons, QWidget *parent)
    : m_calls(calls), m_parent(parent), m_icons(icons) {
    connect(&calls, &CallService::callDialling, this,
            [this](int slot, const QByteArray &userName, const QByteArray &ip) {
                ShowCall(slot, QString::fromLatin1(userName + " (" + ip + ")..."));
            });
    connect(&calls, &CallService::callAwaitingAnswer, this, [this](int slot) {
        if (m_call && m_call->UserIndex == slot)
            m_call->SetMessage(QStringLiteral("Waiting for response..."));
    });
    connect(&calls, &CallService::callDeclined, this, [this](int slot) {
        if (!m_call || m_call->UserIndex != slot) return;
        m_call->SetMessage(QStringLiteral("User Rejected Call."));
        m_call->CallRejected();
    });
    connect(&calls, &CallService::callEnded, this, [this] {
        // The next call gets a fresh window, never this one on its way out.
        if (frmCall *w = m_call) {
            m_call = nullptr;
            w->Unload();
        }
    });
    connect(&calls, &CallService::waitingForPeerLine, this,
            [this](int, const QByteArray &userName) {
                ShowWait(QStringLiteral("Waiting for %1 to select a line.")
                             .arg(QString::fromLatin1(userName)));
            });
    connect(&calls, &CallService::peerLineWaitEnded, this, [this] {
        if (m_msg) m_msg->close();
    });
    connect(&calls, &CallService::callRinging, this, &ChatWindows::ShowAccept);
    connect(&calls, &CallService::ringingStopped, this, &ChatWindows::UnloadAccept);
    connect(&calls, &CallService::lineChoiceNeeded, this, &ChatWindows::ShowLine);
    connect(&calls, &CallService::lineChoiceCancelled, this, &ChatWindows::UnloadLine);
    connect(&calls, &CallService::lineOpened, this, &ChatWindows::OpenChat);
    connect(&calls, &CallService::chatMembersChanged, this, [this](int n) {
        if (auto *w = ChatWin(n)) w->ShowMembers();
    });
    connect(&calls, &CallService::chatTranscriptAppended, this,
            [this](int n, const QByteArray &text) {
                if (auto *w = ChatWin(n)) w->AppendTranscript(text);
            });
    connect(&calls, &CallService::lineClosed, this, [this](int n) {
        if (auto *w = ChatWin(n)) w->Unload();
        m_chat[n] = nullptr;
    });
}

ChatWindows::~ChatWindows() {
    // Without the service's help: it may be going too.
    for (auto &w : m_chat) delete w.data();
    for (auto &w : m_line) delete w.data();
    for (auto &w : m_accept) delete w.data();
    delete m_call.data();
    delete m_msg.data();
    delete m_password.data();
}

frmCall *ChatWindows::CallWindow() const { return m_call.data(); }
frmMsg *ChatWindows::WaitWindow() const { return m_msg.data(); }
frmPassword *ChatWindows::PasswordWindow() const { return m_password.data(); }

frmAcceptCall *ChatWindows::AcceptCallWin(int k) const {
    return k >= 1 && k <= kPoolSize ? m_accept[k].data() : nullptr;
}
frmLine *ChatWindows::LineWin(int k) const {
    return k >= 1 && k <= kPoolSize ? m_line[k].data() : nullptr;
}

frmAcceptCall *ChatWindows::AcceptCallWinFor(int slot) const {
    for (int k = 1; k <= kPoolSize; ++k)
        if (slot > 0 && m_acceptSlot[k] == slot) return m_accept[k].data();
    return nullptr;
}

frmLine *ChatWindows::LineWinFor(int slot) const {
    for (int k = 1; k <= kPoolSize; ++k)
        if (slot > 0 && m_lineSlot[k] == slot) return m_line[k].data();
    return nullptr;
}
frmChat *ChatWindows::ChatWin(int n) const { return n >= 1 && n <= 20 ? m_chat[n].data() : nullptr; }

void ChatWindows::ShowCall(int slot, const QString &text) {
    if (!m_call) m_call = AsWindow(new frmCall(m_calls, m_parent));
    m_call->UserIndex = slot;
    m_call->SetMessage(text);
    m_call->show();
    m_call->raise();
}

void ChatWindows::ShowWait(const QString &text) {
    if (!m_msg) {
        // One note shared by every call: it hides between uses.
        m_msg = new frmMsg(m_parent);
        m_msg->setWindowFlag(Qt::Window);
    }
    m_msg->SetMessage(text);
    m_msg->show();
}

namespace {

// The first free entry of a pool, 0 when all are taken.
template <std::size_t N>
int FreeEntry(const std::array<int, N> &taken) {
    for (std::size_t k = 1; k < N; ++k)
        if (taken[k] == 0) return static_cast<int>(k);
    return 0;
}

}  // namespace

void ChatWindows::ShowAccept(int slot, const QByteArray &from, const QByteArray &ip, int mood) {
    UnloadAccept(slot);
    // The service never has more callers ringing than the pool holds.
    const int k = FreeEntry(m_acceptSlot);
    if (k == 0) return;
    auto *w = AsWindow(new frmAcceptCall(m_calls, k, slot, m_parent));
    m_accept[k] = w;
    m_acceptSlot[k] = slot;
    connect(w, &frmAcceptCall::closed, this, [this, w](int entry) {
        if (m_accept[entry] != w) return;
        m_accept[entry] = nullptr;
        m_acceptSlot[entry] = 0;
    });
    // Mood 0 (never set) shows the unknown face.
    const int picture = mood >= 1 && mood <= IconSet::kCount ? mood : 3;
    w->Show(QString::fromLatin1(from),
            QStringLiteral("IP Address: ") + QString::fromLatin1(ip), m_icons.Icon(picture));
}

void ChatWindows::UnloadAccept(int slot) {
    if (auto *w = AcceptCallWinFor(slot)) w->Unload();
}

void ChatWindows::ShowLine(int slot, const QList<int> &lines) {
    UnloadLine(slot);
    const int k = FreeEntry(m_lineSlot);
    if (k == 0) return;
    auto *w = AsWindow(new frmLine(m_calls, k, slot, m_parent));
    m_line[k] = w;
    m_lineSlot[k] = slot;
    connect(w, &frmLine::closed, this, [this, w](int entry) {
        if (m_line[entry] != w) return;
        m_line[entry] = nullptr;
        m_lineSlot[entry] = 0;
    });
    w->Start(lines);
}

void ChatWindows::UnloadLine(int slot) {
    if (auto *w = LineWinFor(slot)) w->Unload();
}

void ChatWindows::OpenChat(int n) {
    if (auto *old = ChatWin(n)) old->Unload();
    auto *w = AsWindow(new frmChat(m_calls, m_icons, n, m_parent));
    m_chat[n] = w;
    connect(w, &frmChat::secureRequested, this, [this](int line, const QString &prompt) {
        if (!m_password) {
            m_password = new frmPassword(
                [this](int l, const QByteArray &password) {
                    if (auto *chat = ChatWin(l)) chat->SecureConnections(password);
                },
                m_parent);
            m_password->setWindowFlag(Qt::Window);
        }
        m_password->Open(line, prompt);
    });
    connect(w, &frmChat::giveFileRequested, this, &ChatWindows::giveFileRequested);
    connect(w, &frmChat::filesDropped, this, &ChatWindows::filesDropped);
    w->setWindowTitle(QStringLiteral("Quorvex - Line #%1").arg(n));
    w->ShowMembers();
    w->show();
    w->raise();
}

void ChatWindows::UnloadAll() {
    for (auto &w : m_chat)
        if (w) w->close();
    for (auto &w : m_line)
        if (w) w->close();
    for (auto &w : m_accept)
        if (w) w->close();
    if (m_call) m_call->close();
    if (m_msg) m_msg->close();
    if (m_password) m_password->close();
}

}  // namespace quorvex
