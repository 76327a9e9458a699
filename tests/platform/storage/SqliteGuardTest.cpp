// The guards every store connection gets: a time limit no statement passes,
// and a walk that never runs a view put in a table's place.
#include <gtest/gtest.h>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "platform/storage/SqliteSalvage.h"
#include "support/CaseName.h"
#include "support/StoreTampering.h"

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

// What a store's write-ahead log is believed for: its first page must carry
// the file's identity, or none yet when the transaction that gave the file
// its identity follows (written before the file had one). Each row leaves a
// log behind as a crash would, beside a file whose first page says
// `fileIdentity`, as after a checkpoint cut short after that page.
struct LogCase {
    const char* name;
    std::vector<const char*> statementsInTheLog;
    quint32 fileIdentity;
    bool belongs;
    quint32 logVersion = 3007000; // what the log's header names, its checksums whole
};

void PrintTo(const LogCase& c, std::ostream* os)
{
    *os << c.name;
}

const LogCase kLogCases[] = {
    {"the file's own log", {"PRAGMA user_version = 7", "CREATE TABLE b(x)"}, 7, true},
    {"first pages from before the file had its identity", {"CREATE TABLE b(x)", "PRAGMA user_version = 7"}, 7, true},
    {"a log written for another file", {"PRAGMA user_version = 9", "CREATE TABLE b(x)"}, 7, false},
    {"an older version's log beside an older version's file", {"CREATE TABLE b(x)"}, 0, true},
    {"a log of a database that never set an identity", {"CREATE TABLE b(x)", "CREATE TABLE c(x)"}, 7, false},
    {"a log that takes the identity away again", {"PRAGMA user_version = 7", "PRAGMA user_version = 0"}, 7, false},
    {"a whole header naming another log version", {"PRAGMA user_version = 7"}, 7, false, 3007001},
};

class StoreLogTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(StoreLogTest, IsBelievedOnlyForItsOwnFile)
{
    const LogCase& c = GetParam();
    QTemporaryDir dir;
    const QString live = dir.filePath("live.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(live).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE a(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (const char* statement : c.statementsInTheLog)
        ASSERT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << statement;

    // The files as a crash leaves them, while the connection still holds them.
    const QString left = dir.filePath("left.db");
    ASSERT_TRUE(QFile::copy(live, left));
    ASSERT_TRUE(QFile::copy(live + "-wal", left + "-wal"));
    sqlite3_close(db);
    QFile file(left);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(60));
    const char identity[4] = {char(c.fileIdentity >> 24), char(c.fileIdentity >> 16), char(c.fileIdentity >> 8),
                              char(c.fileIdentity)};
    ASSERT_EQ(file.write(identity, 4), 4);
    file.close();
    if (c.logVersion != 3007000)
        renameLogVersion(left + "-wal", c.logVersion);

    QString why;
    EXPECT_EQ(SqliteSalvage::logBelongsToFile(left, &why), c.belongs) << qPrintable(why);
    if (!c.belongs)
        EXPECT_FALSE(why.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Logs, StoreLogTest, ::testing::ValuesIn(kLogCases), CaseName());

} // namespace
