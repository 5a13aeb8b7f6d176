// quorvex: the client. Builds one client's state and services and runs the event loop.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <cstdio>

#include "core/global.h"
#include "core/settings.h"
#include "net/transport.h"

namespace {

// The folder of Quorvex.ini and the other files: --data-dir, else the executable's folder
// when it is writable, else the per-user configuration folder.
QString ChooseDataDir(const QString &requested) {
    QString dir = requested;
    if (dir.isEmpty()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        if (QFileInfo(exeDir).isWritable())
            dir = exeDir;
        else
            dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    }
    QDir().mkpath(dir);
    dir = QDir(dir).absolutePath();
    if (!dir.endsWith('/')) dir += '/';
    return dir;
}

}  // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvex"));
    QApplication::setApplicationVersion(
        QStringLiteral("%1.%2").arg(QUORVEX_VERSION_MAJOR).arg(QUORVEX_VERSION_MINOR));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quorvex peer-to-peer instant messenger"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataDir(
        QStringLiteral("data-dir"),
        QStringLiteral("Folder of Quorvex.ini, the log and the message file."),
        QStringLiteral("DIR"));
    parser.addOption(dataDir);
    parser.process(app);

    quorvex::Global global;
    global.AppDir = ChooseDataDir(parser.value(dataDir));

    auto log = [](const QByteArray &line) {
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
    };
    quorvex::Transport transport(global);
    QObject::connect(&transport, &quorvex::Transport::logLine, log);
    quorvex::Settings settings(global, log);
    settings.LoadSettings();
    transport.StartServer();
    return app.exec();
}
