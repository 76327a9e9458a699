// When the settings store's last good copy is replaced, and by what: never
// by a store that lost entries the app did not remove, and not at every quit
// for the launch counter alone.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>

#include "platform/storage/UserDefaults.h"
#include "support/CaseName.h"
#include "support/ConsoleCapture.h"

namespace {

constexpr int kKeys = 12;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int entriesIn(const QString& copy)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    int rows = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM entries", -1, &count, nullptr) == SQLITE_OK
        && sqlite3_step(count) == SQLITE_ROW)
        rows = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

QStringList keysIn(const QString& copy)
{
    QStringList keys;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key FROM entries ORDER BY key", -1, &rows, nullptr) == SQLITE_OK) {
        while (sqlite3_step(rows) == SQLITE_ROW)
            keys.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0))));
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return keys;
}

// Zeroes the page at the root of the entries table of a store that is open,
// so that its next save finds it damaged. A write and a checkpoint from
// another connection first make the store's connections drop the pages they
// hold in memory and read the file again.
void damageEntriesWhileOpen(const QString& path)
{
    sqlite3* side = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &side), SQLITE_OK);
    int root = 0;
    int pageSize = 0;
    sqlite3_stmt* row = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(
                  side,
                  "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_schema WHERE name = 'entries'",
                  -1, &row, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
    root = sqlite3_column_int(row, 0);
    pageSize = sqlite3_column_int(row, 1);
    sqlite3_finalize(row);
    ASSERT_EQ(sqlite3_exec(side, "PRAGMA user_version = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    int logFrames = -1;
    int checkpointed = -1;
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(side, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &checkpointed),
              SQLITE_OK);
    sqlite3_close(side);
    ASSERT_GT(root, 1);
    ASSERT_GT(pageSize, 0);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(qint64(root - 1) * pageSize));
    ASSERT_EQ(f.write(QByteArray(pageSize, '\0')), pageSize);
}

// A user some way in: a launch counter, a big cached value, a few settings.
class LastGoodCopyTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.db");
    const QString copy = path + ".last-good";
    ConsoleCapture console;

    void SetUp() override
    {
        UserDefaults store(path);
        store.setInteger(1, "launches");
        store.setObject(QString(200 * 1024, 'c'), "cache");
        for (int i = 0; i < kKeys - 2; ++i)
            store.setObject(QStringLiteral("value %1").arg(i), QStringLiteral("key.%1").arg(i));
    }

    void ageCopy(int days)
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-days), QFileDevice::FileModificationTime));
    }
};

TEST_F(LastGoodCopyTest, CountersAloneRefreshTheCopyAtMostOnceADay)
{
    const QByteArray first = readAll(copy);
    ASSERT_EQ(entriesIn(copy), kKeys);
    {
        UserDefaults store(path);
        store.incrementIntegerForKey("launches");
    }
    EXPECT_EQ(readAll(copy), first) << "a launch counted is no reason to copy the whole store";

    ageCopy(2);
    {
        UserDefaults store(path);
        store.incrementIntegerForKey("launches");
    }
    const QByteArray dayLater = readAll(copy);
    EXPECT_NE(dayLater, first) << "a day later the counters are copied too";

    {
        UserDefaults store(path);
        store.setObject(QStringLiteral("changed"), "key.0");
    }
    EXPECT_NE(readAll(copy), dayLater) << "anything beyond counters is copied at once";
    EXPECT_FALSE(console.contains("could not")) << console.lines().join('\n').toStdString();
}

TEST_F(LastGoodCopyTest, IsReplacedOnlyByAStoreHoldingWhatTheAppDidNotRemove)
{
    {
        UserDefaults store(path);
        store.removeObjectForKey("key.0");
    }
    EXPECT_EQ(entriesIn(copy), kKeys - 1) << "a removal by the app is followed";

    // A removal whose copy could not be made at that quit still counts at
    // the next one.
    ASSERT_TRUE(QDir().mkpath(copy + ".tmp"));
    {
        UserDefaults store(path);
        store.removeObjectForKey("key.1");
    }
    EXPECT_EQ(entriesIn(copy), kKeys - 1);
    ASSERT_TRUE(QDir(copy + ".tmp").removeRecursively());
    {
        UserDefaults store(path);
        store.setObject(QStringLiteral("changed"), "key.2");
    }
    EXPECT_EQ(entriesIn(copy), kKeys - 2) << console.lines().join('\n').toStdString();

    // Entries lost behind the app's back (a trigger added while it runs
    // empties the table at the next write) never reach the copy.
    console.clear();
    {
        UserDefaults store(path);
        sqlite3* side = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &side), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(
                      side,
                      "CREATE TRIGGER wipe AFTER INSERT ON entries BEGIN DELETE FROM entries WHERE key <> new.key; END",
                      nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(side);
        store.setObject(QStringLiteral("after"), "after");
        ASSERT_TRUE(store.flush());
    }
    EXPECT_EQ(entriesIn(copy), kKeys - 2);
    EXPECT_TRUE(console.contains("it lacks")) << console.lines().join('\n').toStdString();
}

// A big value is read from the file when first asked for: damage found
// while saving must not cost it whether it was asked for before or not.
struct BigValueCase {
    const char* name;
    bool readBeforeTheDamage;
};

class DamageWhileSavingTest : public LastGoodCopyTest, public ::testing::WithParamInterface<BigValueCase> {};

TEST_P(DamageWhileSavingTest, FollowsRemovalsAndKeepsEveryValue)
{
    auto store = std::make_unique<UserDefaults>(path);
    if (GetParam().readBeforeTheDamage)
        ASSERT_EQ(store->stringForKey("cache").size(), 200 * 1024);
    store->removeObjectForKey("key.0");
    ASSERT_TRUE(store->flush());
    ASSERT_TRUE(keysIn(copy).contains("key.0"));

    damageEntriesWhileOpen(path);
    console.clear();
    store->setObject(QStringLiteral("after"), "after");
    ASSERT_TRUE(store->flush()) << console.lines().join('\n').toStdString();
    ASSERT_TRUE(console.contains("found while saving")) << console.lines().join('\n').toStdString();

    EXPECT_TRUE(store->keepLastGoodCopy()) << console.lines().join('\n').toStdString();
    const QStringList kept = keysIn(copy);
    EXPECT_EQ(kept.size(), kKeys) << kept.join(' ').toStdString();
    EXPECT_FALSE(kept.contains("key.0"));
    EXPECT_TRUE(kept.contains("after"));
    EXPECT_TRUE(kept.contains("cache"));
    EXPECT_EQ(store->stringForKey("cache"), QString(200 * 1024, 'c'));
    store.reset();
    EXPECT_EQ(UserDefaults(path).stringForKey("cache"), QString(200 * 1024, 'c')) << "in the fresh file";
}

INSTANTIATE_TEST_SUITE_P(BigValues, DamageWhileSavingTest,
                         ::testing::Values(BigValueCase{"AskedForBefore", true}, BigValueCase{"NeverAskedFor", false}),
                         CaseName());

} // namespace
