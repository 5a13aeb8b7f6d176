#pragma once
// Requests to the directory server and its replies: one short connection per request (or per
// chain of requests on a kept-alive slot), the login state, the own IP check and the outcome
// shown in the account and find windows. Windows learn outcomes through the signals below; a
// signal nobody listens to (the window is closed) changes nothing but the program's state.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>

#include "core/friend_directory.h"
#include "core/global.h"
#include "core/transport.h"
#include "directory/directory_host.h"

namespace quorvex {

class Prompts;

// The directory statuses: 6, 8 to 14 and 16.
bool IsDirectoryStatus(int status);

class DirectoryClient : public QObject {
    Q_OBJECT
public:
    // msPerSecond: real milliseconds per second of DSTimeout (tests shrink it).
    DirectoryClient(Global &global, Transport &transport, Prompts &prompts, DirectoryHost &host,
                    FriendDirectory &friends, int msPerSecond = 1000, QObject *parent = nullptr);

    // Each wrapper opens a new connection (index 0) or reuses the open directory slot index,
    // and returns the slot, or -1 when no slot was free. The texts a window typed travel with
    // the request, so a window closed meanwhile is never read.
    int RegisterUser(int index, bool bAlive);
    int LoginUser(int index, bool bAlive);
    int LogoutUser(int index, bool bAlive);
    int WhoIsUser(int index, bool bAlive, const QByteArray &findId, const QByteArray &findName);
    int WhoIsUser2(int index, bool bAlive);
    int WhoIsVerifyIP(int index, bool bAlive);
    int UpdateProfile(int index, bool bAlive, const QByteArray &email);
    int ChangePassword(int index, bool bAlive, const QByteArray &oldPassword,
                       const QByteArray &newPassword);
    int StartScanner(int index, bool bAlive);

    // Sends the request of the slot's status; the directory's ready reply calls it.
    void IssueNSCommand(int index);
    // Every packet of type "!" that arrives on a slot.
    void HandleDirectoryReply(int index, const QByteArray &code, const QByteArray &data);
    // The next friend of the scan on this slot.
    void ScanFriendsList(int index);

    // The clear login request (after the header) with the given presence.
    QByteArray LoginText(int presence) const;

    // CloseLine forced a directory slot shut (time-out, refused connection, Cancel): the
    // window waiting on it says so.
    void ReportForcedClose(int status);
    // The dial of a directory slot failed before any reply.
    void OnDialFailed(int index);

signals:
    // Register window: a message, and whether cmdRegister is enabled again.
    void registerMessage(const QString &text, bool enableRegister);
    // Register window: registered (text, the new ID); the boxes lock and cmdRegister reads OK.
    void registerCompleted(const QString &text, const QByteArray &userId);
    // Change-password window: a message, and whether its cmdOK is disabled.
    void passwordMessage(const QString &text, bool disableChange);
    // Profile window: cmdUpdate enabled again; a message.
    void profileUpdateEnabled();
    void profileMessage(const QString &text);
    // Find window: a message (may be empty) with cmdFind enabled again; the user found.
    void findMessage(const QString &text);
    void findResult(const DirectoryEntry &user);

private:
    // The texts a window typed for the request on a slot; they go with the connection.
    struct RequestTexts : SlotState {
        RequestTexts() = default;
        RequestTexts(QByteArray a, QByteArray b) : first(std::move(a)), second(std::move(b)) {}
        QByteArray first;   // find ID, e-mail, old password
        QByteArray second;  // find name, new password
    };
    void SetTexts(int index, const RequestTexts &texts);
    RequestTexts Texts(int index);

    int ConnectDirectory(int index, int status, bool bAlive, const RequestTexts &texts = {});
    void ArmTimeout(int index);
    void Close(int index);
    void RefuseReply(int index, const QByteArray &code);
    void OnRegisterReply(int index, char sub, const QByteArray &payload);
    void OnPasswordReply(int index, char sub);
    void OnProfileReply(int index, char sub, const QByteArray &payload);
    void OnNotFound(int index);
    void UserRegistered(int index, const QByteArray &data);
    void UserReRegistered(int index, const QByteArray &data);
    void AutoLogin(int index);
    void LoginDenied(int index, const QByteArray &data);
    void LoginAccepted(int index, const QByteArray &data);
    // Returns true when the directory sees us at an address of another machine and the
    // listen server stayed where it was.
    bool VerifyOwnIP(const QByteArray &serverIP);
    void QueryResponse(int index, const QByteArray &data);
    void Log(const QByteArray &line);
    void Status(const QString &text);

    Global &m_g;
    Transport &m_transport;
    Prompts &m_prompts;
    DirectoryHost &m_host;
    FriendDirectory &m_friends;
    int m_msPerSecond;
};

}  // namespace quorvex
