/*
 * Builds drawing and category models and cached document lists for the drawing tab tests, and runs
 * their shared fixture. SetUp installs doubles for storyboard screens, banner and review
 * observers, the media player factory, the document database, the ads SDK, app config and remote
 * config, keeping each original. TearDown closes open UI, flushes deferred deletes, and then puts
 * the originals back. Time moves on a manual clock in 10 ms steps, with Qt events processed after
 * each step. waitFor polls a condition in a real event loop for loads that finish asynchronously.
 */
#include "DrawingTabTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "core/AdManager.h"
#include "core/FIRRemoteManagement.h"
#include "core/FirebaseManager.h"
#include "platform/base/AppConfig.h"
#include "platform/base/Device.h"
#include "platform/base/Haptics.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ReviewPrompt.h"
#include "platform/ui/Storyboard.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"

DrawingModelPtr drawing(int no)
{
    // Drawing n has the address qrc:/test/dn.png and the number n as its text.
    return std::make_shared<DrawingModel>(QStringLiteral("qrc:/test/d%1.png").arg(no), QString::number(no));
}

CategoryModelPtr category(const QString& title, int count)
{
    QList<DrawingModelPtr> drawings;
    // Drawings are numbered from 1, so category("x", 3) holds d1, d2 and d3.
    for (int i = 1; i <= count; ++i)
        drawings.append(drawing(i));
    return std::make_shared<CategoryModel>(title, drawings);
}

QVariantList cachedDocuments(int count, const QString& prefix)
{
    QVariantList documents;
    for (int i = 1; i <= count; ++i)
        documents.append(
            QVariantMap{{"url", QStringLiteral("qrc:/test/%1-%2.png").arg(prefix).arg(i)}, {"no", QString::number(i)}});
    return documents;
}

void DrawingTabTest::SetUp()
{
    // The registry is cleared first so screens registered by an earlier test do not carry over.
    // Two screens are then replaced by doubles that count how many were made.
    Storyboard::clear();
    registerDrawingTabScreens();
    Storyboard::registerScreen("Drawing", "DrawingMainViewController",
                               [] { return new drawingtabtest::DrawingMainViewController; });
    Storyboard::registerScreen("Settings", "RateUsViewController",
                               [] { return new drawingtabtest::RateUsViewController; });
    // The counters are static, so they must be reset for every test.
    drawingtabtest::DrawingMainViewController::made = 0;
    drawingtabtest::DrawingMainViewController::onMade = nullptr;
    drawingtabtest::RateUsViewController::made = 0;
    Haptics::resetCount();

    // Each setObserver and setFactory call returns the previous value, which is kept so TearDown
    // can restore it.
    m_savedBannerObserver = Banner::setObserver([this](const Banner::Message& message) { banners.append(message); });
    m_savedReviewObserver = ReviewPrompt::setObserver([this](bool) { ++reviewRequests; });
    m_savedPlayerFactory = MediaPlayer::setFactory([this]() -> std::unique_ptr<MediaPlayer> {
        auto player = std::make_unique<ManualMediaPlayer>();
        // A raw pointer is kept for tests to drive the player, while ownership goes to the caller
        // of the factory.
        players.append(player.get());
        return player;
    });

    database = std::make_shared<DocumentDatabaseDouble>();
    // The real database is saved before the double takes its place.
    m_savedDatabase = FirebaseManager::shared().database;
    FirebaseManager::shared().database = database;

    adsSdk = std::make_shared<ScriptedAdsSdk>();
    AdsSdk::setShared(adsSdk);
    AppConfig config;
    config.interstitialAdUnitId = "inter-unit";
    config.rewardedAdUnitId = "reward-unit";
    AppConfig::setCurrent(config);
    // The remote config is saved before setAdvertsFlag replaces it.
    m_savedRemote = FIRRemoteManagement::shared().remoteConfig;
    // Adverts are off unless a test turns them on.
    setAdvertsFlag(false);
    AdManager::shared().reset();

    // Every test starts with a phone-sized window.
    makeWindow(DeviceProfile::phone());
}

void DrawingTabTest::TearDown()
{
    // Banners, the HUD, the review prompt and the application are torn down first.
    Banner::hideAll();
    ProgressHUD::dismiss();
    ReviewPrompt::dismiss();
    Application::shared().reset();
    // Objects scheduled with deleteLater are destroyed here, while the doubles are still
    // installed, before the singletons are restored.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AdManager::shared().reset();
    AdsSdk::setShared(nullptr);
    AppConfig::setCurrent(AppConfig());
    FIRRemoteManagement::shared().remoteConfig = m_savedRemote;
    FirebaseManager::shared().database = m_savedDatabase;
    MediaPlayer::setFactory(std::move(m_savedPlayerFactory));
    ReviewPrompt::setObserver(std::move(m_savedReviewObserver));
    Banner::setObserver(std::move(m_savedBannerObserver));
    // The device is set back to a phone because makeWindow may have switched it.
    Device::setCurrent(DeviceProfile::phone());
    drawingtabtest::DrawingMainViewController::onMade = nullptr;
    Storyboard::clear();
}

void DrawingTabTest::makeWindow(const DeviceProfile& device)
{
    // Assigns over the fixture's NavigationWindow base, replacing its window and navigation
    // wholesale.
    static_cast<NavigationWindow&>(*this) = makeNavigationWindow(device);
    // Runs work the new window queued on the clock.
    clock.runPending();
}

void DrawingTabTest::push(ViewController* screen)
{
    // The push is not animated; the short advance lets it settle.
    navigation->pushViewController(screen, false);
    advance(0.05);
}

void DrawingTabTest::advance(double seconds)
{
    // Seconds become 10 ms steps, rounded: 0.05 gives 5 steps and 0.15 gives 15. Anything under 5
    // ms gives no steps and only runs pending work.
    const int steps = int(std::lround(seconds * 100));
    for (int i = 0; i < steps; ++i) {
        clock.advance(0.01);
        // Events are processed after every tick, so timers and animations see each step.
        QCoreApplication::processEvents();
    }
    clock.runPending();
}

bool DrawingTabTest::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // If the condition is already true, it returns without starting a loop.
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer elapsed;
    elapsed.start();
    // Every 2 ms the timer runs due clock work and checks the condition. The timeout counts real
    // elapsed time, not the manual clock.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        clock.runPending();
        if (condition() || elapsed.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    // The condition is checked once more, so a timeout returns false and a success returns true.
    return condition();
}

QStringList DrawingTabTest::bannerBodies() const
{
    // The global qualifier calls the free helper of the same name rather than this member.
    return ::bannerBodies(banners);
}
void DrawingTabTest::setAdvertsFlag(bool on)
{
    auto remote = std::make_shared<RemoteConfigDouble>();
    // Each call installs a fresh remote config double, and the new review screen is always off.
    remote->setDefaults({{"enableGoogleAds", on}, {"showNewReviewScreen", false}});
    FIRRemoteManagement::shared().remoteConfig = remote;
}

std::shared_ptr<ScriptedAd> DrawingTabTest::loadAdvert(FullScreenAd::Kind kind)
{
    if (kind == FullScreenAd::Kind::Rewarded)
        AdManager::shared().loadRewardedAd();
    else
        AdManager::shared().loadInterstitialAd();
    // Returns the scripted ad the SDK double answers with after the load just started.
    return adsSdk->answerWithAd();
}
