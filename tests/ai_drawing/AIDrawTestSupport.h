#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "core/Reachability.h"
#include "core/ScreenInputs.h"
#include "platform/base/AppConfig.h"
#include "platform/base/MainQueue.h"
#include "platform/net/NetworkFlags.h"
#include "platform/services/RemoteConfig.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/NavigationController.h"
#include "support/ClassName.h"
#include "support/LocalHttpServer.h"
#include "support/NavigationWindow.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

class DocumentDatabase;

namespace aidrawtest {

// Stands in for the picture preview: records what it was opened with.
class DrawingCategoryDetailShowViewController : public ViewController,
                                                public DrawingCategoryDetailShowViewControllerInputs {
    Q_OBJECT
};

// Stands in for the first rate screen: counts how often the router made one.
class RateUsViewController : public ViewController, public RateUsInputs {
    Q_OBJECT
public:
    RateUsViewController() { ++made; }
    static inline int made = 0;
};

} // namespace aidrawtest

// A phone window with a navigation stack on a manual clock; a fresh data
// folder; the AI drawing screens, the confirm sheet and stand-ins for the
// preview and the rate screen registered; the text-to-image service pointed
// at a local server; reachability scripted; every banner recorded.
class AIDrawScreenTest : public ::testing::Test, protected NavigationWindow {
protected:
    static inline const QByteArray kGenerationPath = "/v1/flux-schnell/text-to-image/";
    static inline const QString kServiceKey = QStringLiteral("sk-local-test-7731");

    void SetUp() override;
    void TearDown() override;

    // Makes the window (again) for a device; the navigation root is a blank screen.
    void makeWindow(const DeviceProfile& device);
    // Pushes without motion and lets pending steps run.
    void push(ViewController* screen);
    // Lets the manual clock run in 10 ms steps, handling Qt events between them.
    void advance(double seconds);
    // Runs the real event loop (sockets) until the condition holds.
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

    ViewController* top() const { return navigation->topViewController(); }
    int stackCount() const { return int(navigation->viewControllers().size()); }
    QString presentedName() const;
    // Banner bodies in the order they were shown.
    QStringList bannerBodies() const;

    // The generation requests the server received (picture downloads left out).
    QList<LocalHttpServer::Request> generationRequests() const;

    // Answers every generation request with the next URL of the local server.
    void answerWithImages();
    QString imageUrl(int n) const;

    // The remote flag that lets adverts load; nullopt: no remote client.
    void setAdvertsFlag(std::optional<bool> on);

    TempHome home;
    ManualClock clock;
    LocalHttpServer server;
    std::shared_ptr<TestNetworkFlagsSource> flags = std::make_shared<TestNetworkFlagsSource>();
    Reachability reachability{flags};
    QList<Banner::Message> banners;
    int imagesServed = 0;

private:
    AppConfig m_savedConfig;
    Banner::Observer m_savedBannerObserver;
    std::shared_ptr<RemoteConfig> m_savedRemote;
    std::shared_ptr<DocumentDatabase> m_savedDatabase;
};
