#pragma once
// Clients on a chat line giving each other files, with real files in a temporary folder, and
// scripted peers for what a well-behaved client never sends.

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTcpSocket>

#include "integration/chat_fixture.h"
#include "net/cipher.h"
#include "net/packet.h"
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
        b[k] = block == 0 ? static_cast<char>(k & 0xff)
             : block == 1 ? '\0'
                          : static_cast<char>(rng.bounded(256));
    }
    return b;
}

// Runs the event loop until pred() holds or timeoutMs passes, looking every millisecond:
// a transfer is a long exchange of small steps, and a wait that sleeps between looks would
// spend most of the test asleep.
inline bool RunUntil(const std::function<bool()> &pred, int timeoutMs = 60000) {
    if (pred()) return true;
    QEventLoop loop;
    QTimer look;
    QElapsedTimer clock;
    clock.start();
    bool held = false;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (pred()) {
            held = true;
            loop.quit();
        } else if (clock.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    look.start(1);
    loop.exec();
    return held;
}

class TransferTest : public ChatTest {
protected:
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

// A file server or a chat partner played by the test over a real socket.
class WirePeer {
public:
    QTcpSocket socket;
    QByteArray received;  // everything read so far, as it came

    bool WaitFor(const QByteArray &plainCode, int timeoutMs = 5000) {
        return WaitUntil(
            [&] {
                received += socket.readAll();
                return Plain().contains(plainCode);
            },
            timeoutMs);
    }
    // What came, each packet deciphered (packets are cut at the enciphered header).
    QByteArray Plain() const {
        QByteArray out;
        const QByteArray &mark = EncipheredHeader();
        qsizetype at = received.indexOf(mark);
        while (at >= 0) {
            const qsizetype next = received.indexOf(mark, at + 1);
            out += DecryptText(received.mid(at, next < 0 ? -1 : next - at), kDefaultKey);
            at = next;
        }
        return out;
    }
    void SendEnciphered(const QByteArray &code, const QByteArray &body = {}) {
        socket.write(EncipheredPacket(code, body));
        socket.flush();
    }
    void SendRaw(const QByteArray &bytes) {
        socket.write(bytes);
        socket.flush();
        WaitUntil([&] { return socket.bytesToWrite() == 0; }, 2000);
    }
};

}  // namespace quorvex::test
