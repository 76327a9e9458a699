#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "core/Reachability.h"
#include "core/UserManager.h"
#include "platform/services/AdsSdk.h"
#include "platform/ui/Application.h"

class DBManager;
class NavigationController;

// The objects that live as long as the process, the launch sequence and the
// app-open advert.
class AppDelegate : public QObject, public ApplicationDelegate, public FullScreenContentDelegate {
    Q_OBJECT
public:
    // Immediate app-open reloads after a failed load or a load that found no
    // screen; the next foreground or active event tries again in any case.
    static constexpr int kMaxImmediateAppOpenReloads = 2;

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    Window* window() const;
    std::optional<QByteArray> deviceToken;
    std::shared_ptr<UserManager> userManager;
    FullScreenAdPtr appOpenAd;
    std::unique_ptr<Reachability> reachability;
    QPointer<NavigationController> globalNavigationController;
    DBManager& persistentContainer();

    bool didFinishLaunching() override;
    void willEnterForeground() override;
    void didBecomeActive() override;
    // History records whose save failed get their last chance; any that
    // still cannot be written are reported as lost (console, exit status 1).
    void willTerminate() override;

    void showAppOpenAd(bool enteringForeground);
    void loadAppOpenAd();

private:
    void loadAppOpenAd(int immediateRetriesLeft);
    quint64 m_appOpenGeneration = 0;
};

// The launch configuration.
class CustomApplication {
public:
    CustomApplication() = delete;
    static void configure();
};

// The application delegate of this process (made once, by the start-up).
AppDelegate& appDelegate();
void setAppDelegate(AppDelegate* delegate);
