// Names and texts from peers and the directory that look like markup: every window shows them
// as they are, and none of them makes a window read the file an <img> names (a label left to
// guess takes such text for rich text and loads the picture: /dev/zero never ends, a FIFO
// blocks). The file is watched with inotify, so a single open of it is seen.

#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "integration/chat_fixture.h"
#include "messages/message_store.h"
#include "net/cipher.h"
#include "net/packet.h"
#include "ui/friends_part.h"
#include "ui/frmFind.h"
#include "ui/frmMsg.h"
#include "ui/messages_part.h"
#include "ui/qtprompts.h"

namespace quorvex::test {
namespace {

// Tells whether anything opened or read one file since it was last asked.
class FileWatch {
public:
    FileWatch() = default;
    FileWatch(const FileWatch &) = delete;
    FileWatch &operator=(const FileWatch &) = delete;
    ~FileWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool Start(const QString &path) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        return m_fd >= 0 && inotify_add_watch(m_fd, QFile::encodeName(path).constData(),
                                              IN_OPEN | IN_ACCESS) >= 0;
    }
    bool Touched() {
        bool any = false;
        char buffer[4096];
        while (::read(m_fd, buffer, sizeof buffer) > 0) any = true;
        return any;
    }

private:
    int m_fd = -1;
};

// Paints every window of the process, shown or hidden: a rich-text label loads its pictures
// when it is laid out and painted.
void PaintEverything() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        w->adjustSize();
        w->grab();
    }
}

// Every label of every window shows plain text.
QStringList LabelsNotPlain() {
    QStringList found;
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QLabel *label : w->findChildren<QLabel *>())
            if (label->textFormat() != Qt::PlainText)
                found << w->objectName() + "/" + label->objectName() + ": " + label->text();
    return found;
}

class HostileText : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        ASSERT_TRUE(m_files.isValid());
        m_picture = m_files.filePath(QStringLiteral("peek.png"));
        QFile f(m_picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        f.close();
        ASSERT_TRUE(m_watch.Start(m_picture));
        // The watch sees what a rich-text label does with the markup.
        QLabel rich;
        rich.setTextFormat(Qt::RichText);
        rich.setText(QString::fromLatin1(Markup()));
        rich.grab();
        ASSERT_TRUE(m_watch.Touched());
    }

    QByteArray Markup() const { return "<img src=\"" + QFile::encodeName(m_picture) + "\">"; }

    QTemporaryDir m_files;
    QString m_picture;
    FileWatch m_watch;
};

TEST_F(HostileText, AMarkupNameAndMarkupTextAreShownLiterallyInEveryWindow) {
    const QByteArray name = Markup();  // no comma in it, so it is a name like any other
    const QString shown = QString::fromLatin1(name);
    Peer &eve = AddPeer(name, "127.0.0.1");
    Peer &bob = AddPeer("Bob", "127.0.0.2");
    eve.program->client().MenuLogin();
    ASSERT_TRUE(WaitUntil([&] { return eve.g().bLoggedIn; }));
    // Eve's own name on her main window.
    EXPECT_TRUE(
        WaitUntil([&] { return Find<QLabel>(eve.main(), "lblMsg")->text() == " " + shown; }));
    PaintEverything();
    EXPECT_FALSE(m_watch.Touched()) << "main window";

    // Bob is called: the accept window names the caller.
    Ring(eve, bob);
    frmAcceptCall *ringing = bob.AcceptWindow();
    EXPECT_EQ(Find<QLabel>(ringing, "lblFrom")->text(), shown);
    PaintEverything();
    EXPECT_FALSE(m_watch.Touched()) << "accept window";

    // The chat windows: the member list, the transcript and the password prompt.
    Accept(bob);
    frmChat *eveChat = eve.WaitChat(1);
    frmChat *bobChat = bob.WaitChat(1);
    ASSERT_NE(eveChat, nullptr);
    ASSERT_NE(bobChat, nullptr);
    EXPECT_EQ(Members(bobChat), QStringList{shown + "|No"});
    Type(eveChat, QStringLiteral("look: ") + shown);
    PressSend(eveChat);
    const QString line = shown + ": look: " + shown + "\n";
    EXPECT_TRUE(WaitUntil([&] { return Transcript(bobChat).endsWith(line); }))
        << Transcript(bobChat).toStdString();
    Find<QPushButton>(bobChat, "cmdSecure")->click();
    ASSERT_NE(bob.wins().PasswordWindow(), nullptr);
    EXPECT_EQ(Find<QLabel>(bob.wins().PasswordWindow(), "lblMsg")->text(),
              "Enter password to secure connection for " + shown);
    // The note that waited for the other side to choose a line named Eve too.
    if (bob.wins().WaitWindow()) {
        EXPECT_EQ(Find<QLabel>(bob.wins().WaitWindow(), "lblMsg")->text(),
                  "Waiting for " + shown + " to select a line.");
    }
    PaintEverything();
    EXPECT_FALSE(m_watch.Touched()) << "chat windows";

    // The directory's answer about Eve in the find window.
    bob.program->friends().ShowFind();
    frmFind *find = bob.program->friends().FindWindow();
    ASSERT_NE(find, nullptr);
    Find<QLineEdit>(find, "txtName")->setText(shown);
    Find<QPushButton>(find, "cmdFind")->click();
    EXPECT_TRUE(WaitUntil([&] { return Find<QLabel>(find, "lblName")->text() == shown; }));
    EXPECT_EQ(Find<QLabel>(find, "lblMsg")->text(), " " + shown + " found");
    PaintEverything();
    EXPECT_FALSE(m_watch.Touched()) << "find window";

    // A message Eve leaves while Bob is away, in Bob's message viewer.
    bob.program->client().ToggleMessageMode(false);
    ASSERT_TRUE(bob.program->client().MessageModeOn());
    QTcpSocket raw;
    QByteArray answer;
    QObject::connect(&raw, &QTcpSocket::readyRead, [&] { answer += raw.readAll(); });
    raw.connectToHost(QStringLiteral("127.0.0.2"), m_port);
    ASSERT_TRUE(WaitUntil([&] { return !answer.isEmpty(); }));  // the recorded answer
    raw.write(EncipheredPacket("T", name + ",5,see " + name));
    raw.flush();
    ASSERT_TRUE(WaitUntil([&] { return bob.g().MessageCount() == 1; }));
    bob.program->messages().ShowViewer();
    PaintEverything();
    EXPECT_FALSE(m_watch.Touched()) << "message viewer";
    bool fromShown = false;
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QLabel *label : w->findChildren<QLabel *>(QStringLiteral("lblFrom")))
            fromShown = fromShown || (w->isVisible() && label->text() == shown);
    EXPECT_TRUE(fromShown);

    EXPECT_EQ(LabelsNotPlain(), QStringList());
}

// Message boxes quote names too ("... wants to give you ..."): the real boxes show plain text.
TEST_F(HostileText, MessageBoxesShowMarkupLiterally) {
    QtPrompts prompts;
    const QString text = QStringLiteral("From ") + QString::fromLatin1(Markup());
    QStringList seen;
    // Each box is looked at and answered once it is up.
    std::function<void()> look = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, look);
            return;
        }
        box->grab();
        seen << QString::number(box->textFormat()) + ":" + box->text();
        box->done(QMessageBox::Cancel);
    };
    // The information box does not wait: it is up, not modal, when the call returns, and it
    // goes away once closed.
    prompts.Information(text, Prompts::Icon::Information);
    QPointer<QMessageBox> info;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) info = box;
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    info->grab();
    seen << QString::number(info->textFormat()) + ":" + info->text();
    info->close();
    EXPECT_TRUE(WaitUntil([&] { return info.isNull(); })) << "the closed box stays in memory";
    QTimer::singleShot(0, look);
    prompts.Question(text, {}, false);
    QTimer::singleShot(0, look);
    prompts.OkCancel(text);
    const QString plain = QString::number(Qt::PlainText) + ":" + text;
    EXPECT_EQ(seen, QStringList({plain, plain, plain}));
    EXPECT_FALSE(m_watch.Touched());
}

}  // namespace
}  // namespace quorvex::test
