// The in-app web page: the loading indicator through real page loads from a
// local server, the time-out, addresses that load nothing, links inside an
// embedded frame, and the words shown when the browser is missing.
#include "ShellTestSupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "core/CommonNavigator.h"
#include "platform/base/AppModule.h"
#include "platform/ui/WindowCurtain.h"
#include "shell/ContentWebViewViewController.h"
#include "shell/PageLoadingIndicator.h"
#include "shell/ShellScreens.h"
#include "support/DesktopInput.h"
#include "support/LocalHttpServer.h"

namespace {

const QByteArray kSupportPage = "<html><head><title>Support</title></head><body>"
                                "<a id=\"terms\" href=\"/terms\">Terms</a></body></html>";
QWebEngineView* webView(ContentWebViewViewController* page)
{
    return qobject_cast<QWebEngineView*>(page->contentWebView());
}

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
        if (!page || !waitForWebView(page))
            return nullptr;
        QWebEnginePage* web = webView(page)->page();
        PageLoadingIndicator* indicator = page->contentActivityIndicator();
        QObject::connect(web, &QWebEnginePage::loadStarted, page, [this, indicator] {
            events << QString("started:%1")
                          .arg(indicator->isAnimating() && indicator->isVisibleTo(indicator->parentWidget())
                                   ? "spinning"
                                   : "still");
        });
        QObject::connect(web, &QWebEnginePage::loadFinished, page, [this, indicator](bool ok) {
            events << QString("%1:%2").arg(ok ? "finished" : "failed",
                                           indicator->isAnimating() || !indicator->isHidden() ? "spinning" : "still");
        });
        advance(0.5);
        return page;
    }

    // The engine's view joins the page once the page is on screen (its
    // motion in runs on the manual clock).
    bool waitForWebView(ContentWebViewViewController* page)
    {
        for (int step = 0; step < 200 && !page->contentWebView(); ++step)
            advance(0.01);
        return page->contentWebView() != nullptr;
    }
    bool waitForEvents(int count)
    {
        return LocalHttpServer::waitUntil([&] { return events.size() >= count; }, 20000);
    }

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

// Starting the engine holds the app for a second or more: the page's
// indicator is spinning on screen before the engine's view even exists.
TEST_F(WebPageTest, TheIndicatorIsOnScreenBeforeTheEngineStarts)
{
    commonNavigator().openWebPage(server.url("/support"), host);
    auto* page = qobject_cast<ContentWebViewViewController*>(host->presentedViewController());
    ASSERT_NE(page, nullptr);
    PageLoadingIndicator* indicator = page->contentActivityIndicator();
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_TRUE(indicator->isVisibleTo(page));

    // Counts the indicator's paints, and notes how many there were when the
    // first child joined the page after this point: the engine's view.
    struct Watch : QObject {
        QWidget* indicator = nullptr;
        int paints = 0;
        int paintsBeforeEngine = -1;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == indicator && event->type() == QEvent::Paint)
                ++paints;
            if (watched != indicator && event->type() == QEvent::ChildAdded && paintsBeforeEngine < 0)
                paintsBeforeEngine = paints;
            return false;
        }
    } watch;
    watch.indicator = indicator;
    indicator->installEventFilter(&watch);
    page->installEventFilter(&watch);

    ASSERT_TRUE(waitForWebView(page));
    EXPECT_GT(watch.paintsBeforeEngine, 0);
    EXPECT_TRUE(indicator->isAnimating());
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return webView(page)->title() == "Support"; }, 20000));
}

// The engine moves the window to an OpenGL surface as it starts, which shows
// black until the new surface is drawn: the window's own picture lies over it
// from before the engine starts until the window has been drawn again.
TEST_F(WebPageTest, TheWindowIsCoveredByItsOwnPictureWhileTheEngineStarts)
{
    QWidget* window = host->window();
    commonNavigator().openWebPage(server.url("/support"), host);
    auto* page = qobject_cast<ContentWebViewViewController*>(host->presentedViewController());
    ASSERT_NE(page, nullptr);

    struct Watch : QObject {
        QWidget* window = nullptr;
        bool engineJoined = false;
        QPointer<WindowCurtain> curtain;
        QImage windowThen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::ChildAdded || engineJoined)
                return false;
            engineJoined = true;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* c = qobject_cast<WindowCurtain*>(top); c && c->isVisible())
                    curtain = c;
            }
            windowThen = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return false;
        }
    } watch;
    watch.window = window;
    page->installEventFilter(&watch);

    ASSERT_TRUE(waitForWebView(page));
    ASSERT_TRUE(watch.engineJoined);
    ASSERT_NE(watch.curtain, nullptr) << "the engine started on an uncovered window";
    EXPECT_EQ(watch.curtain->coveredWindow(), window);
    EXPECT_EQ(watch.curtain->geometry(), window->geometry());
    // The same picture but for the turning indicator.
    const QImage shown = watch.curtain->picture().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), watch.windowThen.size());
    qint64 differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != watch.windowThen.pixel(x, y);
    }
    EXPECT_LT(differing, qint64(shown.width()) * shown.height() / 100);

    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return webView(page)->title() == "Support"; }, 20000));
    advance(0.1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(watch.curtain, nullptr) << "the curtain stayed over the drawn page";
}

// While it starts, the engine may hide its view or leave it unsized for a
// few frames: the header, its rule and the indicator keep their places
// through those frames, wherever the engine's view is.
TEST_F(WebPageTest, TheHeaderAndTheIndicatorKeepTheirPlacesWhateverTheEngineDoes)
{
    ContentWebViewViewController* page = open(server.url("/slow"));
    ASSERT_NE(page, nullptr);
    QWidget* web = page->contentWebView();
    QWidget* rule = page->findChild<QWidget*>("contentRuleView");
    ASSERT_NE(rule, nullptr);
    PageLoadingIndicator* indicator = page->contentActivityIndicator();
    ASSERT_TRUE(indicator->isAnimating());

    struct Places {
        QRect close;
        QRect rule;
        QRect indicator;
    };
    auto text = [](const QRect& r) {
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    auto placesInAFrame = [&] {
        page->grab(); // a frame drawn as the page is now laid out
        return Places{QRect(page->closeButton()->mapTo(page, QPoint()), page->closeButton()->size()),
                      QRect(rule->mapTo(page, QPoint()), rule->size()), indicator->geometry()};
    };
    const Places settled = placesInAFrame();
    const QRect pageBelowRule(0, settled.rule.bottom() + 1, page->width(), page->height() - settled.rule.bottom() - 1);
    ASSERT_LE((settled.indicator.center() - pageBelowRule.center()).manhattanLength(), 2);

    struct Moment {
        const char* name;
        std::function<void()> engine;
    };
    const std::vector<Moment> moments = {
        {"the view hidden", [&] { web->hide(); }},
        {"the view unsized at the corner", [&] { web->setGeometry(0, 0, 0, 0); }},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        moment.engine();
        for (int frame = 0; frame < 4; ++frame) {
            QCoreApplication::processEvents();
            const Places now = placesInAFrame();
            EXPECT_EQ(text(now.close), text(settled.close)) << "close button, frame " << frame;
            EXPECT_EQ(text(now.rule), text(settled.rule)) << "rule, frame " << frame;
            EXPECT_EQ(text(now.indicator), text(settled.indicator)) << "indicator, frame " << frame;
        }
        web->show();
        advance(0.1);
    }
}

TEST_F(WebPageTest, FollowingALinkSpinsAgainUntilThatPageHasLoaded)
{
    ContentWebViewViewController* page = open(server.url("/support"));
    ASSERT_TRUE(waitForEvents(2));
    webView(page)->page()->runJavaScript("document.getElementById('terms').click();");
    ASSERT_TRUE(waitForEvents(4)) << events.join(", ").toStdString();
    EXPECT_EQ(events, (QStringList{"started:spinning", "finished:still", "started:spinning", "finished:still"}));
    EXPECT_EQ(webView(page)->url(), server.url("/terms"));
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

// A server on 127.0.0.1 that answers one page in parts, each part when the
// test sends it, keeping the connection open in between.
class TricklingServer : public QObject {
public:
    explicit TricklingServer(int parts, int partSize)
        : m_parts(parts)
        , m_partSize(partSize)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                if (m_socket) { // the browser's extra connections get nothing
                    socket->setParent(this);
                    continue;
                }
                m_socket = socket;
                connect(socket, &QTcpSocket::readyRead, this, [this] {
                    m_request += m_socket->readAll();
                    if (!m_answered && m_request.contains("\r\n\r\n")) {
                        m_answered = true;
                        m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                                        + QByteArray::number(m_parts * m_partSize) + "\r\n\r\n");
                        sendPart();
                    }
                });
            }
        });
    }
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/slow-page").arg(m_server.serverPort())); }
    bool answered() const { return m_answered; }
    int partsSent() const { return m_sent; }
    void sendPart()
    {
        QByteArray part = m_sent == 0 ? QByteArray("<html><head><title>Slow</title></head><body><!--") : QByteArray();
        const QByteArray end = m_sent == m_parts - 1 ? QByteArray("--></body></html>") : QByteArray();
        part += QByteArray(m_partSize - part.size() - end.size(), 'x') + end;
        m_socket->write(part);
        m_socket->flush();
        ++m_sent;
    }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_request;
    bool m_answered = false;
    int m_parts;
    int m_partSize;
    int m_sent = 0;
};

// The time-out is for a page that stops arriving, not for one that is slow:
// each part comes just inside the time-out, the whole page takes several times
// as long, and the page still loads.
TEST_F(WebPageTest, APageThatKeepsArrivingSlowlyIsNotCutOff)
{
    constexpr int kParts = 5;
    TricklingServer slow(kParts, 20000);
    auto* page = new ContentWebViewViewController;
    page->url = slow.url();
    page->setRequestTimeout(2.0);
    host->present(page, false);
    ASSERT_TRUE(waitForWebView(page));
    QWebEnginePage* web = webView(page)->page();
    int progress = 0;
    QObject::connect(web, &QWebEnginePage::loadProgress, page, [&progress](int value) { progress = value; });
    bool finished = false;
    QObject::connect(web, &QWebEnginePage::loadFinished, page, [&finished](bool ok) { finished = ok; });
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return slow.answered(); }, 20000));

    while (slow.partsSent() < kParts) {
        const int before = progress;
        ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return progress > before || finished; }, 20000))
            << "part " << slow.partsSent();
        advance(1.5);
        EXPECT_TRUE(page->contentActivityIndicator()->isAnimating()) << "part " << slow.partsSent();
        slow.sendPart();
    }
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return finished; }, 20000));
    EXPECT_EQ(webView(page)->title(), "Slow");
    EXPECT_TRUE(page->contentActivityIndicator()->isHidden());
}

struct NoLoadCase {
    const char* name;
    std::optional<QUrl> url;
    QString said;
};

// A page without an address the app may load says so, and how to set one,
// where the page would be; the browser is not started for it (its start-up
// lines would be all the console showed).
TEST_F(WebPageTest, AMissingOrNonWebAddressLoadsNothingAndSaysWhy)
{
    const NoLoadCase cases[] = {
        {"no address", std::nullopt, ContentWebViewViewController::kNoAddressText},
        {"an empty address", QUrl(), ContentWebViewViewController::kNoAddressText},
        {"a file", QUrl("file:///etc/hostname"), ContentWebViewViewController::kNotWebAddressText},
        {"a custom scheme", QUrl("velumo://settings"), ContentWebViewViewController::kNotWebAddressText},
    };
    for (const NoLoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        commonNavigator().openWebPage(c.url, host);
        auto* page = qobject_cast<ContentWebViewViewController*>(host->presentedViewController());
        ASSERT_NE(page, nullptr);
        advance(1.0);
        EXPECT_EQ(page->contentWebView(), nullptr) << "no browser for an empty page";
        EXPECT_TRUE(page->requestedUrl().isEmpty());
        EXPECT_TRUE(page->contentActivityIndicator()->isHidden());
        ASSERT_NE(page->noAddressLabel(), nullptr);
        EXPECT_EQ(page->noAddressLabel()->text(), c.said);
        EXPECT_TRUE(page->noAddressLabel()->isVisibleTo(page));
        EXPECT_TRUE(c.said.contains("VELUMO_")) << "names the setting";
        host->dismiss(false);
        advance(0.5);
    }
}

// Records the addresses the engine hands to the system's opener.
class SystemOpenerSpy : public QObject {
    Q_OBJECT
public:
    explicit SystemOpenerSpy(const QStringList& schemes)
        : m_schemes(schemes)
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~SystemOpenerSpy() override
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }

private:
    QStringList m_schemes;
};

struct FrameLinkCase {
    const char* name;
    const char* href; // "{server}" stands for the local server's address
    bool followed;
};

// A link inside an embedded frame follows the same rule as the page: only
// web addresses are followed; mail, files and custom schemes go nowhere,
// neither into the frame nor to the system's opener.
TEST_F(WebPageTest, ALinkInsideAFrameFollowsThePagesRule)
{
    const FrameLinkCase cases[] = {
        {"a custom scheme", "velumo://settings", false},
        {"mail", "mailto:someone@velumo.test", false},
        {"a file", "file:///etc/hostname", false},
        {"a web address", "{server}/frame-target", true},
    };
    server.route("GET", "/framed",
                 LocalHttpServer::text(
                     200,
                     "<html><body style=\"margin:0\"><iframe id=\"frame\" src=\"/frame\" "
                     "style=\"border:0;position:fixed;left:0;top:0;width:100%;height:100%\"></iframe></body></html>",
                     "text/html"));
    server.route("GET", "/frame-target", LocalHttpServer::text(200, "<html><body>Arrived</body></html>", "text/html"));
    SystemOpenerSpy opener({"velumo", "mailto", "file", "http", "https"});
    for (const FrameLinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString href = QString::fromLatin1(c.href).replace("{server}",
                                                                 server.url("").toString(QUrl::StripTrailingSlash));
        server.route(
            "GET", "/frame",
            LocalHttpServer::text(
                200,
                QString(
                    "<html><body style=\"margin:0\"><a id=\"link\" href=\"%1\" "
                    "style=\"display:block;position:fixed;left:0;top:0;width:100%;height:100%\">Link</a></body></html>")
                    .arg(href)
                    .toUtf8(),
                "text/html"));
        events.clear();
        opener.opened.clear();
        ContentWebViewViewController* page = open(server.url("/framed"));
        ASSERT_NE(page, nullptr);
        QWebEngineView* view = webView(page);
        ASSERT_TRUE(waitForEvents(2)) << events.join(", ").toStdString();
        // What the frame shows, read from the page (the frame is of the same origin).
        auto frameText = [view] {
            QString text;
            bool answered = false;
            view->page()->runJavaScript(
                "(function(){try{var d=document.getElementById('frame').contentDocument;"
                "return d && d.readyState=='complete' ? d.location.href + ' ' + d.body.innerText : '';}"
                "catch(e){return 'unreadable';}})()",
                [&](const QVariant& value) {
                    text = value.toString();
                    answered = true;
                });
            LocalHttpServer::waitUntil([&] { return answered; }, 20000);
            return text;
        };
        ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return frameText().contains("Link"); }, 20000));

        // The engine hands an address it cannot show to the system only on a
        // user's own click, which a test without a screen cannot make: here it
        // may for any click, so the page's rule alone has to stop the link.
        view->page()->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
        view->page()->runJavaScript("document.getElementById('frame').contentDocument.getElementById('link').click()");
        if (c.followed) {
            EXPECT_TRUE(LocalHttpServer::waitUntil([&] { return frameText().contains("Arrived"); }, 20000));
        } else {
            // Anything the click set off has had its turn once a later
            // script has run in the page.
            LocalHttpServer::waitUntil([&] { return !opener.opened.isEmpty(); }, 1500);
            EXPECT_TRUE(frameText().contains("/frame Link")) << frameText().toStdString();
        }
        EXPECT_TRUE(opener.opened.isEmpty()) << opener.opened.value(0).toString().toStdString();
        EXPECT_EQ(view->url(), server.url("/framed"));
        host->dismiss(false);
        advance(0.5);
    }
}

// Without its browser module (a copied app, a module of another build) the
// screen says so in words instead of showing a blank page.
TEST_F(WebPageTest, WithoutTheBrowserModuleThePageSaysSo)
{
    const QString buildFolder = AppModule::folder();
    QTemporaryDir appWithoutModules;
    AppModule::setFolder(appWithoutModules.path());
    // The engine is looked for once the page is on the screen.
    const auto restoreFolder = qScopeGuard([&] { AppModule::setFolder(buildFolder); });
    commonNavigator().openWebPage(server.url("/support"), host);
    auto* page = qobject_cast<ContentWebViewViewController*>(host->presentedViewController());
    ASSERT_NE(page, nullptr);
    advance(0.5);
    AppModule::setFolder(buildFolder);
    EXPECT_EQ(page->contentWebView(), nullptr);
    ASSERT_NE(page->unavailableLabel(), nullptr);
    EXPECT_TRUE(page->unavailableLabel()->isVisible());
    EXPECT_EQ(page->unavailableLabel()->text(), ContentWebViewViewController::kBrowserMissingText);
    EXPECT_GT(page->unavailableLabel()->height(), 100) << "the words take the page's place";
    EXPECT_TRUE(page->contentActivityIndicator()->isHidden());
    EXPECT_TRUE(server.requests().isEmpty());
    tap(page->closeButton());
    advance(1.0);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(WebPageTest, TheCloseButtonAndEscapeDismissThePage)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape in the page" : "close button");
        events.clear();
        ContentWebViewViewController* page = open(server.url("/terms"));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(waitForEvents(2));
        if (escape) {
            // The key goes where the user reads: into the engine's view.
            page->contentWebView()->setFocus();
            DesktopInput::pressKey(window, Qt::Key_Escape);
        } else {
            tap(page->closeButton());
        }
        advance(1.0);
        EXPECT_EQ(host->presentedViewController(), nullptr);
    }
}

} // namespace

#include "WebPageTest.moc"
