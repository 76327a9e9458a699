// Settings files cut to nothing, tampered with (a trigger, a view in the
// table's place, an endless recursive view), pointing at the wrong pages,
// beside a write-ahead log that is not theirs (another store's, another log
// version's, one of a database without an identity, a link or a folder in
// its place), cut to nothing beside a log, or replaced by a FIFO, each beside
// its last good copy: the store starts at once, keeps every entry the user
// had, and its copy never takes on foreign or fewer entries.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>

#include "platform/storage/UserDefaults.h"
#include "support/CaseName.h"
#include "support/ConsoleCapture.h"
#include "support/StoreTampering.h"

namespace {

constexpr qint64 kStartLimitMs = 2000;
constexpr int kEntries = 52;

const TamperCase kCases[] = {
    {"CutToNothing", Tamper::cutToNothing},
    {"TriggerThatEmptiesTheStore", Tamper::sql,
     "CREATE TRIGGER keep_one AFTER INSERT ON entries BEGIN DELETE FROM entries WHERE key <> new.key; END"},
    {"PlainViewInTheTablesPlace", Tamper::sql,
     "ALTER TABLE entries RENAME TO entries_before; CREATE VIEW entries AS SELECT * FROM entries_before"},
    // Sorting an endless row source spills to a temporary file forever.
    {"EndlessRecursiveView", Tamper::sql,
     "ALTER TABLE entries RENAME TO entries_before;"
     " CREATE VIEW entries(rowid, key, format, value) AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
     "n)"
     " SELECT i, 'k' || i, 1, zeroblob(4096) FROM n"},
    // One damaged byte on page 1 can do this: the schema is the store's own,
    // the table reads the other table's (empty) tree.
    {"TableRootAtTheOtherTablesTree", Tamper::sql,
     "PRAGMA writable_schema = ON;"
     " UPDATE sqlite_schema SET rootpage = (SELECT rootpage FROM sqlite_schema WHERE name = 'removedSinceCopy')"
     " WHERE name = 'entries'"},
    {"AnotherStoresLogBesideIt", Tamper::anotherStoresLog},
    {"FifoInTheFilesPlace", Tamper::fifo},
    {"LinkToAFifoInTheFilesPlace", Tamper::linkToFifo},
    {"FifoInTheLogsPlace", Tamper::fifoAsLog},
    {"FifoInTheCopysPlace", Tamper::fifoAsCopy},
    // SQLite refuses a file beside a whole log header of another version.
    {"LogOfAnotherVersion", Tamper::logOfAnotherVersion, nullptr, "-wal.foreign"},
    {"LogOfADatabaseThatNeverSetAnIdentity", Tamper::identitylessLog,
     "BEGIN; PRAGMA user_version = 0; DELETE FROM entries; COMMIT", "-wal.foreign"},
    // SQLite deletes a log beside an empty file and opens it as a new store.
    {"CutToNothingBesideAGarbageLog", Tamper::cutToNothingBesideGarbageLog, nullptr, "-wal.foreign"},
    {"CutToNothingBesideALogHeadThenAHole", Tamper::cutToNothingBesideAHeadThenAHole, nullptr, "-wal.foreign"},
    {"LogIsALinkLoop", Tamper::logLinkLoop, nullptr, "-wal.foreign"},
    {"LogIsALinkToNothing", Tamper::logLinkToNothing, nullptr, "-wal.foreign"},
    {"LogIsALinkToTheFile", Tamper::logLinkToTheFile, nullptr, "-wal.foreign"},
    {"IndexIsAFolder", Tamper::indexIsAFolder, nullptr, "-shm.foreign"},
};

QString valueOf(int i)
{
    return QStringLiteral("value %1").arg(i);
}

QString keyOf(int i)
{
    return QStringLiteral("key.%1").arg(i);
}

// Every entry of a settings file, read as the store reads it (from a
// duplicate, so that nothing is written beside the file itself).
QVariantMap entriesOf(const QString& file, const QTemporaryDir& dir)
{
    const QString duplicate = dir.filePath("inspected.db");
    for (const char* suffix : {"", "-wal", "-shm", ".last-good"})
        QFile::remove(duplicate + suffix);
    if (!QFile::copy(file, duplicate))
        return {};
    QVariantMap entries = UserDefaults(duplicate).dictionaryRepresentation();
    for (const char* suffix : {"", "-wal", "-shm", ".last-good"})
        QFile::remove(duplicate + suffix);
    return entries;
}

class TamperedSettingsTest : public ::testing::TestWithParam<TamperCase> {
protected:
    QTemporaryDir dir;
    ConsoleCapture console;
    const QString path = dir.filePath("preferences.db");
    const QString copy = path + ".last-good";
    QString log() const { return console.lines().join('\n'); }

    void tamper()
    {
        tamperStore(dir.path(), path, copy, GetParam(), [&](const TakeLog& takeItsLog) {
            // The same keys with other values, in a log the other store left
            // behind while it was open.
            const QString other = dir.filePath("other.db");
            UserDefaults foreign(other);
            for (int i = 0; i < kEntries; ++i)
                foreign.setObject(QStringLiteral("foreign %1").arg(i), keyOf(i));
            ASSERT_TRUE(foreign.flush());
            takeItsLog(other);
        });
    }
};

TEST_P(TamperedSettingsTest, StartsAtOnceKeepsEveryEntryAndTheCopy)
{
    QVariantMap had;
    {
        UserDefaults store(path);
        for (int i = 0; i < kEntries; ++i) {
            store.setObject(valueOf(i), keyOf(i));
            had.insert(keyOf(i), valueOf(i));
        }
    } // the last good copy is kept as the store closes
    ASSERT_EQ(entriesOf(copy, dir), had);
    tamper();
    if (HasFatalFailure())
        return;

    QElapsedTimer start;
    start.start();
    auto store = std::make_unique<UserDefaults>(path);
    (void)store->dictionaryRepresentation();
    EXPECT_LE(start.elapsed(), kStartLimitMs);

    store->setObject(QStringLiteral("written after"), QStringLiteral("after"));
    EXPECT_TRUE(store->flush()) << log().toStdString();
    store.reset();
    store = std::make_unique<UserDefaults>(path);
    QVariantMap expected = had;
    expected.insert("after", QStringLiteral("written after"));
    const QVariantMap found = store->dictionaryRepresentation();
    qsizetype kept = 0;
    for (auto it = had.cbegin(); it != had.cend(); ++it)
        kept += found.value(it.key()) == it.value() ? 1 : 0;
    EXPECT_EQ(found, expected) << kept << " of " << had.size() << " entries kept\n" << log().toStdString();
    store.reset();

    EXPECT_EQ(entriesOf(copy, dir), expected) << log().toStdString();
    EXPECT_TRUE(console.contains("kept aside as")) << log().toStdString();
    if (GetParam().keptAs)
        EXPECT_TRUE(isThere(path + GetParam().keptAs)) << "nothing it found is lost";
}

INSTANTIATE_TEST_SUITE_P(Files, TamperedSettingsTest, ::testing::ValuesIn(kCases), CaseName());

} // namespace

namespace {

// A store too big to be read whole at every start (two big cached values)
// whose table's root page points at one of its own leaves: its schema and
// its page kinds are sound, and it opens showing that leaf's entries only.
// The copy is refused at that quit, and so the next start reads every page,
// finds the tree broken, and brings every entry back from the copy.
TEST(BigTamperedSettingsTest, AStoreThatLostEntriesIsReadWholeAfterItsCopyWasRefused)
{
    QTemporaryDir dir;
    ConsoleCapture console;
    const auto log = [&console] { return console.lines().join('\n').toStdString(); };
    const QString path = dir.filePath("preferences.db");
    constexpr int kNotes = 500;
    QVariantMap had;
    {
        UserDefaults store(path);
        for (const char* big : {"cache.a", "cache.b"}) {
            store.setObject(QString(9 * 1024 * 1024 / 2, QLatin1Char(big[6])), big);
            had.insert(big, QString(9 * 1024 * 1024 / 2, QLatin1Char(big[6])));
        }
        for (int i = 0; i < kNotes; ++i) {
            store.setObject(valueOf(i) + QString(300, 'n'), keyOf(i));
            had.insert(keyOf(i), valueOf(i) + QString(300, 'n'));
        }
    }
    ASSERT_GT(QFileInfo(path).size(), 8 * 1024 * 1024);
    {
        const int leaf = leafPage(path, QStringLiteral("entries"), "path");
        ASSERT_GT(leaf, 0);
        pointTableAt(path, QStringLiteral("entries"), leaf);
    }

    {
        UserDefaults store(path);
        ASSERT_LT(store.dictionaryRepresentation().size(), had.size()) << "the check at every start passes it";
        store.setObject(QStringLiteral("written after"), QStringLiteral("after"));
    } // the copy is refused: the store lacks what it holds
    EXPECT_TRUE(console.contains("no good copy")) << log();
    EXPECT_TRUE(QFile::exists(path + ".last-good.refused"));

    console.clear();
    QVariantMap expected = had;
    expected.insert("after", QStringLiteral("written after"));
    {
        UserDefaults store(path);
        EXPECT_EQ(store.dictionaryRepresentation(), expected) << log();
        EXPECT_TRUE(console.contains("kept aside as")) << log();
    }
    EXPECT_FALSE(QFile::exists(path + ".last-good.refused")) << "a copy was kept";
    EXPECT_EQ(entriesOf(path + ".last-good", dir), expected) << log();
}

} // namespace
