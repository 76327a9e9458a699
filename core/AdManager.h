#pragma once

#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>

#include "platform/services/AdsSdk.h"

class ViewController;

class AdManagerInterestialDelegate {
public:
    virtual ~AdManagerInterestialDelegate() = default;
    virtual void interstitialDidFailToLoad() = 0;
    virtual void interstitialDidLoad() {}
    virtual void interstitialDidClose() {}
};

// Loads and shows the interstitial and rewarded adverts, turning the SDK's
// full-screen callbacks into the continuations the calling screens give.
// Loads happen only while the remote flag "enableGoogleAds" is on.
class AdManager : public FullScreenContentDelegate {
public:
    static AdManager& shared();

    bool ADS_DISABLED = false;
    std::function<void()> rewardedAdSuccessBlock;
    std::function<void()> rewardedAdFailureBlock;
    std::function<void()> rewardedAdWillPresent;
    std::function<void()> interstitialAdSuccessBlock;
    std::function<void()> interstitialAdFailureBlock;
    std::function<void()> interstitialAdWillPresent;
    QPointer<ViewController> viewController;
    FullScreenAdPtr rewardedAd;
    FullScreenAdPtr interstitial;
    std::map<QString, FullScreenAdPtr> adsInterstialDict;
    QStringList testDevices{QString()};
    AdManagerInterestialDelegate* delegateInterestial = nullptr;

    void loadRewardedAd();
    void loadInterstitialAd();
    void showRewardedAd(ViewController* from, std::function<void()> success, std::function<void()> failure);
    void showInterstitialAd(ViewController* from, std::function<void()> success, std::function<void()> failure);

    void startMobileAds();
    void applyTestDevices();
    void setTestDevices(const QStringList& devices);

    // Tests: forget held adverts and continuations.
    void reset();

    void adDidFailToPresentFullScreenContent(FullScreenAd& ad, const QString& error) override;
    void adWillPresentFullScreenContent(FullScreenAd& ad) override;
    void adDidDismissFullScreenContent(FullScreenAd& ad) override;

private:
    // Continuations of the show that is on screen, run at most once each.
    struct Pending {
        std::function<void()> success;
        std::function<void()> failure;
    };
    std::map<FullScreenAd*, Pending> m_pending;
    // Loads under way, so a new load replaces the answer of an older one.
    quint64 m_rewardedGeneration = 0;
    quint64 m_interstitialGeneration = 0;
};

// Whether the remote flag lets adverts load.
bool advertsEnabled();

// The screen an advert is shown from: the caller's navigation controller,
// else the window's root when that is a navigation controller.
ViewController* advertHost(ViewController* from);
