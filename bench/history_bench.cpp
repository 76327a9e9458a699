// The history screen reads the whole store, newest first, every time it
// reloads; this measures that read over a large history, and one durable save.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "core/history_store/DBManager.h"
#include "platform/base/MainQueue.h"

namespace {

constexpr int kRecordCount = 10000;

// Members are built in declaration order, so dir exists before store opens its file inside it, and
// store is destroyed before the folder is removed.
struct PopulatedStore {
    QTemporaryDir dir;
    ManualClock clock;
    DBManager store{dir.filePath("Velumo.sqlite")};

    PopulatedStore()
    {
        // Three records share each timestamp: i = 0, 1, 2 give 1709632800, and i = 3 gives
        // 1709632801.
        for (int i = 0; i < kRecordCount; ++i) {
            // Several images per second, as quick regenerating makes them.
            if (i % 3 == 0)
                clock.advance(1);
            (void)store.saveArtImage(QString::number(1709632800 + i / 3),
                                     QStringLiteral("https://cdn.example/generated/%1.png").arg(i),
                                     QStringLiteral("a lighthouse on a cliff at dusk, line art, number %1").arg(i));
        }
    }
};

PopulatedStore& populated()
{
    // Built on the first call, so the 10,000 saves run before BM_FetchNewestFirst's timed loop and
    // all its iterations share one store.
    static PopulatedStore store;
    return store;
}

void BM_FetchNewestFirst(benchmark::State& state)
{
    DBManager& store = populated().store;
    for (auto _ : state) {
        auto records = store.fetchArtImages();
        // A missing result, or any count other than all 10,000 records, reports an error for the
        // run.
        if (!records || records->size() != kRecordCount)
            state.SkipWithError("the store did not return every record");
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * kRecordCount);
}
BENCHMARK(BM_FetchNewestFirst)->Unit(benchmark::kMillisecond);

void BM_SaveOneRecord(benchmark::State& state)
{
    QTemporaryDir dir;
    DBManager store(dir.filePath("Velumo.sqlite"));
    // Counts iterations so each save gets its own timestamp string: 1709632800, then 1709632801,
    // and so on.
    int i = 0;
    for (auto _ : state) {
        if (!store.saveArtImage(QString::number(1709632800 + i), QStringLiteral("https://cdn.example/g.png"),
                                QStringLiteral("a prompt")))
            state.SkipWithError("save failed");
        ++i;
    }
}
BENCHMARK(BM_SaveOneRecord)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Unrecognised flags end the program with status 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
