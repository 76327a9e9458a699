#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/Models.h"
#include "core/ScreenInputs.h"
#include "platform/base/MainQueue.h"
#include "platform/media/MediaPlayer.h"
#include "platform/services/AdsSdkDouble.h"
#include "platform/services/DocumentDatabaseDouble.h"
#include "platform/services/RemoteConfig.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/NavigationController.h"
#include "support/ClassName.h"
#include "support/NavigationWindow.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

namespace drawingtabtest {

// Stands in for the tracing screen: keeps what the router handed over.
class DrawingMainViewController : public ViewController, public DrawingMainViewControllerInputs {
    Q_OBJECT
public:
    DrawingMainViewController()
    {
        ++made;
        if (onMade)
            onMade();
    }
    static inline int made = 0;
    static inline std::function<void()> onMade;
};

// Stands in for the first rate screen: counts how often the router made one.
class RateUsViewController : public ViewController, public RateUsInputs {
    Q_OBJECT
public:
    RateUsViewController() { ++made; }
    static inline int made = 0;
};

} // namespace drawingtabtest

// A drawing with a numbered address.
DrawingModelPtr drawing(int no);
// A category with `count` drawings numbered from 1.
CategoryModelPtr category(const QString& title, int count);
// Cached documents as the catalogue stores them: {"url", "no"} maps.
QVariantList cachedDocuments(int count, const QString& prefix);

// A window with a navigation stack on a manual clock, a fresh data folder,
// the drawing tab's screens registered with stand-ins for the tracing and
// rate screens, a scripted catalogue database, a scripted advert SDK (adverts
// off unless switched on), manual media players, and every banner and
// review request recorded.
class DrawingTabTest : public ::testing::Test, protected NavigationWindow {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // Makes the window (again) for a device; the navigation root is a blank screen.
    void makeWindow(const DeviceProfile& device);
    // Pushes without motion and lets pending steps run.
    void push(ViewController* screen);
    // Lets the manual clock run in 10 ms steps, handling Qt events between them.
    void advance(double seconds);
    // Runs the real event loop (image loading) until the condition holds.
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

    ViewController* top() const { return navigation->topViewController(); }
    int stackCount() const { return int(navigation->viewControllers().size()); }
    QStringList bannerBodies() const;

    // The remote switch that lets adverts load.
    void setAdvertsFlag(bool on);
    // Loads and answers one advert of that kind into the advert manager.
    std::shared_ptr<ScriptedAd> loadAdvert(FullScreenAd::Kind kind);

    TempHome home;
    ManualClock clock;
    QList<Banner::Message> banners;
    int reviewRequests = 0;
    std::shared_ptr<DocumentDatabaseDouble> database;
    std::shared_ptr<ScriptedAdsSdk> adsSdk;
    QList<QPointer<ManualMediaPlayer>> players;

private:
    Banner::Observer m_savedBannerObserver;
    std::function<void(bool)> m_savedReviewObserver;
    std::shared_ptr<DocumentDatabase> m_savedDatabase;
    std::shared_ptr<RemoteConfig> m_savedRemote;
    MediaPlayer::Factory m_savedPlayerFactory;
};
