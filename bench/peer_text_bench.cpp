// How long one event handler holds the program when a peer's text is shown: the recorded
// answer window with an answer of 1 KiB (the yardstick) against answers of 300 KiB and 4 MiB
// with no line break in them, the worst a peer can send. Each run cuts the text the way the
// answer handler does, builds the window, shows it and paints it. The 4 MiB run should stay
// within a small multiple of the 1 KiB one.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <cstdio>

#include "core/global.h"
#include "core/transport.h"
#include "ui/message_windows.h"

using namespace quorvex;

namespace {

void ShowAnswer(benchmark::State &state) {
    const QByteArray text(state.range(0), 'a');
    Global g;
    Transport transport(g);
    for (auto _ : state) {
        frmShowMsg w(transport, 1, CutForDisplay(text), [](int, frmShowMsg *) {});
        w.show();
        w.repaint();
        QCoreApplication::processEvents();
        benchmark::ClobberMemory();
    }
}

BENCHMARK(ShowAnswer)->Arg(1024)->Arg(300 * 1024)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// The offscreen platform warns about every window it shows; the figures matter here.
void Quiet(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type != QtWarningMsg || !message.contains(QLatin1String("propagateSizeHints")))
        fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char **argv) {
    qInstallMessageHandler(Quiet);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
