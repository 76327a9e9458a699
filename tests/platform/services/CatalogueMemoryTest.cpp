// What a catalogue costs in memory and in the store: collections whose
// documents are small on the wire but large once decoded (fields full of
// nulls), read through a real socket, and what the cache keeps of them.
#include <gtest/gtest.h>

#include <QUrlQuery>
#include <memory>

#include "core/FirebaseManager.h"
#include "platform/services/DocumentDatabaseRest.h"
#include "platform/storage/UserDefaults.h"
#include "platform/storage/UserDefaultsCodec.h"
#include "support/ConsoleCapture.h"
#include "support/LocalHttpServer.h"
#include "support/TempHome.h"

namespace {

// Path of a collection under project demo's default database; the name is percent-encoded so the
// route matches the request path.
QByteArray collectionPath(const QByteArray& collection)
{
    return "/v1/projects/demo/databases/(default)/documents/" + QUrl::toPercentEncoding(collection);
}

// One drawing whose "extra" field holds `nulls` nulls (18 bytes each on the
// wire); `url` overrides its address.
QByteArray document(int no, int nulls, const QByteArray& url = {})
{
    QByteArray values;
    // Each null is 18 bytes plus a comma, so 19 per entry covers the list: 800 nulls take 800 * 19
    // - 1 = 15199 bytes.
    values.reserve(nulls * 19);
    for (int i = 0; i < nulls; ++i)
        values += i ? ",{\"nullValue\":null}" : "{\"nullValue\":null}";
    // With no url given, the address is built from the number, so document 7 gets an address
    // ending in 7.png.
    const QByteArray address = url.isEmpty() ? "https://img/" + QByteArray::number(no) + ".png" : url;
    // Each field is nested as the REST wire format types it: url and no as strings, extra as an
    // array of nulls.
    return R"({"fields": {"url": {"stringValue": ")" + address + R"("}, "no": {"stringValue": ")"
        + QByteArray::number(no) + R"("}, "extra": {"arrayValue": {"values": [)" + values + "]}}}}";
}

// Numbers the documents from first to first + count - 1; nextPageToken is added only for a
// non-empty token, so its absence marks the last page.
QByteArray page(int first, int count, int nulls, const QByteArray& token)
{
    QByteArrayList documents;
    for (int i = 0; i < count; ++i)
        documents << document(first + i, nulls);
    QByteArray body = "{\"documents\": [" + documents.join(',') + "]";
    if (!token.isEmpty())
        body += ", \"nextPageToken\": \"" + token + "\"";
    return body + "}";
}

// `pages` pages of `perPage` documents, each with `nulls` nulls.
LocalHttpServer::Handler pagedCollection(int pages, int perPage, int nulls)
{
    return [=](const LocalHttpServer::Request& request) {
        // The path gets a dummy scheme and host so QUrl can parse its query; the first request has
        // no pageToken, which toInt turns into 0.
        const int n =
            QUrlQuery(QUrl::fromEncoded("http://x" + request.path).query()).queryItemValue("pageToken").toInt();
        // For 4 pages of 20, token 2 serves documents 40 to 59 with next token 3, and token 3
        // serves 60 to 79 with no next token.
        const QByteArray next = n + 1 < pages ? QByteArray::number(n + 1) : QByteArray();
        return LocalHttpServer::json(200, page(n * perPage, perPage, nulls, next));
    };
}

// One mebibyte, 1048576 bytes, the unit of the bounds below.
constexpr qint64 MB = 1024 * 1024;

// Shared between the test and the read's callback, so it outlives whichever finishes last; done
// tells the wait that the callback ran.
struct Outcome {
    std::optional<QuerySnapshot> answer;
    std::optional<DocumentDatabaseError> error;
    bool done = false;
};

struct DecodedBoundCase {
    const char* name;
    QList<QByteArray> collections; // read side by side, each served the same
    int pages, perPage, nulls;
    // maxDecoded bounds one read's decoded documents; maxInFlight bounds all the reads of one
    // database together.
    qint64 maxDecoded, maxInFlight;
    int failures; // reads expected to fail
    QString expectedInError;
    friend void PrintTo(const DecodedBoundCase& c, std::ostream* os) { *os << c.name; }
};

class DecodedBoundTest : public ::testing::TestWithParam<DecodedBoundCase> {
protected:
    TempHome home;
    LocalHttpServer server;
};

TEST_P(DecodedBoundTest, ReadsPastTheDecodedBoundFailAndGiveTheirMemoryBack)
{
    // In the first case, 20 documents of about 26 KB make roughly 520 KB a page, so the 1 MB bound
    // is passed before all 4 pages are read and the one read fails.
    const DecodedBoundCase& c = GetParam();
    DocumentDatabaseRest::Options options;
    options.baseUrl = server.baseUrl();
    options.projectId = "demo";
    options.maxDecodedBytes = c.maxDecoded;
    options.maxDecodedBytesInFlight = c.maxInFlight;
    DocumentDatabaseRest db(options);

    QList<std::shared_ptr<Outcome>> outcomes;
    // Every collection is routed and its read started before any waiting, so the reads overlap and
    // share the in-flight bound.
    for (const QByteArray& collection : c.collections) {
        server.route("GET", collectionPath(collection), pagedCollection(c.pages, c.perPage, c.nulls));
        auto outcome = std::make_shared<Outcome>();
        outcomes << outcome;
        // The callback holds its Outcome by shared pointer, not by reference into the list.
        db.getDocuments(QString::fromUtf8(collection), [outcome](const auto& answer, const auto& error) {
            outcome->answer = answer;
            outcome->error = error;
            outcome->done = true;
        });
    }
    // Waits up to 30 s until every callback has run, failed or not.
    ASSERT_TRUE(LocalHttpServer::waitUntil(
        [&] { return std::all_of(outcomes.cbegin(), outcomes.cend(), [](const auto& o) { return o->done; }); }, 30000));

    int failures = 0;
    for (const auto& outcome : outcomes) {
        // A failed read hands back no partial snapshot, only the error naming the bound.
        if (outcome->error) {
            ++failures;
            EXPECT_FALSE(outcome->answer);
            EXPECT_TRUE(outcome->error->description.contains(c.expectedInError))
                << outcome->error->description.toStdString();
        } else {
            ASSERT_TRUE(outcome->answer);
            EXPECT_EQ(outcome->answer->documents.size(), c.pages * c.perPage) << "a read that ends well is whole";
        }
    }
    EXPECT_EQ(failures, c.failures);
    // Checked after all the callbacks, so a read that failed midway cannot still hold part of the
    // shared bound.
    EXPECT_EQ(db.decodedBytesInFlight(), 0) << "every read gave its share back";
}

// One document with 800 nulls: 14 KB on the wire, about 26 KB decoded.
INSTANTIATE_TEST_SUITE_P(Catalogues, DecodedBoundTest,
                         ::testing::Values(
                             // 300 KB on the wire per page, far inside the wire bounds.
                             DecodedBoundCase{"NullsPastTheCollectionsDecodedBound",
                                              {"Animals"},
                                              4,
                                              20,
                                              800,
                                              1 * MB,
                                              64 * MB,
                                              1,
                                              "\"Animals\" failed: the collection takes more than 1 MB once decoded"},
                             // Each alone fits; the second page of one of them passes the bound
                             // for all reads together. The read that failed gives its share back,
                             // so the other ends well.
                             DecodedBoundCase{"ReadsSideBySidePastTheBoundForAll",
                                              {"Animals", "Flowers"},
                                              2,
                                              40,
                                              800,
                                              8 * MB,
                                              3 * MB,
                                              1,
                                              "the catalogue reads in progress take more than 3 MB once decoded"},
                             DecodedBoundCase{"AnOrdinaryCatalogueAtTheDefaultBounds",
                                              {"Animals", "Flowers", "Tattoo"},
                                              3,
                                              300,
                                              0,
                                              NetworkLimits::catalogueDecodedBytes,
                                              NetworkLimits::catalogueDecodedBytesInFlight,
                                              0,
                                              {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodedBytesTest, CountsWhatTheDecodedNullsAndNamesTake)
{
    // Ten documents of 800 nulls each, decoded from one page with no next token.
    const std::optional<DocumentDatabaseRest::Page> decoded = DocumentDatabaseRest::decodePage(page(0, 10, 800, {}));
    ASSERT_TRUE(decoded);
    // The lower end, 10 * 800 * 32 = 256000, counts at least 32 bytes for each of the 8000 nulls.
    const qint64 bytes = DocumentDatabaseRest::decodedBytes(decoded->documents);
    // A null is one variant in its list; the wire's 18 bytes say nothing of that.
    EXPECT_GE(bytes, 10 * 800 * 32);
    // The upper end leaves under 2048 bytes per document for the url, the number and the field
    // names: 256000 + 20480 = 276480.
    EXPECT_LT(bytes, 10 * 800 * 32 + 10 * 2048);
}

// ---- what the cache keeps ---------------------------------------------------

struct CacheCase {
    const char* name;
    std::function<QByteArray()> body; // one page of Animals
    const char* consoleLine;          // nullptr: nothing said
    bool cached;                      // the key was written by this read
    QStringList cachedFields;         // of the first cached document
    friend void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }
};

class CacheBoundTest : public ::testing::TestWithParam<CacheCase> {
protected:
    TempHome home;
    LocalHttpServer server;
};

TEST_P(CacheBoundTest, TheCacheKeepsWholeDocumentsOnlyWhileTheyFitItsShare)
{
    const CacheCase& c = GetParam();
    // The Animals key, seeded with one earlier entry so that a read which caches nothing can be
    // told apart from one that caches.
    const QString key = keyText(DefaultsKey::KANIMALS);
    const QVariantList before{QVariantMap{{"url", "earlier"}, {"no", "1"}}};
    UserDefaults::standard().setObject(before, key);
    server.route("GET", collectionPath("Animals"), LocalHttpServer::json(200, c.body()));
    DocumentDatabaseRest::Options options;
    options.baseUrl = server.baseUrl();
    options.projectId = "demo";
    // The manager reads through the REST client at the local server, where only the Animals route
    // exists.
    FirebaseManager manager(std::make_shared<DocumentDatabaseRest>(options));

    // Created just before the read, so the lines it captures concern this read.
    ConsoleCapture console;
    bool done = false;
    CategoryModelPtr fresh;
    // The test waits for the category before inspecting the console and the store.
    manager.fetchAnimals([&](CategoryModelPtr category) {
        fresh = category;
        done = true;
    });
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return done; }, 30000));
    ASSERT_TRUE(fresh) << "the read itself ends well: " << console.lines().join('\n').toStdString();

    if (c.consoleLine)
        EXPECT_TRUE(console.contains(QString::fromUtf8(c.consoleLine))) << console.lines().join('\n').toStdString();
    else
        EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();

    // Flushing and reloading makes the check read what reached the store, not what sits in memory.
    ASSERT_TRUE(UserDefaults::standard().flush());
    UserDefaults::standard().reload();
    const QVariant stored = UserDefaults::standard().objectForKey(key);
    // In every case, the encoded value under the key stays within the cache share.
    EXPECT_LE(UserDefaultsCodec::encode(stored).size(), FirebaseManager::collectionCacheBytes);
    if (!c.cached) {
        EXPECT_EQ(stored.toList(), before) << "what the key held stays";
        return;
    }
    // One cached entry per drawing shown.
    ASSERT_EQ(stored.toList().size(), fresh->drawingArray.size());
    // QVariantMap keys come sorted, hence extra, no, url for a whole document and no, url when
    // only the fields read are kept.
    EXPECT_EQ(stored.toList().first().toMap().keys(), c.cachedFields);
    // Offline, the same category comes back.
    const CategoryModelPtr cached = FirebaseManager::cachedCategory(FirebaseManager::drawingCollections().first());
    ASSERT_TRUE(cached);
    ASSERT_EQ(cached->drawingArray.size(), fresh->drawingArray.size());
    for (qsizetype i = 0; i < cached->drawingArray.size(); ++i) {
        EXPECT_EQ(cached->drawingArray.at(i)->url, fresh->drawingArray.at(i)->url);
        EXPECT_EQ(cached->drawingArray.at(i)->no, fresh->drawingArray.at(i)->no);
    }
}

// The first case is 50 documents with 3 nulls each, small enough to keep whole; the last puts a 7
// MB address in one document, so even url and no alone pass the 6.4 MB share.
INSTANTIATE_TEST_SUITE_P(
    Collections, CacheBoundTest,
    ::testing::Values(
        CacheCase{"AnOrdinaryCollectionKeepsWholeDocuments",
                  [] { return page(0, 50, 3, {}); },
                  nullptr,
                  true,
                  {"extra", "no", "url"}},
        // 800 documents of 800 nulls: 11.5 MB on the wire, 7.7 MB in the
        // cache as whole documents, past the collection's share.
        CacheCase{
            "NullsPastTheShareKeepOnlyTheFieldsRead",
            [] { return page(0, 800, 800, {}); },
            "Catalogue \"Animals\": the whole documents take more than 6.4 MB in the cache; only the fields the app "
            "reads are kept.",
            true,
            {"no", "url"}},
        CacheCase{
            "FieldsReadPastTheShareAreNotCached",
            [] { return "{\"documents\": [" + document(1, 0, QByteArray(7 * MB, 'u')) + "," + document(2, 0) + "]}"; },
            "Catalogue \"Animals\" takes more than 6.4 MB in the cache even without the fields the app does not "
            "read; it is shown but not cached.",
            false,
            {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
