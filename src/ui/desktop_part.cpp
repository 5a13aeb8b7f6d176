/*
 * Connects the call service, the message store and the file transfers to desktop alerts: for the
 * events it reports, it asks the task bar for attention on the window concerned, falling back to
 * the main window when that one is missing. When Notify is nonzero it also posts a notification
 * whose click brings that window up. The tray icon, when built, carries a menu whose actions go to
 * the client, follows the client's title, message mode and own icon, and toggles the main window
 * on a plain click. The object holds only references to the parts passed in.
 */
#include "ui/desktop_part.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>

#include "chat/call_service.h"
#include "client/client.h"
#include "core/notifier.h"
#include "friends/friends.h"
#include "messages/message_store.h"
#include "ui/chat_windows.h"
#include "ui/frmAcceptCall.h"
#include "ui/frmAcceptFile.h"
#include "ui/frmChat.h"
#include "ui/frmFileTransfer.h"
#include "ui/frmMain.h"
#include "ui/messages_part.h"
#include "ui/transfer_part.h"
#include "ui/widget_helpers.h"

namespace quorvex {

namespace {

// Names and texts from peers are Latin-1 bytes.
QString Text(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

// Chat text arrives with its line end.
QString ChatText(QByteArray bytes) {
    while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
    // By here every trailing CR and LF is gone: "hi\r\n" has become "hi".
    return Text(bytes);
}

// A click on a notification brings its window up, if it is still there.
Notifier::Activate Raiser(QWidget *window) {
    // Held by QPointer, so clicking a notification after its window was deleted does nothing.
    return [w = QPointer<QWidget>(window)] {
        if (!w) return;
        // A minimized window is restored before it is raised.
        if (w->isMinimized()) w->showNormal();
        ui::Raise(w.data());
    };
}

void Alert(QWidget *window) {
    // A null window asks for nothing.
    if (window) QApplication::alert(window);
}

}  // namespace

DesktopPart::DesktopPart(Parts parts, Notifier &notifier, bool withTray)
    : QObject(&parts.main), m_parts(parts), m_notifier(notifier) {
    if (withTray) BuildTray();
    WatchEvents();
}

DesktopPart::~DesktopPart() = default;

// Any nonzero Notify value turns notifications on.
bool DesktopPart::NotificationsOn() const { return m_parts.client.global().Notify != 0; }

void DesktopPart::WatchEvents() {
    // Connected after the chat windows' own handlers, so the windows exist by now.
    connect(&m_parts.calls, &CallService::callRinging, this,
            [this](int slot, const QByteArray &from, const QByteArray &, int) {
                // With no accept window for the slot (for example, a full pool), the main window
                // asks for attention, and the notification's click does nothing because Raiser got
                // null.
                QWidget *accept = m_parts.chatWindows.AcceptCallWinFor(slot);
                Alert(accept ? accept : &m_parts.main);
                if (NotificationsOn()) m_notifier.IncomingCall(Text(from), Raiser(accept));
            });
    connect(&m_parts.messages.store(), &MessageStore::messageLeft, this,
            [this](const QByteArray &sender) {
                Alert(&m_parts.main);
                if (!NotificationsOn()) return;
                // This click opens the message viewer instead of raising a window.
                m_notifier.MessageLeft(Text(sender), [this] { m_parts.messages.ShowViewer(); });
            });
    connect(&m_parts.calls, &CallService::chatTextReceived, this,
            [this](int line, const QByteArray &sender, const QByteArray &text) {
                QWidget *chat = m_parts.chatWindows.ChatWin(line);
                // The user reading this chat needs no telling.
                if (!chat || chat->isActiveWindow()) return;
                Alert(chat);
                if (NotificationsOn())
                    m_notifier.ChatText(Text(sender), ChatText(text), Raiser(chat));
            });
    // Connected after the transfer windows' own handlers, so the accept window exists by now.
    FileTransfers &transfers = m_parts.transfers.transfers();
    connect(&transfers, &FileTransfers::offerArrived, this, [this, &transfers](int k, int f, int) {
        // The offer is looked up by f and the accept window by k.
        const OfferView &offer = transfers.Offer(f);
        QWidget *accept = m_parts.transfers.AcceptWin(k);
        FileOffered(offer.from, offer.file, accept ? accept : &m_parts.main);
    });
    connect(&transfers, &FileTransfers::transferEnded, this,
            [this, &transfers](int f, bool completed) {
                const TransferRecord &t = transfers.global().Transfers[f];
                // Only a download that has all its bytes on disk is news; a sent file is not.
                if (!completed || t.XferMode != 2) return;
                QWidget *progress = m_parts.transfers.WindowOf(f);
                // The notification names only the file, not its folder.
                FileReceived(QFileInfo(t.FilePath).fileName(), progress ? progress : &m_parts.main);
            });
}

void DesktopPart::FileOffered(const QString &sender, const QString &fileName, QWidget *window) {
    Alert(window);
    if (NotificationsOn()) m_notifier.FileOffered(sender, fileName, Raiser(window));
}

void DesktopPart::FileReceived(const QString &fileName, QWidget *window) {
    Alert(window);
    if (NotificationsOn()) m_notifier.FileReceived(fileName, Raiser(window));
}

void DesktopPart::BuildTray() {
    Client &client = m_parts.client;
    m_tray = new QSystemTrayIcon(this);
    m_tray->setObjectName(QStringLiteral("trayIcon"));
    m_tray->setIcon(m_parts.friends.OwnIcon());
    // An empty title falls back to the program name.
    m_tray->setToolTip(client.Title().isEmpty() ? QStringLiteral("Quorvex") : client.Title());

    m_menu = new QMenu(&m_parts.main);
    m_menu->setObjectName(QStringLiteral("mnuTray"));
    QAction *show = m_menu->addAction(QStringLiteral("&Show Quorvex"));
    show->setObjectName(QStringLiteral("mnuTrayShow"));
    m_menu->addSeparator();
    m_messageMode = m_menu->addAction(QStringLiteral("&Message Mode"));
    m_messageMode->setObjectName(QStringLiteral("mnuTrayMessageMode"));
    m_messageMode->setCheckable(true);
    // Starts as the client's current mode; messageModeChanged keeps it in step afterwards.
    m_messageMode->setChecked(client.MessageModeOn());
    m_mood = m_menu->addAction(QStringLiteral("Set M&ood..."));
    m_mood->setObjectName(QStringLiteral("mnuTrayMood"));
    m_menu->addSeparator();
    QAction *login = m_menu->addAction(QStringLiteral("&Login User"));
    login->setObjectName(QStringLiteral("mnuTrayLogin"));
    QAction *logoff = m_menu->addAction(QStringLiteral("L&ogoff User"));
    logoff->setObjectName(QStringLiteral("mnuTrayLogoff"));
    m_menu->addSeparator();
    QAction *exit = m_menu->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("mnuTrayExit"));
    m_tray->setContextMenu(m_menu);

    connect(show, &QAction::triggered, this, &DesktopPart::ShowMainWindow);
    connect(m_messageMode, &QAction::triggered, this, [this] {
        Client &c = m_parts.client;
        // The check mark is read back from the client after toggling, so it shows the client's
        // state rather than the click's.
        c.ToggleMessageMode(true);
        m_messageMode->setChecked(c.MessageModeOn());
    });
    // The mood window opens only while online and answering, as a click on the own icon does.
    connect(m_mood, &QAction::triggered, this, [this] {
        ShowMainWindow();
        m_parts.client.Image1Click();
    });
    connect(m_menu, &QMenu::aboutToShow, this,
            [this] { m_mood->setEnabled(m_parts.client.global().Me().UserStatus == 2); });
    connect(login, &QAction::triggered, &client, &Client::MenuLogin);
    connect(logoff, &QAction::triggered, &client, &Client::MenuLogoff);
    connect(exit, &QAction::triggered, &client, &Client::MenuExit);

    connect(&client, &Client::messageModeChanged, m_messageMode, &QAction::setChecked);
    connect(&client, &Client::titleChanged, m_tray, &QSystemTrayIcon::setToolTip);
    // The pictures are loaded at start-up; the icon shows once it has one.
    connect(&m_parts.friends, &Friends::ownIconChanged, m_tray, [this](const QIcon &icon) {
        m_tray->setIcon(icon);
        // Shown on the first picture unless the client has already unloaded, so a late icon does
        // not bring the tray back.
        if (!m_tray->isVisible() && !m_parts.client.Unloaded()) m_tray->show();
    });
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons, such as the context click that opens the menu, do nothing here.
                if (reason == QSystemTrayIcon::Trigger) ToggleMainWindow();
            });
    // The program ends: the icon goes with it, before the windows.
    connect(&client, &Client::quitRequested, m_tray, &QSystemTrayIcon::hide);
    // Without a picture yet, the icon stays hidden until ownIconChanged supplies one.
    if (!m_tray->icon().isNull()) m_tray->show();
}

void DesktopPart::ShowMainWindow() {
    frmMain &main = m_parts.main;
    if (main.isMinimized()) main.showNormal();
    ui::Raise(&main);
}

void DesktopPart::ToggleMainWindow() {
    frmMain &main = m_parts.main;
    // A visible window that is only behind others is hidden too, since being in front is not
    // checked.
    if (main.isVisible() && !main.isMinimized())
        main.hide();
    else
        ShowMainWindow();
}

}  // namespace quorvex
