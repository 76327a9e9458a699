/*
 * Tests the UserDefaults store: each value kind keeps its exact type across a reload, the typed
 * UserDefaultsData readers refuse values of another kind while the store's own readers convert
 * leniently, an unreadable file is moved aside and the store starts empty, and the file is closed
 * to group and others; PropertyList is checked to reject malformed documents. TempHome gives each
 * test its own home, and restart reloads the shared standard store from its file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/DefaultsKey.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/ConsoleCapture.h"
#include "support/TempHome.h"

namespace {

class TypedStoreTest : public ::testing::Test {
protected:
    TempHome home;
    UserDefaults& store() { return UserDefaults::standard(); }
    void restart() { store().reload(); }
};

TEST_F(TypedStoreTest, EveryKindSurvivesARestartAsItself)
{
    // Milliseconds and UTC make the date round-trip to the exact instant, not just the second.
    const QDateTime when(QDate(2024, 3, 1), QTime(8, 30, 15, 250), Qt::UTC);
    QVariantMap doc{{"url", "qrc:/a.png"}, {"no", qlonglong(3)}, {"ok", true}};
    store().setBool(false, "flag");
    store().setInteger(1, "count");
    // The lowest qint64 must come back unchanged, which a double or a 32-bit value could not hold.
    store().setInteger(std::numeric_limits<qint64>::min(), "min");
    store().setDouble(2.5, "real");
    store().setObject(QString("1"), "text");
    store().setObject(when, "date");
    // A list of maps checks that types survive inside nested containers, where a qlonglong and a
    // bool must not turn into text.
    store().setObject(QVariantList{doc, doc}, "docs");
    restart();

    EXPECT_EQ(store().objectForKey("flag").typeId(), QMetaType::Bool);
    EXPECT_EQ(store().objectForKey("count").typeId(), QMetaType::LongLong);
    EXPECT_EQ(store().objectForKey("min").toLongLong(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(store().objectForKey("real").toDouble(), 2.5);
    EXPECT_EQ(store().objectForKey("text").typeId(), QMetaType::QString);
    EXPECT_EQ(store().objectForKey("date").toDateTime(), when);
    const QVariantList docs = store().objectForKey("docs").toList();
    ASSERT_EQ(docs.size(), 2);
    EXPECT_EQ(docs[1].toMap().value("no").typeId(), QMetaType::LongLong);
    EXPECT_EQ(docs[1].toMap().value("ok").typeId(), QMetaType::Bool);
}

TEST_F(TypedStoreTest, TypedReadersRefuseOtherKinds)
{
    store().setBool(false, keyText(DefaultsKey::KSKIPINTRO));
    store().setInteger(1, keyText(DefaultsKey::KRATEUSDONE));
    store().setObject(QString("7"), keyText(DefaultsKey::KAPPLAUNCHCOUNT));
    restart();

    // A stored false is still a stored flag.
    EXPECT_EQ(UserDefaultsData::getBool(DefaultsKey::KSKIPINTRO), std::optional<bool>(false));
    // A number is not a flag for the typed reader, but is for the store's own.
    EXPECT_FALSE(UserDefaultsData::getBool(DefaultsKey::KRATEUSDONE).has_value());
    EXPECT_TRUE(store().boolForKey(keyText(DefaultsKey::KRATEUSDONE)));
    // A counter stored as text reads as missing, so the next increment stores 1.
    EXPECT_FALSE(UserDefaultsData::getInt(DefaultsKey::KAPPLAUNCHCOUNT).has_value());
    // The text value counts as missing, so incrementing starts from 0 and stores 1, which reloads
    // as an integer.
    EXPECT_EQ(UserDefaultsData::incrementCounter(DefaultsKey::KAPPLAUNCHCOUNT), 1);
    restart();
    EXPECT_EQ(UserDefaultsData::getInt(DefaultsKey::KAPPLAUNCHCOUNT), std::optional<qint64>(1));
}

TEST_F(TypedStoreTest, StoreReadersAreLenient)
{
    EXPECT_EQ(store().integerForKey("missing"), 0);
    EXPECT_FALSE(store().boolForKey("missing"));
    store().setInteger(0, "zero");
    // boolForKey reads a number as true when nonzero: 0 is false, 3 is true.
    EXPECT_FALSE(store().boolForKey("zero"));
    store().setInteger(3, "three");
    EXPECT_TRUE(store().boolForKey("three"));
    EXPECT_EQ(store().integerForKey("three"), 3);
}

TEST_F(TypedStoreTest, CorruptFileIsKeptAsideAndTheStoreStartsEmpty)
{
    store().setInteger(5, "count");
    const QString path = store().filePath();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The document stops inside the integer, so it cannot be parsed.
        f.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>count</key><integer>5");
    }
    ConsoleCapture console;
    restart();
    EXPECT_FALSE(store().hasValue("count"));
    EXPECT_TRUE(console.contains("kept aside"));
    // The bad file is gone from its path after the reload, and a value written afterwards survives
    // the next reload.
    EXPECT_FALSE(QFile::exists(path));
    store().setInteger(1, "count");
    restart();
    EXPECT_EQ(store().integerForKey("count"), 1);
}

TEST_F(TypedStoreTest, FileIsReadableByTheUserOnly)
{
    store().setBool(true, "x");
    const auto perms = QFile(store().filePath()).permissions();
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

TEST(PropertyListTest, RejectsMalformedDocuments)
{
    // Each text breaks one rule: empty input, a plist with no value, an integer that is not a
    // number, a dict value with no key, a key with no value, and an unknown element.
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
