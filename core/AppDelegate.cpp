/*
 * Runs the app's launch and lifecycle hooks and drives the app-open advert. A single AppDelegate
 * is reached through appDelegate(), which creates one under the application object on first use.
 * Its constructor hands its reachability to APIManager, and its destructor takes it back.
 * configure() sets up keyboard, HUD and status bar, restores the saved token, picks the first
 * storyboard and counts the launch. From the second launch on, foreground and activation show or
 * load the app-open advert, and willTerminate writes pending history records and reports any it
 * could not save.
 */
#include "core/AppDelegate.h"

#include <QColor>
#include <QCoreApplication>

#include "core/APIManager.h"
#include "core/AdManager.h"
#include "core/DefaultsKey.h"
#include "core/FIRRemoteManagement.h"
#include "core/FirebaseManager.h"
#include "core/history_store/DBManager.h"
#include "platform/base/AppConfig.h"
#include "platform/base/Console.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"

namespace {
QPointer<AppDelegate>& currentDelegate()
{
    // A QPointer, so a destroyed delegate reads as null and the next appDelegate() call makes a
    // new one.
    static QPointer<AppDelegate> delegate;
    return delegate;
}
} // namespace

AppDelegate& appDelegate()
{
    // Created lazily with the application object as parent, which then owns it.
    if (!currentDelegate())
        currentDelegate() = new AppDelegate(QCoreApplication::instance());
    return *currentDelegate();
}

void setAppDelegate(AppDelegate* delegate)
{
    // Replaces the current delegate, or clears it when given null.
    currentDelegate() = delegate;
}

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
    , reachability(Reachability::forInternetConnection())
    , globalNavigationController(new NavigationController())
{
    // The first delegate built becomes current; later ones leave the registered one in place.
    if (!currentDelegate())
        currentDelegate() = this;
    APIManager::shared().setReachability(reachability.get());
}

AppDelegate::~AppDelegate()
{
    // Clears APIManager's pointer before the reachability member is destroyed.
    APIManager::shared().setReachability(nullptr);
    // Deleted only when no parent has taken ownership; a parented controller is left to its
    // parent.
    if (globalNavigationController && !globalNavigationController->parent())
        delete globalNavigationController.data();
}

Window* AppDelegate::window() const
{
    return Application::shared().window();
}

DBManager& AppDelegate::persistentContainer()
{
    return DBManager::shared();
}

void CustomApplication::configure()
{
    Keyboard::setEnabled(true);
    Keyboard::setToolbarTintColor(Qt::black);
    Keyboard::setDarkAppearance(true);
    ProgressHUD::setDefaultMaskBlack();
    Application::shared().setApplicationIconBadgeNumber(0);
    Application::shared().setStatusBarStyle(ViewController::StatusBarStyle::DarkContent);

    AppDelegate& delegate = appDelegate();
    delegate.userManager = std::make_shared<UserManager>();

    // A blank saved token is skipped, leaving the headers without authorization.
    if (const std::optional<QString> token = UserDefaultsData::getString(DefaultsKey::KAUTHTOKEN);
        token && !token->trimmed().isEmpty()) {
        APIManager::shared().setAuthorization(*token);
    }

    // Any stored KSKIPINTRO value, true or false, skips the introduction; only its absence shows
    // it.
    const QString storyboard = UserDefaultsData::getBool(DefaultsKey::KSKIPINTRO).has_value()
        ? QStringLiteral("Main")
        : QStringLiteral("Introduction");
    if (Window* window = delegate.window()) {
        if (ViewController* root = Storyboard::instantiateInitial(storyboard))
            window->setRootViewController(root);
        else
            Console::log(QString("No initial screen in storyboard \"%1\".").arg(storyboard));
    }

    // Counted once per configure, so the first launch stores 1.
    UserDefaultsData::incrementCounter(DefaultsKey::KAPPLAUNCHCOUNT);
}

bool AppDelegate::didFinishLaunching()
{
    CustomApplication::configure();
    // The cloud document database client is set up on first use.
    FirebaseManager::shared();
    // The completion does nothing; the fetched flags are read later through
    // FIRRemoteManagement::shared().
    FIRRemoteManagement::shared().fetchAndActivate([] {});
    return true;
}

void AppDelegate::willEnterForeground()
{
    showAppOpenAd(true);
}

void AppDelegate::didBecomeActive()
{
    showAppOpenAd(false);
}

void AppDelegate::willTerminate()
{
    DBManager& history = DBManager::shared();
    // Read before writing, so the message can name how many records were waiting. For example, 3
    // gives "3 history records could not be saved in <path> and are lost."
    const qsizetype waiting = history.pendingCount();
    if (history.writePendingRecords())
        return;
    Application::shared().reportLossAtExit(
        QStringLiteral("%1 not be saved in %2 and %3 lost.")
            .arg(waiting == 1 ? QStringLiteral("A history record could")
                              : QStringLiteral("%1 history records could").arg(waiting),
                 history.storePath(), waiting == 1 ? QStringLiteral("is") : QStringLiteral("are")));
}

void AppDelegate::showAppOpenAd(bool enteringForeground)
{
    Console::log(enteringForeground ? QStringLiteral("=== App Open AD Called applicationWillEnterForeground ===")
                                    : QStringLiteral("=== App Open AD Called applicationDidBecomeActive ==="));
    const std::optional<qint64> launches = UserDefaultsData::getInt(DefaultsKey::KAPPLAUNCHCOUNT);
    // A missing count, or a count of 1 as stored on the first launch, shows no advert.
    if (!launches || *launches <= 1)
        return;
    Window* w = window();
    // A loaded advert is presented from the window's root. Without an advert or a root, a new load
    // starts instead.
    if (appOpenAd && w && w->rootViewController()) {
        appOpenAd->present(w->rootViewController());
        return;
    }
    loadAppOpenAd();
}

void AppDelegate::loadAppOpenAd()
{
    loadAppOpenAd(kMaxImmediateAppOpenReloads);
}

void AppDelegate::loadAppOpenAd(int immediateRetriesLeft)
{
    if (!advertsEnabled())
        return;
    // A later load bumps the counter, so an older completion is dropped.
    const quint64 generation = ++m_appOpenGeneration;
    // The QPointer lets the completion detect a delegate destroyed while loading.
    QPointer<AppDelegate> self(this);
    AdsSdk::shared().load(FullScreenAd::Kind::AppOpen, AppConfig::current().appOpenAdUnitId,
                          [self, generation, immediateRetriesLeft](FullScreenAdPtr ad, const QString& /*error*/) {
                              if (!self || generation != self->m_appOpenGeneration)
                                  return;
                              // Stored even when null, which clears any earlier advert.
                              self->appOpenAd = ad;
                              if (ad) {
                                  ad->fullScreenContentDelegate = self.data();
                                  Window* w = self->window();
                                  if (w && w->rootViewController()) {
                                      // A loaded advert is presented at once, and returning here
                                      // skips the retry.
                                      ad->present(w->rootViewController());
                                      return;
                                  }
                              }
                              // A failed load and an advert with nowhere to show both retry at
                              // once, with one fewer retry each time, and stop when the count
                              // reaches 0.
                              if (immediateRetriesLeft > 0)
                                  self->loadAppOpenAd(immediateRetriesLeft - 1);
                          });
}
