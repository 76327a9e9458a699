/*
 * Exercises DBManager, the SQLite history store of generated pictures, through save, fetch and
 * delete. The cases cover ordering, deletion by row key, how dates are stored, read-only and
 * unopenable locations, and the saves it holds back until a later save or application quit writes
 * them. They also cover damaged files, which are set aside or filled back in from a ".last-good"
 * copy. Time comes from a ManualClock, console output is captured to check the exact failure
 * lines, and SideConnection alters the file behind the store's back. ScopedTimeZone pins TZ, so
 * stored wall-clock times are predictable.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

#include <sqlite3.h>

#include "core/history_store/DBManager.h"
#include "platform/base/AppPaths.h"
#include "platform/base/MainQueue.h"
#include "support/ConsoleCapture.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempHome.h"

namespace {

// The fixed start instant, 10:00 UTC, that each ManualClock in this file begins at.
const QDateTime kStart(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);

// Sets the process time zone for one test.
class ScopedTimeZone {
public:
    // Records whether TZ was set, and its value, before overwriting it, so the destructor can tell
    // "unset" apart from "set to empty".
    explicit ScopedTimeZone(const char* zone)
        : m_hadPrevious(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C library re-read TZ; without it, local-time conversions would keep the
        // old zone.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // Restores the earlier value, or removes TZ if there was none, and calls tzset again so
        // later tests see the original zone.
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_hadPrevious;
    QByteArray m_previous;
};

// A second, independent connection to the store file: stands in for the
// file system or another process doing things behind the store's back.
class SideConnection {
public:
    explicit SideConnection(const QString& path)
    {
        // Each instance registers its own Qt connection name, so several can be open at once
        // alongside the store's own connection.
        m_db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        m_db.setDatabaseName(path);
        m_db.open();
    }
    ~SideConnection()
    {
        m_db.close();
        // Drops this handle to the connection before removeDatabase; Qt expects no QSqlDatabase to
        // still refer to a connection when it is removed.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool exec(const QString& sql)
    {
        QSqlQuery query(m_db);
        return query.exec(sql);
    }
    // Returns the first column of the first row as text, or an empty string if the statement fails
    // or yields no row.
    QString scalar(const QString& sql)
    {
        QSqlQuery query(m_db);
        if (!query.exec(sql) || !query.next())
            return {};
        return query.value(0).toString();
    }

private:
    // The object's address makes the name unique among live instances.
    QString m_name = QStringLiteral("side-%1").arg(quintptr(this));
    QSqlDatabase m_db;
};

QStringList fetchedIds(DBManager& store)
{
    QStringList ids;
    const auto records = store.fetchArtImages();
    if (!records)
        return {"<failed>"};
    for (const auto& record : *records)
        ids << record->id.value_or("<none>");
    return ids;
}

// Counts matching lines, not occurrences, so two hits on one line count once.
int linesContaining(const ConsoleCapture& console, const QString& text)
{
    int count = 0;
    for (const QString& line : console.lines())
        count += line.contains(text) ? 1 : 0;
    return count;
}

// Members initialize in declaration order: the UTC zone, the clock at kStart and the console
// capture all exist before m_store is built, so the store's startup output is captured and its
// first save is stamped with kStart.
class HistoryStoreTest : public ::testing::Test {
protected:
    QString storePath() const { return m_dir.filePath("Velumo.sqlite"); }

    QTemporaryDir m_dir;
    ScopedTimeZone m_zone{"UTC"};
    ManualClock m_clock{kStart};
    ConsoleCapture m_console;
    DBManager m_store{storePath()};
};

// With the clock advanced one second between saves, b is dated one second after a and c one second
// after b. d shares c's instant.
TEST_F(HistoryStoreTest, ListsNewestFirstAndKeepsSaveOrderWithinOneInstant)
{
    ASSERT_TRUE(m_store.saveArtImage("1709632800", "https://img/a.png", "a cat"));
    m_clock.advance(1);
    ASSERT_TRUE(
        m_store.saveArtImage("1709632801", "https://img/b.png", "it's a dog'); DROP TABLE RodaruArtDatabaseModel; --"));
    m_clock.advance(1);
    ASSERT_TRUE(m_store.saveArtImage("1709632802", "https://img/c.png", "a bird"));
    // Same instant: the order of saving decides.
    ASSERT_TRUE(m_store.saveArtImage("1709632802", "https://img/d.png", "a fish"));

    // Newest instant first, but within one instant in save order: c, then d, then b, then a.
    const auto records = m_store.fetchArtImages();
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 4);
    EXPECT_EQ(records->at(0)->src, "https://img/c.png");
    EXPECT_EQ(records->at(1)->src, "https://img/d.png");
    EXPECT_EQ(records->at(2)->src, "https://img/b.png");
    EXPECT_EQ(records->at(3)->src, "https://img/a.png");
    // Texts are stored exactly as given, quotes and all.
    EXPECT_EQ(records->at(2)->title, "it's a dog'); DROP TABLE RodaruArtDatabaseModel; --");
    EXPECT_EQ(records->at(2)->id, "1709632801");
    // The first save carries exactly the clock's time, with nothing rounded or shifted, because
    // the zone is UTC.
    EXPECT_EQ(records->at(3)->date, kStart);
    // Successful operations print nothing.
    EXPECT_TRUE(m_console.lines().isEmpty());
}

TEST_F(HistoryStoreTest, DeletingOneEntryKeepsAnotherOfTheSameSecond)
{
    ASSERT_TRUE(m_store.saveArtImage("1709632800", "https://img/first.png", "first"));
    ASSERT_TRUE(m_store.saveArtImage("1709632800", "https://img/second.png", "second"));

    const auto before = m_store.fetchArtImages();
    ASSERT_EQ(before->size(), 2);
    ASSERT_EQ(before->at(0)->id, before->at(1)->id);
    // Same id and same instant: only rowKey tells the two rows apart, so deletion must go by it.
    ASSERT_NE(before->at(0)->rowKey, before->at(1)->rowKey);

    EXPECT_TRUE(m_store.deleteArtImage(*before->at(0)));

    const auto after = m_store.fetchArtImages();
    ASSERT_EQ(after->size(), 1);
    EXPECT_EQ(after->at(0)->src, "https://img/second.png");

    // A record that is already gone changes nothing, also not a newer record.
    ASSERT_TRUE(m_store.saveArtImage("1709632801", "https://img/third.png", "third"));
    // Deleting a record whose row is gone still returns true, and it removes neither the surviving
    // row nor the newer one saved since.
    EXPECT_TRUE(m_store.deleteArtImage(*before->at(0)));
    // third was saved at second's instant, so save order puts it after second.
    EXPECT_EQ(fetchedIds(m_store), (QStringList{"1709632800", "1709632801"}));
}

struct ZoneCase {
    const char* name;
    const char* zone;
    QTime expectedWallClock;
};

class HistoryDateTest : public ::testing::TestWithParam<ZoneCase> {};

// The store writes the local wall-clock time and reads it back labelled UTC. Etc/GMT-2 is UTC+2 in
// the tz database's inverted sign, so 10:00 UTC is read back as 12:00. Kolkata gives 15:30 and
// Etc/GMT+5 gives 05:00. None of these shifts crosses midnight, so the date is unchanged.
TEST_P(HistoryDateTest, StoresLocalWallClockReadAsUtc)
{
    const ZoneCase& param = GetParam();
    QTemporaryDir dir;
    ScopedTimeZone zone(param.zone);
    ManualClock clock(kStart); // 10:00 UTC
    // Constructed after the zone and the clock, so its save sees both.
    DBManager store(dir.filePath("Velumo.sqlite"));

    ASSERT_TRUE(store.saveArtImage("1709632800", "https://img/a.png", "a"));
    const auto records = store.fetchArtImages();
    ASSERT_EQ(records->size(), 1);
    const QDateTime date = *records->at(0)->date;
    EXPECT_EQ(date.timeSpec(), Qt::UTC);
    EXPECT_EQ(date.date(), kStart.date());
    EXPECT_EQ(date.time(), param.expectedWallClock);
}

// The lambda makes each case's name the gtest parameter name.
INSTANTIATE_TEST_SUITE_P(Zones, HistoryDateTest,
                         ::testing::Values(ZoneCase{"Utc", "UTC", QTime(10, 0)},
                                           ZoneCase{"TwoHoursEast", "Etc/GMT-2", QTime(12, 0)},
                                           ZoneCase{"FiveAndAHalfHoursEast", "Asia/Kolkata", QTime(15, 30)},
                                           ZoneCase{"FiveHoursWest", "Etc/GMT+5", QTime(5, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryStoreTest, EmptyStoreListsNothingButDoesNotFail)
{
    const auto records = m_store.fetchArtImages();
    // An engaged but empty list, unlike the nullopt that a failed fetch returns.
    ASSERT_TRUE(records.has_value());
    EXPECT_TRUE(records->isEmpty());
    EXPECT_TRUE(m_console.lines().isEmpty());
}

// old is dated at kStart and newer one minute later. The row inserted directly has a NULL date.
TEST_F(HistoryStoreTest, MissingDateCountsAsNow)
{
    ASSERT_TRUE(m_store.saveArtImage("1", "https://img/old.png", "old"));
    m_clock.advance(60);
    ASSERT_TRUE(m_store.saveArtImage("2", "https://img/newer.png", "newer"));
    {
        // The block closes the side connection before the store fetches again.
        SideConnection side(storePath());
        ASSERT_TRUE(side.exec("INSERT INTO RodaruArtDatabaseModel (id, src, title, date) "
                              "VALUES ('0', 'https://img/undated.png', 'undated', NULL)"));
    }
    m_clock.advance(60);
    // The undated row is sorted as if dated at fetch time, which is one minute after newer, so it
    // comes first; its own date stays unset.
    EXPECT_EQ(fetchedIds(m_store), (QStringList{"0", "2", "1"}));
    EXPECT_FALSE(m_store.fetchArtImages()->at(0)->date.has_value());
}

TEST_F(HistoryStoreTest, SavedRecordsOutliveTheStoreObject)
{
    ASSERT_TRUE(m_store.saveArtImage("1", "https://img/a.png", "a"));
    m_clock.advance(1);
    ASSERT_TRUE(m_store.saveArtImage("2", "https://img/b.png", "b"));

    // Written ahead in WAL mode and on disk without an orderly close.
    SideConnection side(storePath());
    // A second connection opened while m_store is still alive already sees WAL mode and both rows.
    EXPECT_EQ(side.scalar("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(side.scalar("SELECT COUNT(*) FROM RodaruArtDatabaseModel"), "2");

    // Opened while m_store still holds the same file.
    DBManager reopened(storePath());
    EXPECT_EQ(fetchedIds(reopened), (QStringList{"2", "1"}));
}

// Saves ids 0, 1 and 2 one second apart, then takes a list before "3" is saved.
TEST_F(HistoryStoreTest, DeletingAListSparesWhatWasSavedSinceItWasRead)
{
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_store.saveArtImage(QString::number(i), "https://img/x.png", "x"));
        m_clock.advance(1);
    }
    const auto listed = m_store.fetchArtImages();
    ASSERT_EQ(listed->size(), 3);
    ASSERT_TRUE(m_store.saveArtImage("3", "https://img/new.png", "made meanwhile"));

    // deleteArtImages returns the number of records it failed to delete, as the refused cases
    // below show. Here it is zero, and only the listed rows are removed.
    EXPECT_EQ(m_store.deleteArtImages(*listed), 0);
    EXPECT_EQ(fetchedIds(m_store), QStringList{"3"});
    // Already gone: nothing left to delete, nothing else touched.
    EXPECT_EQ(m_store.deleteArtImages(*listed), 0);
    EXPECT_EQ(fetchedIds(m_store), QStringList{"3"});
    EXPECT_TRUE(m_console.lines().isEmpty());
}

// A store that refuses writes: its folder and files became read-only (a
// trigger that refused them would be foreign to the store, see
// TamperedStoreTest).
TEST_F(HistoryStoreTest, RefusedDeletesLeaveEveryRecordInPlace)
{
    ASSERT_TRUE(m_store.saveArtImage("1", "https://img/a.png", "a"));
    ASSERT_TRUE(m_store.saveArtImage("1", "https://img/b.png", "b"));
    // Folder and files turn read-only only after the rows are written; the store opened next can
    // still read them.
    ReadOnlyFolder readOnly(m_dir.path(), ReadOnlyFolder::Files::readOnly);
    DBManager refusing(storePath());
    const auto records = refusing.fetchArtImages();
    ASSERT_TRUE(records);
    // Drops anything printed while opening, so only the delete failures are compared.
    m_console.clear();

    EXPECT_FALSE(refusing.deleteArtImage(*records->at(0)));
    // Both records fail, so the failure count is 2; the two calls print two "Failed" lines in all.
    EXPECT_EQ(refusing.deleteArtImages(*records), 2);
    EXPECT_EQ(m_console.lines(), (QStringList{"Failed", "Failed"}));
    EXPECT_EQ(refusing.fetchArtImages()->size(), 2);
}

TEST_F(HistoryStoreTest, FailedSaveIsKeptAndWrittenByTheNextSave)
{
    ASSERT_TRUE(m_store.isUsable());
    // Held in a unique_ptr so that reset() below makes the folder writable again partway through
    // the test.
    auto readOnly = std::make_unique<ReadOnlyFolder>(m_dir.path(), ReadOnlyFolder::Files::readOnly);
    DBManager refusing(storePath());
    ASSERT_TRUE(refusing.isUsable());
    m_console.clear();
    EXPECT_FALSE(refusing.saveArtImage("1", "https://img/a.png", "a"));
    EXPECT_EQ(m_console.lines(), QStringList{"Failed saving"});
    // Still part of the history while it waits.
    const auto waiting = refusing.fetchArtImages();
    ASSERT_EQ(waiting->size(), 1);
    // The unwritten record is kept and listed; its negative rowKey marks it as not yet stored.
    EXPECT_LT(waiting->at(0)->rowKey, 0);

    readOnly.reset();
    m_clock.advance(1);
    // This save writes the held record as well as its own.
    EXPECT_TRUE(refusing.saveArtImage("2", "https://img/b.png", "b"));
    // The record handed out while waiting now names its stored row.
    EXPECT_GT(waiting->at(0)->rowKey, 0);

    DBManager reopened(storePath());
    // "1" keeps its original save instant, one second before "2", so it lists second.
    EXPECT_EQ(fetchedIds(reopened), (QStringList{"2", "1"}));
    EXPECT_TRUE(reopened.deleteArtImage(*waiting->at(0)));
    EXPECT_EQ(fetchedIds(reopened), QStringList{"2"});
}

// Each call fails without throwing, and the store stays usable for further calls.
TEST(HistoryStoreFailureTest, StoreThatCannotOpenFailsEveryOperationAndGoesOn)
{
    QTemporaryDir dir;
    ConsoleCapture console;
    // A folder where the file should be: SQLite cannot open it.
    ASSERT_TRUE(QDir(dir.path()).mkpath("Velumo.sqlite"));
    DBManager store(dir.filePath("Velumo.sqlite"));

    EXPECT_FALSE(store.saveArtImage("1", "https://img/a.png", "a"));
    EXPECT_FALSE(store.fetchArtImages().has_value());
    RodaruArtDatabaseModel stored;
    stored.rowKey = 1;
    EXPECT_FALSE(store.deleteArtImage(stored));
    // One record that could not be deleted gives a failure count of 1.
    EXPECT_EQ(store.deleteArtImages({std::make_shared<RodaruArtDatabaseModel>(stored)}), 1);

    // One "Unresolved error " line from opening, then one line per failed call after it.
    ASSERT_EQ(console.lines().size(), 5);
    EXPECT_TRUE(console.lines().at(0).startsWith("Unresolved error "));
    EXPECT_EQ(console.lines().mid(1), (QStringList{"Failed saving", "Failed", "Failed", "Failed"}));
}

TEST(HistoryStoreSharedTest, FollowsTheDataFolder)
{
    TempHome first;
    // shared() places its file in the current data folder, which TempHome redirects.
    EXPECT_EQ(DBManager::shared().storePath(), QDir(AppPaths::dataDir()).filePath("Velumo.sqlite"));
    ASSERT_TRUE(DBManager::shared().saveArtImage("1", "https://img/a.png", "a"));
    EXPECT_EQ(DBManager::shared().fetchArtImages()->size(), 1);

    // A second home made while the first is still alive: shared() moves to it and sees an empty
    // history.
    TempHome second;
    EXPECT_TRUE(DBManager::shared().storePath().startsWith(second.path()));
    EXPECT_TRUE(DBManager::shared().fetchArtImages()->isEmpty());
}

enum class Blocked { folderCannotBeMade, folderReadOnly };

struct RecoveryCase {
    const char* name;
    Blocked blocked;

    // Lets gtest print the case by its name.
    friend void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name; }
};

class HistoryStoreRecoveryTest : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(HistoryStoreRecoveryTest, WritesWhatItKeptOnceItsFolderTakesIt)
{
    QTemporaryDir dir;
    ManualClock clock(kStart);
    ConsoleCapture console;
    const QString folder = dir.filePath("data");
    std::optional<ReadOnlyFolder> readOnly;
    // Either a plain file occupies the folder's path, so the folder cannot be created, or the
    // folder exists but is read-only.
    if (GetParam().blocked == Blocked::folderCannotBeMade) {
        QFile blocker(folder); // a plain file where the folder should be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    } else {
        ASSERT_TRUE(QDir().mkpath(folder));
        readOnly.emplace(folder);
    }
    DBManager store(folder + "/Velumo.sqlite");

    EXPECT_FALSE(store.saveArtImage("1", "https://img/a.png", "a"));
    EXPECT_FALSE(store.saveArtImage("2", "https://img/b.png", "b"));
    // Both unwritten saves are held in memory.
    EXPECT_EQ(store.pendingCount(), 2);

    // Unblocks the folder the way it was blocked.
    if (readOnly)
        readOnly->release();
    else
        ASSERT_TRUE(QFile::remove(folder));
    clock.advance(1);
    // The first save that succeeds writes the two held records as well.
    EXPECT_TRUE(store.saveArtImage("3", "https://img/c.png", "c"));
    EXPECT_EQ(store.pendingCount(), 0);

    DBManager reopened(folder + "/Velumo.sqlite");
    // "3" is one second newer; "1" and "2" share kStart and keep their save order.
    EXPECT_EQ(fetchedIds(reopened), (QStringList{"3", "1", "2"}));
    // Tried at every save, told once.
    EXPECT_EQ(linesContaining(console, "Unresolved error"), 1);
    EXPECT_EQ(linesContaining(console, "Failed saving"), 2);
}

INSTANTIATE_TEST_SUITE_P(Folders, HistoryStoreRecoveryTest,
                         ::testing::Values(RecoveryCase{"FolderCannotBeMade", Blocked::folderCannotBeMade},
                                           RecoveryCase{"FolderReadOnly", Blocked::folderReadOnly}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReadOnlyCase {
    const char* name;
    // When set, the writer stays open, so its WAL shared-memory file remains beside the database.
    bool journalLeftBehind; // the writer still had the store open (as after a crash)
    ReadOnlyFolder::Files files;

    friend void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }
};

class HistoryStoreReadOnlyTest : public ::testing::TestWithParam<ReadOnlyCase> {};

// The three cases are a read-only folder with writable files, read-only files, and read-only files
// with an open writer's shared-memory file left behind.
TEST_P(HistoryStoreReadOnlyTest, ListsTheHistoryAndKeepsNewRecordsUntilItCanWrite)
{
    const ReadOnlyCase& c = GetParam();
    QTemporaryDir dir;
    ManualClock clock(kStart);
    ConsoleCapture console;
    const QString path = dir.filePath("Velumo.sqlite");
    auto writer = std::make_unique<DBManager>(path);
    ASSERT_TRUE(writer->saveArtImage("1", "https://img/a.png", "a"));
    clock.advance(1);
    ASSERT_TRUE(writer->saveArtImage("2", "https://img/b.png", "b"));
    if (!c.journalLeftBehind)
        writer.reset();
    // The -shm file exists exactly while the writer is still open.
    ASSERT_EQ(QFileInfo::exists(path + "-shm"), c.journalLeftBehind);

    {
        ReadOnlyFolder readOnly(dir.path(), c.files);
        DBManager store(path);
        EXPECT_EQ(fetchedIds(store), (QStringList{"2", "1"}));
        clock.advance(1);
        // Held back, yet listed as newest on the next fetch.
        EXPECT_FALSE(store.saveArtImage("3", "https://img/c.png", "c"));
        // Waiting, and part of the history meanwhile.
        EXPECT_EQ(fetchedIds(store), (QStringList{"3", "2", "1"}));

        readOnly.release();
        clock.advance(1);
        EXPECT_TRUE(store.saveArtImage("4", "https://img/d.png", "d"));
    }
    // Closes the first writer in the journal case before the final reopen.
    writer.reset();
    DBManager reopened(path);
    EXPECT_EQ(fetchedIds(reopened), (QStringList{"4", "3", "2", "1"}));
    // A database that only could not be written is never taken for damage.
    EXPECT_EQ(QDir(dir.path()).entryList({"*corrupt*"}), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, HistoryStoreReadOnlyTest,
    ::testing::Values(ReadOnlyCase{"ClosedStore", false, ReadOnlyFolder::Files::writable},
                      ReadOnlyCase{"ClosedStoreOnReadOnlyMedium", false, ReadOnlyFolder::Files::readOnly},
                      ReadOnlyCase{"JournalLeftOnReadOnlyMedium", true, ReadOnlyFolder::Files::readOnly}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of text and one of seeded noise, neither a database, are each renamed aside with their
// bytes intact, and the store starts empty in their place.
TEST(HistoryStoreDamageTest, AFileThatIsNotADatabaseIsSetAsideAndANewStoreStarted)
{
    QByteArray noise(4096, Qt::Uninitialized);
    // Seed 7 makes the noise the same on every run; the 4096 bytes are filled as 1024 32-bit
    // words.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    const std::pair<const char*, QByteArray> cases[] = {
        {"text", QByteArray("<html><body>Velumo</body></html>\n").repeated(40)},
        {"noise", noise},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        ManualClock clock(kStart);
        ConsoleCapture console;
        const QString path = dir.filePath("Velumo.sqlite");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }

        DBManager store(path);
        EXPECT_TRUE(store.saveArtImage("1", "https://img/a.png", "a"));
        EXPECT_EQ(fetchedIds(store), QStringList{"1"});

        // The aside name is the path plus ".corrupt-" and the manual clock's start time, which
        // never moves during this case.
        const QString aside = path + ".corrupt-20240305-100000";
        QFile kept(aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
        EXPECT_EQ(linesContaining(console, "set aside as " + aside), 1) << console.lines().join("\n").toStdString();
    }
}

// A history of 300 pictures whose last good copy was kept before the ten
// oldest were deleted; one page of the file then goes bad.
class DamagedHistoryTest : public ::testing::Test {
protected:
    // 300 records with long titles spread the table over many 4 KiB pages; the ten oldest are
    // deleted after the copy is taken.
    static constexpr int kRecords = 300;
    static constexpr int kDeleted = 10;
    static constexpr int kPageSize = 4096;

    QTemporaryDir dir;
    ManualClock clock{kStart};
    QByteArray file;
    QByteArray olderCopy;
    // Table leaf page number mapped to the number of rows it holds.
    QHash<int, int> rowsOnLeaf; // page -> records
    // Page number mapped to the table or index that owns it, as reported by dbstat.
    QHash<int, QString> owner;
    int pages = 0;

    QString path() const { return dir.filePath("Velumo.sqlite"); }
    QString copyPath() const { return path() + ".last-good"; }

    static QByteArray readAll(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeAll(const QString& p, const QByteArray& bytes)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // Builds the history, keeps the file as it was then as olderCopy, deletes the ten oldest
    // records, and then maps each page of the final file to its owner.
    void SetUp() override
    {
        {
            DBManager store(path());
            for (int i = 0; i < kRecords; ++i) {
                ASSERT_TRUE(
                    store.saveArtImage(QString::number(i), QStringLiteral("https://img/%1.png").arg(i),
                                       QStringLiteral("prompt %1: ").arg(i) + QString(120, QChar('a' + i % 26))));
                clock.advance(1);
            }
        }
        // The file as it was then: what a copy kept at that moment holds.
        olderCopy = readAll(path());
        ASSERT_FALSE(olderCopy.isEmpty());
        // No WAL file is left after the store closes, so olderCopy holds every record.
        ASSERT_FALSE(QFileInfo::exists(path() + "-wal"));
        {
            DBManager store(path());
            auto records = store.fetchArtImages();
            ASSERT_TRUE(records);
            // The fetch lists newest first, so its last ten entries are ids 0 to 9; zero failures
            // are required.
            ASSERT_EQ(store.deleteArtImages(records->mid(kRecords - kDeleted)), 0); // the oldest
        }
        file = readAll(path());
        pages = int(file.size() / kPageSize);

        // A raw read-only connection reads the dbstat table, which lists every page with its
        // owner, its type and its cell count.
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* row = nullptr;
        sqlite3_prepare_v2(db, "SELECT pageno, name, pagetype, ncell FROM dbstat", -1, &row, nullptr);
        while (sqlite3_step(row) == SQLITE_ROW) {
            const int page = sqlite3_column_int(row, 0);
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 1)));
            owner.insert(page, name);
            // Only leaf pages of the records table hold rows, so only they go into rowsOnLeaf.
            if (name == "RodaruArtDatabaseModel"
                && qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(row, 2)), "leaf") == 0)
                rowsOnLeaf.insert(page, sqlite3_column_int(row, 3));
        }
        sqlite3_finalize(row);
        sqlite3_close(db);
        ASSERT_GE(pages, 15);
    }

    // Removes every file in the folder, including any WAL file, copy or set-aside file from an
    // earlier round, before writing the damaged bytes, so each round starts alone.
    void damage(const QByteArray& bytes, bool withCopy)
    {
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        writeAll(path(), bytes);
        if (withCopy)
            writeAll(copyPath(), olderCopy);
    }

    // Takes bytes by value, so the pristine file member stays untouched. Pages are numbered from
    // 1, so page 3 starts at byte 8192, and the noise is seeded by the page number so each page
    // always gets the same garbage.
    static QByteArray overwritten(QByteArray bytes, int page)
    {
        QByteArray noise(kPageSize, Qt::Uninitialized);
        QRandomGenerator(quint32(page)).fillRange(reinterpret_cast<quint32*>(noise.data()), kPageSize / 4);
        return bytes.replace(qsizetype(page - 1) * kPageSize, kPageSize, noise);
    }

    // Listed records that are still stored, and deleted ones brought back.
    static std::pair<int, int> listed(const QList<RodaruArtDatabaseModelPtr>& records)
    {
        int kept = 0, deleted = 0;
        for (const RodaruArtDatabaseModelPtr& record : records) {
            // Only records whose src matches their id are counted. "new" reads as id 0 through
            // toInt, but its src is not ".../0.png", so it is skipped.
            const int id = record->id.value_or("-1").toInt();
            if (record->src != QStringLiteral("https://img/%1.png").arg(id))
                continue;
            (id < kDeleted ? deleted : kept) += 1;
        }
        return {kept, deleted};
    }

    // After the carry-over, a new picture is stored where it can be read.
    void expectNewSavesListed(DBManager& store)
    {
        clock.advance(1);
        ASSERT_TRUE(store.saveArtImage("new", "https://img/new.png", "after"));
        const auto now = store.fetchArtImages();
        ASSERT_TRUE(now);
        ASSERT_FALSE(now->isEmpty());
        EXPECT_EQ(now->at(0)->id, "new");
        DBManager reopened(path());
        const auto again = reopened.fetchArtImages();
        ASSERT_TRUE(again);
        ASSERT_FALSE(again->isEmpty());
        EXPECT_EQ(again->at(0)->id, "new");
        // Deleting through the reopened store also shows that the recovered file accepts
        // deletions.
        EXPECT_TRUE(reopened.deleteArtImage(*again->at(0)));
    }
};

TEST_F(DamagedHistoryTest, OnePageOverwrittenAnywhereListsEveryRecordNotOnIt)
{
    const int stored = kRecords - kDeleted;
    for (const bool withCopy : {true, false}) {
        for (int page = 1; page <= pages; ++page) {
            // Pages that dbstat does not list, such as those freed by the deletions, are labelled
            // "free".
            const QString what = owner.value(page, "free");
            // Without a copy, an inner page of the table hides the rows below it.
            if (!withCopy && (page == 1 || (what == "RodaruArtDatabaseModel" && !rowsOnLeaf.contains(page))))
                continue;
            SCOPED_TRACE(QStringLiteral("page %1 of %2 (%3), %4")
                             .arg(page)
                             .arg(pages)
                             .arg(what)
                             .arg(withCopy ? "with the last good copy" : "without a copy")
                             .toStdString());
            damage(overwritten(file, page), withCopy);
            ConsoleCapture console;
            DBManager store(path());
            const auto records = store.fetchArtImages();
            ASSERT_TRUE(records) << console.lines().join('\n').toStdString();
            const auto [kept, deleted] = listed(*records);
            // With the copy, all 290 stored records must appear. Without it, the only ones that
            // may be missing are those on the damaged leaf.
            EXPECT_GE(kept, withCopy ? stored : stored - rowsOnLeaf.value(page, 0));
            EXPECT_LE(deleted, kDeleted);
            // When the store did set the file aside, exactly one set-aside file exists, since
            // damage() cleared earlier ones.
            if (console.contains("set aside"))
                EXPECT_EQ(QDir(dir.path()).entryList({"Velumo.sqlite.corrupt-*"}, QDir::Files).size(), 1);
            expectNewSavesListed(store);
        }
    }
}

TEST_F(DamagedHistoryTest, DeletedRecordsStayDeletedWhereTheFileStillReads)
{
    // The newest records' leaf goes bad: they come back from the copy, and
    // the oldest, deleted since the copy, stay deleted.
    int newestLeaf = 0;
    // The leaf with the highest page number is taken as the one holding the newest records.
    for (auto it = rowsOnLeaf.cbegin(); it != rowsOnLeaf.cend(); ++it)
        newestLeaf = std::max(newestLeaf, it.key());
    damage(overwritten(file, newestLeaf), true);
    ConsoleCapture console;
    DBManager store(path());
    const auto records = store.fetchArtImages();
    ASSERT_TRUE(records);
    // All 290 stored records come back and none of ids 0 to 9 do: the copy supplies only what the
    // damaged file lost.
    EXPECT_EQ(listed(*records), std::make_pair(kRecords - kDeleted, 0));
    EXPECT_EQ(linesContaining(console, "set aside as"), 1) << console.lines().join('\n').toStdString();
    EXPECT_EQ(linesContaining(console, QStringLiteral("from the last good copy")), 1);
}

TEST_F(DamagedHistoryTest, AFileCutShortKeepsItsFirstPages)
{
    // Integer arithmetic: with 20 pages, 12 are kept.
    const int keptPages = pages * 60 / 100;
    int rowsOnMissingPages = 0;
    for (auto it = rowsOnLeaf.cbegin(); it != rowsOnLeaf.cend(); ++it)
        rowsOnMissingPages += it.key() > keptPages ? it.value() : 0;
    for (const bool withCopy : {true, false}) {
        SCOPED_TRACE(withCopy ? "with the last good copy" : "without a copy");
        damage(file.left(qsizetype(keptPages) * kPageSize), withCopy);
        DBManager store(path());
        const auto records = store.fetchArtImages();
        ASSERT_TRUE(records);
        const int stored = kRecords - kDeleted;
        EXPECT_GE(listed(*records).first, withCopy ? stored : stored - rowsOnMissingPages);
        expectNewSavesListed(store);
    }
}

// Checks when the ".last-good" copy beside the file is replaced: after the app's own saves and
// deletions, but not when rows were changed or lost through another connection.
TEST(HistoryStoreCopyTest, IsReplacedOnlyByAStoreHoldingWhatTheAppDidNotDelete)
{
    QTemporaryDir dir;
    ConsoleCapture console;
    const QString path = dir.filePath("Velumo.sqlite");
    const QString copy = path + ".last-good";
    // Counts the copy's rows that match the condition, or returns -1 if the copy cannot be opened
    // or queried; the default "1" matches every row.
    const auto recordsInCopy = [&copy](const char* where = "1") {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* count = nullptr;
        int rows = -1;
        if (sqlite3_prepare_v2(db, QByteArray("SELECT count(*) FROM RodaruArtDatabaseModel WHERE ") + where, -1, &count,
                               nullptr)
                == SQLITE_OK
            && sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        sqlite3_close(db);
        return rows;
    };
    {
        DBManager store(path);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(store.saveArtImage(QString::number(i), "https://img/a.png", "a"));
    }
    // After twenty saves and a close, the copy holds all twenty.
    ASSERT_EQ(recordsInCopy(), 20);
    {
        DBManager store(path);
        const auto records = store.fetchArtImages();
        ASSERT_TRUE(records);
        ASSERT_TRUE(store.deleteArtImage(*records->at(0)));
    }
    EXPECT_EQ(recordsInCopy(), 19) << "a deletion by the app is followed";

    // Records changed behind the app's back (another store's titles under
    // the same keys, as its log would replay them) never reach the copy:
    // the app only ever adds and deletes records.
    {
        DBManager store(path);
        ASSERT_TRUE(store.isUsable());
        SideConnection side(path);
        // Retitles every row through another connection while the store is open; the store's next
        // save must not carry these rows into the copy.
        ASSERT_TRUE(side.exec("UPDATE RodaruArtDatabaseModel SET title = 'foreign'"));
        ASSERT_TRUE(store.saveArtImage("changed", "https://img/changed.png", "changed"));
    }
    EXPECT_EQ(recordsInCopy("title = 'a'"), 19);
    EXPECT_EQ(recordsInCopy("title = 'foreign'"), 0);
    // The store reports the 19 rows that differ from the copy instead of taking them over.
    EXPECT_EQ(linesContaining(console, "holds 19 others changed"), 1) << console.lines().join('\n').toStdString();

    // Records lost behind the app's back (a trigger added while it runs
    // empties the table at the next save) never reach the copy.
    {
        DBManager store(path);
        ASSERT_TRUE(store.isUsable());
        SideConnection side(path);
        // From here on, each insert deletes every other row, so after saving "new" the file holds
        // only that row.
        ASSERT_TRUE(side.exec("CREATE TRIGGER wipe AFTER INSERT ON RodaruArtDatabaseModel "
                              "BEGIN DELETE FROM RodaruArtDatabaseModel WHERE rowKey <> new.rowKey; END"));
        ASSERT_TRUE(store.saveArtImage("new", "https://img/new.png", "new"));
    }
    EXPECT_EQ(recordsInCopy(), 19);
    EXPECT_EQ(linesContaining(console, "it lacks 19 of the copy's records"), 1)
        << console.lines().join('\n').toStdString();
}

// A save held back by the shared store is written when the application's event loop ends, after
// its folder has become creatable again.
TEST(HistoryStoreSharedTest, WritesWhatItKeptWhenTheApplicationQuits)
{
    TempHome home;
    ConsoleCapture console;
    const QString data = AppPaths::dataDir();
    ASSERT_TRUE(QDir(data).removeRecursively());
    {
        // A file at the data folder's path makes the first save fail, so it is held.
        QFile blocker(data); // the data folder cannot be made
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(DBManager::shared().saveArtImage("1", "https://img/a.png", "a"));
    // Read before the blocker is removed, so the reopen below targets the same file.
    const QString path = DBManager::shared().storePath();
    ASSERT_TRUE(QFile::remove(data));

    // Runs the event loop only until a zero-delay timer asks it to exit.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    // By the time exec returns, the held record has been written.
    EXPECT_EQ(DBManager::shared().pendingCount(), 0);
    DBManager reopened(path);
    EXPECT_EQ(fetchedIds(reopened), QStringList{"1"});
}

} // namespace
