// The settings store's bound on one value: a value past it is refused on the
// way in, and one an older version left in the file reads as missing and goes.
#include <gtest/gtest.h>

#include <QFile>

#include <sqlite3.h>

#include "platform/storage/UserDefaults.h"
#include "platform/storage/UserDefaultsCodec.h"
#include "support/ConsoleCapture.h"
#include "support/TempHome.h"

namespace {

// A list of texts whose stored form is about `bytes` long.
QVariantList valueOfAbout(qint64 bytes)
{
    QVariantList list;
    const QString chunk(1000, u'n');
    // Each pass adds a 1000-character text and counts 1003 bytes, three more than its characters,
    // so bytes = 10,000 gives ten texts (made = 0, 1003, …, 9027). The count is only an estimate;
    // the tests check the real encoded size before relying on it.
    for (qint64 made = 0; made < bytes; made += chunk.size() + 3)
        list.append(chunk);
    return list;
}

// Each test uses the standard store inside a temporary home, so it never touches the user's real
// settings.
class StoreValueBoundTest : public ::testing::Test {
protected:
    TempHome home;
    UserDefaults& store() { return UserDefaults::standard(); }
    QString path() { return UserDefaults::standardFilePath(); }
    // Reopens the standard store on the same file, so what a test reads next comes from disk.
    // Anything not yet flushed is not part of that read.
    void restart() { UserDefaults::resetStandard(path()); }

    // Counts the key's rows by opening the file directly with SQLite, bypassing the store. It
    // returns -1 if the query yields no row.
    qint64 rowCount(const char* key)
    {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM entries WHERE key = ?1", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
        const qint64 count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    }
};

TEST_F(StoreValueBoundTest, AValuePastTheBoundIsRefusedAndWhatTheKeyHeldStays)
{
    store().setObject(QVariantList{QString("earlier")}, "KANIMALS");
    // Sizes are 64 KB on each side of the bound. The two asserts below check the real encoded
    // sizes, so the test does not depend on the estimate in valueOfAbout.
    const QVariantList fits = valueOfAbout(UserDefaults::maxValueBytes - 64 * 1024);
    const QVariantList past = valueOfAbout(UserDefaults::maxValueBytes + 64 * 1024);
    ASSERT_LE(UserDefaultsCodec::encode(fits).size(), UserDefaults::maxValueBytes);
    ASSERT_GT(UserDefaultsCodec::encode(past).size(), UserDefaults::maxValueBytes);

    ConsoleCapture console;
    // The refused value must not replace or remove "earlier".
    store().setObject(past, "KANIMALS");
    EXPECT_TRUE(console.contains("User defaults: the value for \"KANIMALS\" is larger than 8 MB and is not stored."))
        << console.lines().join('\n').toStdString();
    EXPECT_EQ(store().objectForKey("KANIMALS").toList(), QVariantList{QString("earlier")});

    store().setObject(fits, "KFLOWERS");
    // The flush is needed before restart so that KFLOWERS reaches the file and its size is checked
    // from disk.
    ASSERT_TRUE(store().flush());
    restart();
    EXPECT_EQ(store().objectForKey("KANIMALS").toList(), QVariantList{QString("earlier")});
    EXPECT_EQ(store().objectForKey("KFLOWERS").toList().size(), fits.size()) << "a value just inside the bound is kept";
}

TEST_F(StoreValueBoundTest, AnOversizedValueLeftInTheFileReadsAsMissingAndIsRemoved)
{
    store().setInteger(3, "count");
    store().setObject(QVariantList{QString("small")}, "KTATTOO");
    ASSERT_TRUE(store().flush());
    UserDefaults::resetStandard(home.path() + "/elsewhere.db");

    // What an older version wrote: one big collection, straight into the file.
    const QByteArray big = UserDefaultsCodec::encode(valueOfAbout(UserDefaults::maxValueBytes + 1024 * 1024));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO entries(key, format, value) VALUES('KANIMALS', 1, ?1)", -1, &insert,
                       nullptr);
    // SQLITE_STATIC is valid here because `big` outlives both the step and the finalize.
    sqlite3_bind_blob64(insert, 1, big.constData(), sqlite3_uint64(big.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    // Confirms the oversized row really is in the file before the store reads it.
    ASSERT_EQ(rowCount("KANIMALS"), 1);

    ConsoleCapture console;
    // The restart loads the file that holds the oversized row, alongside the two ordinary entries
    // that must survive it.
    restart();
    EXPECT_TRUE(
        console.contains("User defaults entry \"KANIMALS\" is larger than 8 MB; it reads as missing and is removed."))
        << console.lines().join('\n').toStdString();
    EXPECT_FALSE(store().hasValue("KANIMALS"));
    EXPECT_FALSE(store().objectForKey("KANIMALS").isValid());
    EXPECT_EQ(store().integerForKey("count"), 3);
    EXPECT_EQ(store().objectForKey("KTATTOO").toList(), QVariantList{QString("small")});
    // The oversized row leaves the file only once the store saves, which the zero count below
    // checks.
    ASSERT_TRUE(store().flush());
    EXPECT_EQ(rowCount("KANIMALS"), 0);
}

} // namespace
