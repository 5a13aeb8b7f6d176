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

// A window made this way is deleted after it closes, which nulls every QPointer holding it.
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
                // The text reads, for example, name (address)...; an open call window is reused
                // for the new slot.
                ShowCall(slot, QString::fromLatin1(userName + " (" + ip + ")..."));
            });
    connect(&calls, &CallService::callAwaitingAnswer, this, [this](int slot) {
        // A signal about a slot other than the one the call window shows is dropped.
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
    connect(&calls, &CallService::ringingStopped, this,
            [this](int slot) { m_accept.Unload(slot); });
    connect(&calls, &CallService::lineChoiceNeeded, this, &ChatWindows::ShowLine);
    connect(&calls, &CallService::lineChoiceCancelled, this,
            [this](int slot) { m_line.Unload(slot); });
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
        // Cleared now, because a closed window is only deleted later and ChatWin(n) would still
        // find it until then.
        m_chat[n] = nullptr;
    });
}

ChatWindows::~ChatWindows() {
    // Without the service's help: it may be going too.
    for (auto &w : m_chat) delete w.data();
    for (auto &w : m_line.windows) delete w.data();
    for (auto &w : m_accept.windows) delete w.data();
    delete m_call.data();
    delete m_msg.data();
    delete m_password.data();
}

frmCall *ChatWindows::CallWindow() const { return m_call.data(); }
frmMsg *ChatWindows::WaitWindow() const { return m_msg.data(); }
frmPassword *ChatWindows::PasswordWindow() const { return m_password.data(); }

CallDialog *ChatWindows::QuestionPool::At(int k) const {
    // Entries run 1..kPoolSize, so index 0 of both arrays is never used; any k outside that range
    // gives null.
    return k >= 1 && k <= kPoolSize ? windows[k].data() : nullptr;
}

CallDialog *ChatWindows::QuestionPool::For(int slot) const {
    // Slot 0 marks a free entry, so asking for slot 0 never matches one.
    for (int k = 1; k <= kPoolSize; ++k)
        if (slot > 0 && slotOf[k] == slot) return windows[k].data();
    return nullptr;
}

int ChatWindows::QuestionPool::FreeEntry() const {
    for (int k = 1; k <= kPoolSize; ++k)
        if (slotOf[k] == 0) return k;
    // 0 means the pool is full, since real entries are numbered from 1.
    return 0;
}

void ChatWindows::QuestionPool::Unload(int slot) {
    if (CallDialog *w = For(slot)) w->Unload();
}

// The pools hold only windows of their own kind.
frmAcceptCall *ChatWindows::AcceptCallWin(int k) const {
    return static_cast<frmAcceptCall *>(m_accept.At(k));
}
frmLine *ChatWindows::LineWin(int k) const { return static_cast<frmLine *>(m_line.At(k)); }
frmAcceptCall *ChatWindows::AcceptCallWinFor(int slot) const {
    return static_cast<frmAcceptCall *>(m_accept.For(slot));
}
frmChat *ChatWindows::ChatWin(int n) const {
    // Lines run 1..20, matching m_chat's 21 entries with index 0 unused.
    return n >= 1 && n <= 20 ? m_chat[n].data() : nullptr;
}

void ChatWindows::ShowCall(int slot, const QString &text) {
    // Created only when none exists; otherwise the same window is refilled with the new slot and
    // text.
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

template <class W>
W *ChatWindows::Ask(QuestionPool &pool, int slot) {
    // Unload closes synchronously, so the slot's earlier window frees its entry through closed
    // before FreeEntry looks, and that entry can be the one reused.
    pool.Unload(slot);
    // The service never asks more at once than the pool holds.
    const int k = pool.FreeEntry();
    if (k == 0) return nullptr;
    auto *w = AsWindow(new W(m_calls, k, slot, m_parent));
    pool.windows[k] = w;
    pool.slotOf[k] = slot;
    // The entry is freed only while it still holds this window, so a newer window in the same
    // entry is left alone; for example, closing the window for slot 7 in entry 3 sets windows[3]
    // to null and slotOf[3] to 0.
    connect(w, &CallDialog::closed, this, [&pool, k, w] {
        if (pool.windows[k] != w) return;
        pool.windows[k] = nullptr;
        pool.slotOf[k] = 0;
    });
    return w;
}

void ChatWindows::ShowAccept(int slot, const QByteArray &from, const QByteArray &ip, int mood) {
    auto *w = Ask<frmAcceptCall>(m_accept, slot);
    if (!w) return;
    // Mood 0 (never set) shows the unknown face.
    const int picture = mood >= 1 && mood <= IconSet::kCount ? mood : 3;
    w->Show(QString::fromLatin1(from), QStringLiteral("IP Address: ") + QString::fromLatin1(ip),
            m_icons.Icon(picture));
}

void ChatWindows::ShowLine(int slot, const QList<int> &lines) {
    if (auto *w = Ask<frmLine>(m_line, slot)) w->Start(lines);
}

void ChatWindows::OpenChat(int n) {
    // An open window on the same line goes first, silently, and its pointer is overwritten below.
    if (auto *old = ChatWin(n)) old->Unload();
    auto *w = AsWindow(new frmChat(m_calls, m_icons, n, m_parent));
    m_chat[n] = w;
    connect(w, &frmChat::secureRequested, this, [this](int line, const QString &prompt) {
        // Made once and shared by every chat; its callback looks the chat up again by the line
        // handed back, so a line closed meanwhile gets nothing.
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
    // close(), not Unload(): a pool window closed here reports to the service through LetGo just
    // as a user close does, and its closed signal empties the entry being visited.
    for (auto &w : m_chat)
        if (w) w->close();
    for (auto &w : m_line.windows)
        if (w) w->close();
    for (auto &w : m_accept.windows)
        if (w) w->close();
    if (m_call) m_call->close();
    if (m_msg) m_msg->close();
    if (m_password) m_password->close();
}

}  // namespace quorvex
