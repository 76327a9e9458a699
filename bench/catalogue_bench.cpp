// Catalogue reads: decoding a large REST answer, validating and sorting it,
// caching it, and rebuilding every category from the cache. At the end, the
// main-thread work of one 5,000-document page beside a plain QJsonDocument
// parse of the same bytes, measured in turns in the same run, as ratios.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/DefaultsKey.h"
#include "core/FirebaseManager.h"
#include "platform/base/AppPaths.h"
#include "platform/services/DocumentDatabaseRest.h"
#include "platform/storage/UserDefaults.h"

namespace {

// One answer page of n documents: text "url" and "no" (numbers shuffled, one
// in ten stored as a number, so it is skipped), plus a few typed extras.
QByteArray restPage(int n)
{
    QRandomGenerator random(42);
    QJsonArray documents;
    for (int i = 0; i < n; ++i) {
        QJsonObject fields;
        fields["url"] = QJsonObject{{"stringValue", QString("https://cdn.example/drawings/%1.png").arg(i)}};
        const QString no = QString::number(random.bounded(n));
        fields["no"] = (i % 10 == 9) ? QJsonObject{{"integerValue", no}} : QJsonObject{{"stringValue", no}};
        fields["size"] = QJsonObject{{"integerValue", "1024"}};
        fields["added"] = QJsonObject{{"timestampValue", "2024-03-01T10:20:30.123456Z"}};
        documents.append(QJsonObject{{"name", QString("projects/p/databases/(default)/documents/Animals/d%1").arg(i)},
                                     {"fields", fields}});
    }
    return QJsonDocument(QJsonObject{{"documents", documents}}).toJson(QJsonDocument::Compact);
}

QList<QVariantMap> fieldMaps(const QByteArray& page)
{
    QList<QVariantMap> maps;
    const auto decoded = DocumentDatabaseRest::decodePage(page);
    for (const DocumentSnapshot& d : decoded->documents)
        maps << d.data;
    return maps;
}

void BM_DecodePage(benchmark::State& state)
{
    const QByteArray page = restPage(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DocumentDatabaseRest::decodePage(page));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodePage)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ValidateAndSort(benchmark::State& state)
{
    const QList<QVariantMap> maps = fieldMaps(restPage(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(FirebaseManager::drawingsFromDocuments(maps));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ValidateAndSort)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_QJsonDocumentParse(benchmark::State& state)
{
    const QByteArray page = restPage(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(page));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QJsonDocumentParse)->Arg(5000)->Unit(benchmark::kMillisecond);

using PageDecoder = std::optional<DocumentDatabaseRest::Page> (*)(const QByteArray&, QString*);

// What one read does on the main thread once the bytes are in: decode,
// convert for the cache, validate and sort (the store's write is measured
// on its own below).
void decodeValidateSort(const QByteArray& page, PageDecoder decode)
{
    const auto decoded = decode(page, nullptr);
    QList<QVariantMap> maps;
    QVariantList raw;
    maps.reserve(decoded->documents.size());
    raw.reserve(decoded->documents.size());
    for (const DocumentSnapshot& d : decoded->documents) {
        maps << d.data;
        raw << FirebaseManager::cacheValue(d.data);
    }
    benchmark::DoNotOptimize(raw);
    benchmark::DoNotOptimize(FirebaseManager::drawingsFromDocuments(maps));
}

void BM_DecodeValidateSort(benchmark::State& state)
{
    const QByteArray page = restPage(int(state.range(0)));
    for (auto _ : state)
        decodeValidateSort(page, &DocumentDatabaseRest::decodePage);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeValidateSort)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same with Qt's reader alone (what every page went through before).
void BM_DecodeValidateSortQtReader(benchmark::State& state)
{
    const QByteArray page = restPage(int(state.range(0)));
    for (auto _ : state)
        decodeValidateSort(page, &DocumentDatabaseRest::decodePageWithQtJson);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeValidateSortQtReader)->Arg(5000)->Unit(benchmark::kMillisecond);

// Writing one collection's documents to the user defaults: the interface
// thread's share (the save to disk runs behind it).
void BM_StoreCollectionInCache(benchmark::State& state)
{
    QTemporaryDir dir;
    UserDefaults::resetStandard(dir.filePath("preferences.db"));
    QVariantList raw;
    for (const QVariantMap& map : fieldMaps(restPage(int(state.range(0)))))
        raw << FirebaseManager::cacheValue(map);
    for (auto _ : state)
        UserDefaults::standard().setObject(raw, "KANIMALS");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Done saving before the folder goes.
    (void)UserDefaults::standard().flush();
    UserDefaults::resetStandard(UserDefaults::standardFilePath());
}
BENCHMARK(BM_StoreCollectionInCache)->Arg(5000)->Unit(benchmark::kMillisecond);

// The catalogue screen's rebuild: nine categories from their cached documents.
void BM_RebuildAllCategoriesFromCache(benchmark::State& state)
{
    QTemporaryDir dir;
    UserDefaults::resetStandard(dir.filePath("preferences.db"));
    QVariantList raw;
    for (const QVariantMap& map : fieldMaps(restPage(int(state.range(0)))))
        raw << FirebaseManager::cacheValue(map);
    for (const auto& collection : FirebaseManager::drawingCollections())
        UserDefaults::standard().setObject(raw, keyText(collection.key));
    UserDefaults::standard().reload();

    for (auto _ : state) {
        QList<CategoryModelPtr> categories;
        for (const auto& collection : FirebaseManager::drawingCollections())
            categories << FirebaseManager::cachedCategory(collection);
        benchmark::DoNotOptimize(categories);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 9);
    (void)UserDefaults::standard().flush();
    UserDefaults::resetStandard(UserDefaults::standardFilePath());
}
BENCHMARK(BM_RebuildAllCategoriesFromCache)->Arg(12)->Arg(500)->Unit(benchmark::kMicrosecond);

// Median milliseconds of each step over `runs` rounds; the steps take turns
// within a round, so a busy machine slows them alike.
std::vector<double> medians(int runs, const std::vector<std::function<void()>>& steps)
{
    std::vector<std::vector<double>> times(steps.size());
    for (int run = 0; run < runs; ++run) {
        for (size_t i = 0; i < steps.size(); ++i) {
            QElapsedTimer timer;
            timer.start();
            steps[i]();
            // glibc puts small freed blocks aside and sorts them out on the
            // next large request, which would bill one step's frees to the
            // step after it: make that request here, so each pays its own.
            std::free(std::malloc(64 * 1024));
            times[i].push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::vector<double> result;
    for (auto& t : times) {
        std::sort(t.begin(), t.end());
        result.push_back(t[t.size() / 2]);
    }
    return result;
}

void printRatios()
{
    constexpr int documents = 5000;
    const QByteArray page = restPage(documents);
    const std::vector<double> ms = medians(
        60,
        {
            [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(page)); },
            [&] { decodeValidateSort(page, &DocumentDatabaseRest::decodePage); },
            [&] { decodeValidateSort(page, &DocumentDatabaseRest::decodePageWithQtJson); },
        });
    std::printf("\nOne page of %d documents (%.2f MB), median of 60 turns:\n", documents, page.size() / 1e6);
    std::printf("  %-44s %7.2f ms\n", "QJsonDocument::fromJson (baseline)", ms[0]);
    std::printf("  %-44s %7.2f ms   ratio to baseline %5.2f\n", "decode, validate, sort", ms[1], ms[1] / ms[0]);
    std::printf("  %-44s %7.2f ms   ratio to baseline %5.2f\n", "the same through Qt's reader alone", ms[2],
                ms[2] / ms[0]);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    AppPaths::setHomeOverride(home.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
