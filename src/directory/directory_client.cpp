/*
 * Runs the client side of requests to the directory server over transport slots. A request either
 * dials a new slot with a time-out or reuses an open one. Either way it records its kind in the
 * slot's Status and its texts in the slot's transport state. The "!" code, which the reuse path
 * feeds in itself, makes IssueNSCommand send one comma-separated text line chosen by Status.
 * Replies pass IsDirectoryStatus and Answers and are split into code, sub-code and payload.
 * Handlers then change the shared Global (own record, password, login state, scan position), emit
 * signals for the windows and close the slot unless bAlive keeps it.
 */
#include "directory/directory_client.h"

#include <QHostAddress>
#include <algorithm>

#include "core/friend_directory.h"
#include "core/prompts.h"
#include "core/transport.h"
#include "net/fields.h"
#include "net/packet.h"

namespace quorvex {

namespace {

const QByteArray kDirectoryName = "Quorvex Directory";
const QString kUnableToConnect = QStringLiteral("Unable to connect to Quorvex Directory Server.");

// Whether a reply code fits the request pending on a slot. Look-up answers fit any request.
bool Answers(const QByteArray &code, int status) {
    // "L" also fits a register slot because a successful registration logs in on the same slot
    // without changing its Status. "Q", "N" and any unknown code pass for every request.
    if (code == "R") return status == StatusDirRegister;
    if (code == "L")
        return status == StatusDirRegister || status == StatusDirLogin || status == StatusDirLogout;
    if (code == "P") return status == StatusDirChangePassword;
    if (code == "U") return status == StatusDirUpdateProfile;
    return true;
}

}  // namespace

// Register, scan and every status from StatusDirLogin through StatusDirChangePassword count;
// replies and dial failures on slots with any other status are ignored by this class.
bool IsDirectoryStatus(int status) {
    return status == StatusDirRegister ||
           (status >= StatusDirLogin && status <= StatusDirChangePassword) ||
           status == StatusDirScan;
}

DirectoryClient::DirectoryClient(Global &global, Transport &transport, Prompts &prompts,
                                 DirectoryHost &host, FriendDirectory &friends, int msPerSecond,
                                 QObject *parent)
    : QObject(parent),
      m_g(global),
      m_transport(transport),
      m_prompts(prompts),
      m_host(host),
      m_friends(friends),
      m_msPerSecond(msPerSecond) {}

void DirectoryClient::Log(const QByteArray &line) { m_host.SendLog(line); }
void DirectoryClient::Status(const QString &text) { m_host.SetStatusLine(text); }
void DirectoryClient::Close(int index) { m_transport.CloseLine(index, false); }

void DirectoryClient::SetTexts(int index, const RequestTexts &texts) {
    // Only a slot that carries RequestTexts state keeps the texts; otherwise nothing is stored and
    // Texts later returns an empty pair.
    if (auto *held = m_transport.StateOf<RequestTexts>(index)) *held = texts;
}

DirectoryClient::RequestTexts DirectoryClient::Texts(int index) {
    const auto *held = m_transport.StateOf<RequestTexts>(index);
    return held ? *held : RequestTexts{};
}

// ---- requests ------------------------------------------------------------------------------

int DirectoryClient::RegisterUser(int index, bool bAlive) {
    return ConnectDirectory(index, StatusDirRegister, bAlive);
}
int DirectoryClient::LoginUser(int index, bool bAlive) {
    return ConnectDirectory(index, StatusDirLogin, bAlive);
}
int DirectoryClient::LogoutUser(int index, bool bAlive) {
    return ConnectDirectory(index, StatusDirLogout, bAlive);
}
int DirectoryClient::WhoIsUser(int index, bool bAlive, const QByteArray &findId,
                               const QByteArray &findName) {
    return ConnectDirectory(index, StatusDirWhoIs, bAlive, {findId, findName});
}
int DirectoryClient::WhoIsUser2(int index, bool bAlive) {
    return ConnectDirectory(index, StatusDirWhoIs2, bAlive);
}
int DirectoryClient::WhoIsVerifyIP(int index, bool bAlive) {
    return ConnectDirectory(index, StatusDirVerifyIP, bAlive);
}
int DirectoryClient::UpdateProfile(int index, bool bAlive, const QByteArray &email) {
    return ConnectDirectory(index, StatusDirUpdateProfile, bAlive, {email, {}});
}
int DirectoryClient::ChangePassword(int index, bool bAlive, const QByteArray &oldPassword,
                                    const QByteArray &newPassword) {
    return ConnectDirectory(index, StatusDirChangePassword, bAlive, {oldPassword, newPassword});
}
int DirectoryClient::StartScanner(int index, bool bAlive) {
    // Starting at 0 makes the first ScanFriendsList step go to row 1.
    m_g.ScanIndex = 0;
    return ConnectDirectory(index, StatusDirScan, bAlive);
}

int DirectoryClient::ConnectDirectory(int index, int status, bool bAlive,
                                      const RequestTexts &texts) {
    // An index of 0 or less dials a new slot. A positive index reuses an open one; a slot past
    // kMaxSlots or with a Status of 0 or less is refused with -1.
    if (index >= 1) {
        // Reuse: the server is already past its greeting, so the request goes out at once.
        if (index > kMaxSlots || m_g.Connections[index].Status <= 0) return -1;
        ConnectionRecord &c = m_g.Connections[index];
        c.Status = status;
        c.bAlive = bAlive;
        // IssueNSCommand reads WhoIsTarget for WhoIs2, so the target is fixed on the slot when the
        // request is made.
        if (status == StatusDirWhoIs2 || status == StatusDirVerifyIP)
            c.WhoIsTarget = m_g.NextWhoIsTarget;
        SetTexts(index, texts);
        // Feeding "!" sends the request at once; unlike the dialing path, no time-out is armed
        // here and RequestStarted is not called.
        HandleDirectoryReply(index, "!", {});
        return index;
    }

    const QByteArray host = m_g.DirectoryServer;
    // A port of 0 is replaced by the default and written back into m_g, so later requests find it
    // set.
    if (m_g.DirectoryPort == 0) m_g.DirectoryPort = kDefaultDirectoryPort;
    Status(QString::fromLatin1(" Connecting to " + kDirectoryName + " (" + host + ")..."));
    const int slot = m_transport.Dial(kDirectoryName, host, m_g.DirectoryPort, status);
    // Dial returns 0 when no slot could be opened; callers get -1 for any request that fails to
    // start.
    if (slot == 0) return -1;
    Log("Dialing " + kDirectoryName + " (" + host + ")...");
    ConnectionRecord &c = m_g.Connections[slot];
    c.bAlive = bAlive;
    if (status == StatusDirWhoIs2 || status == StatusDirVerifyIP)
        c.WhoIsTarget = m_g.NextWhoIsTarget;
    SetTexts(slot, texts);
    ArmTimeout(slot);
    m_host.RequestStarted(slot);
    return slot;
}

void DirectoryClient::ArmTimeout(int index) {
    if (m_g.DSTimeout < 1) m_g.DSTimeout = kDefaultTimeout;
    // A time-out below 1 second was replaced by the default above. Up to 60 seconds one timer
    // covers the whole wait with a count of "1". For 95 seconds the timer is set for 10 seconds
    // with the count "9" (95*1000/10000).
    const qint64 t = m_g.DSTimeout;
    const qint64 msPerSecond = m_msPerSecond;
    // Long time-outs count down in whole 10-second ticks; the remainder is dropped.
    if (t < 61)
        m_transport.SetTimer(index, static_cast<int>(t * msPerSecond), "1");
    else
        m_transport.SetTimer(index, static_cast<int>(10 * msPerSecond),
                             QByteArray::number(t * 1000 / 10000));
}

QByteArray DirectoryClient::LoginText(int presence) const {
    const ConnectionRecord &me = m_g.Me();
    return "L" + me.UserID + "," + m_g.Password + "," + QByteArray::number(presence) + "," +
           QByteArray::number(me.Mood) + "," + me.IPAddress + "," +
           QByteArray::number(m_g.VerifyIP);
}

void DirectoryClient::IssueNSCommand(int index) {
    if (index < 1 || index > kMaxSlots) return;
    const ConnectionRecord &c = m_g.Connections[index];
    const ConnectionRecord &me = m_g.Me();
    const RequestTexts texts = Texts(index);
    QByteArray text;
    // The line sent depends only on the slot's Status, so ConnectDirectory must set Status before
    // "!" arrives.
    switch (c.Status) {
        case StatusDirRegister:
            Status(QStringLiteral(" Registering User..."));
            Log("Quorvex Directory: Register");
            text = "R" + me.UserName + "," + m_g.Password;
            break;
        case StatusDirLogin:
            Status(QStringLiteral(" Updating Information..."));
            Log("Quorvex Directory: Login");
            // Logging in always announces the user at least as online.
            text = LoginText(me.UserStatus == 4 ? 4 : 2);
            break;
        case StatusDirLogout:
            Status(QStringLiteral(" Updating Information..."));
            Log("Quorvex Directory: Logout");
            // Logout sends the same login text with presence 1.
            text = LoginText(1);
            break;
        case StatusDirWhoIs:
            Status(QStringLiteral(" Locating Friend..."));
            Log("Quorvex Directory: WhoIs");
            // With no ID given, the friend is looked up by name ("WU"); otherwise by ID ("W#").
            text = texts.first.isEmpty() ? "WU" + texts.second : "W#" + texts.first;
            break;
        case StatusDirWhoIs2:
            Status(QStringLiteral(" Locating Friend..."));
            Log("Quorvex Directory: WhoIs2");
            text = "W#" + c.WhoIsTarget;
            break;
        case StatusDirVerifyIP:
            Log("Quorvex Directory: WhoIsIP");
            // VerifyIP looks up the user's own ID, not WhoIsTarget.
            text = "W#" + me.UserID;
            break;
        case StatusDirUpdateProfile:
            Status(QStringLiteral(" Updating Profile..."));
            Log("Quorvex Directory: Update Profile");
            text = "U" + me.UserID + "," + m_g.Password + "," + texts.first;
            break;
        case StatusDirChangePassword:
            Status(QStringLiteral(" Changing Password..."));
            Log("Quorvex Directory: Change Password");
            text = "C" + me.UserID + "," + texts.first + "," + texts.second;
            break;
        case StatusDirScan:
            Status(QStringLiteral(" Locating Friend..."));
            // A scan sends its look-ups from ScanFriendsList; nothing is sent below for it.
            ScanFriendsList(index);
            return;
        // Any other status sends nothing and leaves the slot as it is.
        default: Log("Error: Not in an NS Register Await mode."); return;
    }
    m_transport.SendMsg(index, PlainPacket(text));
}

void DirectoryClient::ScanFriendsList(int index) {
    const int rows = m_friends.FriendCount();
    // Each call advances one row and sends one look-up; a found friend or a refused answer calls
    // back here, while a not-found answer ends the walk. With three friends the calls send rows 1,
    // 2 and 3 and the fourth ends the scan. With none, the first call ends it at once. If
    // ScanIndex is still 0 or less after the increment, nothing is sent.
    ++m_g.ScanIndex;
    if (m_g.ScanIndex > rows) {
        m_g.ScanIndex = 0;
        Log("Done locating friends.");
        Status(QStringLiteral(" Friends List Refreshed"));
        // ScanIndex goes back to 0, not -1, which keeps LoginAccepted from starting another
        // automatic scan.
        if (!m_g.Connections[index].bAlive) Close(index);
    } else if (m_g.ScanIndex > 0) {
        const int row = m_g.ScanIndex;
        Log("Locating " + m_friends.FriendName(row) + "...");
        m_transport.SendMsg(index, PlainPacket("W#" + m_friends.FriendID(row)));
    }
}

// ---- failures ------------------------------------------------------------------------------

void DirectoryClient::ReportForcedClose(int status) {
    // Only register, profile update and WhoIs have a window to tell; other statuses pass without a
    // message.
    switch (status) {
        case StatusDirRegister: emit registerMessage(kUnableToConnect, true); break;
        case StatusDirUpdateProfile:
            emit profileMessage(kUnableToConnect);
            // profileUpdateEnabled lets the profile window send another update.
            emit profileUpdateEnabled();
            break;
        case StatusDirWhoIs: emit findMessage(" " + kUnableToConnect); break;
        default: break;
    }
}

void DirectoryClient::OnDialFailed(int index) {
    if (index < 1 || index > kMaxSlots) return;
    const ConnectionRecord &c = m_g.Connections[index];
    if (!IsDirectoryStatus(c.Status)) return;
    // A refused or unreachable directory is told at once instead of after the time-out.
    Status(" " + kUnableToConnect);
    if (c.Status == StatusDirLogout) {
        // The logout cannot reach the directory; an exit must not wait for it.
        m_g.bLoggedIn = false;
        if (m_g.bExitRequested) m_host.LogoutFinished();
    }
}

// ---- replies -------------------------------------------------------------------------------

void DirectoryClient::HandleDirectoryReply(int index, const QByteArray &code,
                                           const QByteArray &data) {
    if (index < 1 || index > kMaxSlots) return;
    // "!" starts the request for the slot's Status without the checks below; IssueNSCommand itself
    // logs and sends nothing for a status it does not know.
    if (code == "!") {
        IssueNSCommand(index);
        return;
    }
    if (!IsDirectoryStatus(m_g.Connections[index].Status)) {
        // Only a connection we opened to the directory may change the login state.
        Log("*** Directory reply on a connection that is no directory request. Ignored.");
        return;
    }
    if (!Answers(code, m_g.Connections[index].Status)) {
        // A reply that changes the identity, the password or the login state must answer
        // the request this slot made.
        Log("*** Directory reply \"" + code + "\" does not answer this request. Ignored.");
        return;
    }
    // Only registration and look-up answers are screened for control characters here; a login
    // answer is checked later, and only for its address.
    if ((code == "R" || code == "Q") && HasControlChars(data)) {
        RefuseReply(index, code);
        return;
    }
    const char sub = data.isEmpty() ? '\0' : data[0];
    const QByteArray payload = data.mid(1);
    if (code == "R") {
        OnRegisterReply(index, sub, payload);
    } else if (code == "L") {
        // Every login answer is reported to the host, whatever its sub-code.
        m_host.LoginAnswered(index);
        if (sub == '0')
            LoginDenied(index, payload);
        else if (sub == '1')
            LoginAccepted(index, payload);
    } else if (code == "Q") {
        // A look-up answer is parsed whole, without a sub-code split off.
        QueryResponse(index, data);
    } else if (code == "N") {
        OnNotFound(index);
    } else if (code == "P") {
        OnPasswordReply(index, sub);
    } else if (code == "U") {
        OnProfileReply(index, sub, payload);
    }
}

// A registration or look-up answer whose names, addresses or e-mails hold a control
// character: they would travel on into the friends list and Quorvex.ini, where a line break
// starts a setting of the sender's choosing. Nothing of it is used; whoever waits is told.
void DirectoryClient::RefuseReply(int index, const QByteArray &code) {
    Log("*** Directory reply \"" + code + "\" with control characters refused.");
    const ConnectionRecord &c = m_g.Connections[index];
    if (code == "R") {
        emit registerMessage(QStringLiteral("Registration incomplete."), true);
    } else if (c.Status == StatusDirScan) {
        ScanFriendsList(index);  // this friend stays as it was; the scan goes on
        return;
    } else if (c.Status == StatusDirWhoIs2) {
        // A kept-alive WhoIs2 slot stays open for its next request; every other refused look-up
        // clears the find window's message and closes.
        if (c.bAlive) return;
    } else {
        emit findMessage(QString());
    }
    Close(index);
}

void DirectoryClient::OnRegisterReply(int index, char sub, const QByteArray &payload) {
    // Sub-codes 0, 3 and 4 close the slot, while 1 and 2 log in on it. Any other code leaves it
    // open until its time-out.
    switch (sub) {
        case '0':
            Status(QString());
            Log("Registration Error - User Name exists already.");
            emit registerMessage(QStringLiteral("That User Name is already being used."), true);
            Close(index);
            break;
        case '1': UserRegistered(index, payload); break;
        case '2': UserReRegistered(index, payload); break;
        case '3':
            emit registerMessage(QStringLiteral("Registration incomplete."), true);
            Close(index);
            break;
        case '4':
            Log("Quorvex Directory Error: " + payload);
            Close(index);
            break;
        default: break;
    }
}

void DirectoryClient::OnPasswordReply(int index, char sub) {
    // Any sub-code other than 0 and 1 leaves the slot open.
    if (sub == '0') {
        Status(QStringLiteral(" Password not changed"));
        Log("Password not changed.");
        Close(index);
        emit passwordMessage(QStringLiteral("Old Password Not Correct"), false);
    } else if (sub == '1') {
        // The new password as it was sent: the window may be gone by now.
        m_g.Password = Texts(index).second;
        Status(QStringLiteral(" Password Changed"));
        Log("Password Changed.");
        Close(index);
        emit passwordMessage(QStringLiteral("Password Changed"), true);
    }
}

void DirectoryClient::OnProfileReply(int index, char sub, const QByteArray &payload) {
    // Emitted for every profile answer, even one with an unknown sub-code.
    emit profileUpdateEnabled();
    if (sub == '0') {
        Status(QStringLiteral(" Profile not updated"));
        Log("Profile not updated.");
        Close(index);
        emit profileMessage(QStringLiteral("Unable to update profile - Incorrect password"));
    } else if (sub == '1') {
        Status(QStringLiteral(" Profile Updated"));
        Log("Profile updated.");
        // The e-mail is read from the slot's texts while the slot is still open, and it is stored
        // in the own record only after the directory has accepted it.
        const QByteArray email = Texts(index).first;
        Close(index);
        m_g.Me().EMail = email;
        emit profileMessage(QStringLiteral("Profile updated"));
        m_host.SaveSettings();
    } else if (sub == '2') {
        Status(QStringLiteral(" Profile not updated"));
        Log("Profile not updated.");
        Close(index);
        // Sub-code 2 shows the directory's own text to the user as it came.
        emit profileMessage(QString::fromLatin1(payload));
    }
}

void DirectoryClient::OnNotFound(int index) {
    Status(QStringLiteral(" Friend Not Found"));
    Log("WhoIs: User Not Found");
    // A scan stops at this row; scans run with bAlive False, so the slot closes here.
    if (!m_g.Connections[index].bAlive) Close(index);
    // The find window hears of it even during a scan.
    emit findMessage(QStringLiteral(" Friend not found"));
}

void DirectoryClient::UserRegistered(int index, const QByteArray &data) {
    if (LeadingNumber(data) <= 0) {
        // Without an ID there is nobody to log in as.
        Log("Registration Error - no user ID received.");
        emit registerMessage(QStringLiteral("Registration incomplete."), true);
        Close(index);
        return;
    }
    Log("Registration Completed.");
    ConnectionRecord &me = m_g.Me();
    me.UserID = data;
    // New users start with status 1, mood 2 and no e-mail; the automatic login then announces
    // presence 2.
    me.UserStatus = 1;
    me.Mood = 2;
    me.EMail.clear();
    Status(QString());
    emit registerCompleted(QStringLiteral("Registration Completed."), me.UserID);
    ++m_g.RegisterCount;
    // The login goes out on this registration slot, whose Status stays register, and its "L"
    // answer is then handled as a login.
    AutoLogin(index);
}

void DirectoryClient::UserReRegistered(int index, const QByteArray &data) {
    Status(QStringLiteral(" Re-Registered User"));
    Log("User Re-Registered.");
    // ParsedFields is read 1-based: fields 1 to 3 are ID, name and e-mail.
    const ParsedFields f = ParseFields(data);
    ConnectionRecord &me = m_g.Me();
    if (f.count() == 3) {
        me.UserID = f[1];
        me.UserName = f[2];
        me.UserStatus = 1;
        me.Mood = 2;
        me.EMail = f[3];
    } else {
        // With a wrong count the own record stays unchanged, yet registration is still reported
        // with the ID already held and the login still goes out.
        Log("Didn't receive correct # of parameters.");
    }
    emit registerCompleted(QStringLiteral("Re-Registered existing user."), me.UserID);
    AutoLogin(index);
}

void DirectoryClient::AutoLogin(int index) {
    Log("Quorvex Directory: Auto-Login");
    m_transport.SendMsg(index, PlainPacket(LoginText(m_g.Me().UserStatus == 4 ? 4 : 2)));
    if (!m_g.Connections[index].bAlive) Close(index);
}

void DirectoryClient::LoginDenied(int index, const QByteArray &) {
    Log("Login Denied.");
    Status(QStringLiteral(" Login Denied"));
    m_g.bLoggedIn = false;
    // A denied logout still leaves the user logged out, and an exit that waits for it goes on.
    if (m_g.Connections[index].Status == StatusDirLogout) {
        m_host.LogoutDenied();
        Close(index);
        if (m_g.bExitRequested) m_host.LogoutFinished();
        return;
    }
    Close(index);
}

void DirectoryClient::LoginAccepted(int index, const QByteArray &data) {
    Status(QStringLiteral(" Information Updated"));
    ConnectionRecord &me = m_g.Me();
    if (m_g.Connections[index].Status == StatusDirLogout) {
        me.UserStatus = 1;
        m_host.PresenceChanged();
        Log(me.UserName + " logged out.");
        m_g.bLoggedIn = false;
        Close(index);
        if (m_g.bExitRequested) m_host.LogoutFinished();
        return;
    }

    m_g.bLoggedIn = true;
    // Status 1 becomes 2, matching the presence LoginText announced; 4 and other values stay as
    // they are.
    if (me.UserStatus == 1) me.UserStatus = 2;
    m_host.PresenceChanged();

    // The address parser skips blanks and line breaks; the address must not hold them.
    const bool readable =
        !HasControlChars(data) && !QHostAddress(QString::fromLatin1(data)).isNull();
    bool elsewhere = false;
    if (readable) {
        elsewhere = VerifyOwnIP(data);
    } else {
        // At most 64 bytes are logged, with each control character shown as '?'.
        QByteArray shown = data.left(64);
        std::replace_if(
            shown.begin(), shown.end(),
            [](char ch) { return HasControlChars(QByteArrayView(&ch, 1)); }, '?');
        Log("*** Server reported no readable IP address: [" + shown + "]");
    }

    m_host.ShowTitle(QString::fromLatin1(" (" + me.UserID + ")"));
    m_host.SetOwnName(QString::fromLatin1(" " + me.UserName));
    QByteArray shown = me.IPAddress;
    if (elsewhere)
        shown = "<" + data + ">";
    else if (readable && data != me.IPAddress)
        shown = "<" + me.IPAddress + ">";
    m_host.SetIpLabel(QString::fromLatin1(shown));
    m_host.SaveSettings();

    // The automatic scan starts only while ScanIndex is -1; StartScanner sets it to 0 and a
    // finished scan leaves it at 0, so no later login here starts another.
    if (m_g.bScanAfterLogin && m_g.ScanIndex == -1) {
        Log("Auto-Scan Friends.");
        StartScanner(index, false);
    } else {
        Close(index);
    }
}

bool DirectoryClient::VerifyOwnIP(const QByteArray &serverIP) {
    // An address equal to LocalIP needs nothing. True comes back only when VerifyIP is 1 and the
    // reported address is not one of this computer's.
    if (serverIP == m_g.LocalIP) return false;
    const QByteArray says = "Server says IP=" + serverIP + ", Local IP=" + m_g.LocalIP;
    if (m_g.VerifyIP == 1) {
        Log("Server is reporting a different IP.  Must restart server.");
        Log(says);
        if (!Transport::IsOwnAddress(serverIP)) {
            // Behind a router the directory sees the router's address. Nothing here can listen
            // on it, so the server stays where callers on this network reach it, and LocalIP
            // stays as it is.
            Log("The reported IP " + serverIP +
                " is not an address of this computer; Quorvex "
                "keeps listening on " +
                m_g.Me().IPAddress + ".");
            return true;
        }
        // The reported address belongs to this computer, so LocalIP takes it and the server
        // restarts on it.
        m_g.LocalIP = serverIP;
        m_host.RestartServer();
    } else {
        // Any VerifyIP other than 1 only logs the difference.
        Log("Server is reporting a different IP.  User request not to restart. User on LAN, "
            "not Internet?");
        Log(says);
    }
    return false;
}

void DirectoryClient::QueryResponse(int index, const QByteArray &data) {
    Status(QStringLiteral(" Friend Found."));
    const ParsedFields f = ParseFields(data);
    // Exactly seven: an eighth means a comma inside a field, which leaves them all in doubt.
    const std::optional<DirectoryEntry> user =
        f.count() == 7 ? ReadDirectoryEntry(f) : std::nullopt;
    if (!user) {
        // Left open on purpose: its time-out closes it.
        Log("WhoIs: Didn't get 7 tags? - Try updating software.");
        emit findMessage(QString());
        return;
    }
    ConnectionRecord &c = m_g.Connections[index];
    // WhoIs2 and scan write the answer into the slot's own record and the friends list; a plain
    // WhoIs hands it to the find window instead.
    if (c.Status == StatusDirWhoIs2 || c.Status == StatusDirScan) {
        c.UserID = user->ID;
        c.UserName = user->Name;
        c.IPAddress = user->IPAddress;
        c.UserStatus = user->Status;
        c.Mood = user->Mood;
        c.LastUpdate = user->LastUpdate;
        c.EMail = user->EMail;
        m_friends.UpdateFriend(*user);
        // A scan asks for the next row on the same slot.
        if (c.Status == StatusDirScan)
            ScanFriendsList(index);
        else if (!c.bAlive)
            Close(index);
        return;
    }
    emit findResult(*user);
    // A plain WhoIs is expected to run without bAlive; either way the slot closes after the
    // result.
    if (c.bAlive) m_prompts.Information(QStringLiteral("Should have been KeepAlive = False!"));
    Close(index);
}

}  // namespace quorvex
