// quorvex: the client. Builds one client with its windows and runs the event loop.

#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <csignal>

#include "net/version.h"
#include "ui/program.h"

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

// The client's command line.
void SetUpParser(QCommandLineParser &parser, const QCommandLineOption &dataDir) {
    parser.setApplicationDescription(QStringLiteral("Quorvex peer-to-peer instant messenger"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(dataDir);
}

void NameTheApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("quorvex"));
    QCoreApplication::setApplicationVersion(quorvex::VersionText());
}

}  // namespace

int main(int argc, char *argv[]) {
    // SIGTERM (the session ending, systemd, kill) and SIGINT arrive as an event and take the
    // Exit path, so the settings are saved and a logged-in user is logged out. Blocked before
    // any thread starts, so that no thread is picked to take them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const QCommandLineOption dataDir(
        QStringLiteral("data-dir"),
        QStringLiteral("Folder of Quorvex.ini, the log and the message file."),
        QStringLiteral("DIR"));
    {
        // A plain core application first: asking for --help must work without a display.
        QCoreApplication probe(argc, argv);
        NameTheApplication();
        QCommandLineParser parser;
        SetUpParser(parser, dataDir);
        parser.process(probe);
    }

    QApplication app(argc, argv);
    NameTheApplication();
    // Ties the windows and notifications to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvex.Quorvex"));
    // The happy face is the program's own picture: window frames, task bar, About box.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/16x16/faceh.ico")));
    QCommandLineParser parser;
    SetUpParser(parser, dataDir);
    parser.process(app);

    quorvex::Program::Config config;
    config.dataDir = ChooseDataDir(parser.value(dataDir));
    quorvex::Program program(config);
    // The main window unloads: the program ends once the events under way are done.
    QObject::connect(&program.client(), &quorvex::Client::quitRequested, &app,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    // Closing the main window is Exit, which may wait for the logout; only quitRequested ends.
    QApplication::setQuitOnLastWindowClosed(false);

    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    std::unique_ptr<QSocketNotifier> stopNotifier;
    if (signalFd >= 0) {
        stopNotifier = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
        QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, &app, [&] {
            signalfd_siginfo info{};
            while (read(signalFd, &info, sizeof info) == sizeof info) {
            }
            quorvex::Client &client = program.client();
            if (client.Unloaded()) return;
            // A second signal while the logout is under way ends at once.
            if (program.global().bExitRequested)
                client.Unload();
            else
                client.MenuExit();
        });
    }

    program.Start();
    const int rc = app.exec();
    stopNotifier.reset();
    if (signalFd >= 0) close(signalFd);
    return rc;
}
