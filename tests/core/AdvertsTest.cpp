/*
 * Drives the shared advert manager and the app delegate's app-open trigger against a scripted ads
 * SDK, checking which loads are requested, when the success and failure continuations run, and
 * what reaches the console. SetUp installs a fresh scripted SDK, three ad unit ids, a remote
 * config double with the ads flag on, a reset manager and a phone window whose root is a
 * navigation controller over one screen. TearDown puts back the saved remote client and clears the
 * rest. Loads stay open until a test answers them through the scripted SDK, so each test chooses
 * the order in which replies arrive.
 */
#include <gtest/gtest.h>

#include "core/AdManager.h"
#include "core/AppDelegate.h"
#include "core/DefaultsKey.h"
#include "core/FIRRemoteManagement.h"
#include "platform/base/AppConfig.h"
#include "platform/services/AdsSdkDouble.h"
#include "platform/services/RemoteConfig.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "support/ConsoleCapture.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

namespace {

class AdvertsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sdk = std::make_shared<ScriptedAdsSdk>();
        // Sharing the scripted double means every load the manager asks for shows up in
        // sdk->requests(), and stays open until the test answers it.
        AdsSdk::setShared(sdk);
        AppConfig config;
        config.appOpenAdUnitId = "open-unit";
        config.interstitialAdUnitId = "inter-unit";
        config.rewardedAdUnitId = "reward-unit";
        AppConfig::setCurrent(config);
        // The current client is saved before setAdsFlag replaces it, so TearDown can restore
        // whatever the process had before this test.
        savedRemote = FIRRemoteManagement::shared().remoteConfig;
        setAdsFlag(true);
        AdManager::shared().reset();

        Application::shared().reset();
        Window* window = Application::shared().createWindow(DeviceProfile::phone());
        screen = new ViewController;
        // The screen handed to the show calls sits inside a navigation controller that becomes the
        // window root; adverts are expected to be presented from that navigation controller, not
        // from the screen itself.
        navigation = new NavigationController(screen);
        window->setRootViewController(navigation);
    }
    void TearDown() override
    {
        AdManager::shared().reset();
        // The manager is reset before the shared SDK is cleared, so no scripted double is left
        // installed for the next test.
        AdsSdk::setShared(nullptr);
        FIRRemoteManagement::shared().remoteConfig = savedRemote;
        AppConfig::setCurrent(AppConfig());
        Application::shared().reset();
    }

    void setAdsFlag(bool on)
    {
        // Each call builds a new double with only two defaults, the ads flag and the review screen
        // flag set to false.
        auto remote = std::make_shared<RemoteConfigDouble>();
        remote->setDefaults({{"enableGoogleAds", on}, {"showNewReviewScreen", false}});
        FIRRemoteManagement::shared().remoteConfig = remote;
    }

    // Declared first, so the temporary home is constructed before the other members and destroyed
    // after them.
    TempHome home;
    std::shared_ptr<ScriptedAdsSdk> sdk;
    std::shared_ptr<RemoteConfig> savedRemote;
    ViewController* screen = nullptr;
    NavigationController* navigation = nullptr;
    // These counters record how often each continuation ran, so a test can catch a missed call and
    // a repeated one alike.
    int successes = 0;
    int failures = 0;
    std::function<void()> success = [this] { ++successes; };
    std::function<void()> failure = [this] { ++failures; };
};

TEST_F(AdvertsTest, FlagOffLoadsNothingAndShowsFailAtOnce)
{
    // With the flag off, loads request nothing and each show runs its failure at once; the console
    // must not hold even a line containing "ad".
    setAdsFlag(false);
    ConsoleCapture console;
    AdManager::shared().loadRewardedAd();
    AdManager::shared().loadInterstitialAd();
    AdManager::shared().showRewardedAd(screen, success, failure);
    AdManager::shared().showInterstitialAd(screen, success, failure);
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(successes, 0);
    EXPECT_TRUE(sdk->requests().isEmpty());
    EXPECT_FALSE(console.contains("ad"));
}

TEST_F(AdvertsTest, WithoutRemoteClientEverythingIsOff)
{
    // A null remote client behaves like the flag being off: the show fails and no load is
    // requested.
    FIRRemoteManagement::shared().remoteConfig = nullptr;
    AdManager::shared().showRewardedAd(screen, success, failure);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(sdk->requests().isEmpty());
}

TEST_F(AdvertsTest, NothingLoadedRewardedStartsALoadThenFails)
{
    // With nothing loaded, a rewarded show requests one rewarded load under the configured unit id
    // and still fails right away.
    AdManager::shared().showRewardedAd(screen, success, failure);
    ASSERT_EQ(sdk->requests().size(), 1);
    EXPECT_EQ(sdk->requests()[0].kind, FullScreenAd::Kind::Rewarded);
    EXPECT_EQ(sdk->requests()[0].unitId, "reward-unit");
    EXPECT_EQ(failures, 1);

    AdManager::shared().showInterstitialAd(screen, success, failure);
    EXPECT_EQ(sdk->requests().size(), 1) << "an interstitial show starts no load";
    EXPECT_EQ(failures, 2);
}

TEST_F(AdvertsTest, DismissedRewardedRunsItsSuccessOnceAndReloadsBothKinds)
{
    AdManager::shared().loadRewardedAd();
    AdManager::shared().loadInterstitialAd();
    ConsoleCapture console;
    // Replies go to the open loads in the order the loads were requested, so the first answer is
    // the rewarded advert and the second the interstitial.
    auto rewarded = sdk->answerWithAd();
    auto interstitial = sdk->answerWithAd();
    EXPECT_TRUE(console.contains("Rewarded ad loaded."));

    AdManager::shared().showRewardedAd(screen, success, failure);
    ASSERT_EQ(rewarded->presentCount, 1);
    EXPECT_EQ(rewarded->presentedFrom[0], navigation) << "shown from the navigation controller";
    EXPECT_TRUE(console.contains("Ad will present full screen content."));
    // Dismissal runs success once, drops both held adverts and starts one new load of each kind,
    // which is why openLoads becomes 2.
    rewarded->dismiss();
    EXPECT_TRUE(console.contains("Ad did dismiss full screen content."));
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(AdManager::shared().rewardedAd, nullptr);
    EXPECT_EQ(AdManager::shared().interstitial, nullptr);
    EXPECT_EQ(sdk->openLoads(), 2u) << "a rewarded and an interstitial load";

    // Until those loads answer, a second show fails at once.
    AdManager::shared().showInterstitialAd(screen, success, failure);
    EXPECT_EQ(failures, 1);
    // A stale callback of the same advert does not run the continuation again.
    rewarded->dismiss();
    EXPECT_EQ(successes, 1);
}

TEST_F(AdvertsTest, FailedPresentationRunsFailureAndReloadsRewardedOnly)
{
    AdManager::shared().loadRewardedAd();
    AdManager::shared().loadInterstitialAd();
    auto rewarded = sdk->answerWithAd();
    auto interstitial = sdk->answerWithAd();
    // A failed presentation runs failure and reloads only the rewarded kind, so openLoads is 1,
    // unlike the 2 after a dismissal.
    rewarded->failToPresent = true;
    ConsoleCapture console;
    AdManager::shared().showRewardedAd(screen, success, failure);
    EXPECT_TRUE(console.contains("Ad did fail to present full screen content."));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 0);
    ASSERT_EQ(sdk->openLoads(), 1u);
    EXPECT_EQ(sdk->requests().last().kind, FullScreenAd::Kind::Rewarded);
    EXPECT_EQ(AdManager::shared().interstitial, interstitial) << "the held interstitial stays";
}

TEST_F(AdvertsTest, LoadErrorsAreLoggedAndLeaveNoAdvert)
{
    AdManager::shared().loadRewardedAd();
    AdManager::shared().loadInterstitialAd();
    ConsoleCapture console;
    // The errors answer the loads in request order, so "no fill" belongs to the rewarded load and
    // "timeout" to the interstitial load.
    sdk->answerWithError("no fill");
    sdk->answerWithError("timeout");
    EXPECT_TRUE(console.contains("Failed to load rewarded ad with error: no fill"));
    EXPECT_TRUE(console.contains("Interestial Ad Loading Error: timeout"));
    EXPECT_EQ(AdManager::shared().rewardedAd, nullptr);
}

TEST_F(AdvertsTest, NoHostScreenRunsNoContinuation)
{
    // A bare root with no navigation controller, and a show screen outside any window, leave no
    // host to present from. Unlike the nothing-loaded case, neither continuation runs and no load
    // starts.
    Application::shared().window()->setRootViewController(new ViewController);
    ViewController loose;
    AdManager::shared().showRewardedAd(&loose, success, failure);
    AdManager::shared().showInterstitialAd(&loose, success, failure);
    EXPECT_EQ(successes + failures, 0);
    EXPECT_TRUE(sdk->requests().isEmpty());
}

TEST_F(AdvertsTest, SetTestDevicesAppendsTheSimulator)
{
    // The given ids keep their place at the front and one more entry is added after them, so one
    // id in gives a list of two.
    AdManager::shared().setTestDevices({"device-1"});
    ASSERT_EQ(AdManager::shared().testDevices.size(), 2);
    EXPECT_EQ(AdManager::shared().testDevices[0], "device-1");
}

// One row of the app-open table: launches is the stored launch count, or none when the key is
// absent. expectedLoads is how many app-open loads the foreground trigger should request.
struct AppOpenCase {
    const char* name;
    std::optional<qint64> launches;
    bool flag;
    int expectedLoads;
};

TEST_F(AdvertsTest, AppOpenTriggerRules)
{
    // Only a count above one with the flag on loads; a first launch and a missing count load
    // nothing even with the flag on.
    const AppOpenCase cases[] = {
        {"first launch", 1, true, 0},
        {"count missing", std::nullopt, true, 0},
        {"second launch", 2, true, 1},
        {"second launch, flag off", 2, false, 0},
    };
    for (const AppOpenCase& c : cases) {
        // Each row gets its own home and a fresh SDK, so neither its stored count nor its recorded
        // requests carry over from the row before.
        TempHome local;
        setAdsFlag(c.flag);
        sdk = std::make_shared<ScriptedAdsSdk>();
        AdsSdk::setShared(sdk);
        if (c.launches)
            UserDefaults::standard().setInteger(*c.launches, keyText(DefaultsKey::KAPPLAUNCHCOUNT));
        AppDelegate delegate;
        ConsoleCapture console;
        delegate.willEnterForeground();
        // The trigger line is logged in every row, including those that load nothing.
        EXPECT_TRUE(console.contains("=== App Open AD Called applicationWillEnterForeground ===")) << c.name;
        EXPECT_EQ(int(sdk->requests().size()), c.expectedLoads) << c.name;
    }
}

TEST_F(AdvertsTest, AppOpenAdvertIsHeldAndShownAgain)
{
    // A count of 3 passes the launch rule. The advert is presented when its load is answered, is
    // still held after dismissal, and is shown again on the next foreground without a new request.
    UserDefaults::standard().setInteger(3, keyText(DefaultsKey::KAPPLAUNCHCOUNT));
    AppDelegate delegate;
    delegate.didBecomeActive();
    ASSERT_EQ(sdk->requests().size(), 1);
    EXPECT_EQ(sdk->requests()[0].kind, FullScreenAd::Kind::AppOpen);
    auto ad = sdk->answerWithAd();
    EXPECT_EQ(ad->presentCount, 1) << "presented from the root as soon as it arrives";
    ad->dismiss();
    delegate.willEnterForeground();
    EXPECT_EQ(ad->presentCount, 2);
    EXPECT_EQ(sdk->requests().size(), 1) << "no new load while one is held";
}

TEST_F(AdvertsTest, FailedAppOpenLoadRetriesWithinABoundAndWritesOnlyTheTriggerLine)
{
    UserDefaults::standard().setInteger(2, keyText(DefaultsKey::KAPPLAUNCHCOUNT));
    AppDelegate delegate;
    ConsoleCapture console;
    delegate.didBecomeActive();
    // Every open load is answered with an error, for at most ten rounds, so a delegate that kept
    // reloading cannot hang the test. The expected total is the first load plus the delegate's
    // bound on immediate reloads.
    for (int i = 0; i < 10 && sdk->openLoads() > 0; ++i)
        sdk->answerWithError("no fill");
    EXPECT_EQ(int(sdk->requests().size()), 1 + AppDelegate::kMaxImmediateAppOpenReloads);
    EXPECT_EQ(delegate.appOpenAd, nullptr);
    // A failed app-open load has no console line of its own.
    EXPECT_EQ(console.lines(), QStringList{"=== App Open AD Called applicationDidBecomeActive ==="});
}

// An advert held from an earlier load can only be shown from a root screen;
// without one the trigger loads afresh, and the new advert shows as soon as
// there is a screen to show it from.
TEST_F(AdvertsTest, AHeldAppOpenAdvertWithNoScreenToShowFromStartsALoad)
{
    UserDefaults::standard().setInteger(2, keyText(DefaultsKey::KAPPLAUNCHCOUNT));
    AppDelegate delegate;
    auto held = std::make_shared<ScriptedAd>(FullScreenAd::Kind::AppOpen, QStringLiteral("open-unit"));
    delegate.appOpenAd = held;
    // Resetting the application removes the window, so the held advert has no root screen to be
    // shown from.
    Application::shared().reset(); // no window now

    delegate.willEnterForeground();
    ASSERT_EQ(sdk->requests().size(), 1);
    EXPECT_EQ(sdk->requests()[0].kind, FullScreenAd::Kind::AppOpen);
    EXPECT_EQ(held->presentCount, 0);

    // A window and a root exist before the answer arrives, so the fresh advert is presented at
    // once and replaces the held one on the delegate.
    Window* window = Application::shared().createWindow(DeviceProfile::phone());
    window->setRootViewController(new NavigationController(new ViewController));
    auto fresh = sdk->answerWithAd();
    EXPECT_EQ(fresh->presentCount, 1);
    EXPECT_EQ(delegate.appOpenAd, fresh);
}

} // namespace
