#pragma once
// Clients on a chat line giving each other files, with real files in a temporary folder, and
// scripted peers for what a well-behaved client never sends.

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <map>

#include "integration/chat_fixture.h"
#include "net/cipher.h"
#include "net/packet.h"
#include "support/run_until.h"
#include "support/wire_peer.h"
#include "transfer/file_transfers.h"
#include "transfer/transfer_text.h"
#include "ui/frmAcceptFile.h"
#include "ui/frmFileTransfer.h"
#include "ui/transfer_part.h"

namespace quorvex::test {

inline FileTransfers &Tr(Peer &p) { return p.program->transfer().transfers(); }
inline TransferWindows &TrWins(Peer &p) { return p.program->transfer().windows(); }

inline QByteArray HashOf(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "missing";
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// Every byte value, long runs of NULs, and random bytes, size bytes in all.
inline QByteArray TestBytes(qint64 size, quint32 seed = 7) {
    QByteArray b(size, '\0');
    QRandomGenerator rng(seed);
    for (qint64 k = 0; k < size; ++k) {
        const qint64 block = (k / 4096) % 4;
        b[k] = block == 0   ? static_cast<char>(k & 0xff)
               : block == 1 ? '\0'
                            : static_cast<char>(rng.bounded(256));
    }
    return b;
}

class TransferTest : public ChatTest {
protected:
    // A peer whose transfer and socket log lines are all kept (the on-screen log clears
    // itself when it grows long).
    Peer &Add(const QByteArray &name, const QByteArray &address) {
        Peer &p = AddPeer(name, address);
        QStringList *lines = &m_lines[&p];
        auto keep = [lines](const QByteArray &line) { *lines << QString::fromLatin1(line); };
        QObject::connect(&Tr(p), &FileTransfers::logLine, keep);
        QObject::connect(&p.program->transport(), &Transport::logLine, keep);
        return p;
    }
    QStringList Lines(Peer &p) { return m_lines[&p]; }
    bool Has(Peer &p, const QString &line) { return m_lines[&p].contains(line); }
    int Count(Peer &p, const QString &line) { return static_cast<int>(m_lines[&p].count(line)); }
    int EndingWith(Peer &p, const QString &tail) {
        int n = 0;
        for (const QString &line : m_lines[&p]) n += line.endsWith(tail) ? 1 : 0;
        return n;
    }
    bool StartingWith(Peer &p, const QString &head) {
        for (const QString &line : m_lines[&p])
            if (line.startsWith(head)) return true;
        return false;
    }
    std::map<Peer *, QStringList> m_lines;

    QString MakeFile(const QString &name, const QByteArray &content) {
        const QString path = m_files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        return path;
    }
    QString SavePath(const QString &name) { return m_files.filePath(name); }

    // a calls b and both put the call on a new line (neither has one open yet).
    void Connect(Peer &a, Peer &b) {
        Ring(a, b);
        Accept(b);
        ASSERT_TRUE(WaitUntil([&] {
            return !a.calls().LinesInUse().isEmpty() && !b.calls().LinesInUse().isEmpty() &&
                   a.wins().ChatWin(a.calls().LinesInUse().last()) &&
                   b.wins().ChatWin(b.calls().LinesInUse().last());
        }));
    }
    // The slot of the member in row k of a's line n.
    static int MemberSlot(Peer &a, int line, int row = 0) {
        return a.calls().Line(line).Members.value(row).Slot;
    }

    // Give File in a's chat window for line n with the given rows selected.
    static void Give(Peer &a, int line, const QList<int> &rows, const QString &path,
                     const QString &packetSize = QStringLiteral("6000")) {
        frmChat *w = a.wins().ChatWin(line);
        ASSERT_NE(w, nullptr);
        SelectMembers(w, rows);
        Find<QLineEdit>(w, "txtPacketSize")->setText(packetSize);
        a.prompts.fileAnswer = path;
        Find<QPushButton>(w, "cmdPut")->click();
    }

    static frmAcceptFile *OfferWindow(Peer &p) {
        for (int k = 1; k <= 20; ++k)
            if (auto *w = TrWins(p).AcceptWin(k); w && w->isVisible()) return w;
        return nullptr;
    }
    static frmAcceptFile *WaitOffer(Peer &p) {
        WaitUntil([&] { return OfferWindow(p) != nullptr; });
        return OfferWindow(p);
    }
    static void Yes(Peer &p, frmAcceptFile *w, const QString &saveAs) {
        ASSERT_NE(w, nullptr);
        p.prompts.fileAnswer = saveAs;
        Find<QPushButton>(w, "cmdYes")->click();
    }
    static QString Label(QWidget *w, const char *name) {
        auto *l = Find<QLabel>(w, name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    static int TransfersInUse(Peer &p) {
        int n = 0;
        for (int f = 1; f <= kMaxTransfers; ++f) n += p.g().Transfers[f].InUse ? 1 : 0;
        return n;
    }
    static void CloseTransferWindows(Peer &p) {
        for (int k = 1; k <= 20; ++k)
            if (auto *w = TrWins(p).TransWin(k)) w->close();
    }

    QTemporaryDir m_files;
};

}  // namespace quorvex::test
