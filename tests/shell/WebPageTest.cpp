// The in-app web page: the loading indicator through real page loads from a
// local server, the time-out, and addresses that load nothing.
#include "ShellTestSupport.h"

#include <QWebEnginePage>

#include "core/CommonNavigator.h"
#include "shell/ContentWebViewViewController.h"
#include "shell/PageLoadingIndicator.h"
#include "shell/ShellScreens.h"
#include "support/LocalHttpServer.h"

namespace {

const QByteArray kSupportPage = "<html><head><title>Support</title></head><body>"
                                "<a id=\"terms\" href=\"/terms\">Terms</a></body></html>";
const QByteArray kTermsPage = "<html><head><title>Terms</title></head><body>Terms</body></html>";

class WebPageTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        registerShellScreens();
        server.route("GET", "/support", LocalHttpServer::text(200, kSupportPage, "text/html"));
        server.route("GET", "/terms", LocalHttpServer::text(200, kTermsPage, "text/html"));
        server.route("GET", "/slow", LocalHttpServer::silence());
        host = new ViewController;
        showRoot(host);
    }

    // Opens the page the way the settings list does and records, at every
    // navigation event, whether the indicator was spinning.
    ContentWebViewViewController* open(std::optional<QUrl> url)
    {
        commonNavigator().openWebPage(std::move(url), host);
        auto* page = qobject_cast<ContentWebViewViewController*>(host->presentedViewController());
        if (!page)
            return nullptr;
        QWebEnginePage* web = page->contentWebView()->page();
        PageLoadingIndicator* indicator = page->contentActivityIndicator();
        QObject::connect(web, &QWebEnginePage::loadStarted, page, [this, indicator] {
            events << QString("started:%1").arg(indicator->isAnimating() && indicator->isVisibleTo(indicator->parentWidget()) ? "spinning" : "still");
        });
        QObject::connect(web, &QWebEnginePage::loadFinished, page, [this, indicator](bool ok) {
            events << QString("%1:%2").arg(ok ? "finished" : "failed", indicator->isAnimating() || !indicator->isHidden() ? "spinning" : "still");
        });
        advance(0.5);
        return page;
    }

    bool waitForEvents(int count) { return LocalHttpServer::waitUntil([&] { return events.size() >= count; }, 20000); }

    LocalHttpServer server;
    ViewController* host = nullptr;
    QStringList events;
};

TEST_F(WebPageTest, TheIndicatorSpinsWhileAPageLoads)
{
    ContentWebViewViewController* page = open(server.url("/support"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->requestedUrl(), server.url("/support"));
    ASSERT_TRUE(waitForEvents(2)) << events.join(", ").toStdString();
    EXPECT_EQ(events, (QStringList{"started:spinning", "finished:still"}));
    EXPECT_TRUE(page->contentActivityIndicator()->isHidden());
    EXPECT_EQ(server.requests().at(0).pathOnly(), "/support");
}

TEST_F(WebPageTest, FollowingALinkSpinsAgainUntilThatPageHasLoaded)
{
    ContentWebViewViewController* page = open(server.url("/support"));
    ASSERT_TRUE(waitForEvents(2));
    page->contentWebView()->page()->runJavaScript("document.getElementById('terms').click();");
    ASSERT_TRUE(waitForEvents(4)) << events.join(", ").toStdString();
    EXPECT_EQ(events, (QStringList{"started:spinning", "finished:still", "started:spinning", "finished:still"}));
    EXPECT_EQ(page->contentWebView()->url(), server.url("/terms"));
}

TEST_F(WebPageTest, AFailedLoadOnlyStopsTheIndicator)
{
    QUrl closed;
    {
        LocalHttpServer gone;
        closed = gone.url("/support");
    }
    ContentWebViewViewController* page = open(closed);
    ASSERT_TRUE(waitForEvents(2)) << events.join(", ").toStdString();
    EXPECT_EQ(events, (QStringList{"started:spinning", "failed:still"}));
    EXPECT_TRUE(page->contentActivityIndicator()->isHidden());
    EXPECT_EQ(host->presentedViewController(), page) << "no message, the page stays";
}

TEST_F(WebPageTest, APageThatNeverAnswersIsGivenUpAfterSixtySeconds)
{
    ContentWebViewViewController* page = open(server.url("/slow"));
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_TRUE(server.waitForRequests(1, 20000));
    EXPECT_FALSE(page->contentActivityIndicator()->isHidden());
    advance(59.0);
    EXPECT_TRUE(page->contentActivityIndicator()->isAnimating());
    advance(1.5);
    EXPECT_FALSE(page->contentActivityIndicator()->isAnimating());
    EXPECT_TRUE(page->contentActivityIndicator()->isHidden());
}

struct NoLoadCase {
    const char* name;
    std::optional<QUrl> url;
};

TEST_F(WebPageTest, AMissingOrNonWebAddressLoadsNothing)
{
    const NoLoadCase cases[] = {
        {"no address", std::nullopt},
        {"a file", QUrl("file:///etc/hostname")},
        {"a custom scheme", QUrl("velumo://settings")},
    };
    for (const NoLoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        ContentWebViewViewController* page = open(c.url);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->requestedUrl().isEmpty());
        EXPECT_TRUE(page->contentWebView()->url().isEmpty());
        EXPECT_TRUE(page->contentActivityIndicator()->isHidden());
        EXPECT_TRUE(events.isEmpty());
        host->dismiss(false);
        advance(0.5);
    }
}

TEST_F(WebPageTest, TheCloseButtonDismissesThePage)
{
    ContentWebViewViewController* page = open(server.url("/terms"));
    ASSERT_TRUE(waitForEvents(2));
    tap(page->closeButton());
    advance(1.0);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

} // namespace
