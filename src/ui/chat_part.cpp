#include "ui/chat_part.h"

#include <QAbstractItemView>
#include <QAction>
#include <QPushButton>

#include "chat/call_service.h"
#include "core/client.h"
#include "net/transport.h"
#include "ui/chat_windows.h"
#include "ui/frmMain.h"

namespace quorvex {

namespace {

std::optional<FriendPick> PickAt(const QModelIndex &index) {
    if (!index.isValid()) return std::nullopt;
    const QAbstractItemModel *model = index.model();
    FriendPick pick;
    pick.UserName = model->index(index.row(), 0).data().toString().toLatin1();
    pick.IPAddress = model->index(index.row(), 2).data().toString().toLatin1();
    return pick;
}

}  // namespace

ChatPart::ChatPart(Client &client, QWidget *mainWindow) : m_client(client), m_main(mainWindow) {
    m_calls = std::make_unique<CallService>(client.global(), client.transport(), client.prompts());
    CallService::Hooks &h = m_calls->hooks();
    h.SendLog = [&client](const QByteArray &line) { client.SendLog(line); };
    h.MessageModeOn = [&client] { return client.MessageModeOn(); };
    h.SetStatusLine = [&client](const QString &text) { client.SetStatusLine(text); };
    // Read at call time: the friends list plugs its hooks in after this.
    h.UpdateFriend = [&client](const QByteArray &id, const QByteArray &name, const QByteArray &ip,
                               int status, int mood, const QByteArray &lastUpdate,
                               const QByteArray &email) {
        if (client.hooks().UpdateFriend)
            client.hooks().UpdateFriend(id, name, ip, status, mood, lastUpdate, email);
    };

    m_windows = std::make_unique<ChatWindows>(*m_calls, mainWindow);

    QPushButton *cmdCall =
        mainWindow ? mainWindow->findChild<QPushButton *>(QStringLiteral("cmdCall")) : nullptr;
    h.SetCallEnabled = [cmdCall](bool enabled) {
        if (cmdCall) cmdCall->setEnabled(enabled);
    };
    if (cmdCall) {
        QObject::connect(cmdCall, &QPushButton::clicked, m_calls.get(), [this, cmdCall] {
            cmdCall->setEnabled(false);
            CallSelectedFriend();
        });
    }
    // The pop-up's "&Call" starts the call itself: it neither needs nor touches the button.
    if (auto *main = qobject_cast<frmMain *>(mainWindow))
        QObject::connect(main->mnuFriendPopUpCall(), &QAction::triggered, m_calls.get(),
                         [this] { CallSelectedFriend(); });
    if (auto *list = mainWindow ? mainWindow->findChild<QAbstractItemView *>(
                                      QStringLiteral("ListView1"))
                                : nullptr) {
        QObject::connect(list, &QAbstractItemView::doubleClicked, m_calls.get(),
                         [this](const QModelIndex &index) {
                             if (auto pick = PickAt(index)) m_calls->BeginCallAFriend(pick);
                         });
    }

    // A caller is answered here only while message mode is off; the recorded answer is the
    // message part's.
    QObject::connect(&client.transport(), &Transport::incomingConnection, m_calls.get(),
                     [this](int index) {
                         if (!m_client.MessageModeOn()) m_calls->AnswerIncomingCall(index);
                     });

    auto unloadCall = std::move(client.hooks().UnloadCallWindow);
    client.hooks().UnloadCallWindow = [this, unloadCall] {
        if (unloadCall) unloadCall();
        m_calls->UnloadCallWindow();
    };
    auto unloadOthers = std::move(client.hooks().UnloadOtherWindows);
    client.hooks().UnloadOtherWindows = [this, unloadOthers] {
        if (unloadOthers) unloadOthers();
        m_windows->UnloadAll();
    };
}

ChatPart::~ChatPart() {
    m_windows.reset();
    m_calls.reset();
}

void ChatPart::CallSelectedFriend() {
    auto *list = m_main ? m_main->findChild<QAbstractItemView *>(QStringLiteral("ListView1"))
                        : nullptr;
    std::optional<FriendPick> pick;
    if (list && list->selectionModel()) {
        const QModelIndex current = list->currentIndex();
        if (current.isValid() && list->selectionModel()->isSelected(current.siblingAtColumn(0)))
            pick = PickAt(current);
        else if (current.isValid() && list->selectionModel()->isRowSelected(current.row()))
            pick = PickAt(current);
    }
    m_calls->BeginCallAFriend(pick);
}

}  // namespace quorvex
