/*
 * Builds one complete client in a fixed order and tears it down in reverse. The members are
 * initialised in declaration order: global state, prompts, notifier, transport, then settings. The
 * constructor body then makes the client, the main window and the parts, and each takes references
 * to what was built before it. Prompts and the notifier are owned here only when the config
 * supplies none.
 */
#include "ui/program.h"

#include <QDir>
#include <QSystemTrayIcon>

#include "chat/call_service.h"
#include "desktop/dbus_notifier.h"
#include "friends/friends.h"
#include "ui/chat_part.h"
#include "ui/desktop_part.h"
#include "ui/friends_part.h"
#include "ui/frmMain.h"
#include "ui/messages_part.h"
#include "ui/qtprompts.h"
#include "ui/transfer_part.h"

namespace quorvex {

namespace {
// Turns a relative or absolute folder into an absolute path with exactly one trailing slash; for
// example, "data" run from /tmp/run becomes "/tmp/run/data/", so file names can be appended
// directly.
QString WithSlash(QString dir) {
    dir = QDir(dir).absolutePath();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}
}  // namespace

// m_ownPrompts is declared before m_prompts, and m_ownNotifier before m_notifier, so each pointer
// is initialised after the object it may point at.
Program::Program(Config config)
    : m_ownPrompts(config.prompts ? nullptr : std::make_unique<QtPrompts>()),
      m_prompts(config.prompts ? config.prompts : m_ownPrompts.get()),
      m_ownNotifier(config.notifier ? nullptr : std::make_unique<DBusNotifier>()),
      m_notifier(config.notifier ? config.notifier : m_ownNotifier.get()),
      m_transport(m_g, config.transport),
      // The settings file's own log lines go to the on-screen log like every other.
      m_settings(m_g, [this](const QByteArray &line) { m_client->SendLog(line); }) {
    m_g.AppDir = WithSlash(config.dataDir);
    m_client = std::make_unique<Client>(m_g, m_transport, m_settings, *m_prompts, config.options);
    m_window = std::make_unique<frmMain>(*m_client);
    // Once the main window exists, the owned message boxes use it as their parent.
    if (m_ownPrompts) m_ownPrompts->setParent(m_window.get());
    m_friends = std::make_unique<FriendsPart>(*m_client, *m_window);
    m_messages = std::make_unique<MessagesPart>(*m_client, *m_window);
    // Chat needs the friends' icons, transfer needs the chat part, and the desktop part takes the
    // chat and transfer windows and the messages part, so it comes last.
    m_chat = std::make_unique<ChatPart>(*m_client, *m_window, m_client->friends().icons());
    m_transfer = std::make_unique<TransferPart>(*m_client, *m_chat, m_window.get());
    m_desktop = std::make_unique<DesktopPart>(
        DesktopPart::Parts{*m_client, *m_window, m_client->friends(), m_client->calls(),
                           m_chat->windows(), *m_messages, m_transfer->windows()},
        *m_notifier, config.tray.value_or(QSystemTrayIcon::isSystemTrayAvailable()));
}

Program::~Program() {
    // Windows first: they hold on to the client.
    m_desktop.reset();
    m_transfer.reset();
    m_chat.reset();
    m_messages.reset();
    m_friends.reset();
    m_window.reset();
    // The client goes only after the main window that holds it.
    m_client.reset();
}

void Program::Start() {
    m_client->Startup();
    m_window->show();
}

}  // namespace quorvex
