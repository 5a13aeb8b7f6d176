// quorvex-directory: the directory server the clients register with, log in to and look
// their friends up in.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

#include "directoryserver.h"
#include "sqliteuserstore.h"

using quorvex::directory::DirectoryServer;
using quorvex::directory::SqliteUserStore;

namespace {

void PrintLine(const QString &line) {
    const QByteArray text =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
        line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

int Fail(const QString &message) {
    PrintLine(QStringLiteral("quorvex-directory: ") + message);
    return 1;
}

// A whole positive number within [lo, hi], or -1.
qint64 ParseCount(const QString &text, qint64 lo, qint64 hi) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && value >= lo && value <= hi ? value : -1;
}

}  // namespace

int main(int argc, char **argv) {
    // SIGINT and SIGTERM arrive through a descriptor the event loop watches, so stopping
    // runs as an ordinary event. They are blocked before any thread starts so that every
    // thread inherits the mask and none is picked to take them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvex-directory"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEX_DIRECTORY_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The Quorvex directory server: registers users, logs them in and out and answers "
        "look-ups. Use --listen 0.0.0.0 to serve other machines."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listenOption(
        QStringLiteral("listen"),
        QStringLiteral("Address to listen on (default 127.0.0.1; 0.0.0.0 for all IPv4)."),
        QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP port (default 5000)."),
                                        QStringLiteral("N"), QStringLiteral("5000"));
    const QString defaultDb =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
            .filePath(QStringLiteral("directory.sqlite"));
    const QCommandLineOption dbOption(
        QStringLiteral("db"),
        QStringLiteral("SQLite database file, created when missing (default %1).").arg(defaultDb),
        QStringLiteral("PATH"), defaultDb);
    const QCommandLineOption idleOption(
        QStringLiteral("idle-timeout"),
        QStringLiteral("Seconds a connection may stay without a request (default 120)."),
        QStringLiteral("S"), QStringLiteral("120"));
    const QCommandLineOption maxOption(
        QStringLiteral("max-connections"),
        QStringLiteral("Connections open at once; more are closed at once (default 1000)."),
        QStringLiteral("N"), QStringLiteral("1000"));
    parser.addOptions({listenOption, portOption, dbOption, idleOption, maxOption});
    parser.process(app);

    DirectoryServer::Options options;
    if (!options.address.setAddress(parser.value(listenOption)))
        return Fail(QStringLiteral("--listen wants an IP address, not \"%1\"")
                        .arg(parser.value(listenOption)));
    const qint64 port = ParseCount(parser.value(portOption), 1, 65535);
    const qint64 idle = ParseCount(parser.value(idleOption), 1, 24 * 3600);
    const qint64 maxConnections = ParseCount(parser.value(maxOption), 1, 1000000);
    if (port < 0) return Fail(QStringLiteral("--port wants a number from 1 to 65535"));
    if (idle < 0) return Fail(QStringLiteral("--idle-timeout wants seconds from 1 to 86400"));
    if (maxConnections < 0) return Fail(QStringLiteral("--max-connections wants 1 or more"));
    options.port = static_cast<quint16>(port);
    options.connection.idleTimeoutMs = static_cast<int>(idle * 1000);
    options.maxConnections = static_cast<int>(maxConnections);

    QString error;
    const QString dbPath = parser.value(dbOption);
    std::unique_ptr<SqliteUserStore> store = SqliteUserStore::Open(dbPath, &error);
    if (!store) return Fail(QStringLiteral("cannot open the database %1: %2").arg(dbPath, error));
    PrintLine(QStringLiteral("database %1").arg(QDir(dbPath).absolutePath()));

    DirectoryServer server(std::move(store), options);
    QObject::connect(&server, &DirectoryServer::logLine, &PrintLine);
    if (!server.listen(&error))
        return Fail(QStringLiteral("cannot listen on %1 port %2: %3")
                        .arg(options.address.toString())
                        .arg(options.port)
                        .arg(error));

    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) return Fail(QStringLiteral("cannot watch for stop signals"));
    QSocketNotifier stopNotifier(signalFd, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info{};
        if (read(signalFd, &info, sizeof info) == sizeof info)
            PrintLine(QStringLiteral("signal %1: stopping").arg(info.ssi_signo));
        stopNotifier.setEnabled(false);
        server.close();
        app.quit();
    });

    const int rc = app.exec();
    close(signalFd);
    PrintLine(QStringLiteral("stopped"));
    return rc;
}
