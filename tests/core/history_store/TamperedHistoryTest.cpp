// History files cut to nothing, tampered with (a trigger, a view in the
// table's place, an endless recursive view), pointing at the wrong pages,
// beside a write-ahead log that is not theirs (another store's, another log
// version's, one of a database without an identity, a link or a folder in
// its place), cut to nothing beside a log, or replaced by a FIFO, each beside
// its last good copy: the store starts at once, keeps every record the user
// had, and its copy never takes on foreign or fewer records. A damaged or
// foreign file too big to read in a second is left as it is after a second.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "core/history_store/DBManager.h"
#include "support/CaseName.h"
#include "support/ConsoleCapture.h"
#include "support/StoreReadLimit.h"
#include "support/StoreTampering.h"

namespace {

constexpr qint64 kStartLimitMs = 2000;
constexpr int kRecords = 200;

const TamperCase kCases[] = {
    {"CutToNothing", Tamper::cutToNothing},
    {"TriggerThatEmptiesTheStore", Tamper::sql,
     "CREATE TRIGGER keep_one AFTER INSERT ON RodaruArtDatabaseModel"
     " BEGIN DELETE FROM RodaruArtDatabaseModel WHERE rowKey <> new.rowKey; END"},
    {"PlainViewInTheTablesPlace", Tamper::sql,
     "ALTER TABLE RodaruArtDatabaseModel RENAME TO history_before;"
     " CREATE VIEW RodaruArtDatabaseModel AS SELECT * FROM history_before"},
    // Sorting an endless row source spills to a temporary file forever.
    {"EndlessRecursiveView", Tamper::sql,
     "ALTER TABLE RodaruArtDatabaseModel RENAME TO history_before;"
     " CREATE VIEW RodaruArtDatabaseModel(rowKey, id, src, title, date) AS"
     " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
     " SELECT i, i, 'https://img/' || i, zeroblob(4096), i FROM n"},
    // One damaged byte on page 1 can do this: the schema is the store's own,
    // the table reads the deleted records' (empty) tree.
    {"TableRootAtTheOtherTablesTree", Tamper::sql,
     "PRAGMA writable_schema = ON;"
     " UPDATE sqlite_schema SET rootpage = (SELECT rootpage FROM sqlite_schema WHERE name = "
     "'RodaruArtDatabaseModelDeleted')"
     " WHERE name = 'RodaruArtDatabaseModel'"},
    {"AnotherStoresLogBesideIt", Tamper::anotherStoresLog},
    {"FifoInTheFilesPlace", Tamper::fifo},
    {"LinkToAFifoInTheFilesPlace", Tamper::linkToFifo},
    {"FifoInTheLogsPlace", Tamper::fifoAsLog},
    {"FifoInTheCopysPlace", Tamper::fifoAsCopy},
    // SQLite refuses a file beside a whole log header of another version.
    {"LogOfAnotherVersion", Tamper::logOfAnotherVersion, nullptr, "-wal.foreign"},
    {"LogOfADatabaseThatNeverSetAnIdentity", Tamper::identitylessLog,
     "BEGIN; PRAGMA user_version = 0; DELETE FROM RodaruArtDatabaseModel; COMMIT", "-wal.foreign"},
    // SQLite deletes a log beside an empty file and opens it as a new store.
    {"CutToNothingBesideAGarbageLog", Tamper::cutToNothingBesideGarbageLog, nullptr, "-wal.foreign"},
    {"CutToNothingBesideALogHeadThenAHole", Tamper::cutToNothingBesideAHeadThenAHole, nullptr, "-wal.foreign"},
    {"LogIsALinkLoop", Tamper::logLinkLoop, nullptr, "-wal.foreign"},
    {"LogIsALinkToNothing", Tamper::logLinkToNothing, nullptr, "-wal.foreign"},
    {"LogIsALinkToTheFile", Tamper::logLinkToTheFile, nullptr, "-wal.foreign"},
    {"IndexIsAFolder", Tamper::indexIsAFolder, nullptr, "-shm.foreign"},
};

// What a record holds: id, src, title.
using Record = std::tuple<QString, QString, QString>;

// Every record of a history file (its copy), read as written.
std::map<qint64, Record> recordsIn(const QString& file)
{
    std::map<qint64, Record> records;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowKey, id, src, title FROM RodaruArtDatabaseModel", -1, &rows, nullptr)
        == SQLITE_OK) {
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const auto text = [&](int column) {
                return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, column)));
            };
            records[sqlite3_column_int64(rows, 0)] = {text(1), text(2), text(3)};
        }
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return records;
}

class TamperedHistoryTest : public ::testing::TestWithParam<TamperCase> {
protected:
    QTemporaryDir dir;
    ConsoleCapture console;
    const QString path = dir.filePath("Velumo.sqlite");
    const QString copy = path + ".last-good";
    QString log() const { return console.lines().join('\n'); }

    void tamper()
    {
        tamperStore(dir.path(), path, copy, GetParam(), [&](const TakeLog& takeItsLog) {
            // The same ids with other titles, in a log the other store left
            // behind while it was open.
            const QString other = dir.filePath("Other.sqlite");
            DBManager foreign(other);
            for (int i = 0; i < kRecords; ++i)
                ASSERT_TRUE(foreign.saveArtImage(QString::number(i), QStringLiteral("https://img/%1.png").arg(i),
                                                 QStringLiteral("foreign %1").arg(i)));
            takeItsLog(other);
        });
    }
};

TEST_P(TamperedHistoryTest, StartsAtOnceKeepsEveryRecordAndTheCopy)
{
    {
        DBManager store(path);
        for (int i = 0; i < kRecords; ++i)
            ASSERT_TRUE(
                store.saveArtImage(QString::number(i), QStringLiteral("https://img/%1.png").arg(i), "a prompt"));
    } // the last good copy is kept as the store closes
    const std::map<qint64, Record> had = recordsIn(copy);
    ASSERT_EQ(had.size(), size_t(kRecords));
    tamper();
    if (HasFatalFailure())
        return;

    QElapsedTimer start;
    start.start();
    auto store = std::make_unique<DBManager>(path);
    (void)store->fetchArtImages();
    EXPECT_LE(start.elapsed(), kStartLimitMs);

    EXPECT_TRUE(store->saveArtImage("after", "https://img/after.png", "written after")) << log().toStdString();
    store = std::make_unique<DBManager>(path);
    const auto records = store->fetchArtImages();
    ASSERT_TRUE(records) << log().toStdString();
    std::map<qint64, Record> found;
    qint64 afterKey = 0;
    for (const RodaruArtDatabaseModelPtr& record : *records) {
        if (record->id == "after")
            afterKey = record->rowKey;
        else
            found[record->rowKey] = {record->id.value_or(""), record->src.value_or(""), record->title.value_or("")};
    }
    qsizetype kept = 0;
    for (const auto& [key, record] : had)
        kept += found.count(key) && found.at(key) == record ? 1 : 0;
    EXPECT_EQ(found, had) << kept << " of " << had.size() << " records kept\n" << log().toStdString();
    EXPECT_GT(afterKey, 0);
    store.reset();

    std::map<qint64, Record> inCopy = recordsIn(copy);
    EXPECT_EQ(inCopy.erase(afterKey), 1u) << log().toStdString();
    EXPECT_EQ(inCopy, had) << log().toStdString();
    EXPECT_TRUE(console.contains("set aside as")) << log().toStdString();
    if (GetParam().keptAs)
        EXPECT_TRUE(isThere(path + GetParam().keptAs)) << "nothing it found is lost";
}

INSTANTIATE_TEST_SUITE_P(Files, TamperedHistoryTest, ::testing::ValuesIn(kCases), CaseName());

// A million records: more than a second's reading. Reading what a damaged or
// foreign file still holds stops after a second; the file is then left as it
// is (nothing half-read is set aside).
struct BigCase {
    const char* name;
    bool damagedLeaf; // otherwise a trigger makes the schema foreign
};

class HugeTamperedHistoryTest : public ::testing::TestWithParam<BigCase> {};

TEST_P(HugeTamperedHistoryTest, ReadingWhatItHoldsStopsAfterASecond)
{
    const StoreReadLimit::AppsOwn oneSecond;
    constexpr int kMany = 1000001;
    QTemporaryDir dir;
    ConsoleCapture console;
    const QString path = dir.filePath("Velumo.sqlite");
    {
        DBManager store(path);
        ASSERT_TRUE(store.isUsable());
    }
    runSql(path,
           QStringLiteral("INSERT INTO RodaruArtDatabaseModel (id, src, title, date)"
                          " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                          " SELECT i, 'https://img/' || i || '.png', 'a prompt', i FROM n")
               .arg(kMany)
               .toUtf8()
               .constData());
    if (GetParam().damagedLeaf) {
        // Noise over an early leaf of the table: a listing trips over it
        // at once, and what is left is a million records to walk.
        const int page = leafPage(path, QStringLiteral("RodaruArtDatabaseModel"), "pageno", 3);
        ASSERT_GT(page, 0);
        QByteArray noise(4096, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(qint64(page - 1) * 4096));
        ASSERT_EQ(file.write(noise), noise.size());
    } else {
        runSql(path,
               "CREATE TRIGGER keep_one AFTER INSERT ON RodaruArtDatabaseModel"
               " BEGIN DELETE FROM RodaruArtDatabaseModel WHERE rowKey <> new.rowKey; END");
    }
    const qint64 size = QFileInfo(path).size();

    QElapsedTimer timer;
    timer.start();
    DBManager store(path);
    (void)store.fetchArtImages();
    const qint64 elapsed = timer.elapsed();
    // A machine busy on every core stretches what comes around the read
    // (opening, the schema check, the try to read only); without the limit,
    // reading it all took 7.5 s (a foreign schema) and 17 s (a damaged leaf).
    EXPECT_LT(elapsed, 5000) << console.lines().join('\n').toStdString();
    EXPECT_GE(elapsed, 900) << "a second's reading, then it stopped";
    EXPECT_TRUE(console.contains("took longer than 1000 ms")) << console.lines().join('\n').toStdString();
    EXPECT_EQ(QFileInfo(path).size(), size) << "left as it is";
    EXPECT_TRUE(QDir(dir.path()).entryList({"Velumo.sqlite.corrupt-*"}, QDir::Files).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, HugeTamperedHistoryTest,
                         ::testing::Values(BigCase{"DamagedLeaf", true}, BigCase{"ForeignSchema", false}), CaseName());

} // namespace

namespace {

// Long prompts, so that few records pass the size past which a start does
// not read every page: carrying them over stays quick.
constexpr int kBigHistory = 15000;

// A history of kBigHistory records over 8 MiB, closed, its last good copy
// kept (which holds them all).
void writeBigHistory(const QString& path)
{
    {
        DBManager store(path);
        ASSERT_TRUE(store.isUsable());
    }
    runSql(path,
           QStringLiteral("INSERT INTO RodaruArtDatabaseModel (id, src, title, date)"
                          " WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1)"
                          " SELECT i, 'https://img/' || i || '.png', replace(hex(zeroblob(300)), '0', 'p'), i FROM n")
               .arg(kBigHistory)
               .toUtf8()
               .constData());
    QFile::remove(path + ".last-good");
    {
        DBManager store(path);
        ASSERT_TRUE(store.isUsable());
    } // the copy is kept as the store closes
    ASSERT_EQ(recordsIn(path + ".last-good").size(), size_t(kBigHistory));
    ASSERT_GT(QFileInfo(path).size(), 8 * 1024 * 1024);
}

// The records listed whose src is their id's, as written by writeBigHistory.
QSet<QString> idsListed(const QList<RodaruArtDatabaseModelPtr>& records)
{
    QSet<QString> ids;
    for (const RodaruArtDatabaseModelPtr& record : records) {
        if (record->src == QStringLiteral("https://img/%1.png").arg(record->id.value_or("")))
            ids.insert(record->id.value_or(""));
    }
    return ids;
}

// A history too big to be read whole at every start whose table's root page
// points at one of its own leaves: its schema and its page kinds are sound,
// and it opens listing that leaf's records only. The copy is refused at that
// quit, and so the next start reads every page, finds the tree broken, and
// brings every record back from the copy.
TEST(BigTamperedHistoryTest, AStoreThatLostRecordsIsReadWholeAfterItsCopyWasRefused)
{
    QTemporaryDir dir;
    ConsoleCapture console;
    const auto log = [&console] { return console.lines().join('\n').toStdString(); };
    const QString path = dir.filePath("Velumo.sqlite");
    writeBigHistory(path);
    if (HasFatalFailure())
        return;
    {
        const int leaf = leafPage(path, QStringLiteral("RodaruArtDatabaseModel"), "path");
        ASSERT_GT(leaf, 0);
        pointTableAt(path, QStringLiteral("RodaruArtDatabaseModel"), leaf);
    }

    {
        DBManager store(path);
        const auto records = store.fetchArtImages();
        ASSERT_TRUE(records) << log();
        ASSERT_LT(records->size(), kBigHistory) << "the check at every start passes it";
        ASSERT_TRUE(store.saveArtImage("after", "https://img/after.png", "written after"));
    } // the copy is refused: the store lacks what it holds
    EXPECT_TRUE(console.contains("No good copy")) << log();
    EXPECT_TRUE(QFile::exists(path + ".last-good.refused"));

    {
        DBManager store(path);
        const auto records = store.fetchArtImages();
        ASSERT_TRUE(records) << log();
        const QSet<QString> ids = idsListed(*records);
        EXPECT_EQ(ids.size(), kBigHistory + 1) << log();
        EXPECT_TRUE(ids.contains("after"));
        EXPECT_TRUE(console.contains("set aside as")) << log();
    }
    EXPECT_FALSE(QFile::exists(path + ".last-good.refused")) << "a copy was kept";
    EXPECT_EQ(recordsIn(path + ".last-good").size(), size_t(kBigHistory + 1)) << log();
}

// Where the table's root page lies, as one damaged byte of page 1 can move
// it; `page` answers the page from the closed file.
struct RootCase {
    const char* name;
    std::function<int(const QString& path)> page;
};

int schemaNumber(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    int n = 0;
    sqlite3_stmt* row = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &row, nullptr) == SQLITE_OK && sqlite3_step(row) == SQLITE_ROW)
        n = sqlite3_column_int(row, 0);
    sqlite3_finalize(row);
    sqlite3_close(db);
    return n;
}

const RootCase kRootCases[] = {
    // The deleted records' tree is a table's too, and empty: a plain listing
    // reads it without an error.
    {"AtTheDeletedRecordsTree",
     [](const QString& path) {
         return schemaNumber(path, "SELECT rootpage FROM sqlite_schema WHERE name = 'RodaruArtDatabaseModelDeleted'");
     }},
    {"PastTheEndOfTheFile", [](const QString& path) { return schemaNumber(path, "PRAGMA page_count") + 10; }},
    {"AtALeafOfTheDateIndex",
     [](const QString& path) { return leafPage(path, QStringLiteral("RodaruArtDatabaseModel_date"), "path"); }},
};

class BigHistoryRootTest : public ::testing::TestWithParam<RootCase> {};

// Too big for the whole read at every start, and no copy refused yet: only
// the check of every tree's root page tells such a file from a sound one.
TEST_P(BigHistoryRootTest, ARootPageOutOfPlaceIsFoundAtTheFirstStart)
{
    QTemporaryDir dir;
    ConsoleCapture console;
    const auto log = [&console] { return console.lines().join('\n').toStdString(); };
    const QString path = dir.filePath("Velumo.sqlite");
    writeBigHistory(path);
    if (HasFatalFailure())
        return;
    const int root = GetParam().page(path);
    ASSERT_GT(root, 1);
    pointTableAt(path, QStringLiteral("RodaruArtDatabaseModel"), root);
    ASSERT_FALSE(QFile::exists(path + ".last-good.refused"));

    DBManager store(path);
    const auto records = store.fetchArtImages();
    ASSERT_TRUE(records) << log();
    EXPECT_EQ(idsListed(*records).size(), kBigHistory) << log();
    EXPECT_TRUE(console.contains("its pages are not what its schema says")) << log();
}

INSTANTIATE_TEST_SUITE_P(Roots, BigHistoryRootTest, ::testing::ValuesIn(kRootCases), CaseName());

} // namespace
