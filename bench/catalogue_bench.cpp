// Catalogue reads: decoding a large REST answer, validating and sorting it,
// caching it, and rebuilding every category from the cache.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "core/DefaultsKey.h"
#include "core/FirebaseManager.h"
#include "platform/AppPaths.h"
#include "platform/DocumentDatabaseRest.h"
#include "platform/UserDefaults.h"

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

// What one read does on the main thread once the bytes are in: decode,
// convert for the cache, validate and sort (the store's write is measured
// on its own below).
void BM_DecodeValidateSort(benchmark::State& state)
{
    const QByteArray page = restPage(int(state.range(0)));
    for (auto _ : state) {
        const auto decoded = DocumentDatabaseRest::decodePage(page);
        QList<QVariantMap> maps;
        QVariantList raw;
        for (const DocumentSnapshot& d : decoded->documents) {
            maps << d.data;
            raw << FirebaseManager::cacheValue(d.data);
        }
        benchmark::DoNotOptimize(raw);
        benchmark::DoNotOptimize(FirebaseManager::drawingsFromDocuments(maps));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeValidateSort)->Arg(5000)->Unit(benchmark::kMillisecond);

// Writing one collection's documents to the user defaults (saved to disk at once).
void BM_StoreCollectionInCache(benchmark::State& state)
{
    QTemporaryDir dir;
    UserDefaults::resetStandard(dir.filePath("preferences.plist"));
    QVariantList raw;
    for (const QVariantMap& map : fieldMaps(restPage(int(state.range(0)))))
        raw << FirebaseManager::cacheValue(map);
    for (auto _ : state)
        UserDefaults::standard().setObject(raw, "KANIMALS");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StoreCollectionInCache)->Arg(5000)->Unit(benchmark::kMillisecond);

// The catalogue screen's rebuild: nine categories from their cached documents.
void BM_RebuildAllCategoriesFromCache(benchmark::State& state)
{
    QTemporaryDir dir;
    UserDefaults::resetStandard(dir.filePath("preferences.plist"));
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
}
BENCHMARK(BM_RebuildAllCategoriesFromCache)->Arg(12)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    AppPaths::setHomeOverride(home.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
