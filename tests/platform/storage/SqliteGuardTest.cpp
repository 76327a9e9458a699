// The guards every store connection gets: a time limit no statement passes,
// and a walk that never runs a view put in a table's place.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "platform/storage/SqliteSalvage.h"

namespace {

const char* const kEndless =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n ORDER BY i DESC LIMIT 1";

TEST(SqliteGuardTest, TheTimeLimitStopsAnEndlessStatement)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    SqliteSalvage::harden(db);
    QElapsedTimer timer;
    timer.start();
    int rc = SQLITE_OK;
    {
        SqliteSalvage::TimeLimit limit(db, std::chrono::milliseconds(200));
        rc = sqlite3_exec(db, kEndless, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(rc, SQLITE_INTERRUPT);
    EXPECT_LT(timer.elapsed(), 5000);
    // Once the limit is gone, statements run again.
    EXPECT_EQ(sqlite3_exec(db, "SELECT 1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST(SqliteGuardTest, AViewInTheTablesPlaceIsNeverRun)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("store.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(
                  db,
                  "CREATE VIEW entries(rowid, key) AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
                  " SELECT i, 'k' || i FROM n ORDER BY i DESC",
                  nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);

    QElapsedTimer timer;
    timer.start();
    const SqliteSalvage::TableRead read = SqliteSalvage::readTable(path, "entries", {"key"});
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(read.rows.isEmpty());
    EXPECT_TRUE(read.damaged) << "every row of a table that is not there is lost";
    EXPECT_TRUE(read.rowMayBeLost(1));
}

} // namespace
