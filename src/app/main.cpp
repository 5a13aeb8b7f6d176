// quorvex: the client. Builds one client with its windows and runs the event loop.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>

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
    QCoreApplication::setApplicationVersion(
        QStringLiteral("%1.%2").arg(QUORVEX_VERSION_MAJOR).arg(QUORVEX_VERSION_MINOR));
}

}  // namespace

int main(int argc, char *argv[]) {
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
    program.Start();
    return app.exec();
}
