#pragma once
// Complete clients for the call and chat tests: each runs on its own loopback address with the
// same listen port (a friend is always dialled on the caller's own port number), registers and
// logs in at a real in-process directory server, and is driven through its windows.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "chat/call_service.h"
#include "friends/friends_model.h"
#include "support/real_directory.h"
#include "ui/chat_part.h"
#include "ui/chat_windows.h"
#include "ui/frmAcceptCall.h"
#include "ui/frmCall.h"
#include "ui/frmChat.h"
#include "ui/frmLine.h"
#include "ui/frmMain.h"
#include "ui/frmPassword.h"
#include "ui/program.h"

namespace quorvex::test {

template <class W>
W *Find(QWidget *parent, const char *name) {
    return parent ? parent->findChild<W *>(QLatin1String(name)) : nullptr;
}

// One user with a complete client.
class Peer {
public:
    Peer(const QByteArray &name, const QByteArray &address, quint16 port, quint16 directoryPort,
         int mood = 2, const FileTransfers::Options &transfers = {})
        : Name(name), Address(address) {
        QFile ini(m_dir.filePath(QStringLiteral("Quorvex.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(
                "DirectoryServer=127.0.0.1\r\nDirectoryPort=" + QByteArray::number(directoryPort) +
                "\r\nDSTimeout=30\r\nLocalIP=" + address +
                "\r\nLocalPort=" + QByteArray::number(port) +
                "\r\nVerifyIP=0\r\nAutoScan=0\r\nMsgMode=0\r\nUserName=" + name +
                "\r\nPassword=pw-" + name + "\r\nUserMood=" + QByteArray::number(mood) + "\r\n");
        ini.close();
        Program::Config config;
        config.dataDir = m_dir.path();
        config.prompts = &prompts;
        config.options.transfers = transfers;
        config.notifier = &notifier;
        program = std::make_unique<Program>(config);
        config.transport.quietMs = 200;  // texts with no end of their own wait this long
        program->Start();
    }

    // Registers at the directory: the user gets the ID its identity block carries.
    bool Register() {
        program->client().directory().RegisterUser(0, false);
        return WaitUntil([this] { return program->global().IsRegistered(); }, 15000);
    }

    Global &g() { return program->global(); }
    CallService &calls() { return program->chat().calls(); }
    ChatWindows &wins() { return program->chat().windows(); }
    QWidget *main() { return &program->window(); }
    QStringList Log() const { return program->client().LogText().split(QLatin1Char('\n')); }
    bool LogHas(const QString &line) const { return Log().contains(line); }
    bool WaitLog(const QString &line) {
        return WaitUntil([&] { return LogHas(line); });
    }
    int LogCount(const QString &line) const { return static_cast<int>(Log().count(line)); }

    // The friend's row in the main window's list, selected; added first when missing.
    void SelectFriend(Peer &other) {
        SelectFriend(other.Name, other.Address, other.g().Me().UserID);
    }
    void SelectFriend(const QByteArray &name, const QByteArray &address,
                      const QByteArray &id = "0") {
        auto *list = Find<QAbstractItemView>(main(), "ListView1");
        QAbstractItemModel *model = list->model();
        int row = -1;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data().toString() == QString::fromLatin1(name)) row = r;
        if (row < 0) {
            if (auto *friends = qobject_cast<FriendsListModel *>(model)) {
                friends->AddFriend(FriendRow{name, id, address, 3, {}});
            } else {
                model->insertRow(model->rowCount());
                model->setData(model->index(model->rowCount() - 1, 0), QString::fromLatin1(name));
                model->setData(model->index(model->rowCount() - 1, 2),
                               QString::fromLatin1(address));
            }
            row = model->rowCount() - 1;
        }
        list->setCurrentIndex(model->index(row, 0));
    }
    void PressCall() { Find<QPushButton>(main(), "cmdCall")->click(); }
    // A double-click on the friend's row calls too, even while the Call button is disabled.
    void DoubleClickFriend(Peer &other) {
        SelectFriend(other);
        auto *list = Find<QAbstractItemView>(main(), "ListView1");
        emit list->doubleClicked(list->currentIndex());
    }

    // The first accept window on screen, or null.
    frmAcceptCall *AcceptWindow() {
        for (int k = 1; k <= 10; ++k)
            if (auto *a = wins().AcceptCallWin(k); a && a->isVisible()) return a;
        return nullptr;
    }
    frmAcceptCall *WaitAcceptWindow() {
        WaitUntil([&] { return AcceptWindow() != nullptr; });
        return AcceptWindow();
    }
    frmLine *WaitLineWindow() {
        frmLine *w = nullptr;
        WaitUntil([&] {
            for (int k = 1; k <= 10 && !w; ++k)
                if (auto *l = wins().LineWin(k); l && l->isVisible()) w = l;
            return w != nullptr;
        });
        return w;
    }
    frmChat *WaitChat(int line) {
        WaitUntil([&] { return wins().ChatWin(line) != nullptr; });
        return wins().ChatWin(line);
    }
    // Picks an entry of a line window and presses OK.
    static void ChooseLine(frmLine *w, const QString &entry) {
        auto *cmb = Find<QComboBox>(w, "cmbList");
        cmb->setCurrentIndex(cmb->findText(entry));
        Find<QPushButton>(w, "cmdOK")->click();
    }

    const QByteArray Name;
    const QByteArray Address;
    FakePrompts prompts;
    FakeNotifier notifier;
    std::unique_ptr<Program> program;

private:
    QTemporaryDir m_dir;
};

// What a chat window shows.
inline QString Transcript(frmChat *w) {
    return w ? Find<QPlainTextEdit>(w, "txtIn")->toPlainText() : QString();
}
inline QStringList Members(frmChat *w) {
    QStringList names;
    if (!w) return names;
    auto *list = Find<QTreeWidget>(w, "ListView1");
    for (int k = 0; k < list->topLevelItemCount(); ++k)
        names << list->topLevelItem(k)->text(0) + QLatin1Char('|') + list->topLevelItem(k)->text(1);
    return names;
}
inline void Type(frmChat *w, const QString &text) {
    Find<QPlainTextEdit>(w, "txtOut")->setPlainText(text);
}
inline void PressSend(frmChat *w) { Find<QPushButton>(w, "cmdSend")->click(); }
inline void SelectMembers(frmChat *w, const QList<int> &rows) {
    auto *list = Find<QTreeWidget>(w, "ListView1");
    list->clearSelection();
    for (int r : rows) list->topLevelItem(r)->setSelected(true);
}

class ChatTest : public RealDirectory {
protected:
    void SetUp() override {
        RealDirectory::SetUp();
        // One port, free on every loopback address the peers use (127.0.0.1 to 127.0.0.9).
        // A port free on one address may still be held on another by a connection or its
        // TIME_WAIT remains (busy test runs leave thousands), so each candidate is tried on
        // every address.
        for (int attempt = 0; attempt < 100 && m_port == 0; ++attempt) {
            QTcpServer first;
            if (!first.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0)) continue;
            const quint16 candidate = first.serverPort();
            bool freeEverywhere = true;
            std::vector<std::unique_ptr<QTcpServer>> held;
            for (int host = 2; host <= 9 && freeEverywhere; ++host) {
                held.push_back(std::make_unique<QTcpServer>());
                freeEverywhere = held.back()->listen(
                    QHostAddress(QStringLiteral("127.0.0.%1").arg(host)), candidate);
            }
            if (freeEverywhere) m_port = candidate;
        }
        ASSERT_NE(m_port, 0) << "no port free on all of 127.0.0.1 to 127.0.0.9";
    }
    void TearDown() override {
        m_peers.clear();
        RealDirectory::TearDown();
    }

    Peer &AddPeer(const QByteArray &name, const QByteArray &address, int mood = 2) {
        m_peers.push_back(
            std::make_unique<Peer>(name, address, m_port, port(), mood, m_transferOptions));
        Peer &p = *m_peers.back();
        EXPECT_TRUE(p.Register()) << name.constData() << "\n"
                                  << p.Log().join(QLatin1Char('\n')).toStdString();
        // Registering starts every user with the same mood.
        p.g().Me().Mood = mood;
        EXPECT_TRUE(p.LogHas(QStringLiteral("Quorvex started on %1 [%2]")
                                 .arg(QString::fromLatin1(address))
                                 .arg(m_port)))
            << p.Log().join(QLatin1Char('\n')).toStdString();
        return p;
    }

    // from calls to; to answers Yes. Returns to's accept window before the click (gone after).
    void Ring(Peer &from, Peer &to) {
        from.SelectFriend(to);
        from.PressCall();
        ASSERT_NE(to.WaitAcceptWindow(), nullptr) << "no accept window at " << to.Name.constData();
    }
    void Accept(Peer &to) { Find<QPushButton>(to.WaitAcceptWindow(), "cmdYes")->click(); }

    quint16 m_port = 0;
    FileTransfers::Options m_transferOptions;  // for the peers added after it is set
    std::vector<std::unique_ptr<Peer>> m_peers;
};

}  // namespace quorvex::test
