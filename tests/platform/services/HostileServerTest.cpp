// The catalogue and remote-configuration clients against servers that mean
// harm: endless paging, huge or trickling answers, redirects to another host,
// and documents with values of every kind, damaged ones included. The bounded
// exchange they read through has its own tests (tests/platform/net).
#include <gtest/gtest.h>

#include <QUrlQuery>
#include <functional>
#include <memory>

#include "core/FIRRemoteManagement.h"
#include "core/FirebaseManager.h"
#include "platform/base/MainQueue.h"
#include "platform/net/NetworkLimits.h"
#include "platform/services/DocumentDatabaseRest.h"
#include "platform/services/RemoteConfig.h"
#include "platform/storage/UserDefaults.h"
#include "support/HostileAnswers.h"
#include "support/LocalHttpServer.h"
#include "support/TempHome.h"

namespace {

using namespace hostile;

// The same key as the REST tests: characters that need encoding, plus the word "secret" to search
// error texts for.
constexpr auto apiKey = "k3y+/secret=";
const QByteArray animalsPath = "/v1/projects/demo-project/databases/(default)/documents/Animals";

// Builds the JSON for one document numbered no. padding is inserted into the url text, which makes
// the document larger without changing its other fields.
QByteArray drawingDocument(int no, const QByteArray& padding = {})
{
    return R"({"name": "projects/demo-project/databases/(default)/documents/Animals/d)" + QByteArray::number(no)
        + R"(", "fields": {"url": {"stringValue": "https://img/)" + QByteArray::number(no) + padding
        + R"(.png"}, "no": {"stringValue": ")" + QByteArray::number(no) + R"("}}})";
}

// A page of `count` drawings, numbered from `first`, leading to `token` (none when empty).
QByteArray page(int first, int count, const QByteArray& token, const QByteArray& padding = {})
{
    QByteArrayList documents;
    for (int i = 0; i < count; ++i)
        documents << drawingDocument(first + i, padding);
    QByteArray body = "{\"documents\": [" + documents.join(',') + "]";
    // An empty token leaves nextPageToken out entirely, and a page without one ends the read.
    if (!token.isEmpty())
        body += ", \"nextPageToken\": \"" + token + "\"";
    return body + "}";
}

// Returns the decoded pageToken of a request. It is empty on the first request, which toInt() then
// reads as 0.
QByteArray tokenOf(const LocalHttpServer::Request& request)
{
    return QUrlQuery(QUrl::fromEncoded("http://x" + request.path).query())
        .queryItemValue("pageToken", QUrl::FullyDecoded)
        .toUtf8();
}

// One hostile server. server builds the handler and receives the second server as a redirect
// target. tune adjusts the options before the client is built. expectedInError is a fragment the
// error must contain.
struct HostileReadCase {
    const char* name;
    std::function<LocalHttpServer::Handler(const LocalHttpServer& elsewhere)> server;
    std::function<void(DocumentDatabaseRest::Options&)> tune;
    QString expectedInError;
    friend void PrintTo(const HostileReadCase& c, std::ostream* os) { *os << c.name; }
};

// server plays the catalogue host. elsewhere is a second origin that must never receive any
// request.
class HostileCatalogueTest : public ::testing::TestWithParam<HostileReadCase> {
protected:
    TempHome home;
    LocalHttpServer server;
    LocalHttpServer elsewhere;
};

TEST_P(HostileCatalogueTest, TheReadEndsInOneClearErrorAndTheKeyStaysHome)
{
    const HostileReadCase& param = GetParam();
    server.route("GET", animalsPath, param.server(elsewhere));
    DocumentDatabaseRest::Options options;
    options.baseUrl = server.baseUrl();
    options.projectId = "demo-project";
    options.apiKey = apiKey;
    if (param.tune)
        param.tune(options);
    DocumentDatabaseRest db(options);

    int calls = 0;
    std::optional<QuerySnapshot> answer;
    std::optional<DocumentDatabaseError> error;
    db.getDocuments("Animals", [&](const auto& a, const auto& e) {
        ++calls;
        answer = a;
        error = e;
    });
    // Waits longer than the default, because some cases end only at a deadline or after many
    // pages.
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return calls > 0; }, 10000)) << "the read never ended";

    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(answer);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description.contains(param.expectedInError)) << error->description.toStdString();
    EXPECT_TRUE(error->description.contains("Animals"));
    EXPECT_FALSE(error->description.contains("secret"));
    // However the server answers, the client stops at the NetworkLimits::cataloguePages request
    // cap.
    EXPECT_LE(server.requestCount(), NetworkLimits::cataloguePages);
    EXPECT_EQ(elsewhere.requestCount(), 0) << "the key went to another origin";

    // Nothing more is asked once the read has failed.
    const int requests = server.requestCount();
    // A predicate that is never true makes waitUntil simply pump events for the given time. That
    // gives any stray follow-up request the chance to arrive before the count is rechecked.
    LocalHttpServer::waitUntil([] { return false; }, 50);
    EXPECT_EQ(server.requestCount(), requests);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, HostileCatalogueTest,
    ::testing::Values(
        HostileReadCase{"FreshTokenOnEveryPage",
                        [](const LocalHttpServer&) -> LocalHttpServer::Handler {
                            // The counter lives in a shared_ptr, so every copy of the handler
                            // advances the same count. Each page then names a token never seen
                            // before, and only the page cap can end the read.
                            auto served = std::make_shared<int>(0);
                            return [served](const LocalHttpServer::Request&) {
                                ++*served;
                                return LocalHttpServer::json(200, page(*served, 1, "t" + QByteArray::number(*served)));
                            };
                        },
                        {},
                        QStringLiteral("more than %1 pages").arg(NetworkLimits::cataloguePages)},
        HostileReadCase{"TokensAlternatingAB",
                        [](const LocalHttpServer&) -> LocalHttpServer::Handler {
                            return [](const LocalHttpServer::Request& request) {
                                // The first request has no token and gets "A"; "A" then gets "B",
                                // and "B" gets "A" again. The repeat comes two pages back, so the
                                // client must remember every token, not only the last one.
                                return LocalHttpServer::json(200, page(1, 1, tokenOf(request) == "A" ? "B" : "A"));
                            };
                        },
                        {},
                        "repeated a page token"},
        HostileReadCase{"SameTokenAgain",
                        [](const LocalHttpServer&) -> LocalHttpServer::Handler {
                            return [](const LocalHttpServer::Request&) {
                                // Every page points at "A", so the second page already repeats the
                                // token the first page gave.
                                return LocalHttpServer::json(200, page(1, 1, "A"));
                            };
                        },
                        {},
                        "repeated a page token"},
        HostileReadCase{"MoreDocumentsThanTheBound",
                        [](const LocalHttpServer&) -> LocalHttpServer::Handler {
                            return [](const LocalHttpServer::Request& request) {
                                // Page n holds documents 2n and 2n+1 and points at n+1. Tokens 0,
                                // 1 and 2 bring the total to 2, 4 and 6 documents, so the third
                                // page passes the bound of 5.
                                const int n = tokenOf(request).toInt();
                                return LocalHttpServer::json(200, page(n * 2, 2, QByteArray::number(n + 1)));
                            };
                        },
                        [](DocumentDatabaseRest::Options& o) { o.maxDocuments = 5; }, "more than 5 documents"},
        HostileReadCase{"MoreBytesThanTheCollectionBound",
                        [](const LocalHttpServer&) -> LocalHttpServer::Handler {
                            return [](const LocalHttpServer::Request& request) {
                                // Each page carries one document padded with 1000 bytes. A few
                                // pages together pass 4096 bytes even though each page alone stays
                                // under it.
                                const int n = tokenOf(request).toInt();
                                return LocalHttpServer::json(
                                    200, page(n, 1, QByteArray::number(n + 1), QByteArray(1000, 'p')));
                            };
                        },
                        [](DocumentDatabaseRest::Options& o) { o.maxCollectionBytes = 4096; },
                        "collection is larger than 4096 bytes"},
        HostileReadCase{"EndlessPage",
                        [](const LocalHttpServer&) -> LocalHttpServer::Handler {
                            return [](const LocalHttpServer::Request&) {
                                // Chunks of 64 KiB with a count of -1. As the expected error
                                // shows, only the answer-size bound ends this read.
                                return LocalHttpServer::stream(QByteArray(64 * 1024, ' '), -1);
                            };
                        },
                        {},
                        QStringLiteral("larger than %1 bytes").arg(NetworkLimits::catalogueAnswerBytes)},
        HostileReadCase{"LengthPastThePageBound",
                        [](const LocalHttpServer&) -> LocalHttpServer::Handler {
                            return [](const LocalHttpServer::Request&) {
                                // The number of 1 MiB chunks is the bound in whole MiB plus one,
                                // so the total exceeds the bound whatever the remainder: a 10 MiB
                                // bound gives 11 chunks.
                                auto answer = LocalHttpServer::stream(
                                    QByteArray(1024 * 1024, ' '),
                                    NetworkLimits::catalogueAnswerBytes / (1024 * 1024) + 1);
                                // Announcing the full length up front lets the client refuse the
                                // answer from its header alone.
                                answer.sendContentLength = true;
                                return answer;
                            };
                        },
                        {},
                        QStringLiteral("larger than %1 bytes").arg(NetworkLimits::catalogueAnswerBytes)},
        HostileReadCase{"OneByteNowAndThen",
                        [](const LocalHttpServer&) -> LocalHttpServer::Handler {
                            return [](const LocalHttpServer::Request&) {
                                // A single small page sent slowly. The 0.3 s deadline must end the
                                // read before the whole page arrives.
                                return LocalHttpServer::trickle(page(1, 1, {}), 50);
                            };
                        },
                        [](DocumentDatabaseRest::Options& o) { o.deadlineSeconds = 0.3; }, "within 0.3 s"},
        HostileReadCase{"PagesThatTogetherPassTheDeadline",
                        [](const LocalHttpServer&) -> LocalHttpServer::Handler {
                            // Each page alone is quick enough; the read as a whole is not.
                            return [](const LocalHttpServer::Request& request) {
                                // Each answer is an otherwise empty page that only points at token
                                // n+1. The read keeps paging until the 0.5 s deadline for the
                                // whole read ends it.
                                const int n = tokenOf(request).toInt();
                                return LocalHttpServer::trickle(
                                    "{\"nextPageToken\": \"" + QByteArray::number(n + 1) + "\"}", 5);
                            };
                        },
                        [](DocumentDatabaseRest::Options& o) { o.deadlineSeconds = 0.5; }, "within 0.5 s"},
        HostileReadCase{"RedirectToAnotherOrigin",
                        [](const LocalHttpServer& elsewhere) -> LocalHttpServer::Handler {
                            // The same path on the second server, so the redirect changes only the
                            // origin.
                            const QUrl target = elsewhere.url(QString::fromLatin1(animalsPath));
                            return [target](const LocalHttpServer::Request&) {
                                // Following this redirect would send the request, key included, to
                                // elsewhere, whose request count must stay at zero.
                                return LocalHttpServer::redirect(307, target);
                            };
                        },
                        {},
                        "another origin"},
        // The deadline is a minute; each of these ends long before it.
        HostileReadCase{"CompressedPageThatDoesNotInflate",
                        [](const LocalHttpServer&) -> LocalHttpServer::Handler {
                            return [](const LocalHttpServer::Request&) { return gzipThatDoesNotInflate(); };
                        },
                        {},
                        "could not be inflated"},
        HostileReadCase{"CompressedPageCutBeforeItsEnd",
                        [](const LocalHttpServer&) -> LocalHttpServer::Handler {
                            return [](const LocalHttpServer::Request&) { return gzipCutShort(page(1, 3, {})); };
                        },
                        {},
                        "cut short"},
        HostileReadCase{"PageShorterThanAnnounced",
                        [](const LocalHttpServer&) -> LocalHttpServer::Handler {
                            return [](const LocalHttpServer::Request&) { return shorterThanAnnounced(page(1, 3, {})); };
                        },
                        {},
                        "cut short"},
        HostileReadCase{"CompressedPagePastTheBound",
                        [](const LocalHttpServer&) -> LocalHttpServer::Handler {
                            // Built once, outside the handler, using the same chunk count as the
                            // length case. The compressed body is small, but its inflated size
                            // passes catalogueAnswerBytes, so the bound must apply to the inflated
                            // bytes.
                            const QByteArray bomb = LocalHttpServer::gzip(
                                QByteArray(1024 * 1024, ' '), NetworkLimits::catalogueAnswerBytes / (1024 * 1024) + 1);
                            return [bomb](const LocalHttpServer::Request&) {
                                LocalHttpServer::Response answer = LocalHttpServer::json(200, bomb);
                                // This header makes the client inflate the body before decoding
                                // it.
                                answer.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
                                return answer;
                            };
                        },
                        {},
                        QStringLiteral("larger than %1 bytes").arg(NetworkLimits::catalogueAnswerBytes)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- value kinds -------------------------------------------------------------

const QByteArray oddValuesPage = R"({"documents": [
  {"name": "a/docs/kinds", "fields": {
     "url": {"stringValue": "https://img/kinds.png"},
     "no": {"stringValue": "1"},
     "where": {"geoPointValue": {"latitude": 48.5}},
     "ref": {"referenceValue": "projects/p/databases/(default)/documents/Animals/x"},
     "blob": {"bytesValue": "aGk="},
     "deep": {"mapValue": {"fields": {"inner": {"nullValue": "NULL_VALUE"}, "list": {"arrayValue": {"values": [{"nullValue": null}]}}}}},
     "nullList": {"arrayValue": {"values": null}},
     "nullMap": {"mapValue": {"fields": null}},
     "future": {"vectorValue": {"values": [1, 2]}},
     "broken": {"integerValue": "twelve"},
     "twoKinds": {"stringValue": "a", "integerValue": "1"},
     "bare": "plain text",
     "none": null
  }},
  {"name": "a/docs/noFields", "fields": null},
  42,
  {"name": "a/docs/oddNo", "fields": {"url": {"stringValue": "https://img/odd.png"}, "no": {"fancyValue": 1}}}
]})";

TEST(DocumentValueKinds, EveryKindIsKeptAndAnOddValueCostsOnlyItself)
{
    QString why;
    // decodePage is called directly, with no server. why receives the reason if the whole page is
    // rejected.
    const auto decoded = DocumentDatabaseRest::decodePage(oddValuesPage, &why);
    ASSERT_TRUE(decoded) << why.toStdString();
    // Four entries: the bare 42 still counts as a document, and its data is empty.
    ASSERT_EQ(decoded->documents.size(), 4);

    const QVariantMap kinds = decoded->documents.at(0).data;
    EXPECT_EQ(kinds.value("url"), QVariant(QString("https://img/kinds.png")));
    // The missing longitude is filled in as 0.0.
    EXPECT_EQ(kinds.value("where"), QVariant(QVariantMap{{"latitude", 48.5}, {"longitude", 0.0}}));
    // A reference stays a map under "referenceValue" rather than becoming plain text, so it cannot
    // be mistaken for a string field.
    EXPECT_EQ(kinds.value("ref").toMap().value("referenceValue"), "projects/p/databases/(default)/documents/Animals/x");
    // The bytesValue text comes back as raw bytes, not as the encoded string.
    EXPECT_EQ(kinds.value("blob"), QVariant(QByteArray("hi")));
    // Both "NULL_VALUE" and JSON null mark a null, inside maps and lists alike.
    EXPECT_TRUE(DocumentValues::isNull(kinds.value("deep").toMap().value("inner")));
    EXPECT_TRUE(DocumentValues::isNull(kinds.value("deep").toMap().value("list").toList().value(0)));
    // A null "values" or "fields" gives an empty list or map, the same as an absent one.
    EXPECT_EQ(kinds.value("nullList"), QVariant(QVariantList()));
    EXPECT_EQ(kinds.value("nullMap"), QVariant(QVariantMap()));
    // What the format does not define, or what is damaged, is kept as its raw
    // JSON under "unreadableValue": present, never text.
    for (const char* field : {"future", "broken", "twoKinds", "bare", "none"}) {
        SCOPED_TRACE(field);
        const QVariant value = kinds.value(field);
        EXPECT_FALSE(DocumentValues::isText(value));
        EXPECT_TRUE(value.toMap().contains("unreadableValue"));
    }
    // A field that is a bare string instead of a typed value is kept unchanged under
    // "unreadableValue".
    EXPECT_EQ(kinds.value("bare").toMap().value("unreadableValue"), QVariant(QString("plain text")));
    // A document whose fields are null and an entry that is not an object both yield empty data
    // instead of failing the page.
    EXPECT_TRUE(decoded->documents.at(1).data.isEmpty());
    EXPECT_TRUE(decoded->documents.at(2).data.isEmpty());
}

TEST(DocumentValueKinds, ThroughTheManagerTheCategoryStaysAndEveryDocumentIsCached)
{
    TempHome home;
    LocalHttpServer server;
    server.route("GET", animalsPath, LocalHttpServer::json(200, oddValuesPage));
    DocumentDatabaseRest::Options options;
    options.baseUrl = server.baseUrl();
    options.projectId = "demo-project";
    // No API key is set here; the read still proceeds.
    FirebaseManager manager(std::make_shared<DocumentDatabaseRest>(options));

    int calls = 0;
    CategoryModelPtr category;
    manager.fetchAnimals([&](CategoryModelPtr c) {
        ++calls;
        category = std::move(c);
    });
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return calls > 0; }));
    ASSERT_TRUE(category) << "one odd value dropped the whole category";
    // Only "kinds" becomes a drawing. noFields and 42 have no url, and oddNo's "no" is unreadable
    // rather than text.
    ASSERT_EQ(category->drawingArray.size(), 1);
    EXPECT_EQ(category->drawingArray.at(0)->url, "https://img/kinds.png");

    UserDefaults::standard().reload();
    const QVariantList cached = UserDefaults::standard().objectForKey("KANIMALS").toList();
    // All four documents are cached, including the three that produced no drawing.
    ASSERT_EQ(cached.size(), 4);
    EXPECT_FALSE(DocumentValues::isText(cached.at(0).toMap().value("future")));
    // Rebuilding the first collection from the cache yields the same single drawing.
    EXPECT_EQ(FirebaseManager::cachedCategory(FirebaseManager::drawingCollections().first())->drawingArray.size(), 1);
}

// ---- remote configuration ----------------------------------------------------

struct HostileConfigCase {
    const char* name;
    std::function<LocalHttpServer::Response(const LocalHttpServer& elsewhere)> answer;
    friend void PrintTo(const HostileConfigCase& c, std::ostream* os) { *os << c.name; }
};

class HostileRemoteConfigTest : public ::testing::TestWithParam<HostileConfigCase> {
protected:
    // If the fetch never ends, the fallback status differs from both statuses the test expects, so
    // a hang also fails the comparison.
    RemoteConfigFetchAndActivateStatus fetch(RemoteConfig& client)
    {
        std::optional<RemoteConfigFetchAndActivateStatus> status;
        client.fetchAndActivate(
            [&](RemoteConfigFetchAndActivateStatus s, const std::optional<QString>&) { status = s; });
        EXPECT_TRUE(LocalHttpServer::waitUntil([&] { return status.has_value(); }, 10000)) << "the fetch never ended";
        return status.value_or(RemoteConfigFetchAndActivateStatus::successUsingPreFetchedData);
    }

    TempHome home;
    LocalHttpServer server;
    LocalHttpServer elsewhere;
};

TEST_P(HostileRemoteConfigTest, FailsAndLeavesTheActiveFlagsAsTheyWere)
{
    // elsewhere would answer with a valid empty configuration, so a followed redirect would look
    // like success. Only its request count catches it.
    elsewhere.setFallback(
        [](const LocalHttpServer::Request&) { return LocalHttpServer::json(200, R"({"entries": {}})"); });
    // The first, honest answer sets enableGoogleAds to false and showNewReviewScreen to true.
    server.route(
        "GET", "/config",
        LocalHttpServer::json(200, R"({"entries": {"enableGoogleAds": "false", "showNewReviewScreen": "true"}})"));
    auto client = std::make_shared<RemoteConfigRest>(server.url("/config"), home.path() + "/state.plist");
    FIRRemoteManagement management(client);
    RemoteConfigSettings settings = client->configSettings();
    // A 0.3 s fetch timeout makes the slow-answer case end quickly.
    settings.fetchTimeout = 0.3;
    client->setConfigSettings(settings);
    // Must succeed first, so the later checks compare against a known active state.
    ASSERT_EQ(fetch(*client), RemoteConfigFetchAndActivateStatus::successFetchedFromRemote);

    server.route("GET", "/config", GetParam().answer(elsewhere));
    EXPECT_EQ(fetch(*client), RemoteConfigFetchAndActivateStatus::error);
    // Both flags keep the values the first fetch set, which shows the failed fetch activated
    // nothing.
    EXPECT_FALSE(management.enableGoogleAds());
    EXPECT_TRUE(management.showNewReviewScreen());
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, HostileRemoteConfigTest,
    ::testing::Values(
        HostileConfigCase{
            "EndlessAnswer",
            [](const LocalHttpServer&) { return LocalHttpServer::stream(QByteArray(64 * 1024, ' '), -1); }},
        HostileConfigCase{"LengthPastTheBound",
                          [](const LocalHttpServer&) {
                              auto answer = LocalHttpServer::stream(
                                  QByteArray(1024 * 1024, ' '),
                                  NetworkLimits::remoteConfigAnswerBytes / (1024 * 1024) + 1);
                              answer.sendContentLength = true;
                              return answer;
                          }},
        HostileConfigCase{"OneByteNowAndThen",
                          [](const LocalHttpServer&) { return LocalHttpServer::trickle(R"({"entries": {}})", 50); }},
        HostileConfigCase{"DeeplyNested",
                          [](const LocalHttpServer&) {
                              // 100000 nested arrays. Parsing must refuse them rather than recurse
                              // that deep.
                              return LocalHttpServer::json(200,
                                                           "{\"entries\": {\"x\": " + QByteArray(100000, '[')
                                                               + QByteArray(100000, ']') + "}}");
                          }},
        HostileConfigCase{
            "RedirectToAnotherOrigin",
            [](const LocalHttpServer& elsewhere) { return LocalHttpServer::redirect(302, elsewhere.url("/config")); }},
        HostileConfigCase{
            "CompressedAnswerCutBeforeItsEnd",
            [](const LocalHttpServer&) { return gzipCutShort(R"({"entries": {"enableGoogleAds": "true"}})"); }},
        HostileConfigCase{"ShorterThanAnnounced",
                          [](const LocalHttpServer&) {
                              return shorterThanAnnounced(R"({"entries": {"enableGoogleAds": "true"}})");
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
