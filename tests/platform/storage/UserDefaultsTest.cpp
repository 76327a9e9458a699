/*
 * Exercises the preference store end to end, mostly by writing values, reopening the standard
 * store on the same file with restart(), and checking what comes back. It covers awkward values,
 * lenient and typed readers, counter saturation, file permissions, damaged or unreadable files,
 * and the property list reader. StoreTest gives each test its own TempHome; letGo() points the
 * standard store at a file elsewhere so a test can alter, lock or replace the real file while
 * nothing holds it open. sameValue is the strict comparison behind the round-trip cases, and
 * WithoutFileOverrides drops the process's file-override capabilities so permission cases behave
 * as they would for an ordinary user.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/DefaultsKey.h"
#include "platform/storage/PropertyList.h"
#include "platform/storage/UserDefaults.h"
#include "support/ConsoleCapture.h"
#include "support/TempHome.h"

namespace {

// The bounds that readers and counters clamp to: text such as "99999999999999999999" reads as kMax
// rather than wrapping or failing.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// Kinds and values must both match; NaN equals NaN and -0 is not +0, since
// the point is that what was written comes back bit for bit.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // Comparing kinds first makes an int -7 differ from a qlonglong -7, which is what lets the
    // SmallIntKindBecomesInteger case prove the store converted it.
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        // NaN never equals itself under ==, so two NaNs count as a match here; their payload bits
        // are not compared.
        if (std::isnan(x) || std::isnan(y))
            return std::isnan(x) && std::isnan(y);
        // == treats -0.0 and +0.0 as equal, so the sign bit is checked separately; the
        // NegativeZero case depends on this.
        return x == y && std::signbit(x) == std::signbit(y);
    }
    case QMetaType::QDateTime:
        // QDateTime == compares instants, so a time with an offset would equal its UTC form; also
        // requiring the same timeSpec makes the offset cases prove the store converted to UTC.
        return a.toDateTime() == b.toDateTime() && a.toDateTime().timeSpec() == b.toDateTime().timeSpec();
    case QMetaType::QVariantList: {
        // Lists are compared element by element through sameValue, so nested doubles and dates
        // obey the same strict rules; a size mismatch fails before any element is looked at.
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameValue(x[i], y[i]))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // QVariantMap keys come back sorted, so equal key lists mean the same key set; each value
        // is then compared recursively.
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!sameValue(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    // Invalid and null variants carry no value, so matching kinds is enough; the NullsInAList case
    // relies on this.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return true;
    default:
        // Remaining kinds (text, bytes, flags, integers) use QVariant equality; QString compares
        // UTF-16 units, so lone surrogates and NULs must come back unit for unit.
        return a == b;
    }
}

// Builds a string from exact UTF-16 units, so lone or misordered surrogates, NULs and
// non-characters can be placed in test values.
QString chars(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s.append(QChar(u));
    return s;
}

// Wraps "bottom" once per level, a map at even i and a list at odd i: nested(2) is a list holding
// {"0": "bottom"} and the integer 1, and nested(200) is 200 levels deep.
QVariant nested(int depth)
{
    QVariant v = QStringLiteral("bottom");
    for (int i = 0; i < depth; ++i)
        v = (i % 2) ? QVariant(QVariantList{v, QVariant::fromValue<qlonglong>(i)})
                    : QVariant(QVariantMap{{QString::number(i), v}});
    return v;
}

// All 256 byte values once each, so NUL and high bytes are both in the stored blob.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// A cached collection the size the catalogue really has.
QVariantList collection(int documents, const QString& tag)
{
    // Each document is a map with a generated url and its index as text; at 2000 documents the
    // entry is large, which the damage test needs.
    QVariantList list;
    for (int i = 0; i < documents; ++i)
        list.append(
            QVariantMap{{"url", QString("https://cdn.example/%1/%2.png").arg(tag).arg(i)}, {"no", QString::number(i)}});
    return list;
}

// The store as a fresh launch sees it: the old object saves and goes away.
class StoreTest : public ::testing::Test {
protected:
    // A member, so the temporary home exists before any store call in the test and lasts until the
    // test ends.
    TempHome home;
    UserDefaults& store() { return UserDefaults::standard(); }
    QString path() { return UserDefaults::standardFilePath(); }
    // Reopening on the same path means later reads come from the file, not from the old object's
    // memory.
    void restart() { UserDefaults::resetStandard(path()); }
    // The standard store saves and lets go of the file, as a quit would.
    void letGo() { UserDefaults::resetStandard(m_elsewhere.filePath("other.db")); }

    // Runs SQL straight on the file, as damage from outside would.
    void rawSql(const QString& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
        // Waits up to five seconds for a lock held by another connection instead of failing at
        // once with SQLITE_BUSY.
        sqlite3_busy_timeout(db, 5000);
        char* error = nullptr;
        // sqlite3_exec fills error only on failure; it is printed with the failed expectation and
        // freed afterwards either way.
        EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

private:
    // The folder letGo points the store at; it is per test, so other.db goes away with it.
    QTemporaryDir m_elsewhere;
};

struct AwkwardCase {
    const char* name;
    QVariant stored;
    QVariant expected; // invalid: the stored value itself
};

class AwkwardValueTest : public StoreTest, public ::testing::WithParamInterface<AwkwardCase> {};

TEST_P(AwkwardValueTest, ReadsBackExactlyAfterARestartAndSparesItsNeighbour)
{
    const AwkwardCase& c = GetParam();
    // An invalid expected value means the case must read back exactly what was stored.
    const QVariant expected = c.expected.isValid() ? c.expected : c.stored;
    // Writes on both sides of the awkward value prove that saving it did not disturb its
    // neighbours.
    store().setInteger(41, "sentinel");
    store().setObject(c.stored, "awkward");
    store().setInteger(42, "after");
    // Checked before the restart too, so a value the store changes in memory is told apart from
    // one lost in saving or loading.
    ASSERT_TRUE(sameValue(store().objectForKey("awkward"), expected)) << "before the restart";

    ConsoleCapture console;
    restart();
    EXPECT_EQ(store().integerForKey("sentinel"), 41);
    EXPECT_EQ(store().integerForKey("after"), 42);
    EXPECT_TRUE(sameValue(store().objectForKey("awkward"), expected))
        << "got kind " << store().objectForKey("awkward").typeName();
    // Any console line fails the case: no value here may be reported as damaged or changed.
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
}

// Its -01:00 offset puts the instant one hour later in UTC, past the year 9999, which is why the
// cases expect its UTC form back.
const QDateTime kPastYear9999 = QDateTime::fromString("9999-12-31T23:59:59-01:00", Qt::ISODate);

// Where a case gives a second value the store is expected to change the kind: offsets become UTC
// instants, a day becomes midnight UTC, a string list becomes a plain list, an int becomes a
// 64-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Values, AwkwardValueTest,
    ::testing::Values(
        AwkwardCase{"DateAfterYear9999", kPastYear9999, kPastYear9999.toUTC()},
        AwkwardCase{"DateBeforeYear0", QDateTime(QDate(-44, 3, 15), QTime(12, 0, 0, 7), Qt::UTC), {}},
        AwkwardCase{"DateFarAhead", QDateTime(QDate(275000, 1, 1), QTime(0, 0), Qt::UTC), {}},
        AwkwardCase{"DateWithOffsetIsKeptAsItsInstant",
                    QDateTime(QDate(2024, 1, 1), QTime(1, 0), Qt::OffsetFromUTC, 3600),
                    QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)},
        AwkwardCase{"DayOnly", QDate(2024, 2, 29), QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC)},
        AwkwardCase{"InvalidDate", QDateTime(), {}}, AwkwardCase{"LoneHighSurrogate", chars({0xD800}), {}},
        AwkwardCase{"LoneLowSurrogateInText", chars({'a', 0xDC00, 'b'}), {}},
        AwkwardCase{"SurrogatesInTheWrongOrder", chars({0xDC00, 0xD800}), {}},
        AwkwardCase{"PairedSurrogates", chars({0xD83D, 0xDE00}), {}},
        AwkwardCase{"ControlCharacters", chars({1, 2, 0x1F, 0x7F, 0x85}), {}},
        AwkwardCase{"Nul", chars({'a', 0, 'b', 0}), {}},
        AwkwardCase{"NonCharacters", chars({0xFFFE, 0xFFFF, 0xFDD0}), {}},
        AwkwardCase{"LineEndings", QStringLiteral("a\r\nb\rc\n"), {}}, AwkwardCase{"EmptyText", QString(""), {}},
        AwkwardCase{"LargestInteger", QVariant::fromValue<qlonglong>(kMax), {}},
        AwkwardCase{"SmallestInteger", QVariant::fromValue<qlonglong>(kMin), {}},
        AwkwardCase{"LargestUnsigned", QVariant::fromValue<qulonglong>(std::numeric_limits<quint64>::max()), {}},
        AwkwardCase{"SmallIntKindBecomesInteger", QVariant(int(-7)), QVariant::fromValue<qlonglong>(-7)},
        AwkwardCase{"SmallestDouble", std::numeric_limits<double>::denorm_min(), {}},
        AwkwardCase{"LargestDouble", std::numeric_limits<double>::max(), {}}, AwkwardCase{"NegativeZero", -0.0, {}},
        AwkwardCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), {}},
        AwkwardCase{"Infinity", -std::numeric_limits<double>::infinity(), {}},
        AwkwardCase{"EveryByte", everyByte(), {}}, AwkwardCase{"EmptyBytes", QByteArray(""), {}},
        AwkwardCase{"EmptyList", QVariantList{}, {}}, AwkwardCase{"EmptyMap", QVariantMap{}, {}},
        AwkwardCase{"NullsInAList", QVariantList{QVariant::fromValue(nullptr), QVariant(), false}, {}},
        AwkwardCase{"AwkwardMapKeys",
                    QVariantMap{{"", true}, {chars({0xD800}), "2"}, {chars({'k', 0}), 3.0}, {"\r\n", QVariantList{}}},
                    {}},
        AwkwardCase{"DeeplyNested", nested(200), {}},
        AwkwardCase{"StringListBecomesAList", QStringList{"a", chars({0xDFFF})}, QVariantList{"a", chars({0xDFFF})}},
        AwkwardCase{"CatalogueDocument",
                    QVariantList{QVariantMap{{"url", "https://cdn.example/a.png"},
                                             {"no", chars({'1', 0xD800})},
                                             {"added", kPastYear9999},
                                             {"blob", everyByte()}}},
                    QVariantList{QVariantMap{{"url", "https://cdn.example/a.png"},
                                             {"no", chars({'1', 0xD800})},
                                             {"added", kPastYear9999.toUTC()},
                                             {"blob", everyByte()}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, EveryKindSurvivesARestartAsItself)
{
    // The 250 ms part checks that sub-second precision survives the file, not just whole seconds.
    const QDateTime when(QDate(2024, 3, 1), QTime(8, 30, 15, 250), Qt::UTC);
    store().setBool(false, "flag");
    store().setInteger(1, "count");
    store().setDouble(2.5, "real");
    store().setObject(QString("1"), "text");
    store().setObject(when, "date");
    restart();

    EXPECT_EQ(store().objectForKey("flag"), QVariant(false));
    // setInteger values come back as LongLong, the store's one integer kind.
    EXPECT_EQ(store().objectForKey("count").typeId(), QMetaType::LongLong);
    EXPECT_EQ(store().objectForKey("real"), QVariant(2.5));
    // The text "1" must stay text and not be turned into a number on reload.
    EXPECT_EQ(store().objectForKey("text").typeId(), QMetaType::QString);
    EXPECT_EQ(store().objectForKey("date").toDateTime(), when);
}

TEST_F(StoreTest, RemovalsAndOverwritesSurviveARestart)
{
    store().setInteger(1, "a");
    store().setInteger(2, "b");
    store().setObject(collection(3, "x"), "c");
    store().removeObjectForKey("a");
    store().setObject(QString("two"), "b");
    // Setting an invalid QVariant deletes the key, so after the restart only "b" remains.
    store().setObject(QVariant(), "c"); // no value removes the key
    restart();
    EXPECT_EQ(store().dictionaryRepresentation(), (QVariantMap{{"b", "two"}}));

    // The restart after removeAll shows the clearing was saved, not only done in memory.
    store().removeAll();
    store().setBool(true, "d");
    restart();
    EXPECT_EQ(store().dictionaryRepresentation(), (QVariantMap{{"d", true}}));
}

TEST_F(StoreTest, TypedReadersRefuseOtherKinds)
{
    store().setBool(false, keyText(DefaultsKey::KSKIPINTRO));
    store().setInteger(1, keyText(DefaultsKey::KRATEUSDONE));
    store().setObject(QString("7"), keyText(DefaultsKey::KAPPLAUNCHCOUNT));
    restart();

    // A stored false is still a stored flag.
    EXPECT_EQ(UserDefaultsData::getBool(DefaultsKey::KSKIPINTRO), std::optional<bool>(false));
    // A number is not a flag for the typed reader, but is for the store's own.
    EXPECT_FALSE(UserDefaultsData::getBool(DefaultsKey::KRATEUSDONE).has_value());
    // boolForKey accepts the number 1 as true where the typed getBool refuses it.
    EXPECT_TRUE(store().boolForKey(keyText(DefaultsKey::KRATEUSDONE)));
    // A counter stored as text reads as missing, so the next increment stores 1.
    EXPECT_FALSE(UserDefaultsData::getInt(DefaultsKey::KAPPLAUNCHCOUNT).has_value());
    // Text counts as missing, so the counter restarts from 0 and stores 1, replacing the text.
    EXPECT_EQ(UserDefaultsData::incrementCounter(DefaultsKey::KAPPLAUNCHCOUNT), 1);
    restart();
    EXPECT_EQ(UserDefaultsData::getInt(DefaultsKey::KAPPLAUNCHCOUNT), std::optional<qint64>(1));
}

struct IntegerCase {
    const char* name;
    QVariant stored;
    qint64 expected;
};

TEST_F(StoreTest, IntegerReaderGivesTheNearestIntegerOrZero)
{
    // Text is trimmed and parsed, a fraction in text is cut toward zero ("2.7" gives 2) while a
    // stored double rounds (2.5 gives 3); values past the range clamp to kMax or kMin, and NaN,
    // "inf" and words give 0 while a double negative infinity clamps to kMin.
    const IntegerCase cases[] = {
        {"missing", QVariant(), 0},
        {"text", QString("42"), 42},
        {"text with spaces", QString(" 42 \n"), 42},
        {"text with a fraction", QString("2.7"), 2},
        {"largest as text", QString("9223372036854775807"), kMax},
        {"smallest as text", QString("-9223372036854775808"), kMin},
        {"one past the largest", QString("9223372036854775808"), kMax},
        {"far past the largest", QString("99999999999999999999"), kMax},
        {"far past the smallest", QString("-99999999999999999999"), kMin},
        {"exponent past the range", QString("1e30"), kMax},
        {"negative exponent past the range", QString("-1e300"), kMin},
        {"not a number as text", QString("nan"), 0},
        {"infinity as text", QString("inf"), 0},
        {"words", QString("twelve"), 0},
        {"empty text", QString(""), 0},
        {"huge double", 1e300, kMax},
        {"negative infinity", -std::numeric_limits<double>::infinity(), kMin},
        {"double not a number", std::numeric_limits<double>::quiet_NaN(), 0},
        {"double rounds", 2.5, 3},
        {"unsigned past the range", QVariant::fromValue<qulonglong>(std::numeric_limits<quint64>::max()), kMax},
        {"flag", true, 1},
        {"list", QVariantList{1}, 0},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses the key "n", overwriting the previous case's value, so each read sees
        // only its own case.
        store().setObject(c.stored, "n");
        EXPECT_EQ(store().integerForKey("n"), c.expected);
    }
}

TEST_F(StoreTest, CountersStopAtTheLargestInteger)
{
    store().setInteger(kMax, "n");
    // Incrementing the largest integer stays at kMax instead of wrapping to kMin.
    EXPECT_EQ(store().incrementIntegerForKey("n"), kMax);
    store().setObject(QString("99999999999999999999"), "n");
    EXPECT_EQ(store().incrementIntegerForKey("n"), kMax);
    store().setInteger(kMax, keyText(DefaultsKey::KAPPLAUNCHCOUNT));
    EXPECT_EQ(UserDefaultsData::incrementCounter(DefaultsKey::KAPPLAUNCHCOUNT), kMax);
    store().setObject(QString("5"), "n");
    // Text "5" is parsed, incremented to 6 and stored back as a LongLong, replacing the text.
    EXPECT_EQ(store().incrementIntegerForKey("n"), 6);
    EXPECT_EQ(store().objectForKey("n").typeId(), QMetaType::LongLong);
}

TEST_F(StoreTest, StoreReadersAreLenient)
{
    EXPECT_EQ(store().integerForKey("missing"), 0);
    EXPECT_FALSE(store().boolForKey("missing"));
    store().setInteger(0, "zero");
    // Zero reads as false and any other integer, such as 3, as true.
    EXPECT_FALSE(store().boolForKey("zero"));
    store().setInteger(3, "three");
    EXPECT_TRUE(store().boolForKey("three"));
    EXPECT_EQ(store().integerForKey("three"), 3);
}

TEST_F(StoreTest, FlushedWritesAreInTheFile)
{
    store().setInteger(7, "count");
    ASSERT_TRUE(store().flush());

    sqlite3* db = nullptr;
    // A separate read-only connection sees the row only if flush really committed it to the file
    // and its WAL.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path()).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* row = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM entries WHERE key = 'count'", -1, &row, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(row, 0), 1);
    sqlite3_finalize(row);
    sqlite3_close(db);
}

TEST_F(StoreTest, FilesAreReadableByTheUserOnly)
{
    store().setBool(true, "x");
    ASSERT_TRUE(store().flush());
    const QStringList files = QDir(QFileInfo(path()).absolutePath()).entryList({"preferences.db*"}, QDir::Files);
    // The WAL file must exist after a flush, so the permission loop also covers it.
    EXPECT_TRUE(files.contains("preferences.db-wal")) << files.join(' ').toStdString();
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const auto perms = QFile(QFileInfo(path()).absolutePath() + "/" + name).permissions();
        // Masks out owner and user read and write; any bit left over (group, others, execute)
        // fails the check.
        EXPECT_EQ(
            perms
                & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::Permissions());
    }
}

// A big cached collection is not decoded at start-up: damage inside it only
// shows when it is asked for, and costs only that entry.
TEST_F(StoreTest, ADamagedEntryCostsThatEntryOnly)
{
    store().setInteger(5, "count");
    store().setObject(QString("small"), "victim");
    store().setObject(collection(2000, "animals"), "KANIMALS");
    store().setObject(collection(2000, "flowers"), "KFLOWERS");
    ASSERT_TRUE(store().flush());
    letGo();
    // letGo first so the store holds no connection while the raw updates run; "victim" gets two
    // bytes of garbage and "KANIMALS" keeps its bytes after a replaced first byte.
    rawSql("UPDATE entries SET value = x'ff00' WHERE key = 'victim'");
    rawSql("UPDATE entries SET value = x'ff' || substr(value, 2) WHERE key = 'KANIMALS'");

    ConsoleCapture console;
    restart();
    EXPECT_EQ(store().integerForKey("count"), 5);
    EXPECT_FALSE(store().hasValue("victim"));
    EXPECT_TRUE(console.contains("\"victim\" is damaged"));
    // Start-up must not decode the big collections, so their damage is not yet reported.
    EXPECT_FALSE(console.contains("KANIMALS")) << "start-up left the big values alone";

    EXPECT_EQ(store().objectForKey("KFLOWERS").toList().size(), 2000);
    // Damage shows only at the read: the value is invalid, the damage is logged, and the entry is
    // then gone.
    EXPECT_FALSE(store().objectForKey("KANIMALS").isValid());
    EXPECT_TRUE(console.contains("\"KANIMALS\" is damaged"));
    EXPECT_FALSE(store().hasValue("KANIMALS"));

    // A damaged key can be written again, and the new value survives a restart.
    store().setObject(collection(3, "animals"), "KANIMALS");
    restart();
    EXPECT_EQ(store().objectForKey("KANIMALS").toList().size(), 3);
}

TEST_F(StoreTest, AFileThatIsNoDatabaseIsKeptAsideOnce)
{
    store().setInteger(5, "count");
    letGo();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path() + suffix);
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' carry no SQLite header, so the file cannot open as a database.
        f.write(QByteArray(8192, 'x'));
    }

    ConsoleCapture console;
    restart();
    EXPECT_TRUE(console.contains("kept aside"));
    EXPECT_TRUE(QFile::exists(path() + ".damaged"));
    // letGo closed the store after count was 5, so the last good copy holds that value.
    EXPECT_EQ(store().integerForKey("count"), 5) << "from the copy kept when the store was last closed";
    store().setInteger(1, "count");

    console.clear();
    // Three more launches must each open the fresh file without setting it aside again, leaving a
    // single .damaged file.
    for (int launch = 0; launch < 3; ++launch)
        restart();
    EXPECT_EQ(store().integerForKey("count"), 1);
    EXPECT_FALSE(console.contains("kept aside")) << "the fresh file is a sound one";
    const QStringList aside = QDir(QFileInfo(path()).absolutePath()).entryList({"*damaged*"}, QDir::Files);
    EXPECT_EQ(aside, QStringList{"preferences.db.damaged"});
}

TEST_F(StoreTest, AnOldPropertyListBesideItChangesNothing)
{
    {
        QFile old(QFileInfo(path()).absolutePath() + "/preferences.plist");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // A cut-off property list beside the store; it must be neither imported nor reported.
        old.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>count</key><integer>5");
    }
    ConsoleCapture console;
    restart();
    EXPECT_TRUE(store().isPersistent());
    EXPECT_FALSE(store().hasValue("count"));
    store().setInteger(2, "count");
    restart();
    EXPECT_EQ(store().integerForKey("count"), 2);
    EXPECT_TRUE(console.lines().isEmpty());
}

// Root reads any file; for the length of a test the process gives up that
// power so a file the user may not read behaves as it does for the user.
class WithoutFileOverrides {
public:
    // capget with version 3 fills two data structs covering 64 capabilities; if it fails nothing
    // is dropped and the destructor restores nothing.
    WithoutFileOverrides()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutFileOverrides()
    {
        // Restores only what this object dropped, so a failed capset leaves the capabilities as
        // they were.
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

struct UnreadableCase {
    const char* name;
    // lockOut makes the file unreachable and letIn undoes it before the values are checked again.
    std::function<void(const QString& file)> lockOut;
    std::function<void(const QString& file)> letIn;
};

TEST_F(StoreTest, AFileItCannotReadIsNeverOverwritten)
{
    const auto dirOf = [](const QString& file) { return QFileInfo(file).absolutePath(); };
    const UnreadableCase cases[] = {
        {"file without permissions", [](const QString& f) { QFile::setPermissions(f, {}); },
         [](const QString& f) { QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner); }},
        {"folder without permissions", [&](const QString& f) { QFile::setPermissions(dirOf(f), {}); },
         [&](const QString& f) {
             // The folder needs the execute bit again, or no file inside it can be reached by
             // path.
             QFile::setPermissions(dirOf(f), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
         }},
    };
    for (const UnreadableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh temporary home for each case, set up before path() is read.
        TempHome local;
        const QString file = path();
        store().setInteger(12, keyText(DefaultsKey::KAPPLAUNCHCOUNT));
        store().setBool(true, keyText(DefaultsKey::KSKIPINTRO));
        store().setObject(collection(10, "animals"), keyText(DefaultsKey::KANIMALS));
        letGo();

        // Locked only after letGo, so no open connection bypasses the new permissions.
        c.lockOut(file);
        {
            WithoutFileOverrides asTheUser;
            ConsoleCapture console;
            // A store on a file it cannot read runs in memory only and reports that flush failed.
            UserDefaults locked(file);
            EXPECT_FALSE(locked.isPersistent());
            EXPECT_TRUE(console.contains("kept in memory only"));
            locked.setInteger(1, keyText(DefaultsKey::KAPPLAUNCHCOUNT));
            EXPECT_EQ(locked.integerForKey(keyText(DefaultsKey::KAPPLAUNCHCOUNT)), 1) << "changes still work in memory";
            EXPECT_FALSE(locked.flush());
        }
        c.letIn(file);

        // The earlier values are intact once access returns, proving the locked store never wrote
        // over the file.
        UserDefaults again(file);
        EXPECT_EQ(again.integerForKey(keyText(DefaultsKey::KAPPLAUNCHCOUNT)), 12);
        EXPECT_TRUE(again.boolForKey(keyText(DefaultsKey::KSKIPINTRO)));
        EXPECT_EQ(again.objectForKey(keyText(DefaultsKey::KANIMALS)).toList().size(), 10);
    }
}

TEST_F(StoreTest, AFolderInTheFilesPlaceIsLeftAlone)
{
    letGo();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path() + suffix);
    // A folder with a child sits where the file belongs; the store must not remove it.
    ASSERT_TRUE(QDir().mkpath(path() + "/inside"));
    ConsoleCapture console;
    UserDefaults blocked(path());
    EXPECT_FALSE(blocked.isPersistent());
    blocked.setInteger(1, "count");
    EXPECT_EQ(blocked.integerForKey("count"), 1);
    EXPECT_TRUE(QFileInfo(path() + "/inside").isDir());
    EXPECT_TRUE(console.contains("kept in memory only"));
}

TEST(PropertyListTest, RejectsMalformedDocuments)
{
    // Each must give no value: empty input, a plist with no value, a non-numeric integer, a dict
    // value without a key, a key without a value, an unknown element.
    const char* bad[] = {
        "",
        "<plist version=\"1.0\"></plist>",
        "<plist><integer>abc</integer></plist>",
        "<plist><dict><integer>1</integer></dict></plist>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><unknown/></plist>",
    };
    for (const char* text : bad)
        EXPECT_FALSE(PropertyList::read(QByteArray(text)).has_value()) << text;
}

} // namespace
