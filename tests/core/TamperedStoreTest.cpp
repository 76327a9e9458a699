// Store files cut to nothing or tampered with (a trigger, a view in the
// table's place, an endless recursive view), each beside its last good copy:
// the store starts at once, keeps what the user had, and its copy never
// shrinks. The same table of cases runs over both stores.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>

#include "core/history_store/DBManager.h"
#include "platform/storage/UserDefaults.h"
#include "support/CaseName.h"
#include "support/ConsoleCapture.h"

namespace {

// Each tampered store must open and answer its first read within two seconds.
constexpr qint64 kStartLimitMs = 2000;

struct TamperCase {
    const char* name;
    // SQL run on the closed store file; none: the file is cut to zero bytes.
    const char* settingsSql;
    const char* historySql;
};

// Each case carries SQL for both stores, changing the settings store's entries table and the
// history table in the same way.
const TamperCase kCases[] = {
    {"CutToNothing", nullptr, nullptr},
    {"TriggerThatEmptiesTheStore",
     "CREATE TRIGGER keep_one AFTER INSERT ON entries BEGIN DELETE FROM entries WHERE key <> new.key; END",
     "CREATE TRIGGER keep_one AFTER INSERT ON RodaruArtDatabaseModel"
     " BEGIN DELETE FROM RodaruArtDatabaseModel WHERE rowKey <> new.rowKey; END"},
    {"PlainViewInTheTablesPlace",
     "ALTER TABLE entries RENAME TO entries_before; CREATE VIEW entries AS SELECT * FROM entries_before",
     "ALTER TABLE RodaruArtDatabaseModel RENAME TO history_before;"
     " CREATE VIEW RodaruArtDatabaseModel AS SELECT * FROM history_before"},
    // Sorting an endless row source spills to a temporary file forever.
    {"EndlessRecursiveView",
     "ALTER TABLE entries RENAME TO entries_before;"
     " CREATE VIEW entries(rowid, key, format, value) AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
     " SELECT i, 'k' || i, 1, zeroblob(4096) FROM n",
     "ALTER TABLE RodaruArtDatabaseModel RENAME TO history_before;"
     " CREATE VIEW RodaruArtDatabaseModel(rowKey, id, src, title, date) AS"
     " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
     " SELECT i, i, 'https://img/' || i, zeroblob(4096), i FROM n"},
};

void tamper(const QString& path, const char* sql)
{
    // Removing the journal files first makes the tampering act on the main file alone, with no
    // leftover journal applied over it.
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(path + suffix);
    if (!sql) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // SQLite's error text is printed with a failure; sqlite3_free accepts null, so it is called
    // either way.
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Rows of the copy's table, read as the store wrote it.
int rowsIn(const QString& copy, const char* table)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    // -1 stands for a copy that could not be opened or counted, which fails the row checks.
    int rows = -1;
    if (sqlite3_prepare_v2(db, QByteArray("SELECT count(*) FROM ") + table, -1, &count, nullptr) == SQLITE_OK
        && sqlite3_step(count) == SQLITE_ROW)
        rows = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

class TamperedStoreTest : public ::testing::TestWithParam<TamperCase> {
protected:
    // A fresh folder per case; console records log lines, which log joins for failure messages.
    QTemporaryDir dir;
    ConsoleCapture console;
    QString log() const { return console.lines().join('\n'); }
};

class TamperedSettingsTest : public TamperedStoreTest {};

TEST_P(TamperedSettingsTest, StartsAtOnceKeepsTheEntriesAndTheCopy)
{
    // 52 entries; at least 90 percent, 46 by integer division, must survive.
    constexpr int kEntries = 52;
    const QString path = dir.filePath("preferences.db");
    {
        UserDefaults store(path);
        for (int i = 0; i < kEntries; ++i)
            store.setObject(QStringLiteral("value %1").arg(i), QStringLiteral("key.%1").arg(i));
    } // the last good copy is kept as the store closes
    // The copy must hold every entry before tampering so the later check shows it did not shrink.
    const QString copy = path + ".last-good";
    ASSERT_EQ(rowsIn(copy, "entries"), kEntries);
    tamper(path, GetParam().settingsSql);

    QElapsedTimer start;
    start.start();
    // dictionaryRepresentation is called so the timing covers a full read of the damaged store,
    // not just opening it.
    auto store = std::make_unique<UserDefaults>(path);
    (void)store->dictionaryRepresentation();
    EXPECT_LE(start.elapsed(), kStartLimitMs);

    // Writing and flushing after the reopen shows the store is usable; a second instance must then
    // see both the old entries and the new one.
    store->setObject(QStringLiteral("written after"), QStringLiteral("after"));
    EXPECT_TRUE(store->flush()) << log().toStdString();
    store.reset();
    store = std::make_unique<UserDefaults>(path);
    int kept = 0;
    for (int i = 0; i < kEntries; ++i)
        kept += store->stringForKey(QStringLiteral("key.%1").arg(i)) == QStringLiteral("value %1").arg(i) ? 1 : 0;
    EXPECT_GE(kept, kEntries * 90 / 100) << log().toStdString();
    EXPECT_EQ(store->stringForKey("after"), "written after");
    store.reset();

    // The copy must not lose rows though the store restarted from a damaged file; the damaged file
    // is kept with a .damaged suffix and the log says it was kept aside.
    EXPECT_GE(rowsIn(copy, "entries"), kEntries) << log().toStdString();
    EXPECT_TRUE(console.contains("kept aside as")) << log().toStdString();
    EXPECT_TRUE(QFile::exists(path + ".damaged"));
}

INSTANTIATE_TEST_SUITE_P(Files, TamperedSettingsTest, ::testing::ValuesIn(kCases), CaseName());

class TamperedHistoryTest : public TamperedStoreTest {};

TEST_P(TamperedHistoryTest, StartsAtOnceKeepsTheRecordsAndTheCopy)
{
    // 200 records, of which 180 must survive.
    constexpr int kRecords = 200;
    const QString path = dir.filePath("Velumo.sqlite");
    {
        DBManager store(path);
        for (int i = 0; i < kRecords; ++i)
            ASSERT_TRUE(store.saveArtImage(QString::number(i), QStringLiteral("https://img/%1.png").arg(i), "a prompt"));
    } // the last good copy is kept as the store closes
    const QString copy = path + ".last-good";
    ASSERT_EQ(rowsIn(copy, "RodaruArtDatabaseModel"), kRecords);
    tamper(path, GetParam().historySql);

    QElapsedTimer start;
    start.start();
    auto store = std::make_unique<DBManager>(path);
    (void)store->fetchArtImages();
    EXPECT_LE(start.elapsed(), kStartLimitMs);

    EXPECT_TRUE(store->saveArtImage("after", "https://img/after.png", "written after")) << log().toStdString();
    // A second DBManager on the same path must read back the old records and the one written
    // after.
    store = std::make_unique<DBManager>(path);
    const auto records = store->fetchArtImages();
    ASSERT_TRUE(records) << log().toStdString();
    int kept = 0;
    bool after = false;
    for (const RodaruArtDatabaseModelPtr& record : *records) {
        const QString id = record->id.value_or("");
        kept += record->src == QStringLiteral("https://img/%1.png").arg(id) ? 1 : 0;
        after = after || id == "after";
    }
    EXPECT_GE(kept, kRecords * 90 / 100) << log().toStdString();
    EXPECT_TRUE(after);
    store.reset();

    EXPECT_GE(rowsIn(copy, "RodaruArtDatabaseModel"), kRecords) << log().toStdString();
    EXPECT_TRUE(console.contains("set aside as")) << log().toStdString();
    // Exactly one corrupt- copy of the history file is left in the folder, unlike the settings
    // store's .damaged name.
    EXPECT_EQ(QDir(dir.path()).entryList({"Velumo.sqlite.corrupt-*"}, QDir::Files).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, TamperedHistoryTest, ::testing::ValuesIn(kCases), CaseName());

} // namespace
