// The settings store with the whole catalogue cached (nine collections of
// 5,000 documents): what a counter write costs the interface thread, and
// what opening the store costs at start-up, each beside a baseline measured
// in the same run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "core/DefaultsKey.h"
#include "core/FirebaseManager.h"
#include "platform/storage/UserDefaults.h"

namespace {

constexpr int kDocuments = 5000;

QVariantList collection(const QString& name)
{
    QVariantList list;
    for (int i = 0; i < kDocuments; ++i)
        list.append(QVariantMap{{"url", QString("https://cdn.example/%1/%2.png").arg(name).arg(i)},
                                {"no", QString::number((i * 7919) % kDocuments)},
                                {"added", QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 123), Qt::UTC)}});
    return list;
}

struct Figures {
    double median = 0;
    double worst = 0;
};

// Milliseconds per run of step, over runs runs.
Figures measure(int runs, const std::function<void(int)>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step(i);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

void print(const char* what, const Figures& figure, const char* baselineName, const Figures& baseline)
{
    std::printf("%-46s median %8.4f ms (worst %8.3f)   %-30s median %8.4f ms (worst %8.3f)   ratio %6.2f\n", what,
                figure.median, figure.worst, baselineName, baseline.median, baseline.worst,
                baseline.median > 0 ? figure.median / baseline.median : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString fullPath = dir.filePath("full.db");
    const QString emptyPath = dir.filePath("empty.db");
    const QString counter = keyText(DefaultsKey::KAPPLAUNCHCOUNT);
    constexpr int kWrites = 400;

    {
        UserDefaults full(fullPath);
        for (const auto& c : FirebaseManager::drawingCollections())
            full.setObject(collection(c.name), keyText(c.key));
        full.setBool(true, keyText(DefaultsKey::KSKIPINTRO));
        full.setObject(QDateTime::currentDateTimeUtc(), keyText(DefaultsKey::KLOCALDATASTOREDATE));
        (void)full.flush();
        UserDefaults empty(emptyPath);
        (void)empty.flush();

        // The interface thread's share of a counter write; the save runs behind it.
        const Figures write = measure(kWrites, [&](int i) { full.setInteger(i, counter); });
        (void)full.flush();
        const Figures writeEmpty = measure(kWrites, [&](int i) { empty.setInteger(i, counter); });
        (void)empty.flush();
        print("counter write, nine collections cached", write, "same write, empty store", writeEmpty);

        // Until the write is on disk (synced), for scale.
        const Figures durable = measure(50, [&](int i) {
            full.setInteger(i, counter);
            (void)full.flush();
        });
        const Figures durableEmpty = measure(50, [&](int i) {
            empty.setInteger(i, counter);
            (void)empty.flush();
        });
        print("counter write + flush, nine cached", durable, "same, empty store", durableEmpty);
    }

    // Start-up: opening the store and reading the launch's small values.
    const Figures open = measure(30, [&](int) {
        UserDefaults store(fullPath);
        if (store.integerForKey(counter) < 0)
            std::printf("?");
    });
    const Figures bareOpen = measure(30, [&](int) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(fullPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    print("open, nine collections cached", open, "bare SQLite open, same file", bareOpen);

    // A quit after a launch that counted itself (the launch counter changes
    // at every launch): closing the store, last good copy included, beside a
    // quit after a launch that changed nothing.
    const auto quitAfter = [&](const QString& path, bool counted) {
        std::vector<double> times;
        for (int i = 0; i < 10; ++i) {
            auto store = std::make_unique<UserDefaults>(path);
            if (counted)
                store->incrementIntegerForKey(counter);
            (void)store->flush();
            QElapsedTimer timer;
            timer.start();
            store.reset();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        return Figures{times[times.size() / 2], times.back()};
    };
    print("quit after a counted launch, nine cached", quitAfter(fullPath, true), "quit after an unchanged launch",
          quitAfter(fullPath, false));
    // The largest cache the store takes: ten collections at their 6.4 MiB cap.
    const QString largestPath = dir.filePath("largest.db");
    {
        UserDefaults largest(largestPath);
        for (int c = 0; c < 10; ++c)
            largest.setObject(QString(6400 * 1024, QChar('a' + c)), QStringLiteral("collection.%1").arg(c));
        largest.setInteger(0, counter);
    }
    std::printf("largest cache: store file %.1f MB\n", double(QFileInfo(largestPath).size()) / (1024 * 1024));
    print("quit after a counted launch, largest cache", quitAfter(largestPath, true), "quit after an unchanged launch",
          quitAfter(largestPath, false));

    // What the catalogue screen pays later, when it asks for the nine.
    const Figures firstRead = measure(5, [&](int) {
        UserDefaults::resetStandard(fullPath);
        for (const auto& c : FirebaseManager::drawingCollections())
            if (!UserDefaultsData::getDictionaryArray(c.key))
                std::printf("?");
    });
    print("open + decode all nine collections", firstRead, "bare SQLite open, same file", bareOpen);
    return 0;
}
