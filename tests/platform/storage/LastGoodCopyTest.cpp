// When the settings store's last good copy is replaced, and by what: never
// by a store that lost entries the app did not remove, and not at every quit
// for the launch counter alone.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "platform/storage/UserDefaults.h"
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
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM entries", -1, &count, nullptr) == SQLITE_OK && sqlite3_step(count) == SQLITE_ROW)
        rows = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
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
        ASSERT_EQ(sqlite3_exec(side, "CREATE TRIGGER wipe AFTER INSERT ON entries BEGIN DELETE FROM entries WHERE key <> new.key; END",
                               nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(side);
        store.setObject(QStringLiteral("after"), "after");
        ASSERT_TRUE(store.flush());
    }
    EXPECT_EQ(entriesIn(copy), kKeys - 2);
    EXPECT_TRUE(console.contains("it lacks")) << console.lines().join('\n').toStdString();
}

} // namespace
