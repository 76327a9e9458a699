#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QSet>
#include <memory>

#include "core/APIManager.h"
#include "core/ArtGeneratorModel.h"
#include "core/Reachability.h"
#include "platform/base/AppConfig.h"
#include "platform/base/Device.h"
#include "platform/base/MainQueue.h"
#include "platform/net/NetworkLimits.h"
#include "support/ConsoleCapture.h"
#include "support/LocalHttpServer.h"

namespace {

const QByteArray kGenerationPath = "/v1/flux-schnell/text-to-image/";
const QString kServiceKey = QStringLiteral("sk-test-5f0c2a7e91");
const QString kGenericMessage = QStringLiteral("Something went wrong please try after some time.");
const QString kGenericReason = QStringLiteral("Generic Error, status code isn't 200.");
constexpr double kShortResourceTimeout = 5.0;

// What one exchange handed back to its caller.
struct Outcome {
    int successCalls = 0;
    int failureCalls = 0;
    bool ranBeforeReturn = false;
    std::optional<BaseResponse> response;
    std::optional<APICallError> error;

    bool done() const { return successCalls + failureCalls > 0; }
};

class APIManagerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedConfig = AppConfig::current();
        AppConfig config = m_savedConfig;
        config.apiBaseUrl = m_server.baseUrl().toString();
        AppConfig::setCurrent(config);
        m_api.setReachability(&m_reachability);
        m_api.setAuthorization(kServiceKey);
        ASSERT_TRUE(m_server.isListening());
    }
    void TearDown() override
    {
        AppConfig::setCurrent(m_savedConfig);
        Device::setCurrent(DeviceProfile::phone());
    }

    // Sends one generation request and records what the caller gets.
    std::shared_ptr<Outcome> send(const QString& prompt = QStringLiteral("a cat"))
    {
        auto outcome = std::make_shared<Outcome>();
        auto returned = std::make_shared<bool>(false);
        m_api.request(
            APIEndpoint::textToImage(prompt), &m_context,
            [outcome, returned](const BaseResponse& response) {
                ++outcome->successCalls;
                outcome->ranBeforeReturn = !*returned;
                outcome->response = response;
            },
            [outcome, returned](const APICallError& error) {
                ++outcome->failureCalls;
                outcome->ranBeforeReturn = !*returned;
                outcome->error = error;
            });
        *returned = true;
        return outcome;
    }

    bool anyLineHolds(const QString& text) const
    {
        for (const QString& line : m_console.lines())
            if (line.contains(text))
                return true;
        return false;
    }

    AppConfig m_savedConfig;
    ManualClock m_clock;
    ConsoleCapture m_console;
    LocalHttpServer m_server;
    std::shared_ptr<TestNetworkFlagsSource> m_flags = std::make_shared<TestNetworkFlagsSource>();
    Reachability m_reachability{m_flags};
    APIManager m_api;
    QObject m_context;
};

struct ExchangeCase {
    const char* name;
    LocalHttpServer::Response answer;
    bool succeeds;
    int status = 0;
    bool success = true;
    QString message;
    std::optional<QString> imageUrl;
};

class APIExchangeTest : public APIManagerFixture, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(APIExchangeTest, HandsBackOneOutcomeOnTheMainLoop)
{
    const ExchangeCase& param = GetParam();
    m_server.route("POST", kGenerationPath, param.answer);

    const auto outcome = send();
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return outcome->done(); }));

    EXPECT_FALSE(outcome->ranBeforeReturn);
    EXPECT_EQ(outcome->successCalls + outcome->failureCalls, 1);
    if (param.succeeds) {
        ASSERT_EQ(outcome->successCalls, 1);
        const BaseResponse& response = *outcome->response;
        EXPECT_EQ(response.status, param.status);
        EXPECT_EQ(response.success, param.success);
        EXPECT_EQ(response.message, param.message);
        ASSERT_TRUE(response.data.has_value());
        EXPECT_EQ(ArtGeneratorModel(*response.data).imageUrl, param.imageUrl);
        EXPECT_TRUE(m_console.lines().last().startsWith("Response \t : "));
    } else {
        ASSERT_EQ(outcome->failureCalls, 1);
        EXPECT_EQ(outcome->error->reason, kGenericReason);
        EXPECT_EQ(outcome->error->message, kGenericMessage);
        EXPECT_EQ(outcome->error->callStatus, APICallStatus::unknown);
        EXPECT_FALSE(outcome->error->critical);
        EXPECT_TRUE(m_console.lines().last().startsWith("Error: "));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, APIExchangeTest,
    ::testing::Values(
        ExchangeCase{"UrlAlone", LocalHttpServer::json(200, R"({"url":"https://cdn.test/img/1.png"})"), true, 0, true,
                     "", QString("https://cdn.test/img/1.png")},
        ExchangeCase{"ServerErrorWithStatusAndDetail",
                     LocalHttpServer::json(500, R"({"status":1,"detail":"Prompt was rejected"})"), true, 1, false,
                     "Prompt was rejected", std::nullopt},
        ExchangeCase{"ForbiddenJsonStillReachesSuccess",
                     LocalHttpServer::json(403, R"({"status":3,"detail":"Bad key"})"), true, 3, false, "Bad key",
                     std::nullopt},
        ExchangeCase{"StatusWithoutDetail", LocalHttpServer::json(200, R"({"status":2})"), true, 2, false, "",
                     std::nullopt},
        ExchangeCase{"UrlNull", LocalHttpServer::json(200, R"({"url":null})"), true, 0, true, "", std::nullopt},
        ExchangeCase{"StatusThatIsNotANumber", LocalHttpServer::json(200, R"({"status":"7","url":"u"})"), true, 0, true,
                     "", QString("u")},
        ExchangeCase{"TopLevelFragment", LocalHttpServer::json(200, "42"), true, 0, true, "", std::nullopt},
        ExchangeCase{"PlainText", LocalHttpServer::text(200, "upstream busy"), false},
        ExchangeCase{"EmptyBody", LocalHttpServer::json(502, ""), false},
        ExchangeCase{"NestingAtTheDepthBound",
                     LocalHttpServer::json(
                         200, QByteArray(NetworkLimits::jsonDepth, '[') + QByteArray(NetworkLimits::jsonDepth, ']')),
                     true, 0, true, "", std::nullopt},
        ExchangeCase{"NestingOneLevelPastTheBound",
                     LocalHttpServer::json(200,
                                           QByteArray(NetworkLimits::jsonDepth + 1, '[')
                                               + QByteArray(NetworkLimits::jsonDepth + 1, ']')),
                     false},
        ExchangeCase{"BracketsInsideTextDoNotCount",
                     LocalHttpServer::json(200, "{\"url\":\"" + QByteArray(1000, '[') + "\"}"), true, 0, true, "",
                     QString(QByteArray(1000, '['))},
        ExchangeCase{"AnswerBeyondTheBound",
                     LocalHttpServer::json(200, "\"" + QByteArray(APIManager::maxAnswerBytes + 1024, 'x') + "\""),
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(APIManagerFixture, NoAnswerFailsOnceTheResourceTimeOutHasPassed)
{
    m_api.setTimeouts(30, kShortResourceTimeout);
    m_server.route("POST", kGenerationPath, LocalHttpServer::silence());

    const auto outcome = send();
    ASSERT_TRUE(m_server.waitForRequests(1));
    // The time-out aborts the exchange on the spot, so its outcome would be in by now.
    m_clock.advance(kShortResourceTimeout - 0.1);
    EXPECT_FALSE(outcome->done());

    m_clock.advance(0.1);
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return outcome->done(); }));
    EXPECT_EQ(outcome->failureCalls, 1);
    EXPECT_EQ(outcome->successCalls, 0);
    EXPECT_EQ(outcome->error->message, kGenericMessage);
}

TEST_F(APIManagerFixture, UnreachableNetworkFailsAtOnceWithNothingSentOrLogged)
{
    for (std::optional<NetworkFlags> flags :
         {std::optional<NetworkFlags>(), std::optional<NetworkFlags>(0),
          std::optional<NetworkFlags>(NetworkFlag::reachable | NetworkFlag::transientConnection
                                      | NetworkFlag::connectionRequired)}) {
        m_flags->setFlags(flags);
        const auto outcome = send();
        EXPECT_TRUE(outcome->ranBeforeReturn);
        ASSERT_EQ(outcome->failureCalls, 1);
        EXPECT_EQ(outcome->error->callStatus, APICallStatus::offline);
        EXPECT_EQ(outcome->error->reason, "User offline");
        EXPECT_EQ(outcome->error->message, "Internet connection appears to be offline.");
    }
    LocalHttpServer::waitUntil([] { return false; }, 50);
    EXPECT_EQ(m_server.requestCount(), 0);
    EXPECT_TRUE(m_console.lines().isEmpty());
}

// A copy of the app without a usable service address: trying later would not
// help, so the user is told so, not asked to wait.
struct AddressCase {
    const char* name;
    QString address;
    const char* reason; // in the reason (for the log)
    QString message;    // what the user is told

    friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

class APIServiceAddressTest : public APIManagerFixture, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(APIServiceAddressTest, FailsLaterWithoutSendingAndSaysGenerationIsNotAvailable)
{
    AppConfig config = AppConfig::current();
    config.apiBaseUrl = GetParam().address;
    AppConfig::setCurrent(config);

    const auto outcome = send();
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return outcome->done(); }));
    EXPECT_FALSE(outcome->ranBeforeReturn);
    ASSERT_EQ(outcome->failureCalls, 1);
    EXPECT_EQ(outcome->error->message, GetParam().message);
    EXPECT_TRUE(outcome->error->message.contains("not available"));
    EXPECT_FALSE(outcome->error->message.contains("try"));
    EXPECT_TRUE(outcome->error->reason.contains(GetParam().reason)) << outcome->error->reason.toStdString();
    EXPECT_TRUE(anyLineHolds(outcome->error->reason));
    EXPECT_EQ(m_server.requestCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, APIServiceAddressTest,
    ::testing::Values(AddressCase{"Missing", QString(), "No text-to-image service address",
                                  APIManager::kServiceNotConfiguredMessage},
                      AddressCase{"Blank", QStringLiteral("   "), "No text-to-image service address",
                                  APIManager::kServiceNotConfiguredMessage},
                      AddressCase{"NotWeb", QStringLiteral("ftp://127.0.0.1/art"), "not a valid http(s)",
                                  APIManager::kServiceAddressInvalidMessage},
                      AddressCase{"NoScheme", QStringLiteral("art.example"), "not a valid http(s)",
                                  APIManager::kServiceAddressInvalidMessage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(APIManagerFixture, CallerThatIsGoneHearsNothing)
{
    m_server.route("POST", kGenerationPath, LocalHttpServer::json(200, R"({"url":"u"})"));
    auto caller = std::make_unique<QObject>();
    bool called = false;
    m_api.request(
        APIEndpoint::textToImage("a cat"), caller.get(), [&called](const BaseResponse&) { called = true; },
        [&called](const APICallError&) { called = true; });
    caller.reset();

    // The exchange itself still completes and is logged.
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return anyLineHolds("HTTP 200"); }));
    EXPECT_FALSE(called);
}

// Answers from a server that means harm. Each must end in the generic failure,
// soon, without the key reaching any other server.
struct HostileCase {
    const char* name;
    std::function<LocalHttpServer::Response(const LocalHttpServer& elsewhere)> answer;
    bool passTheDeadline = false; // advance the clock past the whole-exchange limit
    QString inLog = {};           // why it failed, as logged
};

const QByteArray kGoodAnswer = R"({"url":"https://cdn.test/img/1.png"})";

LocalHttpServer::Response compressed(const QByteArray& gzip)
{
    LocalHttpServer::Response answer = LocalHttpServer::json(200, gzip);
    answer.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
    return answer;
}

class APIHostileAnswerTest : public APIManagerFixture, public ::testing::WithParamInterface<HostileCase> {
protected:
    LocalHttpServer m_elsewhere;
};

TEST_P(APIHostileAnswerTest, FailsWithTheGenericMessageAndKeepsTheKeyHome)
{
    const HostileCase& param = GetParam();
    m_elsewhere.setFallback(
        [](const LocalHttpServer::Request&) { return LocalHttpServer::json(200, R"({"url":"x"})"); });
    m_server.route("POST", kGenerationPath, param.answer(m_elsewhere));

    const auto outcome = send();
    if (param.passTheDeadline) {
        ASSERT_TRUE(m_server.waitForRequests(1));
        m_clock.advance(APIManager::defaultTimeoutSeconds);
    }
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return outcome->done(); }));

    ASSERT_EQ(outcome->failureCalls, 1);
    EXPECT_EQ(outcome->successCalls, 0);
    EXPECT_EQ(outcome->error->message, kGenericMessage);
    EXPECT_TRUE(m_console.lines().last().startsWith("Error: "));
    if (!param.inLog.isEmpty()) {
        EXPECT_TRUE(anyLineHolds(param.inLog)) << m_console.lines().join('\n').toStdString();
        EXPECT_FALSE(anyLineHolds("HTTP 200")) << "a broken answer was logged as an answer";
    }
    EXPECT_EQ(m_elsewhere.requestCount(), 0) << "the key was sent to another origin";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, APIHostileAnswerTest,
    ::testing::Values(
        HostileCase{"HundredThousandNestedArrays",
                    [](const LocalHttpServer&) {
                        return LocalHttpServer::json(200, QByteArray(100000, '[') + QByteArray(100000, ']'));
                    }},
        HostileCase{"EndlessBodyWithoutLength",
                    [](const LocalHttpServer&) { return LocalHttpServer::stream("[1,", -1); }},
        HostileCase{"LengthBeyondTheBound",
                    [](const LocalHttpServer&) {
                        LocalHttpServer::Response answer = LocalHttpServer::stream(
                            "\"xxxxxxxxxxxxxxx", (APIManager::maxAnswerBytes / 16) + 1);
                        answer.sendContentLength = true;
                        return answer;
                    }},
        HostileCase{"TemporaryRedirectToAnotherOrigin",
                    [](const LocalHttpServer& elsewhere) {
                        return LocalHttpServer::redirect(307, elsewhere.url(QString::fromLatin1(kGenerationPath)));
                    }},
        HostileCase{"PermanentRedirectToAnotherOrigin",
                    [](const LocalHttpServer& elsewhere) {
                        return LocalHttpServer::redirect(308, elsewhere.url(QString::fromLatin1(kGenerationPath)));
                    }},
        HostileCase{"OneByteNowAndThen",
                    [](const LocalHttpServer&) { return LocalHttpServer::trickle(R"({"url":"u"})", 1000); }, true},
        // The clock stands still in these: each ends on what the server sent.
        HostileCase{"CompressedBombPastTheBound",
                    [](const LocalHttpServer&) {
                        return compressed(LocalHttpServer::gzip(QByteArray(1024 * 1024, '0'),
                                                                APIManager::maxAnswerBytes / (1024 * 1024) + 1));
                    },
                    false, QStringLiteral("larger than %1 bytes").arg(APIManager::maxAnswerBytes)},
        HostileCase{"CompressedAnswerThatDoesNotInflate",
                    [](const LocalHttpServer&) {
                        return compressed(LocalHttpServer::gzip(kGoodAnswer).left(10) + QByteArray(4096, '\xff'));
                    },
                    false, "could not be inflated"},
        HostileCase{"CompressedAnswerCutBeforeItsTrailer",
                    [](const LocalHttpServer&) { return compressed(LocalHttpServer::gzip(kGoodAnswer).chopped(8)); },
                    false, "cut short"},
        HostileCase{"AnswerShorterThanAnnounced",
                    [](const LocalHttpServer&) {
                        LocalHttpServer::Response answer = LocalHttpServer::json(200, kGoodAnswer);
                        answer.announcedLength = kGoodAnswer.size() + 100;
                        return answer;
                    },
                    false, "cut short"}),
    [](const auto& info) { return std::string(info.param.name); });

// A figure of this process from /proc/self/status ("VmRSS:", "VmHWM:"), in bytes.
qint64 processMemory(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

TEST_F(APIManagerFixture, AFastTwoGigabyteAnswerFailsOnItsBoundWithoutTheProcessGrowing)
{
    // Two gigabytes in chunks, as fast as the client takes them; the server
    // stops writing once the client hangs up.
    constexpr qint64 kChunk = 64 * 1024;
    LocalHttpServer::Response answer = LocalHttpServer::stream(QByteArray(kChunk, ' '), (2LL << 30) / kChunk);
    answer.chunked = true;
    m_server.route("POST", kGenerationPath, answer);
    m_server.setAnswerOnHead(true);

    // Writing 5 resets the peak (VmHWM) to what is resident now.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    ASSERT_TRUE(clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1 && clearRefs.flush());
    const qint64 idle = processMemory("VmRSS:");
    ASSERT_GT(idle, 0);

    const auto outcome = send();
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return outcome->done(); }, 120000));
    const qint64 peak = processMemory("VmHWM:");

    ASSERT_EQ(outcome->failureCalls, 1);
    EXPECT_EQ(outcome->error->message, kGenericMessage);
    EXPECT_TRUE(anyLineHolds(QStringLiteral("larger than %1 bytes").arg(APIManager::maxAnswerBytes)));
    EXPECT_LE(peak - idle, 64LL * 1024 * 1024) << "idle " << idle / 1024 << " KiB, peak " << peak / 1024 << " KiB";
}

TEST_F(APIManagerFixture, RedirectWithinTheServiceIsFollowedWithTheKey)
{
    m_server.route("POST", kGenerationPath, LocalHttpServer::redirect(307, m_server.url("/moved/")));
    m_server.route("POST", "/moved/", LocalHttpServer::json(200, R"({"url":"u"})"));

    const auto outcome = send();
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return outcome->done(); }));
    ASSERT_EQ(outcome->successCalls, 1);
    ASSERT_EQ(m_server.requestCount(), 2);
    EXPECT_EQ(m_server.requests().at(1).header("authorization"), "Bearer " + kServiceKey.toUtf8());
}

TEST_F(APIManagerFixture, AddressKeepsItsQueryAndItsCredentialsStayOutOfTheLog)
{
    AppConfig config = AppConfig::current();
    config.apiBaseUrl = QStringLiteral("http://robot:s3cr3t-pass@127.0.0.1:%1/api/?tenant=7").arg(m_server.port());
    AppConfig::setCurrent(config);
    m_server.route("POST", "/api" + kGenerationPath, LocalHttpServer::json(200, R"({"url":"u"})"));

    const auto outcome = send();
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return outcome->done(); }));
    ASSERT_EQ(outcome->successCalls, 1);
    EXPECT_EQ(m_server.requests().at(0).path, "/api" + kGenerationPath + "?tenant=7");

    const QString shown =
        QStringLiteral("http://127.0.0.1:%1/api%2?tenant=7").arg(m_server.port()).arg(kGenerationPath);
    EXPECT_TRUE(m_console.lines().contains("path: " + shown)) << m_console.lines().join('\n').toStdString();
    EXPECT_FALSE(anyLineHolds("s3cr3t-pass"));
    EXPECT_FALSE(anyLineHolds("robot"));
}

TEST(BaseResponseParse, ReadsAnswerBytesWithoutTheNetwork)
{
    QString why;
    EXPECT_FALSE(BaseResponse::parse(QByteArray(300, '{'), &why));
    EXPECT_TRUE(why.contains("deeper")) << why.toStdString();
    EXPECT_FALSE(BaseResponse::parse("not json", &why));
    const auto response = BaseResponse::parse(R"({"status":4,"detail":"busy"})");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 4);
    EXPECT_EQ(response->message, "busy");
}

struct DeviceCase {
    const char* name;
    DeviceProfile device;
    int width;
};

class APIRequestTest : public APIManagerFixture, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(APIRequestTest, SendsTheGenerationRequestAndKeepsTheKeyOutOfTheLog)
{
    Device::setCurrent(GetParam().device);
    m_server.route("POST", kGenerationPath, LocalHttpServer::json(200, R"({"url":"u"})"));

    const auto outcome = send(QStringLiteral(" \n a cat\non a mat \t\n"));
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return outcome->done(); }));

    ASSERT_EQ(m_server.requestCount(), 1);
    const LocalHttpServer::Request& request = m_server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kGenerationPath);
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("authorization"), "Bearer " + kServiceKey.toUtf8());
    EXPECT_EQ(request.header("Content-Type"), "application/json");

    const nlohmann::json body = nlohmann::json::parse(request.body.toStdString());
    EXPECT_EQ(body.size(), 7u);
    EXPECT_EQ(body.at("prompt"), "a cat\non a mat");
    EXPECT_EQ(body.at("height"), 1280);
    EXPECT_EQ(body.at("width"), GetParam().width);
    EXPECT_EQ(body.at("output_format"), "png");
    EXPECT_EQ(body.at("response_format"), "url");
    ASSERT_TRUE(body.at("steps").is_number_integer());
    ASSERT_TRUE(body.at("seed").is_number_integer());
    EXPECT_GE(body.at("steps").get<int>(), 1);
    EXPECT_LE(body.at("steps").get<int>(), 6);
    EXPECT_GE(body.at("seed").get<qint64>(), 1);
    EXPECT_LE(body.at("seed").get<qint64>(), 2147483647);

    const QString address = m_server.baseUrl().toString() + kGenerationPath;
    const QStringList& lines = m_console.lines();
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines.at(0), QString(37, '-'));
    EXPECT_EQ(lines.at(1), "path: " + address);
    EXPECT_EQ(lines.at(2), "Method \t : POST");
    EXPECT_TRUE(lines.at(3).startsWith("Header \t : "));
    EXPECT_TRUE(lines.at(3).contains("\"Accept\": \"application/json\""));
    EXPECT_TRUE(lines.at(3).contains("\"authorization\""));
    EXPECT_EQ(lines.at(4), "Path \t : " + address);
    EXPECT_TRUE(lines.at(5).startsWith("Parameter \t : {"));
    EXPECT_TRUE(lines.at(5).contains("\"response_format\":\"url\""));
    EXPECT_TRUE(lines.at(6).startsWith("Response \t : "));
    EXPECT_EQ(lines.at(7), "Response \t : {\"url\":\"u\"}");
    EXPECT_FALSE(anyLineHolds(kServiceKey));
}

INSTANTIATE_TEST_SUITE_P(Devices, APIRequestTest,
                         ::testing::Values(DeviceCase{"Phone", DeviceProfile::phone(), 960},
                                           DeviceCase{"Tablet", DeviceProfile::tablet(), 1280}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(APIEndpointTest, StepsAndSeedCoverTheirWholeRangeAndNothingElse)
{
    QSet<int> steps;
    qint64 smallestSeed = std::numeric_limits<qint64>::max();
    qint64 largestSeed = 0;
    for (int i = 0; i < 3000; ++i) {
        const nlohmann::json body = APIEndpoint::textToImage("x").parameters();
        steps.insert(body.at("steps").get<int>());
        smallestSeed = std::min(smallestSeed, body.at("seed").get<qint64>());
        largestSeed = std::max(largestSeed, body.at("seed").get<qint64>());
    }
    EXPECT_EQ(steps, (QSet<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_GE(smallestSeed, 1);
    EXPECT_LE(largestSeed, 2147483647);
    // 3000 uniform draws over 2^31 values all below half the range: about 1 in 2^3000.
    EXPECT_GT(largestSeed, 2147483647 / 2);
}

TEST(APIManagerHeaderTest, AuthorizationIsInstalledUntrimmedAndBlankTokensAreIgnored)
{
    APIManager api;
    const QMap<QString, QString> initial{{"Accept", "application/json"}};
    EXPECT_EQ(api.header(), initial);

    api.setAuthorization(" \t\n ");
    api.setAuthorization("");
    EXPECT_EQ(api.header(), initial);

    api.setAuthorization(" user-token\n");
    EXPECT_EQ(api.header().value("authorization"), "Bearer  user-token\n");

    api.setAuthorization("service-key"); // the later call wins
    EXPECT_EQ(api.header().value("authorization"), "Bearer service-key");
    EXPECT_EQ(api.header().size(), 2);
}

} // namespace
