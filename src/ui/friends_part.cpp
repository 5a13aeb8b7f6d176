/*
 * Wires the main window's friends list to the client's friends model and directory: the buttons
 * and pop-up items act on the selected row. The find, mood and profile windows are created on
 * first use and reused while they exist. They are parented to the main window and held by
 * QPointer, so a window that has been deleted leaves a null that the next Show call replaces. The
 * Find and Profile buttons stay disabled while their window is open; Profile is also turned back
 * on when no profile comes back.
 */
#include "ui/friends_part.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>

#include "client/client.h"
#include "directory/directory_client.h"
#include "friends/friends.h"
#include "ui/frmFind.h"
#include "ui/frmMain.h"
#include "ui/frmMood.h"
#include "ui/frmProfile.h"
#include "ui/widget_helpers.h"

namespace quorvex {

using ui::Raise;

namespace {

// Right mouse button released over the list with a row selected: the pop-up menu. The menu
// key (or Shift+F10) on the list opens it too, beside the selected row.
class PopUpFilter : public QObject {
public:
    // The filter is parented to the list, so it is deleted with it.
    PopUpFilter(FriendsPart &part, QMenu *menu, QTreeView *list, QObject *parent)
        : QObject(parent), m_part(part), m_menu(menu), m_list(list) {}
    // Installed on both the list and its viewport: mouse releases reach the viewport, keyboard
    // context-menu events reach the list.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::RightButton && m_part.SelectedRow() >= 0) {
                // popup(), not exec(): the menu must not hold up the event loop.
                m_menu->popup(mouse->globalPosition().toPoint());
                // Consumed only when the menu opens; a right release with no row selected passes
                // on.
                return true;
            }
        }
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
            const int row = m_part.SelectedRow();
            if (row >= 0) {
                const QRect at = m_list->visualRect(m_list->model()->index(row, 0));
                m_menu->popup(m_list->viewport()->mapToGlobal(at.bottomLeft()));
            }
            // A keyboard request is consumed even with no row selected, so no menu opens then.
            return true;
        }
        return false;
    }

private:
    FriendsPart &m_part;
    QMenu *m_menu;
    QTreeView *m_list;
};

}  // namespace

FriendsPart::FriendsPart(Client &client, frmMain &main)
    : m_client(client), m_main(main), m_friends(client.friends()) {
    QTreeView *list = main.ListView1();
    list->setModel(&m_friends.model());
    // Widths in pixels: 120 for column 0, 60 for column 1.
    list->header()->resizeSection(0, 120);
    list->header()->resizeSection(1, 60);

    QObject::connect(&m_friends, &Friends::ownIconChanged, &main,
                     [&main](const QIcon &icon) { main.SetOwnIcon(icon); });
    QObject::connect(&client, &Client::moodWindowRequested, &main, [this] { ShowMood(); });
    WireButtons();
    WirePopUp();
}

FriendsPart::~FriendsPart() {
    // Deletes whichever of the three windows still exist; a null QPointer yields null, which
    // delete ignores.
    for (QWidget *w : {static_cast<QWidget *>(m_find.data()), static_cast<QWidget *>(m_mood.data()),
                       static_cast<QWidget *>(m_profile.data())})
        delete w;
}

frmFind *FriendsPart::FindWindow() const { return m_find.data(); }
frmMood *FriendsPart::MoodWindow() const { return m_mood.data(); }
frmProfile *FriendsPart::FriendProfileWindow() const { return m_profile.data(); }

int FriendsPart::SelectedRow() const {
    const QModelIndexList rows = m_main.ListView1()->selectionModel()->selectedRows();
    // With several rows selected, the first row the selection model lists is used.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void FriendsPart::WireButtons() {
    QPushButton *refresh = m_main.RefreshButton();
    QPushButton *remove = m_main.RemoveButton();
    QPushButton *profile = m_main.ProfileButton();
    QPushButton *find = m_main.FindButton();
    QPushButton *exit = m_main.ExitButton();
    QObject::connect(refresh, &QPushButton::clicked, &m_main, [this, exit] {
        m_client.RefreshFriends();
        // Focus moves to Exit after a refresh.
        exit->setFocus();
    });
    QObject::connect(remove, &QPushButton::clicked, &m_main,
                     [this] { m_friends.RemoveFriendFromList(SelectedRow()); });
    QObject::connect(profile, &QPushButton::clicked, &m_main, [this, profile] {
        // Turned back on by ShowFriendsProfile when no profile comes back, and otherwise when the
        // profile window closes.
        profile->setEnabled(false);
        ShowFriendsProfile();
    });
    QObject::connect(find, &QPushButton::clicked, &m_main, [this] { ShowFind(); });
}

void FriendsPart::WirePopUp() {
    QMenu *menu = m_main.mnuFriendPopUp();
    const frmMain::MenuItems &items = m_main.Items();
    // "&Call" belongs to the call part.
    QObject::connect(items.PopUpRefresh, &QAction::triggered, &m_main,
                     [this] { m_client.LookupFriend(SelectedRow()); });
    QObject::connect(items.PopUpProfile, &QAction::triggered, &m_main,
                     [this] { ShowFriendsProfile(); });
    QObject::connect(items.PopUpRemove, &QAction::triggered, &m_main,
                     [this] { m_friends.RemoveFriendFromList(SelectedRow()); });
    QTreeView *list = m_main.ListView1();
    auto *filter = new PopUpFilter(*this, menu, list, list);
    list->viewport()->installEventFilter(filter);
    list->installEventFilter(filter);
}

void FriendsPart::ShowFind() {
    QPushButton *mainFind = m_main.FindButton();
    if (!m_find) {
        DirectoryClient &dir = m_client.directory();
        m_find = new frmFind(
            m_friends.model(), m_friends.icons(), m_client.prompts(),
            [this](const QByteArray &line) { m_client.SendLog(line); },
            [&dir](const QByteArray &id, const QByteArray &name) {
                // Each find is sent as WhoIsUser with 0 and false, followed by the id and name
                // entered.
                dir.WhoIsUser(0, false, id, name);
            },
            &m_main);
        QObject::connect(&dir, &DirectoryClient::findResult, m_find.data(), &frmFind::ShowResult);
        QObject::connect(&dir, &DirectoryClient::findMessage, m_find.data(), &frmFind::ShowMessage);
        // The main window's Find waits while the find window is open.
        mainFind->setEnabled(false);
        // Turned back on only when the find window is destroyed, not when it merely hides.
        QObject::connect(m_find.data(), &QObject::destroyed, mainFind,
                         [mainFind] { mainFind->setEnabled(true); });
    }
    Raise(m_find.data());
}

void FriendsPart::ShowMood() {
    if (!m_mood) {
        m_mood = new frmMood(
            m_client.global(), m_friends.icons(),
            [this] { m_client.directory().LoginUser(0, false); }, &m_main);
    }
    Raise(m_mood.data());
}

void FriendsPart::ShowFriendsProfile() {
    QPushButton *button = m_main.ProfileButton();
    // When no profile comes back, the button is turned back on and no window opens.
    const std::optional<Friends::Profile> p = m_friends.BeginFriendsProfile(SelectedRow());
    if (!p) {
        button->setEnabled(true);
        return;
    }
    if (!m_profile) {
        m_profile = new frmProfile(m_client, &m_main);
        // Unlike the find and mood windows, this one deletes itself on close; its closed signal
        // turns the button back on.
        m_profile->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(m_profile.data(), &frmProfile::closed, button,
                         [button] { button->setEnabled(true); });
    }
    // ViewOnly is set and the window rebuilt on every show, before Fill, so a reused window shows
    // the newest friend.
    m_profile->ViewOnly = 1;
    m_profile->SetupWindow();
    m_profile->Fill({p->Name, p->ID, p->IP, p->Status, p->LastUpdate, p->EMail, p->Icon});
    Raise(m_profile.data());
    // Focus goes to the OK button.
    m_profile->OkButton()->setFocus();
}

}  // namespace quorvex
