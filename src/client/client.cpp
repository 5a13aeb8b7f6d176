/*
 * Builds the program's parts and wires them together: friends, the directory client, the message
 * store, calls over TransportCallLink and file transfers over TransportLink. Transport and call
 * events are routed to those parts. Client also holds what the main window shows (log, title,
 * status line, IP label, own name, message mode, exit caption) and emits a signal on each change.
 * The exit caption doubles as the flag for a running directory request, and the exit tag remembers
 * that request's slot for cancelling. Leaving goes through a directory logout where possible, then
 * through Unload, which runs once.
 */
#include "client/client.h"

#include <QCoreApplication>
#include <QFile>

#include "chat/transport_call_link.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/transport.h"
#include "friends/friends.h"
#include "messages/message_store.h"
#include "net/fields.h"
#include "net/version.h"
#include "transfer/transport_link.h"

namespace quorvex {

namespace {
// Shown when a menu action arrives while a directory request runs.
const QString kOnlineWithDirectory =
    QStringLiteral("Quorvex currently online with a Directory Server.");
}

// Construction order matters. The friends model must exist before the directory client and the
// CallService that take it, and each link is connected only after the service it drives is built.
Client::Client(Global &global, Transport &transport, Settings &settings, Prompts &prompts,
               Options options, QObject *parent)
    : QObject(parent),
      m_g(global),
      m_transport(transport),
      m_settings(settings),
      m_prompts(prompts),
      m_options(options) {
    const QString iconFolder = m_options.iconFolder.isEmpty()
                                   ? IconFolderFor(QCoreApplication::applicationDirPath())
                                   : m_options.iconFolder;
    m_friends = std::make_unique<Friends>(global, prompts, iconFolder);
    // Client serves the directory client and the call service through these interface references.
    DirectoryHost &directoryHost = *this;
    const CallHost &callHost = *this;
    m_dir = std::make_unique<DirectoryClient>(global, transport, prompts, directoryHost,
                                              m_friends->model(), m_options.msPerSecond);
    m_store = std::make_unique<MessageStore>(global, transport,
                                             [this](const QByteArray &line) { SendLog(line); });
    m_callLink = std::make_unique<TransportCallLink>(transport);
    m_calls =
        std::make_unique<CallService>(global, *m_callLink, prompts, m_friends->model(), callHost);
    m_callLink->Connect(*m_calls);
    m_link = std::make_unique<TransportLink>(transport);
    m_transfers = std::make_unique<FileTransfers>(global, *m_link, prompts, m_options.transfers);
    m_link->Connect(*m_transfers);

    connect(m_friends.get(), &Friends::logLine, this, &Client::SendLog);
    connect(m_calls.get(), &CallService::logLine, this, &Client::SendLog);
    connect(m_calls.get(), &CallService::statusLine, this, &Client::SetStatusLine);
    connect(m_transfers.get(), &FileTransfers::logLine, this, &Client::SendLog);
    // What arrives on a call but belongs to another part.
    connect(m_calls.get(), &CallService::messageLeft, m_store.get(),
            &MessageStore::ReceiveTextMessage);
    connect(m_calls.get(), &CallService::fileMessage, m_transfers.get(),
            &FileTransfers::HandleFileMessage);

    connect(&transport, &Transport::logLine, this, &Client::SendLog);
    connect(&transport, &Transport::incomingConnection, this, &Client::OnIncomingConnection);
    connect(&transport, &Transport::timerTick, this, &Client::OnTimerTick);
    connect(&transport, &Transport::slotClosing, this, &Client::OnSlotClosing);
    // The first server start applies the saved MsgMode without logging in again.
    connect(&transport, &Transport::firstServerStart, this,
            [this] { SetServerStatus(m_g.MsgMode, false); });
    connect(&transport, &Transport::directoryReply, m_dir.get(),
            &DirectoryClient::HandleDirectoryReply);
    // dialFailed also reaches CallService through TransportCallLink::Connect; here the directory
    // client gets it too.
    connect(&transport, &Transport::dialFailed, m_dir.get(),
            [this](int index, const QString &) { m_dir->OnDialFailed(index); });
}

Client::~Client() = default;

void Client::OnIncomingConnection(int index) {
    // While message mode is on a caller gets the recorded answer instead of ringing.
    if (m_messageMode)
        m_store->SendMessageBack(index);
    else
        m_calls->AnswerIncomingCall(index);
}

// ---- start-up ------------------------------------------------------------------------------

void Client::Startup() {
    // Qt seeds its random generator from the system by itself.
    ShowTitle(QStringLiteral(" - Offline"));
    m_friends->LoadIcons();
    m_friends->SetupFriendsList();
    m_settings.LoadSettings();
    m_store->LoadMessage();
    if (m_g.IsRegistered()) SetOwnName(QString::fromLatin1(m_g.Me().UserName + " "));
    m_friends->SetUserMood();
    // A non-zero AutoScan makes the scan run after the next login.
    m_g.bScanAfterLogin = m_g.AutoScan != 0;
    m_friends->FillFriendsList();
    // A Local IP that no interface here has (a router's address, saved by an older version)
    // can never be listened on, and the program would take no call at any start.
    if (!m_g.LocalIP.isEmpty() && !Transport::IsOwnAddress(m_g.LocalIP)) {
        // The fallback address from the options, when set, takes the place of the machine's own
        // address.
        const QByteArray here = m_options.fallbackAddress.isEmpty() ? Transport::MachineAddress()
                                                                    : m_options.fallbackAddress;
        SendLog("Local IP " + m_g.LocalIP +
                " is not an address of this computer; Quorvex "
                "listens on " +
                here + ".");
        m_g.LocalIP = here;
    }
    // The server starts only once LocalIP names an address of this computer.
    m_transport.StartServer();
    SetIpLabel(QString::fromLatin1(m_g.Me().IPAddress));
    if (m_g.IsRegistered()) {
        SetExitCaption(kCancelCaption);
        // The returned slot becomes the exit tag, which ExitButton uses to cancel and
        // LoginAnswered uses to restore the caption.
        SetExitTag(m_dir->LoginUser(0, true));
    }
}

// Runs its body once, however often the window is activated.
void Client::FirstActivation() {
    if (m_firstActivationDone) return;
    m_firstActivationDone = true;
    if (!m_g.IsRegistered()) emit registerWindowRequested();
}

// ---- log, title, status --------------------------------------------------------------------

void Client::SendLog(const QByteArray &line) {
    const QString text = QString::fromLatin1(line);
    m_log += text;
    m_log += QLatin1Char('\n');
    // Trimming keeps whole lines. For example, with keep at 1000 and a 1010-character log, the
    // last newline at or before index 510 is found and everything through it is dropped. That
    // leaves about half of keep plus the marker. With no newline in range, nothing is trimmed.
    if (const qsizetype keep = m_options.logKeep; m_log.size() > keep) {
        // The oldest half goes at once, so that trimming costs next to nothing per line;
        // whole lines only, and the newest line always stays.
        const qsizetype cut = m_log.lastIndexOf(QLatin1Char('\n'), m_log.size() - keep / 2);
        if (cut >= 0) m_log = QStringLiteral("<Log Cleared>\n") + m_log.sliced(cut + 1);
    }
    // The window appends just this line: redrawing the whole log for every line froze it
    // when a peer sent many small packets.
    emit logAppended(text);
}

void Client::ShowTitle(const QString &suffix) {
    m_title = QStringLiteral("Quorvex v") + VersionText() + suffix;
    emit titleChanged(m_title);
}

void Client::SetStatusLine(const QString &text) {
    m_statusLine = text;
    emit statusLineChanged(text);
}

void Client::SetIpLabel(const QString &text) {
    m_ipLabel = text;
    emit ipLabelChanged(text);
}

void Client::SetOwnName(const QString &text) {
    m_ownName = text;
    emit ownNameChanged(text);
}

// Message mode publishes presence 4 and normal mode 2; Image1Click opens the mood window only at
// 2.
void Client::SetServerStatus(int on, bool reLogin) {
    m_messageMode = on != 0;
    m_g.Me().UserStatus = m_messageMode ? 4 : 2;
    emit messageModeChanged(m_messageMode);
    // Logging in again publishes the new presence.
    if (reLogin && m_g.IsRegistered()) m_dir->LoginUser(0, false);
}

// Turning the mode on is logged after the switch; turning it off is logged before it.
void Client::ToggleMessageMode(bool withLog) {
    if (!m_messageMode) {
        SetServerStatus(1, true);
        if (withLog) SendLog("Message mode turned ON.");
    } else {
        if (withLog) SendLog("Message mode turned OFF.");
        SetServerStatus(0, true);
    }
}

// Setting the Cancel caption also marks a request as running.
void Client::DisableButtons() {
    m_buttonsEnabled = false;
    emit buttonsEnabledChanged(false);
    SetExitCaption(kCancelCaption);
}

void Client::EnableButtons() {
    m_buttonsEnabled = true;
    emit buttonsEnabledChanged(true);
    SetExitCaption(kExitCaption);
}

void Client::SetExitCaption(const QString &caption) {
    m_exitCaption = caption;
    // Any caption equal to kCancelCaption counts as a running request, which RefuseWhileRunning
    // and ExitButton rely on.
    m_requestRunning = caption == kCancelCaption;
    emit exitCaptionChanged(caption);
}

// ---- time-outs and closing -----------------------------------------------------------------

void Client::OnTimerTick(int index) {
    // The timer tag holds a countdown that drops by one per tick. A tag of "3" becomes 2, then 1,
    // then 0, so the time-out fires on the third tick. A connection whose Status is below 1 just
    // has its timer stopped.
    if (index < 1 || index > kMaxSlots) return;
    const ConnectionRecord &c = m_g.Connections[index];
    if (c.Status < 1) {
        m_transport.SetTimerInterval(index, 0);
        return;
    }
    const qint64 left = LeadingNumber(m_transport.TimerTag(index)) - 1;
    m_transport.SetTimerTag(index, QByteArray::number(left));
    if (left > 0) return;
    m_transport.SetTimerInterval(index, 0);
    SendLog("Timeout on " + c.UserName);
    SetStatusLine(QString::fromLatin1("Quorvex Directory (" + c.IPAddress + ") Timed Out"));
    // An unanswered logout ends the program before the line is closed.
    if (c.Status == StatusDirLogout) {
        // Nobody answered the logout: the program ends all the same.
        m_g.bLoggedIn = false;
        Unload();
    }
    m_transport.CloseLine(index, true);
}

// Any closing slot re-enables the buttons; a forced close is reported by the directory client.
void Client::OnSlotClosing(int, int status, bool bShowError) {
    EnableButtons();
    if (bShowError) m_dir->ReportForcedClose(status);
}

// ---- menus ---------------------------------------------------------------------------------

bool Client::RefuseWhileRunning() {
    // Returns true after telling the user a directory request is still running.
    if (!RequestRunning()) return false;
    m_prompts.Information(kOnlineWithDirectory);
    return true;
}

void Client::MenuLogin() {
    if (RefuseWhileRunning()) return;
    SetExitCaption(kCancelCaption);
    SetExitTag(m_dir->LoginUser(0, false));
}

void Client::StartLogoff() {
    SetExitCaption(kCancelCaption);
    SetExitTag(m_dir->LogoutUser(0, false));
}

void Client::MenuLogoff() {
    if (!m_g.bLoggedIn) {
        m_prompts.Information(QStringLiteral("Your not logged in."));
        return;
    }
    if (RefuseWhileRunning()) return;
    StartLogoff();
}

// At most two registrations are allowed. A logged-in user is logged off before the register window
// opens.
void Client::MenuRegister() {
    if (m_g.RegisterCount >= 2) {
        m_prompts.Information(
            QStringLiteral("You have already registered %1 users!").arg(m_g.RegisterCount));
        return;
    }
    if (RefuseWhileRunning()) return;
    if (m_g.bLoggedIn) StartLogoff();
    emit registerWindowRequested();
}

void Client::SaveLog() {
    // AppDir is joined to the file name with no separator added.
    const QString path = m_g.AppDir + QStringLiteral("QuorvexLog.txt");
    QFile file(path);
    const QByteArray text = m_log.toLatin1() + "\n";
    // A failed open, a short write or a failed flush each report the path and the error, and stop
    // there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush()) {
        m_prompts.Information(
            QStringLiteral("Unable to save the log to %1.\n%2").arg(path, file.errorString()));
        return;
    }
    file.close();
    m_prompts.Information(QStringLiteral("Log file saved to ") + path, Prompts::Icon::None);
}

// The first call only sets bExitRequested. A second call while a logout is pending unloads without
// waiting.
void Client::MenuExit() {
    // Asked again while the logout is on its way: the user does not want to wait for it.
    if (m_g.bExitRequested && LogoutPending()) {
        Unload();
        return;
    }
    m_g.bExitRequested = true;
    if (!m_g.bLoggedIn) {
        Unload();
        return;
    }
    // One logout at a time: one already on its way ends the program when it is answered.
    if (LogoutPending()) return;
    // The program ends when the logout is answered or times out; without a free slot there
    // is nothing to wait for.
    if (m_dir->LogoutUser(0, false) < 0) Unload();
}

// True when any slot still carries a directory logout.
bool Client::LogoutPending() const {
    for (int slot = 1; slot <= kMaxSlots; ++slot)
        if (m_g.Connections[slot].Status == StatusDirLogout) return true;
    return false;
}

// While a request runs, the button cancels it. It closes the tagged slot only if that slot still
// holds a directory connection, since the slot may since serve another one. Otherwise the program
// waits for a logout reply when one could be started, and unloads at once when not.
void Client::ExitButton() {
    if (RequestRunning()) {
        const int slot = m_exitTag;
        if (slot >= 1 && slot <= kMaxSlots && IsDirectoryStatus(m_g.Connections[slot].Status))
            m_transport.CloseLine(slot, true);
        SetStatusLine(QStringLiteral(" User Cancelled"));
        SetExitCaption(kExitCaption);
        return;
    }
    emit exitEnabledChanged(false);
    m_g.bExitRequested = true;
    if (m_g.IsRegistered() && m_g.bLoggedIn) {
        const int slot = m_dir->LogoutUser(0, false);
        SetExitTag(slot);
        if (slot >= 0) return;
    }
    Unload();
}

void Client::Image1Click() {
    if (m_g.Me().UserStatus == 2) emit moodWindowRequested();
}

// A ScanIndex of -1 makes the friends scan start again after the login.
void Client::RefreshFriends() {
    m_g.bScanAfterLogin = true;
    m_g.ScanIndex = -1;
    // The login reply puts the Exit caption back once it sees its slot in the tag.
    const int slot = m_dir->LoginUser(0, true);
    // Only a positive slot replaces the exit tag here.
    if (slot > 0) SetExitTag(slot);
}

void Client::LookupFriend(int row) {
    if (RequestRunning()) {
        m_prompts.Information(
            QStringLiteral("Quorvex is currently online with a Directory Server."),
            Prompts::Icon::None);
        return;
    }
    if (m_g.bCallInProgress) {
        m_prompts.Information(QStringLiteral("You can only make one call at a time."),
                              Prompts::Icon::None);
        return;
    }
    // The directory lookup starts only when a lookup target was chosen for the row.
    if (m_friends->ChooseLookupTarget(row)) m_dir->WhoIsUser2(0, false);
}

// ---- what directory requests report --------------------------------------------------------

void Client::RequestStarted(int) { DisableButtons(); }

// Only the login whose slot matches the exit tag restores the Exit caption.
void Client::LoginAnswered(int slot) {
    if (m_exitTag == slot) SetExitCaption(kExitCaption);
}

void Client::PresenceChanged() { m_friends->SetUserMood(); }

void Client::LogoutDenied() { m_calls->EndCall(); }

void Client::LogoutFinished() { Unload(); }

// ---- settings and shutdown -----------------------------------------------------------------

void Client::SaveSettings() { m_settings.SaveSettings(m_friends->FriendsForSave()); }

// If the new address cannot be listened on but the old one could, LocalIP and LocalPort are set
// back and the server starts again there. The return value reports only the first attempt.
bool Client::RestartServer() {
    ConnectionRecord &me = m_g.Me();
    const QByteArray oldIP = me.IPAddress;
    const qint32 oldPort = me.Port;
    const bool wasListening = m_transport.IsListening();
    m_transport.CloseListenSocket();
    m_transport.StartServer();
    const bool started = m_transport.IsListening();
    if (!started && wasListening) {
        // Callers still reach us where we listened before; the file keeps that address too.
        m_g.LocalIP = oldIP;
        m_g.LocalPort = oldPort;
        m_transport.StartServer();
    }
    SetIpLabel(QString::fromLatin1(me.IPAddress));
    return started;
}

// The wanted address is taken before RestartServer may set LocalIP back, so the message names the
// address that failed.
void Client::RestartServerAndLogin() {
    const QByteArray wantedIP = m_g.LocalIP;
    const qint32 wantedPort = m_g.LocalPort;
    if (!RestartServer()) {
        const ConnectionRecord &me = m_g.Me();
        const QString where = QStringLiteral("%1 [%2]");
        m_prompts.Information(QStringLiteral("Unable to start Quorvex Server on ") +
                              where.arg(QString::fromLatin1(wantedIP)).arg(wantedPort) +
                              QStringLiteral(".\n") +
                              (m_transport.IsListening()
                                   ? QStringLiteral("Quorvex keeps listening on ") +
                                         where.arg(QString::fromLatin1(me.IPAddress)).arg(me.Port) +
                                         QStringLiteral(".")
                                   : QStringLiteral("Quorvex is not listening for calls.")));
    }
    // The login runs whether or not the restart worked, publishing wherever the program now
    // listens.
    m_dir->LoginUser(0, false);
}

// Reached from time-outs, finished logouts and the exit paths; the flag makes its body run once.
void Client::Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    EndProgram();
    emit otherWindowsUnloadRequested();
    emit quitRequested();
}

// Settings are saved before the open slots and the listening socket are closed.
void Client::EndProgram() {
    SaveSettings();
    for (int slot = 1; slot <= kMaxSlots; ++slot)
        if (m_g.Connections[slot].Status > 0) m_transport.CloseLine(slot, false);
    m_transport.CloseListenSocket();
    // Close events that still arrive find nothing to do.
    m_g.bEnding = true;
}

}  // namespace quorvex
