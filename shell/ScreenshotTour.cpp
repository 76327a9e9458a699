/*
 * Drives the real app through its main screens and saves a PNG of the window for each one, once
 * per device profile. Each walk starts a first launch in a temporary data folder with fixed remote
 * settings. It steps through onboarding, then opens each screen from the tab frame and closes
 * everything again before the next screen. A Tour names the files and records misses, and
 * runScreenshotTour turns the two walks into an exit code. All waiting is real time, so the pauses
 * must outlast the animations and any background loading.
 */
#include "shell/ScreenshotTour.h"

#include <QDir>
#include <QEventLoop>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "ai_drawing/AIDrawHistoryViewController.h"
#include "ai_drawing/AIDrawViewController.h"
#include "core/AppDelegate.h"
#include "core/CommonNavigator.h"
#include "core/FIRRemoteManagement.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Console.h"
#include "platform/base/Device.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/media/SyntheticCameraSource.h"
#include "platform/services/RemoteConfig.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "shell/CustomTabBarViewController.h"
#include "shell/IntroductionViewController.h"
#include "shell/ScreenRegistry.h"
#include "tracing/drawing_tab/PictureViewController.h"
#include "tracing/tracing_screen/CameraViewController.h"

namespace {

// Real time: the tour shows the app as it runs, animations included.
void pump(int milliseconds)
{
    // The local loop keeps timers, painting and animations running while the tour waits; it
    // returns once the single-shot timer quits it.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// One Tour per device walk, so the file counter starts again at 1 for each device and a miss on
// one device does not mark the other.
class Tour {
public:
    Tour(QString outDir, QString deviceName)
        : m_outDir(std::move(outDir))
        , m_device(std::move(deviceName))
    {
    }

    void shoot(const QString& name)
    {
        Window* window = Application::shared().window();
        if (!window) {
            missing(name);
            return;
        }
        // The counter is incremented before use and padded to two digits, so the third shot of the
        // phone walk named "tracing" is saved as phone-03-tracing.png.
        const QString file = QDir(m_outDir).filePath(
            QStringLiteral("%1-%2-%3.png").arg(m_device).arg(++m_count, 2, 10, QLatin1Char('0')).arg(name));
        // A failed save is counted as a miss, just like a missing window.
        if (!window->grab().save(file))
            missing(name);
    }

    void missing(const QString& name)
    {
        // Logging does not stop the walk; the flag only changes the final result.
        Console::log(QStringLiteral("Screenshot tour (%1): could not reach \"%2\"").arg(m_device, name));
        m_failed = true;
    }

    bool failed() const { return m_failed; }

private:
    QString m_outDir;
    QString m_device;
    int m_count = 0;
    bool m_failed = false;
};

NavigationController* mainNavigation()
{
    Window* window = Application::shared().window();
    // This is null when there is no window or its root is not a navigation controller, as while
    // onboarding is the root.
    return window ? qobject_cast<NavigationController*>(window->rootViewController()) : nullptr;
}

void closeEverything()
{
    if (NavigationController* navigation = mainNavigation()) {
        // Dismisses any presented screen, then pops to the tab frame, both without animation. The
        // pauses let the dismissal settle before the pop and let the frame redraw before the next
        // screen opens.
        navigation->dismiss(false);
        pump(200);
        navigation->popToRootViewController(false);
    }
    pump(400);
}

template <class T>
T* findScreen()
{
    Window* window = Application::shared().window();
    // This is the first matching widget anywhere under the window, or null.
    return window ? window->findChild<T*>() : nullptr;
}

// A few pictures in the photo library, as a user who saved some would have:
// camera pictures and drawings from the catalogue.
void fillPhotoLibrary()
{
    QList<QImage> pictures;
    for (int frame : {40, 95, 150})
        pictures.append(SyntheticCameraSource::renderPattern(QSize(1200, 900), frame, 30));
    for (const char* drawing : {":/catalogue/animals/dog.png", ":/catalogue/animals/elephant.png",
                                ":/catalogue/animals/sleeping-cat.png", ":/catalogue/animals/dove.png"}) {
        const QImage drawn(QString::fromLatin1(drawing));
        // A catalogue image that fails to load is skipped rather than written blank.
        if (drawn.isNull())
            continue;
        // Drawn on paper: the library keeps JPEGs, which have no transparency.
        QImage paper(drawn.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        // The temporary painter is destroyed at the end of this statement, which ends painting
        // before the image is stored.
        QPainter(&paper).drawImage(0, 0, drawn);
        pictures.append(paper);
    }
    for (const QImage& picture : pictures) {
        QString error;
        // A write failure is logged but not counted as a miss; the gallery shot can still be
        // taken.
        if (!PhotoLibrary::writeImage(AppPaths::picturesDir(), picture, nullptr, &error))
            Console::log(QStringLiteral("Screenshot tour: %1").arg(error));
    }
}

bool walk(const DeviceProfile& profile, const QString& deviceName, const QString& outDir)
{
    Tour tour(outDir, deviceName);

    // A first launch: its own data folder, so the onboarding shows.
    QTemporaryDir home;
    AppPaths::setHomeOverride(home.path());
    // The home override is set first, so standardFilePath() is asked for only after the data
    // folder has changed. QTemporaryDir removes that folder when walk returns.
    UserDefaults::resetStandard(UserDefaults::standardFilePath());
    Device::setCurrent(profile);

    // Adverts and the new rate card stay off: every run shows the same screens.
    auto remote = std::make_shared<RemoteConfigDouble>();
    remote->setDefaults(
        {{FIRRemoteManagement::enableGoogleAdsKey, false}, {FIRRemoteManagement::showNewReviewScreenKey, false}});
    FIRRemoteManagement::shared().remoteConfig = remote;

    Application& application = Application::shared();
    // The window is created with this walk's profile. The delegate stays alive through the
    // unique_ptr until teardown.
    application.reset();
    application.createWindow(profile);
    auto delegate = std::make_unique<AppDelegate>();
    setAppDelegate(delegate.get());
    application.setDelegate(delegate.get());
    application.launch();
    pump(800);

    auto* onboarding = qobject_cast<IntroductionViewController*>(application.window()->rootViewController());
    // Without onboarding as the root, the pages are logged as one miss and the walk goes on to
    // look for the tab frame.
    if (!onboarding) {
        tour.missing(QStringLiteral("onboarding"));
    } else {
        // Each page is shot before its continue tap, so the third tap should leave onboarding and
        // show the tab frame.
        for (int page = 1; page <= 3; ++page) {
            tour.shoot(QStringLiteral("onboarding-%1").arg(page));
            onboarding->introductionContinueButton()->click();
            pump(800);
        }
    }

    NavigationController* navigation = mainNavigation();
    auto* frame = navigation ? qobject_cast<CustomTabBarViewController*>(navigation->topViewController()) : nullptr;
    // Without the tab frame, every later screen is skipped and reported only as this one miss.
    if (!frame) {
        tour.missing(QStringLiteral("tab frame"));
    } else {
        pump(1500); // the catalogue arrives row by row
        tour.shoot(QStringLiteral("tab-drawing"));
        // Tabs 1 and 2 are shot as the AI and settings tabs. Returning to tab 0 leaves the
        // catalogue screen for findScreen below.
        frame->selectTab(1);
        pump(1500);
        tour.shoot(QStringLiteral("tab-ai-drawing"));
        frame->selectTab(2);
        pump(900);
        tour.shoot(QStringLiteral("tab-settings"));
        frame->selectTab(0);
        pump(900);

        // A category, one of its drawings, then the tracing screen.
        auto* catalogue = findScreen<PictureViewController>();
        // The first category, or null if the catalogue screen is absent or has no categories.
        CategoryModelPtr category = catalogue && !catalogue->categoryArray.isEmpty() ? catalogue->categoryArray.first()
                                                                                     : nullptr;
        if (!category || category->drawingArray.isEmpty()) {
            tour.missing(QStringLiteral("category"));
        } else {
            // Only the first category is marked selected before the whole array is handed to the
            // detail screen.
            for (const CategoryModelPtr& each : catalogue->categoryArray)
                each->isSelected = each == category;
            commonNavigator().openCategoryDetail(catalogue->categoryArray, frame);
            pump(1500);
            tour.shoot(QStringLiteral("category"));
            closeEverything();

            for (const DrawingModelPtr& drawing : category->drawingArray)
                drawing->isSelected = drawing == category->drawingArray.first();
            commonNavigator().openCategoryDetailShow(category, nullptr, nullptr, frame);
            pump(1500);
            tour.shoot(QStringLiteral("preview"));
            closeEverything();

            // The tracing screen gets the longest pause of the walk, 2500 ms.
            commonNavigator().openDrawing(std::nullopt, category, nullptr, nullptr, frame);
            pump(2500);
            tour.shoot(QStringLiteral("tracing"));
            closeEverything();
        }

        // The AI prompt for the first AI category, then the history.
        auto* aiDraw = findScreen<AIDrawViewController>();
        // If the AI screen is absent or has no categories, a category built here is used, so the
        // prompt screen is still shot and never reported missing.
        AIDrawCategoryModelPtr aiCategory = aiDraw && !aiDraw->aiDrawCategoryArray.isEmpty()
            ? aiDraw->aiDrawCategoryArray.first()
            : std::make_shared<AIDrawCategoryModel>(QString(), QStringLiteral("1"), QStringLiteral("Anime"));
        commonNavigator().openEnterPrompt(aiCategory, frame);
        pump(1200);
        tour.shoot(QStringLiteral("ai-prompt"));
        closeEverything();

        pushAIDrawHistory(frame);
        pump(1200);
        tour.shoot(QStringLiteral("history"));
        closeEverything();

        // The photo library, from the camera screen's gallery button.
        fillPhotoLibrary();
        // The captured image is ignored; only the camera's gallery button is used.
        commonNavigator().openCamera([](const QImage&) {}, frame);
        pump(1200);
        if (auto* camera = findScreen<CameraViewController>()) {
            camera->didTapOnButtonGallery();
            pump(2000); // the thumbnails are read in the background
            tour.shoot(QStringLiteral("photo-library"));
        } else {
            tour.missing(QStringLiteral("photo-library"));
        }
        closeEverything();

        commonNavigator().showRateUs({}, frame);
        pump(1200);
        tour.shoot(QStringLiteral("rate"));
        closeEverything();

        // The second card is instantiated directly from the storyboard and presented the same way
        // as an overlay. The 5800 ms pause outlasts its 5 s maybe-later delay by 800 ms, which
        // also covers the 0.3 s slide.
        if (ViewController* card = Storyboard::instantiate(QStringLiteral("Settings"),
                                                           QStringLiteral("RateUsNewViewController"))) {
            card->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverFullScreen);
            card->setModalTransitionStyle(ViewController::ModalTransitionStyle::CrossDissolve);
            frame->present(card, true);
            pump(5800); // the maybe-later button shows after a few seconds
            tour.shoot(QStringLiteral("rate-new"));
        } else {
            tour.missing(QStringLiteral("rate-new"));
        }
        closeEverything();

        // Both actions do nothing; the sheet is only photographed.
        auto confirm = std::make_shared<ConfirmAlertModel>(
            QStringLiteral("Delete all?"), QStringLiteral("Every generated image will be removed from your history."),
            QStringLiteral("Delete"), QStringLiteral("Cancel"), [] {}, [] {});
        commonNavigator().showConfirmAlert(confirm, frame);
        pump(1200);
        tour.shoot(QStringLiteral("confirm-sheet"));
        closeEverything();
    }

    // Banners and the HUD are cleared so nothing carries into the next device's walk. The delegate
    // is detached before the reset, and the pause lets queued events run before the global pointer
    // is cleared and the delegate destroyed.
    Banner::hideAll();
    ProgressHUD::dismiss();
    application.setDelegate(nullptr);
    application.reset();
    pump(200);
    setAppDelegate(nullptr);
    delegate.reset();
    return !tour.failed();
}

} // namespace

int runScreenshotTour(const QString& outDir)
{
    // Code 2 means nothing was written, and no walk runs.
    if (!QDir().mkpath(outDir)) {
        Console::log(QStringLiteral("Screenshot tour: cannot write to \"%1\"").arg(outDir));
        return 2;
    }
    // The synthetic camera is used only when the variable is unset or empty; a value set by the
    // caller wins.
    if (qEnvironmentVariableIsEmpty("VELUMO_CAMERA"))
        qputenv("VELUMO_CAMERA", "synthetic");
    registerAllScreens();

    bool complete = walk(DeviceProfile::phone(), QStringLiteral("phone"), outDir);
    // walk is evaluated first, so the tablet walk runs even after a failed phone walk.
    complete = walk(DeviceProfile::tablet(), QStringLiteral("tablet"), outDir) && complete;
    // The phone profile is restored after the tablet walk.
    Device::setCurrent(DeviceProfile::phone());
    return complete ? 0 : 1;
}
