#include "AIDrawTestSupport.h"

#include <QCoreApplication>

#include "ai_drawing/AIDrawingScreens.h"
#include "components/sheets/ComponentScreens.h"
#include "core/APIManager.h"
#include "core/AdManager.h"
#include "core/FIRRemoteManagement.h"
#include "core/FirebaseManager.h"
#include "platform/base/Device.h"
#include "platform/services/DocumentDatabaseDouble.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ReviewPrompt.h"
#include "platform/ui/Storyboard.h"

void AIDrawScreenTest::SetUp()
{
    ASSERT_TRUE(server.isListening());
    // Clearing first drops registrations left by other tests, so only the screens below exist.
    Storyboard::clear();
    registerAIDrawingScreens();
    registerComponentScreens();
    Storyboard::registerScreen(QStringLiteral("Drawing"), QStringLiteral("DrawingCategoryDetailShowViewController"),
                               [] { return new aidrawtest::DrawingCategoryDetailShowViewController; });
    Storyboard::registerScreen(QStringLiteral("Settings"), QStringLiteral("RateUsViewController"),
                               [] { return new aidrawtest::RateUsViewController; });
    // A static inline member keeps its value across tests, so it is reset here.
    aidrawtest::RateUsViewController::made = 0;

    // Saved before being changed; TearDown writes it back.
    m_savedConfig = AppConfig::current();
    AppConfig config = m_savedConfig;
    config.apiBaseUrl = server.baseUrl().toString();
    config.apiKey = kServiceKey;
    AppConfig::setCurrent(config);
    APIManager::shared().setReachability(&reachability);
    APIManager::shared().setAuthorization(kServiceKey);

    m_savedBannerObserver = Banner::setObserver([this](const Banner::Message& message) { banners.append(message); });
    m_savedRemote = FIRRemoteManagement::shared().remoteConfig;
    // There is no remote client by default; setAdvertsFlag installs one.
    FIRRemoteManagement::shared().remoteConfig = nullptr;
    m_savedDatabase = FirebaseManager::shared().database;
    FirebaseManager::shared().database = std::make_shared<DocumentDatabaseDouble>();
    AdManager::shared().reset();
    ReviewPrompt::resetCount();

    // The window is made last, after every service above has been swapped in.
    makeWindow(DeviceProfile::phone());
}

void AIDrawScreenTest::TearDown()
{
    ProgressHUD::dismiss();
    Banner::hideAll();
    // Disposals run before the posted-deletion flush below, which handles any screens they queued
    // for deletion.
    Application::shared().reset();
    // Screens deleted later go now, while their registrations still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Banner::setObserver(std::move(m_savedBannerObserver));
    FIRRemoteManagement::shared().remoteConfig = m_savedRemote;
    FirebaseManager::shared().database = m_savedDatabase;
    AdManager::shared().reset();
    AppConfig::setCurrent(m_savedConfig);
    Device::setCurrent(DeviceProfile::phone());
    // Cleared last, once the deferred deletions above no longer need the registrations.
    Storyboard::clear();
}

void AIDrawScreenTest::makeWindow(const DeviceProfile& device)
{
    // Assigns a freshly made window over the NavigationWindow base, replacing the previous window
    // and stack.
    static_cast<NavigationWindow&>(*this) = makeNavigationWindow(device);
    clock.runPending();
}

void AIDrawScreenTest::push(ViewController* screen)
{
    navigation->pushViewController(screen, false);
    advance(0.05);
}

void AIDrawScreenTest::advance(double seconds)
{
    // Tenths of a hundredth are rounded, with at least one step. advance(0.05) gives 5 steps of
    // 0.01 s; advance(0.001) gives int(0.6) = 0, so 1 step of 0.001 s.
    const int steps = std::max(1, int(seconds * 100 + 0.5));
    for (int i = 0; i < steps; ++i) {
        QCoreApplication::processEvents();
        clock.advance(seconds / steps);
    }
    // Handles the events posted by the last clock step.
    QCoreApplication::processEvents();
}

bool AIDrawScreenTest::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const bool met = LocalHttpServer::waitUntil(condition, timeoutMs);
    // Banners and other main-queue steps that the answer queued.
    clock.runPending();
    return met;
}

QString AIDrawScreenTest::presentedName() const
{
    ViewController* presented = navigation->presentedViewController();
    // Gives the literal "none" when nothing is presented, so tests can compare plain strings.
    return presented ? className(presented) : QStringLiteral("none");
}

QStringList AIDrawScreenTest::bannerBodies() const
{
    return ::bannerBodies(banners);
}
QList<LocalHttpServer::Request> AIDrawScreenTest::generationRequests() const
{
    QList<LocalHttpServer::Request> requests;
    for (const LocalHttpServer::Request& request : server.requests())
        if (request.method == "POST" && request.pathOnly() == kGenerationPath)
            requests << request;
    return requests;
}

void AIDrawScreenTest::answerWithImages()
{
    server.route("POST", kGenerationPath, [this](const LocalHttpServer::Request&) {
        // Counted before the body is built, so the first answer points at /images/1.png.
        ++imagesServed;
        const QByteArray body = QByteArray(R"({"status":0,"url":")") + imageUrl(imagesServed).toUtf8() + "\"}";
        return LocalHttpServer::json(200, body);
    });
}

QString AIDrawScreenTest::imageUrl(int n) const
{
    return server.url(QStringLiteral("/images/%1.png").arg(n)).toString();
}

void AIDrawScreenTest::setAdvertsFlag(std::optional<bool> on)
{
    // nullopt removes the remote client altogether, unlike a client whose flag is set to false.
    if (!on) {
        FIRRemoteManagement::shared().remoteConfig = nullptr;
        return;
    }
    auto remote = std::make_shared<RemoteConfigDouble>();
    // The review-screen flag is held at false so only the adverts flag varies.
    remote->setDefaults({{"enableGoogleAds", *on}, {"showNewReviewScreen", false}});
    FIRRemoteManagement::shared().remoteConfig = remote;
}
