// Tessaly's responsiveness on the offscreen platform:
// - BM_StartToFirstPaint: reading `config` and ui.ini, building the window, its first paint (the
//   drive detection runs meanwhile on its thread). Target: 300 ms or less.
// - BM_EventLoopDuringReading: a whole reading of a card whose every command takes 1 ms more; a 5 ms
//   timer runs on the main thread meanwhile, and max_gap_ms is the longest the event loop left it
//   waiting. Target: 50 ms or less (the window never freezes).
// Run by hand: build/linux-release/bin/tessaly_bench.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <memory>

#include "platform/platform.h"
#include "tool/core/settings.h"
#include "tool/core/smart_library.h"
#include "tool/qt/dialogs.h"
#include "tool/qt/main_window.h"

namespace {

using carvisk::tool::TMainForm;

std::wstring BinFolder() { return carvisk::platform::ExecutableFolder(); }

// A program folder of the bench's own, with the demo configuration, so ui.ini lands there.
struct ProgramFolder {
    QTemporaryDir dir;
    ProgramFolder() {
        QFile::copy(QString::fromStdWString(BinFolder()) + QStringLiteral("/config"), dir.filePath("config"));
    }
    std::wstring Path() const { return dir.path().toStdWString(); }
};

// Reports the first paint of the watched widget.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void BM_StartToFirstPaint(benchmark::State& state) {
    ProgramFolder folder;
    carvisk::tool::ConsoleDialogs dialogs;
    carvisk::platform::Backend& backend = carvisk::platform::CurrentBackend();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const auto config = carvisk::tool::ToolConfig::Load(backend.Files(), folder.Path());
        TMainForm window(backend, folder.Path(), config, carvisk::tool::SystemLibraryLoader(BinFolder()), dialogs);
        FirstPaint paint;
        window.installEventFilter(&paint);
        window.show();
        while (!paint.painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        QSignalSpy detected(&window, &TMainForm::detectionFinished);
        if (window.Controller().DetectionRunning()) detected.wait(10000);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EventLoopDuringReading(benchmark::State& state) {
    ProgramFolder folder;
    carvisk::tool::ConsoleDialogs dialogs;
    carvisk::platform::Backend& backend = carvisk::platform::CurrentBackend();
    const auto config = carvisk::tool::ToolConfig::Load(backend.Files(), folder.Path());
    TMainForm window(backend, folder.Path(), config, carvisk::tool::SystemLibraryLoader(BinFolder()), dialogs);
    window.show();
    {
        QSignalSpy detected(&window, &TMainForm::detectionFinished);
        if (window.Controller().DetectionRunning()) detected.wait(10000);
    }
    double maxGapMs = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            maxGapMs = std::max(maxGapMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        QSignalSpy finished(&window, &TMainForm::readingFinished);
        sinceTick.start();
        ticker.start();
        window.Controller().GetInfoClicked();
        if (!finished.wait(120000) || !window.Controller().HasReading()) {
            state.SkipWithError("the reading did not succeed");
            break;
        }
        ticker.stop();
    }
    state.counters["max_gap_ms"] = maxGapMs;
}
BENCHMARK(BM_EventLoopDuringReading)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // The demo card with 1 ms added to every command, unless the caller names a world.
    QTemporaryDir worldFolder;
    if (qEnvironmentVariableIsEmpty("CARVISK_SIM")) {
        QFile demo(QString::fromStdWString(BinFolder()) + QStringLiteral("/world.json"));
        demo.open(QIODevice::ReadOnly);
        QByteArray world = demo.readAll();
        world.replace("\"removable\": true,", "\"removable\": true, \"latencyMs\": 1,");
        const QString path = worldFolder.filePath("world.json");
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(world);
        out.close();
        qputenv("CARVISK_SIM", path.toUtf8());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
