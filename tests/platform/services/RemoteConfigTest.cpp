// Remote switches: bundled defaults, fetch-and-activate, persistence.
#include <gtest/gtest.h>

#include "core/FIRRemoteManagement.h"
#include "platform/base/AppConfig.h"
#include "platform/base/MainQueue.h"
#include "platform/services/RemoteConfig.h"
#include "support/ConsoleCapture.h"
#include "support/LocalHttpServer.h"
#include "support/TempHome.h"

namespace {

// Each test gets its own temporary home and a manual clock. Queued answers arrive only when the
// test runs them.
class RemoteFlagsTest : public ::testing::Test {
protected:
    // The file lives in the temporary home, so state carries over between two clients in one test
    // but never between tests.
    QString stateFile() const { return home.path() + "/remote-state.plist"; }

    // Fetches and activates, then lets the scripted answer arrive.
    void fetch(FIRRemoteManagement& management)
    {
        bool done = false;
        management.fetchAndActivate([&] { done = true; });
        // The scripted answer is delivered only here. Before this call done is still false.
        clock.runPending();
        // Inside this helper, a failed ASSERT returns only from fetch and not from the calling
        // test.
        ASSERT_TRUE(done);
    }

    TempHome home;
    ManualClock clock;
};

TEST_F(RemoteFlagsTest, BundledDefaultsStandUntilAFetchIsActivated)
{
    auto client = std::make_shared<RemoteConfigDouble>(stateFile());
    FIRRemoteManagement management(client);

    EXPECT_EQ(client->configSettings().minimumFetchInterval, 0);
    EXPECT_TRUE(management.enableGoogleAds());
    EXPECT_FALSE(management.showNewReviewScreen());
    // Until a fetch is activated, values report the Default source.
    EXPECT_EQ((*client)["enableGoogleAds"].source(), RemoteConfigSource::Default);

    client->setRemoteValues({{"enableGoogleAds", "false"}, {"showNewReviewScreen", "true"}});
    management.fetchAndActivate();
    EXPECT_TRUE(management.enableGoogleAds()); // the answer has not come yet
    clock.runPending();
    EXPECT_FALSE(management.enableGoogleAds());
    EXPECT_TRUE(management.showNewReviewScreen());
    // After activation the value reports the Remote source.
    EXPECT_EQ((*client)["enableGoogleAds"].source(), RemoteConfigSource::Remote);
}

TEST_F(RemoteFlagsTest, FailedFetchKeepsWhatWasActiveAndEveryLaunchFetchesAnew)
{
    {
        auto client = std::make_shared<RemoteConfigDouble>(stateFile());
        FIRRemoteManagement management(client);
        client->setRemoteValues({{"enableGoogleAds", "false"}});
        fetch(management);
        EXPECT_FALSE(management.enableGoogleAds());

        // Every fetch after this fails, and what was activated stays active.
        client->setFetchError("offline");
        fetch(management);
        EXPECT_FALSE(management.enableGoogleAds());
        EXPECT_EQ(client->fetchCount(), 2); // no caching interval
    }
    // Next launch: what was activated last time holds until this launch's
    // fetch completes, and a failing fetch leaves it so.
    auto client = std::make_shared<RemoteConfigDouble>(stateFile());
    FIRRemoteManagement management(client);
    EXPECT_FALSE(management.enableGoogleAds());
    client->setFetchError("offline");
    fetch(management);
    EXPECT_FALSE(management.enableGoogleAds());
    // The count covers only this client, so this launch's single fetch counts as 1.
    EXPECT_EQ(client->fetchCount(), 1);

    // A fetched set replaces the active one: a key the service dropped falls
    // back to its default.
    client->setRemoteValues({{"showNewReviewScreen", "true"}});
    fetch(management);
    // enableGoogleAds is not in the new set, so it falls back to its default of true.
    EXPECT_TRUE(management.enableGoogleAds());
    EXPECT_TRUE(management.showNewReviewScreen());
}

TEST_F(RemoteFlagsTest, AFetchIntervalReusesTheLastFetch)
{
    RemoteConfigDouble client(stateFile());
    // The timings below show the interval: 1800 seconds reuses the fetch, while 1800+1801 = 3601
    // seconds fetches again.
    client.setConfigSettings(RemoteConfigSettings{3600, 60});
    client.setRemoteValues({{"flag", "true"}});
    std::optional<RemoteConfigFetchAndActivateStatus> status;
    auto remember = [&](RemoteConfigFetchAndActivateStatus s, const std::optional<QString>&) { status = s; };

    client.fetchAndActivate(remember);
    clock.runPending();
    EXPECT_EQ(status, RemoteConfigFetchAndActivateStatus::successFetchedFromRemote);
    clock.advance(1800);
    client.fetchAndActivate(remember);
    clock.runPending();
    EXPECT_EQ(status, RemoteConfigFetchAndActivateStatus::successUsingPreFetchedData);
    EXPECT_EQ(client.fetchCount(), 1);
    clock.advance(1801);
    client.fetchAndActivate(remember);
    clock.runPending();
    EXPECT_EQ(client.fetchCount(), 2);
}

TEST_F(RemoteFlagsTest, WithoutAClientEveryFlagIsOff)
{
    FIRRemoteManagement management(nullptr);
    EXPECT_FALSE(management.enableGoogleAds());
    EXPECT_FALSE(management.showNewReviewScreen());
    bool done = false;
    management.fetchAndActivate([&] { done = true; });
    // With no client, the callback runs at once without the clock being run.
    EXPECT_TRUE(done);
}

// "2" reads false but the integer 3 reads true, so text and numbers follow different rules.
TEST(RemoteConfigValue, ReadsBooleansLikeTheService)
{
    const struct {
        QVariant value;
        bool expected;
    } cases[] = {
        {QString("true"), true},
        {QString("TRUE"), true},
        {QString("1"), true},
        {QString("yes"), true},
        {QString("on"), true},
        {QString("y"), true},
        {QString("false"), false},
        {QString("0"), false},
        {QString(""), false},
        {QString("no"), false},
        {QString("2"), false},
        {QString("truthy"), false},
        {true, true},
        {false, false},
        {QVariant::fromValue<qlonglong>(3), true},
        {QVariant(), false},
    };
    // The source passed in does not affect boolValue here. On failure the value is printed.
    for (const auto& c : cases)
        EXPECT_EQ(RemoteConfigValue(c.value, RemoteConfigSource::Remote).boolValue(), c.expected)
            << c.value.toString().toStdString();
}

// ---- over HTTP ----------------------------------------------------------------

class RemoteConfigRestTest : public ::testing::Test {
protected:
    // Waits on a real local HTTP exchange. If the wait times out, EXPECT records the failure and
    // the returned status is empty.
    std::optional<RemoteConfigFetchAndActivateStatus> fetch(RemoteConfig& client,
                                                            std::optional<QString>* error = nullptr)
    {
        std::optional<RemoteConfigFetchAndActivateStatus> status;
        client.fetchAndActivate([&](RemoteConfigFetchAndActivateStatus s, const std::optional<QString>& e) {
            status = s;
            if (error)
                *error = e;
        });
        EXPECT_TRUE(LocalHttpServer::waitUntil([&] { return status.has_value(); }));
        return status;
    }

    TempHome home;
    LocalHttpServer server;
};

TEST_F(RemoteConfigRestTest, ActivatesTheEntriesOfTheAnswer)
{
    // One entry is the string "false" and the other the JSON boolean true, and both must be read.
    server.route(
        "GET", "/config",
        LocalHttpServer::json(200, R"({"entries": {"enableGoogleAds": "false", "showNewReviewScreen": true}})"));
    // The second argument is the file where activated values persist.
    auto client = std::make_shared<RemoteConfigRest>(server.url("/config"), home.path() + "/state.plist");
    FIRRemoteManagement management(client);
    // Before any fetch, the bundled defaults are in force.
    EXPECT_TRUE(management.enableGoogleAds());

    EXPECT_EQ(fetch(*client), RemoteConfigFetchAndActivateStatus::successFetchedFromRemote);
    EXPECT_FALSE(management.enableGoogleAds());
    EXPECT_TRUE(management.showNewReviewScreen());
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).method, "GET");

    // Every fetch asks again.
    fetch(*client);
    // Answers are never cached, so each fetch is one request.
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(RemoteConfigRestTest, BadAnswersChangeNothing)
{
    // The cases are a server error, truncated JSON, a top-level array and an entry whose value is
    // an object.
    const struct {
        int status;
        QByteArray body;
    } cases[] = {
        {500, R"({"entries": {"enableGoogleAds": "false"}})"},
        {200, R"({"entries": )"},
        {200, R"(["enableGoogleAds"])"},
        {200, R"({"entries": {"enableGoogleAds": {"nested": 1}}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        server.route("GET", "/config", LocalHttpServer::json(c.status, c.body));
        auto client = std::make_shared<RemoteConfigRest>(server.url("/config"));
        FIRRemoteManagement management(client);
        std::optional<QString> error;
        EXPECT_EQ(fetch(*client, &error), RemoteConfigFetchAndActivateStatus::error);
        EXPECT_TRUE(error.has_value());
        EXPECT_TRUE(management.enableGoogleAds());
        EXPECT_FALSE(management.showNewReviewScreen());
    }
}

TEST_F(RemoteConfigRestTest, WithNothingConfiguredTheFetchFailsQuietly)
{
    // Captures console output to show that the failure logs nothing.
    ConsoleCapture console;
    // A default AppConfig gives a client whose fetch still reports an error through the callback.
    auto client = RemoteConfig::create(AppConfig{});
    FIRRemoteManagement management(client);
    EXPECT_EQ(fetch(*client), RemoteConfigFetchAndActivateStatus::error);
    EXPECT_TRUE(console.lines().isEmpty());
    EXPECT_TRUE(management.enableGoogleAds());
    EXPECT_FALSE(management.showNewReviewScreen());
}

} // namespace
