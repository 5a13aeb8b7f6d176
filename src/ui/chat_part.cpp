/*
 * Wires the main window's Call button, the pop-up's Call item and the friends-list double-click to
 * the call service, and owns the call and chat windows. A friend pick is read from a list row:
 * column 0 gives the user name and column 2 the address, as Latin-1 bytes. Every path ends in
 * BeginCallAFriend, with an empty pick when no usable row is found.
 */
#include "ui/chat_part.h"

#include <QAbstractItemView>
#include <QAction>
#include <QPushButton>
#include <QTreeView>

#include "chat/call_service.h"
#include "client/client.h"
#include "ui/chat_windows.h"
#include "ui/frmMain.h"

namespace quorvex {

namespace {

// An invalid index gives no pick; a valid one reads columns 0 and 2 of its row, whatever column
// was clicked.
std::optional<FriendPick> PickAt(const QModelIndex &index) {
    if (!index.isValid()) return std::nullopt;
    const QAbstractItemModel *model = index.model();
    FriendPick pick;
    pick.UserName = model->index(index.row(), 0).data().toString().toLatin1();
    pick.IPAddress = model->index(index.row(), 2).data().toString().toLatin1();
    return pick;
}

}  // namespace

ChatPart::ChatPart(Client &client, frmMain &main, const IconSet &icons)
    : m_main(main), m_calls(client.calls()) {
    m_windows = std::make_unique<ChatWindows>(m_calls, icons, &main);

    QPushButton *cmdCall = main.CallButton();
    QObject::connect(&m_calls, &CallService::callEnabledChanged, cmdCall, &QPushButton::setEnabled);
    QObject::connect(cmdCall, &QPushButton::clicked, &m_calls, [this, cmdCall] {
        // The service turns the button back on through callEnabledChanged, connected above.
        cmdCall->setEnabled(false);
        CallSelectedFriend();
    });
    // The pop-up's "&Call" starts the call itself: it neither needs nor touches the button.
    QObject::connect(main.mnuFriendPopUpCall(), &QAction::triggered, &m_calls,
                     [this] { CallSelectedFriend(); });
    QObject::connect(main.ListView1(), &QAbstractItemView::doubleClicked, &m_calls,
                     [this](const QModelIndex &index) {
                         if (auto pick = PickAt(index)) m_calls.BeginCallAFriend(pick);
                     });
    QObject::connect(&client, &Client::otherWindowsUnloadRequested, m_windows.get(),
                     &ChatWindows::UnloadAll);
}

// Resetting here deletes the windows before any other member is torn down.
ChatPart::~ChatPart() { m_windows.reset(); }

void ChatPart::CallSelectedFriend() {
    QAbstractItemView *list = m_main.ListView1();
    std::optional<FriendPick> pick;
    if (list && list->selectionModel()) {
        const QModelIndex current = list->currentIndex();
        // The current row counts if its first cell or its whole row is selected; a current row
        // that is not selected leaves the pick empty.
        if (current.isValid() && list->selectionModel()->isSelected(current.siblingAtColumn(0)))
            pick = PickAt(current);
        else if (current.isValid() && list->selectionModel()->isRowSelected(current.row()))
            pick = PickAt(current);
    }
    m_calls.BeginCallAFriend(pick);
}

}  // namespace quorvex
