#pragma once
// One complete client for a test: its own data folder with a Quorvex.ini, a prompts fake, the
// real windows offscreen, and a record of whether the program ended.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

#include "support/loopback.h"
#include "support/testsupport.h"
#include "ui/frmMain.h"
#include "ui/program.h"

// Readable QString and QByteArray values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace quorvex::test {

class TestClient {
public:
    FakePrompts prompts;
    FakeNotifier notifier;

    // msPerSecond shrinks DSTimeout for time-out tests, logKeep the log kept for Save Log.
    // withTray: a tray icon even where the platform has no tray (offscreen has none).
    explicit TestClient(const QByteArray &ini, int msPerSecond = 1000,
                        qsizetype logKeep = ClientOptions{}.logKeep, bool withTray = false) {
        QFile f(m_dir.filePath(QStringLiteral("Quorvex.ini")));
        if (!ini.isNull() && f.open(QIODevice::WriteOnly)) f.write(ini);
        f.close();
        m_msPerSecond = msPerSecond;
        m_logKeep = logKeep;
        m_withTray = withTray;
        Create();
    }

    void Start() { m_program->Start(); }
    // The program ends the way its window does (settings saved, every connection closed) and
    // a new one starts on the same data folder.
    void Restart() {
        m_program->client().Unload();
        m_program.reset();
        Create();
        Start();
    }
    Program &program() { return *m_program; }
    Client &client() { return m_program->client(); }
    Global &g() { return m_program->global(); }
    frmMain &main() { return m_program->window(); }
    QString dataDir() const { return m_dir.path() + QLatin1Char('/'); }
    QByteArray IniText() const {
        QFile f(m_dir.filePath(QStringLiteral("Quorvex.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool LogHas(const QString &line) const {
        return client_const().LogText().split(QLatin1Char('\n')).contains(line);
    }
    template <class W>
    W *Child(QWidget *parent, const char *name) {
        return parent ? parent->findChild<W *>(QLatin1String(name)) : nullptr;
    }

    int ended = 0;

private:
    void Create() {
        Program::Config config;
        config.dataDir = m_dir.path();
        config.prompts = &prompts;
        config.notifier = &notifier;
        config.tray = m_withTray;
        config.options.msPerSecond = m_msPerSecond;
        // Tests never listen anywhere but on the loopback address.
        config.options.fallbackAddress = "127.0.0.1";
        config.options.logKeep = m_logKeep;
        config.transport.quietMs = 200;  // texts with no end of their own wait this long
        m_program = std::make_unique<Program>(config);
        QObject::connect(&m_program->client(), &Client::quitRequested, [this] { ++ended; });
    }
    const Client &client_const() const { return m_program->client(); }
    int m_msPerSecond = 1000;
    qsizetype m_logKeep = ClientOptions{}.logKeep;
    bool m_withTray = false;
    QTemporaryDir m_dir;
    std::unique_ptr<Program> m_program;
};

}  // namespace quorvex::test
