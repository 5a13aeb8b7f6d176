// quorvex-directory: the directory server the clients register with, log in to and look
// their friends up in.

#include <sys/signalfd.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>

#include "directoryserver.h"
#include "metrics.h"
#include "net/version.h"
#include "pguserstore.h"
#include "sqliteuserstore.h"

using quorvex::directory::DirectoryServer;
using quorvex::directory::MetricsServer;
using quorvex::directory::PgConnectionState;
using quorvex::directory::PgUserStore;
using quorvex::directory::SqliteUserStore;
using quorvex::directory::StorePool;
using quorvex::directory::UserStore;

namespace {

// Prefixes each line with the current UTC time in ISO form with milliseconds and flushes stderr at
// once, so no line waits in a buffer if the process is killed.
void PrintLine(const QString &line) {
    const QByteArray text = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() +
                            ' ' + line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

// Logs the message with the program name and returns 1, so main can end with return Fail(...) as
// its exit status.
int Fail(const QString &message) {
    PrintLine(QStringLiteral("quorvex-directory: ") + message);
    return 1;
}

// A whole positive number within [lo, hi], or -1.
qint64 ParseCount(const QString &text, qint64 lo, qint64 hi) {
    // toLongLong fails on empty text, on anything that is not a whole number and on values beyond
    // qint64; each such case, like a value outside [lo, hi], gives -1. Every caller passes lo of 1
    // or more, so -1 never collides with a valid result; for example "0" for --port gives -1.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && value >= lo && value <= hi ? value : -1;
}

// A --db value that names some other kind of URI than PostgreSQL's; such a value must never
// be taken for a file name.
bool LooksLikeOtherUri(const QString &value) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(value).hasMatch() ||
           (value.startsWith(QStringLiteral("postgres"), Qt::CaseInsensitive) &&
            value.contains(QLatin1Char(':')));
}

// ADDR:PORT, [ADDR]:PORT or PORT alone (then on the loopback address).
bool ParseEndpoint(const QString &text, QHostAddress *address, quint16 *port) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = colon < 0 ? QStringLiteral("127.0.0.1") : text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    const qint64 n = ParseCount(text.mid(colon + 1), 1, 65535);
    // setAddress accepts only a literal IP, so a host name here fails as a bad endpoint.
    if (n < 0 || !address->setAddress(host)) return false;
    *port = static_cast<quint16>(n);
    return true;
}

// Copies a SQLite directory into an empty PostgreSQL one.
int Import(const QString &file, const QString &uri) {
    QString error;
    std::unique_ptr<SqliteUserStore> from = SqliteUserStore::OpenExisting(file, &error);
    if (!from) return Fail(QStringLiteral("cannot open %1: %2").arg(file, error));
    std::vector<quorvex::directory::UserRecord> users;
    qint64 lastId = 0;
    // lastId comes from the SQLite store together with the users and is passed on, so PostgreSQL's
    // ID counter ends up beyond every ID the file had handed out.
    if (!from->allUsers(&users, &lastId, &error))
        return Fail(QStringLiteral("cannot read %1: %2").arg(file, error));
    // Open creates or upgrades the schema before importUsers, which refuses a database that
    // already holds users; the URI is redacted in every message so its password never reaches the
    // log.
    std::unique_ptr<PgUserStore> to = PgUserStore::Open(uri.toUtf8(), &error);
    if (!to || !to->importUsers(users, lastId, &error))
        return Fail(
            QStringLiteral("cannot import into %1: %2").arg(PgUserStore::Redacted(uri), error));
    PrintLine(QStringLiteral("imported %1 users from %2 into %3; the next ID is above %4")
                  .arg(users.size())
                  .arg(file, PgUserStore::Redacted(uri))
                  .arg(lastId));
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // SIGINT and SIGTERM arrive through a descriptor the event loop watches, so stopping
    // runs as an ordinary event. They are blocked before any thread starts so that every
    // thread inherits the mask and none is picked to take them.
    sigset_t stopSignals;
    // Both signals stay blocked for the whole run: signalfd below only reports blocked signals,
    // and an unblocked one would take its default action and end the process without the orderly
    // stop.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvex-directory"));
    QCoreApplication::setApplicationVersion(quorvex::ReleaseText());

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
        QStringLiteral("SQLite database file, created when missing (default %1), or a "
                       "postgresql:// connection URI for several servers on one database; its "
                       "password is best left to PGPASSWORD or ~/.pgpass.")
            .arg(defaultDb),
        QStringLiteral("PATH|URI"), defaultDb);
    const QCommandLineOption poolOption(
        QStringLiteral("db-connections"),
        QStringLiteral("Connections to PostgreSQL, each on a thread of its own (default 4)."),
        QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption metricsOption(
        QStringLiteral("metrics"),
        QStringLiteral("Serve Prometheus metrics over HTTP at [ADDR:]PORT (off by default; "
                       "ADDR defaults to 127.0.0.1)."),
        QStringLiteral("ADDR:PORT"));
    const QCommandLineOption importOption(
        QStringLiteral("import-sqlite"),
        QStringLiteral("Copy the users of this SQLite directory file into the PostgreSQL "
                       "database of --db, which must hold none yet, and exit."),
        QStringLiteral("FILE"));
    const QCommandLineOption idleOption(
        QStringLiteral("idle-timeout"),
        QStringLiteral("Seconds a connection may stay without a request (default 120)."),
        QStringLiteral("S"), QStringLiteral("120"));
    const QCommandLineOption maxOption(
        QStringLiteral("max-connections"),
        QStringLiteral("Connections open at once; more are closed at once (default 1000)."),
        QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption perAddressOption(
        QStringLiteral("max-per-address"),
        QStringLiteral("Connections open at once from one address; more are closed at once "
                       "(default 50)."),
        QStringLiteral("N"), QStringLiteral("50"));
    parser.addOptions({listenOption, portOption, dbOption, idleOption, maxOption, perAddressOption,
                       poolOption, metricsOption, importOption});
    // process() prints help, the version or an unknown-option error and exits the program itself,
    // so the code below sees only the options declared above.
    parser.process(app);

    const QString dbValue = parser.value(dbOption);
    // IsUri is checked first, so only values that are not a PostgreSQL URI can be refused as
    // another kind of URI; every remaining value is taken as a SQLite file path.
    const bool onPostgres = PgUserStore::IsUri(dbValue);
    if (!onPostgres && LooksLikeOtherUri(dbValue))
        return Fail(QStringLiteral("--db wants a file path or a postgresql:// URI, not \"%1\"")
                        .arg(PgUserStore::Redacted(dbValue)));
    // Import runs before the listening options are checked and then exits, so with --import-sqlite
    // those options are neither validated nor used.
    if (parser.isSet(importOption)) {
        if (!onPostgres) return Fail(QStringLiteral("--import-sqlite wants --db postgresql://..."));
        return Import(parser.value(importOption), dbValue);
    }

    DirectoryServer::Options options;
    if (!options.address.setAddress(parser.value(listenOption)))
        return Fail(QStringLiteral("--listen wants an IP address, not \"%1\"")
                        .arg(parser.value(listenOption)));
    const qint64 port = ParseCount(parser.value(portOption), 1, 65535);
    // Bounded by one day so that idle * 1000 below, at most 86,400,000, fits an int.
    const qint64 idle = ParseCount(parser.value(idleOption), 1, 24 * 3600);
    const qint64 maxConnections = ParseCount(parser.value(maxOption), 1, 1000000);
    if (port < 0) return Fail(QStringLiteral("--port wants a number from 1 to 65535"));
    if (idle < 0) return Fail(QStringLiteral("--idle-timeout wants seconds from 1 to 86400"));
    const qint64 maxPerAddress = ParseCount(parser.value(perAddressOption), 1, 1000000);
    if (maxConnections < 0) return Fail(QStringLiteral("--max-connections wants 1 or more"));
    if (maxPerAddress < 0) return Fail(QStringLiteral("--max-per-address wants 1 or more"));
    options.port = static_cast<quint16>(port);
    options.connection.idleTimeoutMs = static_cast<int>(idle * 1000);
    options.maxConnections = static_cast<int>(maxConnections);
    // poolSize is validated even with SQLite, which ignores it and works on a single store.
    const qint64 poolSize = ParseCount(parser.value(poolOption), 1, 64);
    if (poolSize < 0) return Fail(QStringLiteral("--db-connections wants a number from 1 to 64"));
    QHostAddress metricsAddress;
    quint16 metricsPort = 0;
    // The endpoint is parsed here, before the database is opened, so a malformed value fails
    // without touching the database; it is bound only after the directory server listens.
    if (parser.isSet(metricsOption) &&
        !ParseEndpoint(parser.value(metricsOption), &metricsAddress, &metricsPort))
        return Fail(QStringLiteral("--metrics wants [ADDR:]PORT, not \"%1\"")
                        .arg(parser.value(metricsOption)));
    options.maxPerAddress = static_cast<int>(maxPerAddress);

    QString error;
    std::unique_ptr<StorePool> pool;
    if (onPostgres) {
        // The first connection creates or upgrades the schema now, so a server that cannot
        // reach its database at all says so at once; the others connect when first used.
        auto shared = std::make_shared<PgConnectionState>();
        std::vector<std::unique_ptr<UserStore>> stores;
        // All pool members share one PgConnectionState: a store that connects records the time,
        // which lets the others skip their backoff wait and retry at once.
        std::unique_ptr<PgUserStore> first = PgUserStore::Open(dbValue.toUtf8(), &error, shared);
        if (!first)
            return Fail(QStringLiteral("cannot open the database %1: %2")
                            .arg(PgUserStore::Redacted(dbValue), error));
        stores.push_back(std::move(first));
        // Create builds a store without connecting; each one connects on first use. Example:
        // poolSize 4 gives the opened store plus three unconnected ones.
        while (static_cast<qint64>(stores.size()) < poolSize)
            stores.push_back(PgUserStore::Create(dbValue.toUtf8(), shared));
        pool = std::make_unique<StorePool>(std::move(stores));
        PrintLine(QStringLiteral("database %1, %2 connections")
                      .arg(PgUserStore::Redacted(dbValue))
                      .arg(poolSize));
    } else {
        std::unique_ptr<SqliteUserStore> store = SqliteUserStore::Open(dbValue, &error);
        if (!store)
            return Fail(QStringLiteral("cannot open the database %1: %2").arg(dbValue, error));
        pool = std::make_unique<StorePool>(std::move(store));
        // The absolute path is logged because a relative --db value resolves against the working
        // directory.
        PrintLine(QStringLiteral("database %1").arg(QDir(dbValue).absolutePath()));
    }

    DirectoryServer server(std::move(pool), options);
    // Server log lines go through the same timestamped stderr writer as this file's own messages.
    QObject::connect(&server, &DirectoryServer::logLine, &PrintLine);
    if (!server.listen(&error))
        return Fail(QStringLiteral("cannot listen on %1 port %2: %3")
                        .arg(options.address.toString())
                        .arg(options.port)
                        .arg(error));

    std::unique_ptr<MetricsServer> metrics;
    if (parser.isSet(metricsOption)) {
        // metrics is declared after server, so it is destroyed first and the reference captured
        // here never outlives the server.
        metrics = std::make_unique<MetricsServer>([&server] { return server.metricsText(); });
        if (!metrics->listen(metricsAddress, metricsPort, &error))
            return Fail(QStringLiteral("cannot serve metrics on %1 port %2: %3")
                            .arg(metricsAddress.toString())
                            .arg(metricsPort)
                            .arg(error));
        PrintLine(QStringLiteral("metrics on http://%1:%2/metrics")
                      .arg(metricsAddress.toString())
                      .arg(metrics->serverPort()));
    }

    // Reads the SIGINT and SIGTERM that stay blocked in every thread; nonblocking so that a
    // spurious wake-up never stalls the event loop, and close-on-exec so that child processes do
    // not inherit the descriptor.
    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) return Fail(QStringLiteral("cannot watch for stop signals"));
    QSocketNotifier stopNotifier(signalFd, QSocketNotifier::Read);
    // Runs on the event loop: reads one signal record only to log its number, disables the
    // notifier so that later signals do nothing more, closes the server and asks the loop to quit.
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info{};
        if (read(signalFd, &info, sizeof info) == sizeof info)
            PrintLine(QStringLiteral("signal %1: stopping").arg(info.ssi_signo));
        stopNotifier.setEnabled(false);
        server.close();
        app.quit();
    });

    // exec returns after the stop handler calls quit; the descriptor is closed only then, since
    // the notifier watched it until now.
    const int rc = app.exec();
    close(signalFd);
    PrintLine(QStringLiteral("stopped"));
    return rc;
}
