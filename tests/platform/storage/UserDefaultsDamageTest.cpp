// Damaged pages and cut files: the store keeps every entry the file still
// reaches and fills in the rest from its last good copy.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "core/DefaultsKey.h"
#include "platform/storage/SqliteSalvage.h"
#include "platform/storage/UserDefaults.h"
#include "platform/storage/UserDefaultsCodec.h"
#include "support/ConsoleCapture.h"
#include "support/TempHome.h"

namespace {

constexpr int kNotes = 500;
constexpr int kPageSize = 4096;

QString noteKey(int i)
{
    return QStringLiteral("note.%1").arg(i, 3, 10, QLatin1Char('0'));
}

// A note the size the tester's entries had: a little over ten to a page.
QString noteValue(int i, int launch)
{
    return QStringLiteral("%1:%2:").arg(launch).arg(i) + QString(300, QChar('a' + i % 26));
}

const QString kIntro = keyText(DefaultsKey::KSKIPINTRO);
const QString kLaunches = keyText(DefaultsKey::KAPPLAUNCHCOUNT);
const QString kPrompts = keyText(DefaultsKey::KENTERPROMPTCONTINUECOUNT);

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray withPageOverwritten(QByteArray file, int page, quint32 seed)
{
    QByteArray noise(kPageSize, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(noise.data()), kPageSize / 4);
    file.replace(qsizetype(page - 1) * kPageSize, kPageSize, noise);
    return file;
}

// What each page of a file holds: the entries stored on it (a leaf of the
// table) and whether it is a page of the table's tree at all.
struct PageMap {
    QHash<int, int> entriesOnLeaf; // page -> rows
    QHash<int, QString> owner;     // page -> tree name
    int pages = 0;
};

PageMap mapPages(const QString& path)
{
    PageMap map;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(db, "SELECT pageno, name, pagetype, ncell FROM dbstat", -1, &row, nullptr);
    while (sqlite3_step(row) == SQLITE_ROW) {
        const int page = sqlite3_column_int(row, 0);
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 1)));
        map.owner.insert(page, name);
        if (name == "entries" && qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(row, 2)), "leaf") == 0)
            map.entriesOnLeaf.insert(page, sqlite3_column_int(row, 3));
    }
    sqlite3_finalize(row);
    sqlite3_close(db);
    map.pages = int(QFileInfo(path).size() / kPageSize);
    return map;
}

// The store's own tables, as it creates them.
const char* const kStoreSchema = "CREATE TABLE IF NOT EXISTS entries("
                                 "key TEXT PRIMARY KEY NOT NULL, format INTEGER NOT NULL, value BLOB NOT NULL);"
                                 "CREATE TABLE IF NOT EXISTS removedSinceCopy(key TEXT PRIMARY KEY NOT NULL)";

// One launch's writes, in one fixed order and one transaction, as the
// store's writer saves them: the file's pages come out the same at every
// run (the store's own background saves batch by timing, which would move
// rows between pages from run to run). The notes go in by blocks of 24,
// every other block first, each at a rowid of its launch in note order: the
// later blocks split the earlier ones' leaves, so in rowid order leaves near
// the file's start alternate with leaves near its end, and the last leaf
// lies near the end (what the cut-file walk must get through).
void writeLaunch(const QString& path, int launch)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kStoreSchema, nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* put = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO entries(rowid, key, format, value) VALUES(?3, ?1, 1, ?2)",
                                 -1, &put, nullptr),
              SQLITE_OK);
    const auto write = [&](const QString& key, const QVariant& value, qint64 rowid) {
        const QByteArray name = key.toUtf8();
        const QByteArray bytes = UserDefaultsCodec::encode(*UserDefaultsCodec::normalized(value));
        sqlite3_reset(put);
        sqlite3_bind_text(put, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(put, 2, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        if (rowid > 0)
            sqlite3_bind_int64(put, 3, rowid);
        else
            sqlite3_bind_null(put, 3);
        EXPECT_EQ(sqlite3_step(put), SQLITE_DONE);
    };
    write(kIntro, true, 0);
    write(kLaunches, QVariant::fromValue<qlonglong>(6 + launch), 0);
    write(kPrompts, QVariant::fromValue<qlonglong>(2 + launch), 0);
    constexpr int kBlock = 24;
    for (const int parity : {0, 1}) {
        for (int i = 0; i < kNotes; ++i) {
            if ((i / kBlock) % 2 == parity)
                write(noteKey(i), noteValue(i, launch), qint64(launch) * 1000 + i);
        }
    }
    sqlite3_finalize(put);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// A store of a user some way in: the introduction seen, two counters, and
// 500 small entries. The last good copy was kept one launch before the file
// was last written, so each value tells where it came from: a note read
// from the file was written at the second launch, one from the copy at the
// first.
class DamagedStoreTest : public ::testing::Test {
protected:
    TempHome home;
    QTemporaryDir elsewhere;
    QByteArray file;
    QByteArray olderCopy;
    PageMap pages;

    QString path() const { return UserDefaults::standardFilePath(); }
    QString copyPath() const { return path() + ".last-good"; }
    UserDefaults& store() { return UserDefaults::standard(); }
    void restart() { UserDefaults::resetStandard(path()); }
    void letGo() { UserDefaults::resetStandard(elsewhere.filePath("other.db")); }

    void SetUp() override
    {
        letGo();
        for (const char* suffix : {"", "-wal", "-shm", ".last-good"})
            QFile::remove(path() + suffix);
        writeLaunch(path(), 1);
        // The file as it was then: what a copy kept at that quit holds.
        olderCopy = readAll(path());
        ASSERT_FALSE(olderCopy.isEmpty());

        writeLaunch(path(), 2);
        file = readAll(path());
        pages = mapPages(path());
        ASSERT_GE(pages.pages, 20);
    }

    // Puts these bytes in the file's place, with or without the older copy
    // beside it, and launches.
    void launchWith(const QByteArray& bytes, bool withCopy)
    {
        letGo();
        for (const char* suffix : {"", "-wal", "-shm", ".damaged", ".damaged-wal", ".damaged-shm", ".last-good"})
            QFile::remove(path() + suffix);
        writeAll(path(), bytes);
        if (withCopy)
            writeAll(copyPath(), olderCopy);
        restart();
    }

    struct Survivors {
        int fromFile = 0;
        int fromCopy = 0;
        int total() const { return fromFile + fromCopy; }
    };
    Survivors survivors()
    {
        Survivors s;
        for (int i = 0; i < kNotes; ++i) {
            const QString v = store().stringForKey(noteKey(i));
            s.fromFile += v == noteValue(i, 2) ? 1 : 0;
            s.fromCopy += v == noteValue(i, 1) ? 1 : 0;
        }
        return s;
    }

    // After the recovery the store is a sound one: a new write is saved and
    // read back at the next launch, without another recovery.
    void expectSoundAfterwards()
    {
        ConsoleCapture console;
        store().setInteger(99, "after");
        EXPECT_TRUE(store().flush());
        restart();
        EXPECT_EQ(store().integerForKey("after"), 99);
        EXPECT_FALSE(console.contains("kept aside")) << console.lines().join('\n').toStdString();
        EXPECT_FALSE(console.contains("could not")) << console.lines().join('\n').toStdString();
    }
};

TEST_F(DamagedStoreTest, OnePageOverwrittenAnywhereKeepsEverything)
{
    for (int page = 1; page <= pages.pages; ++page) {
        SCOPED_TRACE(QStringLiteral("page %1 of %2 (%3)")
                         .arg(page)
                         .arg(pages.pages)
                         .arg(pages.owner.value(page, "free"))
                         .toStdString());
        ConsoleCapture console;
        launchWith(withPageOverwritten(file, page, quint32(page)), true);

        const Survivors s = survivors();
        EXPECT_EQ(s.total(), kNotes) << "what the file lost, the copy has";
        EXPECT_TRUE(store().boolForKey(kIntro));
        EXPECT_GE(store().integerForKey(kLaunches), 7);
        EXPECT_GE(store().integerForKey(kPrompts), 3);
        // What the file still reaches is its own, newer value. (An inner page
        // of the table hides every row below it.)
        if (page != 1 && (pages.owner.value(page) != "entries" || pages.entriesOnLeaf.contains(page)))
            EXPECT_GE(s.fromFile, kNotes - pages.entriesOnLeaf.value(page, 0))
                << "only the damaged leaf's rows come from the copy";
        expectSoundAfterwards();
    }
}

TEST_F(DamagedStoreTest, WithoutACopyALeafCostsOnlyItsOwnRows)
{
    for (int page = 1; page <= pages.pages; ++page) {
        const QString owner = pages.owner.value(page, "free");
        // An inner page of the table hides every row below it: only a copy
        // brings those back (see above).
        if (page == 1 || (owner == "entries" && !pages.entriesOnLeaf.contains(page)))
            continue;
        SCOPED_TRACE(QStringLiteral("page %1 (%2)").arg(page).arg(owner).toStdString());
        launchWith(withPageOverwritten(file, page, quint32(page)), false);
        const Survivors s = survivors();
        EXPECT_EQ(s.fromCopy, 0);
        EXPECT_GE(s.fromFile, kNotes - pages.entriesOnLeaf.value(page, 0));
        expectSoundAfterwards();
    }
}

struct CutCase {
    const char* name;
    bool withCopy;
};

class CutStoreTest : public DamagedStoreTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutStoreTest, AFileCutShortIsMadeWholeByTheCopyAndOpensWithoutOne)
{
    const int keptPages = pages.pages * 60 / 100;
    int rowsOnMissingPages = 0;
    for (auto it = pages.entriesOnLeaf.cbegin(); it != pages.entriesOnLeaf.cend(); ++it)
        rowsOnMissingPages += it.key() > keptPages ? it.value() : 0;
    ASSERT_GT(rowsOnMissingPages, 0);

    ConsoleCapture console;
    launchWith(file.left(qsizetype(keptPages) * kPageSize), GetParam().withCopy);
    const Survivors s = survivors();
    // A cut file misses many leaves at once, interleaved in rowid order with
    // the leaves it kept, and its last leaf is gone: the walk still reaches
    // every row on a kept page (the table's inner page lies at the file's
    // start). A walk that stopped at the first missing page, or spent its
    // probes above the last row, would keep far fewer. A cut file is made
    // whole by the last good copy.
    const int rowsOnKeptPages = kNotes - rowsOnMissingPages;
    EXPECT_GE(s.fromFile, rowsOnKeptPages) << "of " << rowsOnKeptPages << " rows on the pages kept";
    if (GetParam().withCopy) {
        EXPECT_EQ(s.total(), kNotes);
        EXPECT_TRUE(store().boolForKey(kIntro));
    }
    EXPECT_TRUE(console.contains("entries carried over")) << console.lines().join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(path() + ".damaged"));
    expectSoundAfterwards();
}

INSTANTIATE_TEST_SUITE_P(Copies, CutStoreTest,
                         ::testing::Values(CutCase{"WithTheLastGoodCopy", true}, CutCase{"WithoutACopy", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DamagedStoreTest, TheCopyIsPrivateAndOnlyReplacedByASoundOne)
{
    restart();
    letGo();
    ASSERT_TRUE(QFile::exists(copyPath())) << "kept when the store was closed";
    EXPECT_EQ(
        QFile(copyPath()).permissions()
            & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
        QFileDevice::Permissions());
    const QByteArray good = readAll(copyPath());

    // A file whose damage went unnoticed while it was open is never taken
    // for the last good one.
    const int leaf = pages.entriesOnLeaf.cbegin().key();
    writeAll(path(), withPageOverwritten(file, leaf, 1));
    QString error;
    EXPECT_FALSE(SqliteSalvage::keepCopy(path(), copyPath(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(copyPath()), good);
    const QStringList left = QDir(QFileInfo(path()).absolutePath()).entryList({"*.tmp*"}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

} // namespace
