// The catalogue reader over a scripted database: validity, order, cache.
#include <gtest/gtest.h>

#include <QDateTime>

#include "core/DefaultsKey.h"
#include "core/FirebaseManager.h"
#include "platform/base/MainQueue.h"
#include "platform/services/DocumentDatabaseDouble.h"
#include "platform/storage/UserDefaults.h"
#include "support/ConsoleCapture.h"
#include "support/TempHome.h"

namespace {

using Reply = DocumentDatabaseDouble::Reply;

// Builds one document with the two fields the catalogue reads; no is taken as a QVariant so tests
// can pass text, a number or the database null.
QVariantMap drawing(const QString& url, const QVariant& no)
{
    return {{"url", url}, {"no", no}};
}

// A null category gives an empty list, so a test expecting no drawings compares equal to an empty
// expectation.
QStringList urlsOf(const CategoryModelPtr& category)
{
    QStringList urls;
    if (category)
        for (const auto& d : category->drawingArray)
            urls << d->url;
    return urls;
}

class FirebaseManagerTest : public ::testing::Test {
protected:
    // Reads "Animals" with the given reply and returns what the completion got.
    CategoryModelPtr fetchAnimals(const Reply& reply, int* calls = nullptr)
    {
        // The double answers each read from the reply set for that collection name, so the reply
        // must be in place before the fetch starts.
        database->setReply("Animals", reply);
        CategoryModelPtr result;
        int count = 0;
        manager.fetchAnimals([&](CategoryModelPtr category) {
            result = std::move(category);
            ++count;
        });
        // The completion is not run inside the fetch call; runPending lets the queued work run.
        // When calls is null, exactly one completion is required; otherwise the caller checks the
        // count.
        clock.runPending();
        if (calls)
            *calls = count;
        else
            EXPECT_EQ(count, 1);
        return result;
    }

    // Reads the raw stored value, so tests can check the cached form without going through the
    // manager's decoders.
    QVariant stored(const QString& key) { return UserDefaults::standard().objectForKey(key); }

    TempHome home;
    ManualClock clock;
    std::shared_ptr<DocumentDatabaseDouble> database = std::make_shared<DocumentDatabaseDouble>();
    // The manager shares the database double, so replies the test sets on database are what the
    // manager reads.
    FirebaseManager manager{database};
};

// ---- order -----------------------------------------------------------------

struct OrderCase {
    const char* name;
    QList<QPair<QString, QString>> documents; // url, no
    QStringList expectedUrls;
    // Lets gtest print a case by its name in failure messages instead of dumping its fields.
    friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

// Forty documents alternating "1" and "0": enough for a sort that is not
// stable to reorder equal ones.
OrderCase manyEqualNumbers()
{
    OrderCase c{"many_equal_numbers_keep_database_order", {}, {}};
    QStringList ones;
    for (int i = 0; i < 40; ++i) {
        const QString url = QString("d%1").arg(i);
        // Odd indexes get "1" and even indexes "0", so for example d0 is "0" and d1 is "1".
        c.documents.append({url, i % 2 ? "1" : "0"});
        (i % 2 ? ones : c.expectedUrls) << url;
    }
    // Zeros sort first, so the expected order is d0, d2, ..., d38 followed by d1, d3, ..., d39,
    // with each group in database order.
    c.expectedUrls << ones;
    return c;
}

class DrawingOrder : public FirebaseManagerTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(DrawingOrder, FreshAndCachedDrawingsComeInNumericStableOrder)
{
    QList<QVariantMap> docs;
    for (const auto& [url, no] : GetParam().documents)
        docs << drawing(url, no);

    const CategoryModelPtr fresh = fetchAnimals(Reply::documents(docs));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(urlsOf(fresh), GetParam().expectedUrls);

    // The cache, read back as a restart would, rebuilds the very same order.
    UserDefaults::standard().reload();
    // The first entry of drawingCollections is Animals, the same collection fetchAnimals read.
    const CategoryModelPtr cached = FirebaseManager::cachedCategory(FirebaseManager::drawingCollections().at(0));
    EXPECT_EQ(urlsOf(cached), GetParam().expectedUrls);
}

// Numbers are read as whole 64-bit integers with an optional sign, and anything else counts as 0:
// empty text, letters, a fraction, a leading space or a value past the 64-bit range. The
// unreadable case therefore gives minus2 (-2), then its five zeros in database order, then one (1)
// and plus4 (4). In the large-value case huge counts as 0 and sorts before one, while the largest
// 64-bit value still parses and sorts last.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, DrawingOrder,
    ::testing::Values(
        OrderCase{"numeric_not_textual", {{"ten", "10"}, {"nine", "9"}, {"one", "1"}}, {"one", "nine", "ten"}},
        OrderCase{"unreadable_numbers_count_as_zero",
                  {{"one", "1"},
                   {"empty", ""},
                   {"x1", "x1"},
                   {"frac", "1.5"},
                   {"space3", " 3"},
                   {"minus2", "-2"},
                   {"plus4", "+4"}},
                  {"minus2", "empty", "x1", "frac", "space3", "one", "plus4"}},
        OrderCase{"equal_numbers_keep_database_order",
                  {{"a", "2"}, {"b", "1"}, {"c", "2"}, {"d", "1"}},
                  {"b", "d", "a", "c"}},
        OrderCase{"too_large_for_64_bits_is_zero",
                  {{"one", "1"}, {"huge", "99999999999999999999"}, {"max", "9223372036854775807"}},
                  {"huge", "one", "max"}},
        manyEqualNumbers()),
    [](const auto& info) { return std::string(info.param.name); });

// ---- validity and the cache --------------------------------------------------

struct CacheCase {
    const char* name;
    QList<QVariantMap> documents;
    QStringList expectedUrls; // empty: no category
    friend void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }
};

class DocumentValidity : public FirebaseManagerTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(DocumentValidity, SkipsInvalidDocumentsButCachesEveryDocument)
{
    const CategoryModelPtr category = fetchAnimals(Reply::documents(GetParam().documents));
    // An empty expectation stands for a null category, which the completion receives when no
    // document is valid, an empty collection included.
    if (GetParam().expectedUrls.isEmpty()) {
        EXPECT_FALSE(category);
    } else {
        ASSERT_TRUE(category);
        EXPECT_EQ(category->title, "Animals");
        EXPECT_FALSE(category->isSelected);
        EXPECT_EQ(urlsOf(category), GetParam().expectedUrls);
    }

    // Every document is cached, in the database's order, with its own kinds,
    // and survives a restart of the store.
    UserDefaults::standard().reload();
    // The cache holds every document as received, valid or not, and its length must equal what the
    // database returned.
    const auto cached = UserDefaultsData::getDictionaryArray(DefaultsKey::KANIMALS);
    ASSERT_TRUE(cached.has_value());
    ASSERT_EQ(cached->size(), GetParam().documents.size());
    for (qsizetype i = 0; i < cached->size(); ++i) {
        const QVariantMap& original = GetParam().documents.at(i);
        for (auto it = original.cbegin(); it != original.cend(); ++it) {
            const QVariant kept = cached->at(i).value(it.key());
            // Only whether each field is text is compared, so a number must not become text after
            // the round trip through the store, and text must stay text.
            EXPECT_EQ(DocumentValues::isText(kept), DocumentValues::isText(*it)) << it.key().toStdString();
        }
    }
    // ...and a rebuild from it finds the same drawings.
    EXPECT_EQ(FirebaseManager::drawingsFromDocuments(*cached).size(), GetParam().expectedUrls.size());
}

// A document is kept only when url and no are both text; a number-typed no, a null, a flag or a
// missing url skips it. The empty-text case shows the test is on the kind of the value, not its
// content.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, DocumentValidity,
    ::testing::Values(
        CacheCase{
            "number_typed_no_is_skipped", {drawing("a", QVariant::fromValue<qlonglong>(1)), drawing("b", "2")}, {"b"}},
        CacheCase{"all_without_url_give_no_category", {{{"no", "1"}}, {{"no", "2"}, {"title", "x"}}}, {}},
        CacheCase{"empty_collection_gives_no_category", {}, {}},
        CacheCase{"empty_texts_are_valid", {drawing("", ""), drawing("b", "1")}, {"", "b"}},
        CacheCase{"null_and_flag_values_are_not_text",
                  {drawing("a", DocumentValues::null()), {{"url", true}, {"no", "1"}}, drawing("c", "3")},
                  {"c"}},
        CacheCase{"extra_fields_are_kept",
                  {{{"url", "a"}, {"no", "1"}, {"author", "me"}, {"size", QVariant::fromValue<qlonglong>(3)}}},
                  {"a"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirebaseManagerTest, CachedNumberStaysANumberAndNullStaysNonText)
{
    fetchAnimals(Reply::documents(
        {drawing("a", QVariant::fromValue<qlonglong>(7)), drawing(QString(), DocumentValues::null())}));
    UserDefaults::standard().reload();
    const QVariantList cached = stored("KANIMALS").toList();
    ASSERT_EQ(cached.size(), 2);
    // A 64-bit number is stored as a LongLong, and the database null is stored as a map holding
    // nullValue true, not as an empty variant.
    EXPECT_EQ(cached.at(0).toMap().value("no").typeId(), QMetaType::LongLong);
    EXPECT_EQ(cached.at(0).toMap().value("no").toLongLong(), 7);
    EXPECT_EQ(cached.at(1).toMap().value("no").toMap(), (QVariantMap{{"nullValue", true}}));
}

// ---- failures ----------------------------------------------------------------

TEST_F(FirebaseManagerTest, FailedReadLogsOneLineAndKeepsThePreviousCache)
{
    // The first read leaves a baseline cache that the failing reads below must not touch.
    fetchAnimals(Reply::documents({drawing("old", "1")}));
    const QVariant before = stored("KANIMALS");

    ConsoleCapture console;
    // The newline in the error becomes a space, so one console line is written, and the completion
    // receives a null category.
    EXPECT_FALSE(fetchAnimals(Reply::failure("Permission denied\non Animals")));
    EXPECT_EQ(console.lines(), QStringList{"Permission denied on Animals"});
    EXPECT_EQ(stored("KANIMALS"), before);

    // Neither an answer nor an error: nothing stored, nothing logged.
    console.clear();
    EXPECT_FALSE(fetchAnimals(Reply::nothing()));
    EXPECT_TRUE(console.lines().isEmpty());
    EXPECT_EQ(stored("KANIMALS"), before);
}

TEST_F(FirebaseManagerTest, CompletionRunsOnceAfterTheCallReturnsAndAfterTheCacheIsWritten)
{
    database->setReply("Tattoo", Reply::documents({drawing("t", "1")}));
    int calls = 0;
    bool cachedWhenCalled = false;
    manager.fetchTattoo([&](CategoryModelPtr) {
        ++calls;
        cachedWhenCalled = UserDefaultsData::getDictionaryArray(DefaultsKey::KTATTOO).has_value();
    });
    // Zero right after the call shows the completion waits for the queue. Advancing the clock
    // afterwards checks that it does not run a second time.
    EXPECT_EQ(calls, 0);
    clock.runPending();
    clock.advance(10);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(cachedWhenCalled);
}

TEST_F(FirebaseManagerTest, OverlappingReadsOfOneCollectionLeaveTheLastCompleted)
{
    // Holding replies lets both reads be in flight before either is answered; they are released in
    // reverse, and the cache must end with the reply released last, "First".
    database->setHoldReplies(true);
    int answers = 0;
    manager.fetchAIDrawCategories([&](auto) { ++answers; });
    manager.fetchAIDrawCategories([&](auto) { ++answers; });
    ASSERT_EQ(database->pendingCount(), 2);

    const QVariantMap first{{"url", "u1"}, {"no", "1"}, {"title", "First"}};
    const QVariantMap second{{"url", "u2"}, {"no", "1"}, {"title", "Second"}};
    database->release("AI Draw Categories", Reply::documents({second}));
    database->release("AI Draw Categories", Reply::documents({first}));
    EXPECT_EQ(answers, 2);
    const auto cached = FirebaseManager::cachedAIDrawCategories();
    ASSERT_TRUE(cached && cached->size() == 1);
    EXPECT_EQ(cached->at(0)->title, "First");
}

// ---- the ten operations ---------------------------------------------------------

struct OperationCase {
    // A pointer to the member fetch lets one loop call each operation on the same manager.
    void (FirebaseManager::*fetch)(FirebaseManager::CategoryCompletion);
    const char* collection;
    const char* key;
};

TEST_F(FirebaseManagerTest, EachDrawingOperationReadsItsCollectionAndCachesUnderItsKey)
{
    const QList<OperationCase> cases{
        {&FirebaseManager::fetchAnimals, "Animals", "KANIMALS"},
        {&FirebaseManager::fetchAnimeCharacters, "Anime Characters", "KANIMECHARACTERS"},
        {&FirebaseManager::fetchBuildings, "Buildings", "KBUILDINGS"},
        {&FirebaseManager::fetchColorful, "Colorful", "KCOLORFUL"},
        {&FirebaseManager::fetchDoodles, "Doodles", "KDOODLES"},
        {&FirebaseManager::fetchFaceObjects, "Face Objects", "KFACEOBJECTS"},
        {&FirebaseManager::fetchFlowers, "Flowers", "KFLOWERS"},
        {&FirebaseManager::fetchSimpleDrawings, "Simple Drawings", "KSIMPLEDRAWING"},
        {&FirebaseManager::fetchTattoo, "Tattoo", "KTATTOO"},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.collection);
        database->setReply(c.collection, Reply::documents({drawing(QString("%1.png").arg(c.collection), "1")}));
        CategoryModelPtr result;
        (manager.*c.fetch)([&](CategoryModelPtr category) { result = std::move(category); });
        clock.runPending();
        // The last request the double recorded shows which collection this operation read.
        EXPECT_EQ(database->requests().last(), c.collection);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->title, c.collection);
        EXPECT_EQ(stored(c.key).toList().size(), 1);
    }
    // The names and keys the catalogue screen rebuilds from are the same ones.
    ASSERT_EQ(FirebaseManager::drawingCollections().size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(FirebaseManager::drawingCollections().at(i).name, cases.at(i).collection);
        EXPECT_EQ(keyText(FirebaseManager::drawingCollections().at(i).key), cases.at(i).key);
    }
}

TEST_F(FirebaseManagerTest, AIDrawCategoriesNeedAllThreeTextsAndComeSorted)
{
    // Categories need url, no and title all as text, so b, with no title, is dropped. d's "x"
    // counts as 0, giving the order d (0), c (2), a (10), while all four documents are still
    // cached.
    database->setReply("AI Draw Categories",
                       Reply::documents({{{"url", "a"}, {"no", "10"}, {"title", "Anime"}},
                                         {{"url", "b"}, {"no", "2"}},
                                         {{"url", "c"}, {"no", "2"}, {"title", "Cartoon"}},
                                         {{"url", "d"}, {"no", "x"}, {"title", "Sketch"}}}));
    QStringList titles;
    manager.fetchAIDrawCategories([&](QList<AIDrawCategoryModelPtr> list) {
        for (const auto& c : list)
            titles << c->title;
    });
    clock.runPending();
    EXPECT_EQ(titles, (QStringList{"Sketch", "Cartoon", "Anime"}));
    EXPECT_EQ(stored("KAIDRAWCATEGORY").toList().size(), 4);

    // A failure gives an empty list and leaves the cache alone.
    ConsoleCapture console;
    database->setReply("AI Draw Categories", Reply::failure("offline"));
    int calls = 0;
    qsizetype size = -1;
    // A failed read still calls the completion once, with an empty list; the error is logged and
    // the four cached documents remain.
    manager.fetchAIDrawCategories([&](QList<AIDrawCategoryModelPtr> list) {
        ++calls;
        size = list.size();
    });
    clock.runPending();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(console.lines(), QStringList{"offline"});
    EXPECT_EQ(stored("KAIDRAWCATEGORY").toList().size(), 4);
}

TEST_F(FirebaseManagerTest, CacheRebuildDistinguishesNoListFromAnEmptyOne)
{
    const auto& animals = FirebaseManager::drawingCollections().at(0);
    // With nothing stored, both rebuilds report nothing at all, which differs from the empty but
    // present results below.
    EXPECT_FALSE(FirebaseManager::cachedCategory(animals));
    EXPECT_FALSE(FirebaseManager::cachedAIDrawCategories().has_value());

    UserDefaults::standard().setObject(QVariantList(), "KANIMALS");
    UserDefaults::standard().setObject(QVariantList(), "KAIDRAWCATEGORY");
    const CategoryModelPtr empty = FirebaseManager::cachedCategory(animals);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->title, "Animals");
    EXPECT_TRUE(empty->drawingArray.isEmpty());
    ASSERT_TRUE(FirebaseManager::cachedAIDrawCategories().has_value());
    EXPECT_TRUE(FirebaseManager::cachedAIDrawCategories()->isEmpty());

    // Something other than a list of maps reads as no list.
    UserDefaults::standard().setObject("not a list", "KANIMALS");
    EXPECT_FALSE(FirebaseManager::cachedCategory(animals));
}

} // namespace
