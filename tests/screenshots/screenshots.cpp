// quorvex-screenshots: the README's pictures, taken from complete clients on a real display.
// Four users on their own loopback addresses register at a real directory server, chat in a
// conference and leave a message; then the windows are saved as PNG files into the folder
// given on the command line. scripts/screenshots.sh runs it under Xvfb.

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <cstdio>

#include "directory/directory_client.h"
#include "directoryserver.h"
#include "integration/chat_fixture.h"
#include "sqliteuserstore.h"
#include "ui/message_windows.h"
#include "ui/messages_part.h"

using namespace quorvex;
using namespace quorvex::test;

namespace {

[[noreturn]] void Die(const char *what) {
    std::fprintf(stderr, "quorvex-screenshots: %s\n", what);
    std::exit(1);
}

void Check(bool ok, const char *what) {
    if (!ok) Die(what);
}

void Save(QWidget *w, const QDir &out, const char *name) {
    Check(w != nullptr, name);
    w->show();
    w->raise();
    QTest::qWait(300);  // let the window manager-less display paint it
    Check(w->grab().save(out.filePath(QLatin1String(name))), name);
    std::printf("%s\n", qPrintable(out.filePath(QLatin1String(name))));
}

void Say(frmChat *w, const QString &text) {
    Type(w, text);
    PressSend(w);
}

// Waits until p has no directory request under way.
void WaitDirectoryIdle(Peer &p, const char *what) {
    Check(WaitUntil([&] {
              for (int i = 1; i <= kMaxSlots; ++i)
                  if (IsDirectoryStatus(p.g().Connections[i].Status)) return false;
              return true;
          }),
          what);
}

// The own presence, published at the directory again.
void Publish(Peer &p) {
    p.program->client().SetServerStatus(p.program->client().MessageModeOn() ? 1 : 0, true);
    WaitDirectoryIdle(p, "publishing a presence");
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc != 2) Die("usage: quorvex-screenshots OUTPUT-FOLDER");
    const QDir out(QString::fromLocal8Bit(argv[1]));
    Check(out.exists(), "the output folder does not exist");

    QTemporaryDir data;
    QString error;
    auto store =
        directory::SqliteUserStore::Open(data.filePath(QStringLiteral("users.sqlite")), &error);
    Check(store != nullptr, "cannot open the directory's database");
    directory::DirectoryServer::Options o;
    o.address = QHostAddress::LocalHost;
    o.port = 0;
    o.hashLimits = directory::PasswordHasher::Limits::Minimum();
    directory::DirectoryServer server(std::move(store), o);
    Check(server.listen(&error), "cannot start the directory server");

    QTcpServer probe;
    probe.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    const quint16 port = probe.serverPort();
    probe.close();

    Peer ann("Ann", "127.0.0.1", port, server.serverPort(), 2);
    Peer bob("Bob", "127.0.0.2", port, server.serverPort(), 9);
    Peer carl("Carl", "127.0.0.3", port, server.serverPort(), 7);
    Peer dora("Dora", "127.0.0.4", port, server.serverPort(), 2);
    for (Peer *p : {&ann, &bob, &carl, &dora}) Check(p->Register(), "registering");
    // Registering starts everyone happy; two of them feel otherwise today.
    bob.g().Me().Mood = 9;
    Publish(bob);
    carl.g().Me().Mood = 7;
    Publish(carl);

    // A conference on Ann's line 1: Bob calls, then Carl joins the same line.
    bob.SelectFriend(ann);
    bob.PressCall();
    Check(ann.WaitAcceptWindow() != nullptr, "Bob's call");
    Find<QPushButton>(ann.AcceptWindow(), "cmdYes")->click();
    frmChat *annChat = ann.WaitChat(1);
    frmChat *bobChat = bob.WaitChat(1);
    Check(annChat && bobChat, "the first line");
    carl.SelectFriend(ann);
    carl.PressCall();
    Check(ann.WaitAcceptWindow() != nullptr, "Carl's call");
    Find<QPushButton>(ann.AcceptWindow(), "cmdYes")->click();
    frmLine *choose = ann.WaitLineWindow();
    Check(choose != nullptr, "the line window");
    Peer::ChooseLine(choose, QStringLiteral("1"));
    frmChat *carlChat = carl.WaitChat(1);
    Check(carlChat && WaitUntil([&] { return Members(annChat).size() == 2; }), "the conference");

    Say(bobChat, QStringLiteral("Hi Ann! Is Carl coming too?"));
    Check(WaitUntil([&] { return Transcript(annChat).contains(QStringLiteral("Carl coming")); }),
          "chat");
    Say(annChat, QStringLiteral("He just joined the line."));
    Check(WaitUntil([&] { return Transcript(carlChat).contains(QStringLiteral("just joined")); }),
          "chat");
    Say(carlChat, QStringLiteral("Hello both. Shall we meet at six?"));
    Check(WaitUntil([&] { return Transcript(annChat).contains(QStringLiteral("meet at six")); }),
          "chat");
    Say(annChat, QStringLiteral("Six is fine. See you at the station."));
    Check(WaitUntil([&] { return Transcript(bobChat).contains(QStringLiteral("station")); }),
          "chat");
    annChat->resize(520, 380);
    Save(annChat, out, "chat.png");

    // Carl goes away; Dora calls him and leaves a message.
    carl.program->client().ToggleMessageMode(true);
    Publish(carl);
    dora.SelectFriend(carl);
    dora.PressCall();
    Check(WaitUntil([&] { return dora.program->messages().AnswerWindow() != nullptr; }),
          "the answer");
    Find<QPushButton>(dora.program->messages().AnswerWindow(), "cmdYes")->click();
    frmLeaveMsg *leave = dora.main()->findChild<frmLeaveMsg *>();
    Check(leave != nullptr, "the leave-a-message window");
    Find<QPlainTextEdit>(leave, "txtMsg")
        ->setPlainText(QStringLiteral(
            "Hi Carl, the photos from Sunday are ready.\nCall me when you are back!"));
    Find<QPushButton>(leave, "cmdOK")->click();
    Check(WaitUntil([&] { return carl.g().MessageCount() == 1; }), "the left message");
    carl.program->messages().ShowViewer();
    frmViewMessages *viewer = carl.main()->findChild<frmViewMessages *>();
    Save(viewer, out, "messages.png");

    // Dora logs off; Ann's friends list, refreshed, shows everyone's presence.
    dora.program->client().directory().LogoutUser(0, false);
    Check(dora.WaitLog(QStringLiteral("Quorvex Directory: Logout")), "Dora's logout");
    WaitDirectoryIdle(dora, "Dora's logout");
    for (Peer *p : {&bob, &carl, &dora}) ann.SelectFriend(*p);
    Find<QPushButton>(ann.main(), "cmdRefresh")->click();
    Check(ann.WaitLog(QStringLiteral("Done locating friends.")), "the friends scan");
    ann.SelectFriend(bob);
    Save(ann.main(), out, "main.png");
    return 0;
}
