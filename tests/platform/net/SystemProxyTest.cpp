// Requests with a body take the proxy the app's other requests take: the one
// Qt chooses from http_proxy, https_proxy and no_proxy. The stand-in proxy is
// a local server that records what it is asked and answers itself, so an
// address only it can reach (a name that resolves nowhere) tells whether the
// request went through it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <memory>
#include <optional>

#include "platform/base/MainQueue.h"
#include "platform/net/BoundedReply.h"
#include "platform/net/NetworkLimits.h"
#include "support/CaseName.h"
#include "support/LocalHttpServer.h"

namespace {

// Sets an environment variable (an empty value unsets it) for one test and
// puts back what was there.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentVariable()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_previous;
};

const QByteArray kServiceKey = "Bearer sk-proxy-test-4411";

class SystemProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        proxy.setFallback(
            [](const LocalHttpServer::Request&) { return LocalHttpServer::json(200, R"({"via":"proxy"})"); });
        server.setFallback(
            [](const LocalHttpServer::Request&) { return LocalHttpServer::json(200, R"({"via":"server"})"); });
    }

    // The POST of the text-to-image client, with its key, to `url`.
    std::optional<BoundedAnswer> post(const QUrl& url)
    {
        BoundedRequest request;
        request.url = url;
        request.headers.append(qMakePair(QByteArray("authorization"), kServiceKey));
        request.body = "{}";
        std::optional<BoundedAnswer> answer;
        BoundedReply::send(request, {1024, NetworkLimits::deadlineSeconds}, &context,
                           [&answer](const BoundedAnswer& a) { answer = a; });
        LocalHttpServer::waitUntil([&] { return answer.has_value(); }, 10000);
        return answer;
    }

    QByteArray proxyAddress() const { return proxy.baseUrl().toEncoded(); }

    ManualClock clock;
    LocalHttpServer proxy;
    LocalHttpServer server;
    QObject context;
    // Whatever the machine running the tests has set stays out of them.
    EnvironmentVariable allProxy{"all_proxy", {}};
    EnvironmentVariable httpsProxy{"https_proxy", {}};
    EnvironmentVariable upperHttpProxy{"HTTP_PROXY", {}};
    EnvironmentVariable upperHttpsProxy{"HTTPS_PROXY", {}};
    EnvironmentVariable upperAllProxy{"ALL_PROXY", {}};
    EnvironmentVariable upperNoProxy{"NO_PROXY", {}};
};

struct RouteCase {
    const char* name;
    bool toTheLocalServer; // else to "service.invalid", which only the proxy reaches
    bool proxySet;
    QByteArray noProxy;
    bool throughTheProxy;
    friend void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }
};

class SystemProxyRouteTest : public SystemProxyTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(SystemProxyRouteTest, ThePostGoesWhereQtWouldSendIt)
{
    const RouteCase& c = GetParam();
    const EnvironmentVariable httpProxy("http_proxy", c.proxySet ? proxyAddress() : QByteArray());
    const EnvironmentVariable noProxy("no_proxy", c.noProxy);
    const QUrl target = c.toTheLocalServer ? server.url("/v1/generate") : QUrl("http://service.invalid/v1/generate");

    const std::optional<BoundedAnswer> answer = post(target);
    ASSERT_TRUE(answer) << "the POST did not end";
    ASSERT_EQ(answer->outcome, BoundedAnswer::Outcome::answered) << answer->error.toStdString();
    EXPECT_EQ(answer->body, c.throughTheProxy ? R"({"via":"proxy"})" : R"({"via":"server"})");
    if (c.throughTheProxy) {
        ASSERT_EQ(proxy.requestCount(), 1);
        // A proxy is asked for the whole address.
        EXPECT_EQ(proxy.requests().at(0).method, "POST");
        EXPECT_EQ(proxy.requests().at(0).path, target.toEncoded());
        EXPECT_EQ(proxy.requests().at(0).header("authorization"), kServiceKey);
        EXPECT_EQ(server.requestCount(), 0);
    } else {
        EXPECT_EQ(proxy.requestCount(), 0);
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.requests().at(0).path, "/v1/generate");
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, SystemProxyRouteTest,
                         ::testing::Values(RouteCase{"AddressOnlyTheProxyReaches", false, true, {}, true},
                                           RouteCase{"LocalServerThroughTheProxy", true, true, {}, true},
                                           RouteCase{"LocalServerNamedInNoProxy", true, true, "localhost,127.0.0.1",
                                                     false},
                                           RouteCase{"LocalServerWithoutAProxy", true, false, {}, false}),
                         CaseName());

// With automatic proxy settings choosing the proxy may mean fetching and
// running a script; the main thread goes on meanwhile. The lookup here holds
// until the main thread has come back to its events, which it never does
// while the lookup holds it.
TEST_F(SystemProxyTest, TheProxyIsChosenWhileTheMainThreadGoesOn)
{
    auto mainThreadFree = std::make_shared<QSemaphore>();
    auto lookupThread = std::make_shared<std::atomic<QThread*>>(nullptr);
    auto sawMainThreadGoOn = std::make_shared<std::atomic<bool>>(false);
    const BoundedReply::ProxyLookup previous = BoundedReply::setProxyLookup([=](const QUrl&) {
        *lookupThread = QThread::currentThread();
        *sawMainThreadGoOn = mainThreadFree->tryAcquire(1, 10000);
        return QByteArray();
    });
    const auto restore = qScopeGuard([&] { BoundedReply::setProxyLookup(previous); });
    QMetaObject::invokeMethod(
        &context, [mainThreadFree] { mainThreadFree->release(); }, Qt::QueuedConnection);

    const std::optional<BoundedAnswer> answer = post(server.url("/v1/generate"));
    ASSERT_TRUE(answer) << "the POST did not end";
    EXPECT_EQ(answer->outcome, BoundedAnswer::Outcome::answered) << answer->error.toStdString();
    EXPECT_TRUE(*sawMainThreadGoOn) << "the main thread waited for the proxy to be chosen";
    EXPECT_NE(lookupThread->load(), QThread::currentThread());
}

// Through a proxy the key still goes only to its origin: a redirect elsewhere
// is not followed, and a tunnel to an https service is asked for without it.
TEST_F(SystemProxyTest, TheKeyGoesOnlyToItsOriginThroughTheProxy)
{
    const EnvironmentVariable httpProxy("http_proxy", proxyAddress());
    const EnvironmentVariable httpsProxyHere("https_proxy", proxyAddress());
    const EnvironmentVariable noProxy("no_proxy", {});
    proxy.setFallback([](const LocalHttpServer::Request& request) {
        if (request.method == "CONNECT")
            return LocalHttpServer::text(502, "no tunnel here");
        return LocalHttpServer::redirect(307, QUrl("http://elsewhere.invalid/v1/generate"));
    });

    const std::optional<BoundedAnswer> redirected = post(QUrl("http://service.invalid/v1/generate"));
    ASSERT_TRUE(redirected);
    EXPECT_EQ(redirected->outcome, BoundedAnswer::Outcome::transportFailed);
    EXPECT_TRUE(redirected->error.contains("another origin")) << redirected->error.toStdString();
    ASSERT_EQ(proxy.requestCount(), 1);
    EXPECT_EQ(proxy.requests().at(0).path, "http://service.invalid/v1/generate");

    const std::optional<BoundedAnswer> tunnelled = post(QUrl("https://service.invalid/v1/generate"));
    ASSERT_TRUE(tunnelled);
    EXPECT_EQ(tunnelled->outcome, BoundedAnswer::Outcome::transportFailed);
    ASSERT_EQ(proxy.requestCount(), 2);
    const LocalHttpServer::Request& connect = proxy.requests().at(1);
    EXPECT_EQ(connect.method, "CONNECT");
    EXPECT_EQ(connect.path, "service.invalid:443");
    EXPECT_FALSE(connect.hasHeader("authorization"));
    EXPECT_FALSE(connect.hasHeader("accept-encoding"));
}

} // namespace
