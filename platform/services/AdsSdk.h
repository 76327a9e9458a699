#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class ViewController;
class FullScreenAd;

// Callbacks of an advert shown over the whole screen.
class FullScreenContentDelegate {
public:
    virtual ~FullScreenContentDelegate() = default;
    virtual void adDidFailToPresentFullScreenContent(FullScreenAd& ad, const QString& error) {}
    virtual void adWillPresentFullScreenContent(FullScreenAd& ad) {}
    virtual void adDidDismissFullScreenContent(FullScreenAd& ad) {}
};

struct AdReward {
    QString type;
    double amount = 0;
};

// One loaded full-screen advert (app-open, interstitial or rewarded).
class FullScreenAd : public QObject {
    Q_OBJECT
public:
    enum class Kind { AppOpen, Interstitial, Rewarded };

    FullScreenAd(Kind kind, QString unitId, QObject* parent = nullptr)
        : QObject(parent)
        , m_kind(kind)
        , m_unitId(std::move(unitId))
    {
    }

    Kind kind() const { return m_kind; }
    QString unitId() const { return m_unitId; }

    // Not owned; told about presentation and dismissal.
    FullScreenContentDelegate* fullScreenContentDelegate = nullptr;

    // Shows the advert over `root`. Rewarded adverts call the handler once the
    // user has earned the reward.
    virtual void present(ViewController* root, std::function<void(const AdReward&)> rewardHandler = {}) = 0;

private:
    Kind m_kind;
    QString m_unitId;
};

using FullScreenAdPtr = std::shared_ptr<FullScreenAd>;

// The advertising SDK: loads adverts by unit identifier. Completions run on
// the main thread with an advert or an error text.
class AdsSdk {
public:
    using LoadCompletion = std::function<void(FullScreenAdPtr ad, const QString& error)>;

    virtual ~AdsSdk() = default;
    virtual void load(FullScreenAd::Kind kind, const QString& unitId, LoadCompletion completion) = 0;

    // The SDK the app uses (the bundled house-advert stand-in unless replaced).
    static AdsSdk& shared();
    static void setShared(std::shared_ptr<AdsSdk> sdk);
};

// The stand-in shipped with the app: full-screen house adverts drawn from a
// bundled picture. Loading takes a short moment and fails when no unit
// identifier is configured; the close button becomes active after a few
// seconds (rewarded adverts grant their reward then).
class HouseAdsSdk : public AdsSdk {
public:
    static constexpr double kLoadDelay = 0.8;
    static constexpr double kCloseDelay = 3.0;

    void load(FullScreenAd::Kind kind, const QString& unitId, LoadCompletion completion) override;
};
