/*
 * Loads and shows the rewarded and interstitial adverts through AdsSdk and routes the SDK's
 * full-screen callbacks back to the screen that asked. Each load bumps a per-kind generation
 * counter that its completion checks, so only the newest load of a kind can store its advert. A
 * show records the caller's success and failure in m_pending under the advert's address. The
 * dismiss or fail-to-present callback removes that entry, runs one continuation once and reloads.
 * reset() clears held adverts and continuations and invalidates loads still in flight.
 */
#include "core/AdManager.h"

#include "core/FIRRemoteManagement.h"
#include "platform/base/AppConfig.h"
#include "platform/base/Console.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace {
// The identifier the SDK gives the simulator as a test device.
const QString kSimulatorTestDevice = QStringLiteral("SIMULATOR");

// Process-wide list standing for the SDK's test devices, written by applyTestDevices.
QStringList& sdkTestDeviceIdentifiers()
{
    static QStringList ids;
    return ids;
}
} // namespace

bool advertsEnabled()
{
    FIRRemoteManagement& remote = FIRRemoteManagement::shared();
    // Adverts stay off until remote.remoteConfig is set and its enableGoogleAds flag is on.
    return remote.remoteConfig && remote.enableGoogleAds();
}

ViewController* advertHost(ViewController* from)
{
    // A caller inside a navigation stack presents from its navigation controller. Otherwise the
    // window's root is used, and the result is null when that root is not a NavigationController.
    if (from) {
        if (NavigationController* navigation = from->navigationController())
            return navigation;
    }
    Window* window = Application::shared().window();
    if (window)
        return qobject_cast<NavigationController*>(window->rootViewController());
    return nullptr;
}

AdManager& AdManager::shared()
{
    static AdManager manager;
    return manager;
}

void AdManager::loadRewardedAd()
{
    if (!advertsEnabled())
        return;
    // Any later load or reset() bumps the counter, so this completion then sees a newer generation
    // and drops its result.
    const quint64 generation = ++m_rewardedGeneration;
    AdsSdk::shared().load(FullScreenAd::Kind::Rewarded, AppConfig::current().rewardedAdUnitId,
                          [this, generation](FullScreenAdPtr ad, const QString& error) {
                              if (generation != m_rewardedGeneration)
                                  return;
                              if (!ad) {
                                  Console::log("Failed to load rewarded ad with error: " + error);
                                  // A failed load clears the held advert, so the next
                                  // showRewardedAd finds none and starts a new load.
                                  rewardedAd.reset();
                                  return;
                              }
                              rewardedAd = ad;
                              Console::log("Rewarded ad loaded.");
                              // Registers this manager for the advert's present, dismiss and
                              // failure callbacks.
                              ad->fullScreenContentDelegate = this;
                          });
}

void AdManager::loadInterstitialAd()
{
    if (!advertsEnabled())
        return;
    const quint64 generation = ++m_interstitialGeneration;
    AdsSdk::shared().load(FullScreenAd::Kind::Interstitial, AppConfig::current().interstitialAdUnitId,
                          [this, generation](FullScreenAdPtr ad, const QString& error) {
                              if (generation != m_interstitialGeneration)
                                  return;
                              if (!ad) {
                                  Console::log("Interestial Ad Loading Error: " + error);
                                  interstitial.reset();
                                  // Only the interstitial reports a load failure to a delegate; a
                                  // failed rewarded load is only logged.
                                  if (delegateInterestial)
                                      delegateInterestial->interstitialDidFailToLoad();
                                  return;
                              }
                              interstitial = ad;
                              ad->fullScreenContentDelegate = this;
                          });
}

void AdManager::showRewardedAd(ViewController* from, std::function<void()> success, std::function<void()> failure)
{
    ViewController* host = advertHost(from);
    // With no host there is no show, and neither continuation runs.
    if (!host)
        return;
    // With no rewarded advert loaded, the show fails at once and a load starts for next time. The
    // interstitial path below fails without reloading.
    if (!rewardedAd) {
        loadRewardedAd();
        if (failure)
            failure();
        return;
    }
    // The public block fields get copies. The moved originals in m_pending are the ones the SDK
    // callbacks run.
    rewardedAdSuccessBlock = success;
    rewardedAdFailureBlock = failure;
    FullScreenAdPtr ad = rewardedAd;
    // Keyed by the advert's address, so showing the same advert again replaces its earlier pending
    // entry.
    m_pending[ad.get()] = Pending{std::move(success), std::move(failure)};
    ad->present(host, [](const AdReward& reward) {
        Console::log(QString("Reward received: %1 %2").arg(reward.amount).arg(reward.type));
    });
}

void AdManager::showInterstitialAd(ViewController* from, std::function<void()> success, std::function<void()> failure)
{
    ViewController* host = advertHost(from);
    if (!host)
        return;
    if (!interstitial) {
        if (failure)
            failure();
        return;
    }
    interstitialAdSuccessBlock = success;
    interstitialAdFailureBlock = failure;
    FullScreenAdPtr ad = interstitial;
    m_pending[ad.get()] = Pending{std::move(success), std::move(failure)};
    ad->present(host);
}

void AdManager::adDidFailToPresentFullScreenContent(FullScreenAd& ad, const QString&)
{
    Console::log("Ad did fail to present full screen content.");
    // Only the show that tried this advert goes on, and only once.
    auto it = m_pending.find(&ad);
    // Moved out and erased before running, so a show started from inside the continuation can
    // store a fresh entry that is not erased afterwards.
    std::function<void()> failure;
    if (it != m_pending.end()) {
        failure = std::move(it->second.failure);
        m_pending.erase(it);
    }
    if (failure)
        failure();
    loadRewardedAd();
}

void AdManager::adWillPresentFullScreenContent(FullScreenAd&)
{
    Console::log("Ad will present full screen content.");
    // Both will-present hooks run for every advert, whatever its kind.
    if (rewardedAdWillPresent)
        rewardedAdWillPresent();
    if (interstitialAdWillPresent)
        interstitialAdWillPresent();
}

void AdManager::adDidDismissFullScreenContent(FullScreenAd& ad)
{
    Console::log("Ad did dismiss full screen content.");
    // The advert may be the last reference to itself; keep it alive until
    // its callback has returned.
    FullScreenAdPtr keepAlive = rewardedAd.get() == &ad ? rewardedAd
        : interstitial.get() == &ad                     ? interstitial
                                                        : nullptr;
    auto it = m_pending.find(&ad);
    std::function<void()> success;
    if (it != m_pending.end()) {
        success = std::move(it->second.success);
        m_pending.erase(it);
    }
    // After any dismiss, both held adverts are dropped and both kinds reloaded. The success
    // continuation runs between the rewarded reload and the interstitial reset.
    rewardedAd.reset();
    loadRewardedAd();
    if (success)
        success();
    interstitial.reset();
    loadInterstitialAd();
}

void AdManager::startMobileAds()
{
    // The bundled SDK needs no start-up.
}

void AdManager::applyTestDevices()
{
    // Copies testDevices as it stands into the SDK list.
    sdkTestDeviceIdentifiers() = testDevices;
}

void AdManager::setTestDevices(const QStringList& devices)
{
    testDevices = devices;
    // The simulator identifier is appended after the given devices on every call.
    testDevices.append(kSimulatorTestDevice);
}

void AdManager::reset()
{
    rewardedAdSuccessBlock = nullptr;
    rewardedAdFailureBlock = nullptr;
    interstitialAdSuccessBlock = nullptr;
    interstitialAdFailureBlock = nullptr;
    rewardedAd.reset();
    interstitial.reset();
    m_pending.clear();
    // Bumping both generations makes any load still in flight discard its result.
    ++m_rewardedGeneration;
    ++m_interstitialGeneration;
}
