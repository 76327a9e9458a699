// The hosted database's REST client against a local server speaking its format.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <cmath>

#include "core/FirebaseManager.h"
#include "platform/base/AppConfig.h"
#include "platform/services/DocumentDatabaseEmbedded.h"
#include "platform/services/DocumentDatabaseRest.h"
#include "platform/storage/UserDefaults.h"
#include "support/ConsoleCapture.h"
#include "support/LocalHttpServer.h"
#include "support/TempHome.h"

namespace {

// The key mixes "+", "/" and "=", which must be percent-encoded in a query. It also contains the
// word "secret", so any error text can be searched for a leak of it.
constexpr auto apiKey = "k3y+/secret=";
// Every route matches on this exact path: the "Animals" collection of project "demo-project" in
// the "(default)" database. A client that builds a different project, database or prefix gets no
// answer from the route.
const QByteArray animalsPath = "/v1/projects/demo-project/databases/(default)/documents/Animals";

// Holds what one getDocuments completion delivered. calls counts the invocations, so tests can
// check that the completion ran exactly once.
struct Result {
    int calls = 0;
    std::optional<QuerySnapshot> answer;
    std::optional<DocumentDatabaseError> error;
};

class DocumentDatabaseRestTest : public ::testing::Test {
protected:
    DocumentDatabaseRest::Options options()
    {
        DocumentDatabaseRest::Options o;
        o.baseUrl = server.baseUrl();
        o.projectId = "demo-project";
        o.apiKey = apiKey;
        // A page size of 2 matches the two documents in firstPage. The three documents served
        // therefore take two requests, which exercises the page-token loop.
        o.pageSize = 2;
        return o;
    }

    // Starts a read, then pumps events until the completion has run. The completion captures r by
    // reference, and r stays alive because this method does not return before the wait ends.
    Result read(DocumentDatabase& db, const QString& collection)
    {
        Result r;
        db.getDocuments(collection, [&r](const auto& answer, const auto& error) {
            ++r.calls;
            r.answer = answer;
            r.error = error;
        });
        // EXPECT rather than ASSERT, so a read that never completes still returns an empty Result.
        // The caller's own assertions then report what is missing.
        EXPECT_TRUE(LocalHttpServer::waitUntil([&] { return r.calls > 0; }));
        return r;
    }

    static QUrlQuery queryOf(const LocalHttpServer::Request& request)
    {
        // The dummy scheme and host turn a bare path into a URL that can be parsed. FullyEncoded
        // keeps the values percent-encoded, so each check can choose how to decode them.
        return QUrlQuery(QUrl::fromEncoded("http://x" + request.path).query(QUrl::FullyEncoded));
    }

    TempHome home;
    LocalHttpServer server;
};

const QByteArray firstPage = R"({
  "documents": [
    {"name": "projects/demo-project/databases/(default)/documents/Animals/cat",
     "fields": {
       "url": {"stringValue": "https://img/cat.png"},
       "no": {"integerValue": "12"},
       "ratio": {"doubleValue": 1.5},
       "big": {"integerValue": "9007199254740993"},
       "free": {"booleanValue": true},
       "nothing": {"nullValue": null},
       "added": {"timestampValue": "2024-03-01T10:20:30.123456Z"}
     }},
    {"name": "projects/demo-project/databases/(default)/documents/Animals/dog",
     "fields": {
       "url": {"stringValue": "https://img/dog.png"},
       "no": {"stringValue": "2"},
       "meta": {"mapValue": {"fields": {"author": {"stringValue": "ann"}, "tags": {"arrayValue": {"values": [{"stringValue": "pet"}, {"integerValue": "3"}]}}}}},
       "empty": {"arrayValue": {}},
       "emptyMap": {"mapValue": {}}
     }}
  ],
  "nextPageToken": "page+2/=="
})";

const QByteArray secondPage = R"({
  "documents": [
    {"name": "projects/demo-project/databases/(default)/documents/Animals/owl",
     "fields": {"url": {"stringValue": "https://img/owl.png"}, "no": {"stringValue": "1"}}}
  ]
})";

TEST_F(DocumentDatabaseRestTest, FollowsPagesAndDecodesTypedValuesFaithfully)
{
    server.route("GET", animalsPath, [](const LocalHttpServer::Request& request) {
        // Only follow-up requests carry a token, so the first request gets firstPage and the
        // second gets secondPage. secondPage has no nextPageToken, which ends the read.
        const bool second = request.path.contains("pageToken=");
        return LocalHttpServer::json(200, second ? secondPage : firstPage);
    });
    DocumentDatabaseRest db(options());
    const Result r = read(db, "Animals");

    // error is dereferenced only while building the failure message, and gtest builds that message
    // only when the assertion fails, that is, when error is set.
    ASSERT_FALSE(r.error) << r.error->description.toStdString();
    ASSERT_TRUE(r.answer);
    ASSERT_EQ(r.answer->documents.size(), 3);
    EXPECT_EQ(r.answer->documents.at(2).data.value("url"), QVariant(QString("https://img/owl.png")));

    const QVariantMap cat = r.answer->documents.at(0).data;
    EXPECT_EQ(cat.value("url"), QVariant(QString("https://img/cat.png")));
    EXPECT_EQ(cat.value("no").typeId(), QMetaType::LongLong); // a number, not text
    EXPECT_EQ(cat.value("no").toLongLong(), 12);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. The check passes only if
    // integerValue text is parsed straight into a 64-bit integer.
    EXPECT_EQ(cat.value("big").toLongLong(), 9007199254740993LL);
    EXPECT_EQ(cat.value("ratio").typeId(), QMetaType::Double);
    EXPECT_EQ(cat.value("free"), QVariant(true));
    EXPECT_TRUE(DocumentValues::isNull(cat.value("nothing")));
    // The timestamp carries microseconds (.123456), but the expected QDateTime holds milliseconds,
    // so the decoded value keeps 123 ms.
    EXPECT_EQ(cat.value("added").toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 123), Qt::UTC));

    const QVariantMap dog = r.answer->documents.at(1).data;
    EXPECT_EQ(dog.value("meta").toMap().value("author"), QVariant(QString("ann")));
    EXPECT_EQ(dog.value("meta").toMap().value("tags").toList(),
              (QVariantList{QString("pet"), QVariant::fromValue<qlonglong>(3)}));
    // An arrayValue or mapValue with no inner member still decodes to an empty list or map, never
    // to a missing or null field.
    EXPECT_EQ(dog.value("empty"), QVariant(QVariantList()));
    EXPECT_EQ(dog.value("emptyMap"), QVariant(QVariantMap()));

    // Two requests: the page size and key on both, the token (encoded) on the second.
    ASSERT_EQ(server.requestCount(), 2);
    const QUrlQuery first = queryOf(server.requests().at(0));
    EXPECT_EQ(first.queryItemValue("pageSize"), "2");
    // Compared after full decoding, so the key's "+", "/" and "=" must survive the trip through
    // the query unchanged.
    EXPECT_EQ(first.queryItemValue("key", QUrl::FullyDecoded), apiKey);
    EXPECT_FALSE(first.hasQueryItem("pageToken"));
    // The token "page+2/==" is taken from the first answer and must come back in the second
    // request with the same characters intact.
    EXPECT_EQ(queryOf(server.requests().at(1)).queryItemValue("pageToken", QUrl::FullyDecoded), "page+2/==");
    EXPECT_EQ(server.requests().at(0).header("accept"), "application/json");
}

TEST_F(DocumentDatabaseRestTest, CollectionNameStaysOneEncodedPathSegment)
{
    // The fallback answers every path with an empty object. Every request therefore succeeds, and
    // the checks fall on the path the client built.
    server.setFallback([](const LocalHttpServer::Request&) { return LocalHttpServer::json(200, "{}"); });
    DocumentDatabaseRest db(options());

    // Each collection name is paired with the exact path it must produce. The last name packs a
    // slash, dot segments, "?", "=" and "#"; all of them must be escaped so the name can reach
    // neither another path nor the query or fragment.
    const struct {
        QString collection;
        QByteArray expectedPath;
    } cases[] = {
        {"Anime Characters", "/v1/projects/demo-project/databases/(default)/documents/Anime%20Characters"},
        {"AI Draw Categories", "/v1/projects/demo-project/databases/(default)/documents/AI%20Draw%20Categories"},
        {"a/../../b?x=1#y", "/v1/projects/demo-project/databases/(default)/documents/a%2F..%2F..%2Fb%3Fx%3D1%23y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collection.toStdString());
        // Cleared for each case, so the count and path checked belong to this name alone.
        server.clearRequests();
        const Result r = read(db, c.collection);
        EXPECT_FALSE(r.error);
        ASSERT_TRUE(r.answer);
        EXPECT_TRUE(r.answer->documents.isEmpty()); // an empty collection has no "documents"
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.requests().at(0).pathOnly(), c.expectedPath);
    }

    // Names that only mean "this folder" or "the parent" are refused unsent.
    for (const QString name : {QString(".."), QString("."), QString()}) {
        // These names are refused before any request is made. The completion still runs once, with
        // an error and no answer.
        server.clearRequests();
        const Result r = read(db, name);
        EXPECT_TRUE(r.error);
        EXPECT_FALSE(r.answer);
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(server.requestCount(), 0);
    }
}

// One bad answer from the server, paired with a fragment that the resulting error description must
// contain.
struct FailureCase {
    const char* name;
    int status;
    QByteArray body;
    QString expectedInDescription;
    // Lets gtest print a case by its name instead of dumping the struct's raw bytes.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class RestFailures : public DocumentDatabaseRestTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RestFailures, ReportAnErrorTextWithoutTheKey)
{
    // A fixed response rather than a handler, so every request to the collection receives the same
    // failing answer.
    server.route("GET", animalsPath, LocalHttpServer::json(GetParam().status, GetParam().body));
    DocumentDatabaseRest db(options());
    const Result r = read(db, "Animals");
    EXPECT_EQ(r.calls, 1);
    EXPECT_FALSE(r.answer);
    ASSERT_TRUE(r.error);
    // The description must carry the server's reason and the collection name, and must contain no
    // part of the key.
    EXPECT_TRUE(r.error->description.contains(GetParam().expectedInDescription)) << r.error->description.toStdString();
    EXPECT_TRUE(r.error->description.contains("Animals"));
    EXPECT_FALSE(r.error->description.contains("secret"));
}

// The last case nests 300 arrays, so decoding must stop at a depth bound below 300 instead of
// recursing through them all.
INSTANTIATE_TEST_SUITE_P(
    Rest, RestFailures,
    ::testing::Values(
        FailureCase{
            "http_error_with_status", 403,
            R"({"error": {"code": 403, "message": "Missing or insufficient permissions.", "status": "PERMISSION_DENIED"}})",
            "HTTP 403 PERMISSION_DENIED: Missing or insufficient permissions."},
        FailureCase{"http_error_without_body", 500, "", "HTTP 500"},
        FailureCase{"malformed_json", 200, R"({"documents": [)", "not JSON"},
        FailureCase{"documents_not_a_list", 200, R"({"documents": {}})", "\"documents\" is not a list"},
        FailureCase{"nested_past_the_bound", 200,
                    "{\"documents\": " + QByteArray(300, '[') + QByteArray(300, ']') + "}", "nests deeper"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentDatabaseRestTest, FailureOnTheSecondPageFailsTheWholeRead)
{
    server.route("GET", animalsPath, [](const LocalHttpServer::Request& request) {
        return request.path.contains("pageToken=") ? LocalHttpServer::json(503, "{}")
                                                   : LocalHttpServer::json(200, firstPage);
    });
    DocumentDatabaseRest db(options());
    const Result r = read(db, "Animals");
    // A single completion carrying only the error. The documents already read from the good first
    // page are dropped, not delivered as a partial answer.
    EXPECT_EQ(r.calls, 1);
    EXPECT_FALSE(r.answer);
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(r.error->description.contains("HTTP 503"));
}

TEST_F(DocumentDatabaseRestTest, UnreachableServerIsAnErrorThatDoesNotQuoteTheKey)
{
    // The server is created and destroyed inside the block, which leaves its address with nothing
    // listening on it.
    QUrl deadAddress;
    {
        LocalHttpServer gone;
        deadAddress = gone.baseUrl();
    }
    auto o = options();
    o.baseUrl = deadAddress;
    DocumentDatabaseRest db(o);
    const Result r = read(db, "Animals");
    ASSERT_TRUE(r.error);
    EXPECT_FALSE(r.answer);
    EXPECT_FALSE(r.error->description.contains("secret"));
    // Both ends of the key are searched for, so neither the whole key nor a fragment of the
    // request URL can appear in the text.
    EXPECT_FALSE(r.error->description.contains("k3y"));
}

TEST_F(DocumentDatabaseRestTest, ThroughTheManagerANumberTypedNoIsSkippedAndCachedAsANumber)
{
    server.route("GET", animalsPath, [](const LocalHttpServer::Request& request) {
        return LocalHttpServer::json(200, request.path.contains("pageToken=") ? secondPage : firstPage);
    });
    FirebaseManager manager(std::make_shared<DocumentDatabaseRest>(options()));
    int calls = 0;
    CategoryModelPtr category;
    manager.fetchAnimals([&](CategoryModelPtr c) {
        ++calls;
        category = std::move(c);
    });
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return calls > 0; }));
    ASSERT_TRUE(category);
    ASSERT_EQ(category->drawingArray.size(), 2); // "cat" has a numeric "no"
    // owl is expected first even though it arrived last: its "no" is "1" and dog's is "2", so the
    // order follows "no" rather than arrival.
    EXPECT_EQ(category->drawingArray.at(0)->url, "https://img/owl.png");
    EXPECT_EQ(category->drawingArray.at(1)->url, "https://img/dog.png");

    // Reloaded before reading, so the cached entry is checked as it was stored.
    UserDefaults::standard().reload();
    const QVariantList cached = UserDefaults::standard().objectForKey("KANIMALS").toList();
    // All three documents are cached, cat included, even though only two of them became drawings.
    ASSERT_EQ(cached.size(), 3);
    EXPECT_EQ(cached.at(0).toMap().value("no").typeId(), QMetaType::LongLong);
    EXPECT_EQ(cached.at(0).toMap().value("added").typeId(), QMetaType::QDateTime);
    // A null field is cached as a map holding "nullValue" set to true.
    EXPECT_EQ(cached.at(0).toMap().value("nothing"), QVariant(QVariantMap{{"nullValue", true}}));
}

TEST(DocumentDatabaseFactory, ChoosesRestOnlyWithAProject)
{
    AppConfig config;
    // A default AppConfig has no project, so the factory picks the embedded catalogue.
    EXPECT_TRUE(dynamic_cast<DocumentDatabaseEmbedded*>(DocumentDatabase::create(config).get()));

    config.cloudProjectId = "demo-project";
    config.cloudApiKey = "abc";
    auto hosted = DocumentDatabase::create(config);
    auto* rest = dynamic_cast<DocumentDatabaseRest*>(hosted.get());
    ASSERT_TRUE(rest);
    // With a project but no base URL, the REST client points at the hosted address and carries the
    // configured key.
    EXPECT_EQ(rest->options().baseUrl, QUrl(DocumentDatabaseRest::hostedRestAddress));
    EXPECT_EQ(rest->options().apiKey, "abc");

    // A configured base URL replaces the hosted address.
    config.cloudBaseUrl = "http://127.0.0.1:9";
    auto local = DocumentDatabase::create(config);
    EXPECT_EQ(dynamic_cast<DocumentDatabaseRest*>(local.get())->options().baseUrl, QUrl("http://127.0.0.1:9"));
}

} // namespace
