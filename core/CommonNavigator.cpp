/*
 * Routes each screen opening the same way. The storyboard screen is built and type-checked by
 * make, and its inputs are filled by a closure. It is then pushed or presented from the calling
 * screen by a show function. A storyboard without the screen opens nothing. A screen that has no
 * place to appear, such as one with a null caller or no navigation stack, is released with
 * deleteLater. The review screens are gated by stored defaults and a remote config flag, and their
 * completions run on the main queue 0.1 s after closing, as does the camera's success callback.
 */
#include "core/CommonNavigator.h"

#include "core/DefaultsKey.h"
#include "core/FIRRemoteManagement.h"
#include "platform/base/MainQueue.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewController.h"

namespace {

// Seconds between a review screen closing (or the camera delivering an image) and the caller's
// callback running.
constexpr double kCompletionDelay = 0.1;

// The storyboard's screen for `identifier`, when it really is that class and
// carries the expected inputs; otherwise nothing (and the screen is dropped).
template <typename Inputs>
std::pair<ViewController*, Inputs*> make(const char* storyboard, const char* identifier)
{
    // A null result means the storyboard has no screen under that identifier.
    ViewController* screen = Storyboard::instantiate(QString::fromLatin1(storyboard), QString::fromLatin1(identifier));
    if (!screen)
        return {nullptr, nullptr};
    auto* inputs = dynamic_cast<Inputs*>(screen);
    // Both checks must pass: the cast gives access to the inputs, and the name check rejects any
    // screen whose class name differs from the identifier, even one the cast accepts.
    if (!inputs || Storyboard::plainClassName(screen) != QLatin1String(identifier)) {
        // No caller receives a rejected screen, so it is released here.
        screen->deleteLater();
        return {nullptr, nullptr};
    }
    return {screen, inputs};
}

void push(ViewController* screen, ViewController* from)
{
    // Pushing needs a caller inside a navigation stack. With a null caller or no stack, the new
    // screen is released so it does not outlive the failed opening.
    NavigationController* navigation = from ? from->navigationController() : nullptr;
    if (!navigation) {
        screen->deleteLater();
        return;
    }
    navigation->pushViewController(screen, true);
}

void present(ViewController* screen, ViewController* from)
{
    // Presenting needs a caller; without one the screen is released.
    if (!from) {
        screen->deleteLater();
        return;
    }
    from->present(screen, true);
}

// Presents over the whole screen, the calling screen staying underneath.
auto overFullScreen(
    ViewController::ModalTransitionStyle transition = ViewController::ModalTransitionStyle::CrossDissolve)
{
    // The transition is captured by value, so each call yields an independent show function. The
    // alert and review screens use the default cross-dissolve; the camera passes cover-vertical.
    return [transition](ViewController* screen, ViewController* from) {
        if (!from) {
            screen->deleteLater();
            return;
        }
        // Both styles are set before present, since they apply to the presentation that call
        // starts.
        screen->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverFullScreen);
        screen->setModalTransitionStyle(transition);
        from->present(screen, true);
    };
}

// Every opening goes the same way: make the storyboard's screen, let `fill`
// hand it its inputs, then `show` it from the calling screen. A storyboard
// without that screen opens nothing (and `fill` does not run).
template <typename Inputs, typename Fill, typename Show>
void openScreen(const char* storyboard, const char* identifier, ViewController* from, Fill&& fill, Show&& show)
{
    // make returns the same object twice: once as a screen to show and once as its inputs.
    auto [screen, inputs] = make<Inputs>(storyboard, identifier);
    if (!screen)
        return;
    // fill runs before show, so inputs are in place before the push or presentation. It also runs
    // when show then finds nowhere to display the screen.
    fill(*inputs);
    show(screen, from);
}

// The same as openScreen, with pushing onto the caller's navigation stack as the way to show.
template <typename Inputs, typename Fill>
void openPushed(const char* storyboard, const char* identifier, ViewController* from, Fill&& fill)
{
    openScreen<Inputs>(storyboard, identifier, from, std::forward<Fill>(fill), push);
}

// The screens of the Drawing storyboard that show one picture: they get the
// picture inputs, then `prepare` (if any) adds their own, then they are pushed.
template <typename Inputs>
void openPictureScreen(const char* identifier, CategoryModelPtr categoryModel, ArtGeneratorModelPtr rodaruArtModel,
                       RodaruArtDatabaseModelPtr rodaruArtDatabaseModel, ViewController* from,
                       const std::function<void(Inputs&)>& prepare = {})
{
    // Capturing by reference works because fill runs synchronously inside openPushed while the
    // parameters are still in scope. When make fails, the models are never moved and go away with
    // the parameters.
    openPushed<Inputs>("Drawing", identifier, from, [&](Inputs& inputs) {
        inputs.categoryModel = std::move(categoryModel);
        inputs.rodaruArtModel = std::move(rodaruArtModel);
        inputs.rodaruArtDatabaseModel = std::move(rodaruArtDatabaseModel);
        // prepare runs after the shared picture inputs are set, so it can read or replace them.
        if (prepare)
            prepare(inputs);
    });
}

// A closure that runs the caller's completion on the main queue 0.1 s after
// the screen has closed.
std::function<void()> delayedCompletion(std::function<void()> completion)
{
    // completion is moved into the outer closure and copied into each delayed call. Calling the
    // returned closure twice therefore schedules the completion twice.
    return [completion = std::move(completion)] {
        MainQueue::asyncAfter(kCompletionDelay, nullptr, [completion] {
            // A null completion is allowed; the delayed call then does nothing.
            if (completion)
                completion();
        });
    };
}

// One of the review screens; its close runs `completion` a little later.
void presentRateUs(const char* identifier, std::function<void()> completion, ViewController* from)
{
    // Presented over full screen with a cross-dissolve; its dismissBlock is the delayed wrapper
    // around the caller's completion.
    openScreen<RateUsInputs>(
        "Settings", identifier, from,
        [&](RateUsInputs& inputs) { inputs.dismissBlock = delayedCompletion(std::move(completion)); },
        overFullScreen());
}

// Writes into *available whether remote config is loaded, so available must not be null. The flag
// is read only when config is loaded; otherwise the result is false.
bool remoteFlag(const char* key, bool* available)
{
    FIRRemoteManagement& remote = FIRRemoteManagement::shared();
    *available = remote.remoteConfig != nullptr;
    return *available && remote.boolValue(QString::fromLatin1(key));
}

} // namespace

// Built on the first call; every later call returns the same object.
CommonNavigator& commonNavigator()
{
    static CommonNavigator navigator;
    return navigator;
}

// Presented modally with default styles. An absent url is passed on as absent.
void CommonNavigator::openWebPage(std::optional<QUrl> url, ViewController* from)
{
    openScreen<ContentWebViewViewControllerInputs>(
        "Main", "ContentWebViewViewController", from,
        [&](ContentWebViewViewControllerInputs& inputs) { inputs.url = std::move(url); }, present);
}

void CommonNavigator::openDrawing(std::optional<QImage> image, CategoryModelPtr categoryModel,
                                  ArtGeneratorModelPtr rodaruArtModel, RodaruArtDatabaseModelPtr rodaruArtDatabaseModel,
                                  ViewController* from)
{
    // The Drawing screen also gets the optional image, and it bumps the view counter from inside
    // the fill step.
    openPictureScreen<DrawingMainViewControllerInputs>(
        "DrawingMainViewController", std::move(categoryModel), std::move(rodaruArtModel),
        std::move(rodaruArtDatabaseModel), from, [&](DrawingMainViewControllerInputs& inputs) {
            inputs.image = std::move(image);
            // Counted before the push, also when there is nowhere to push.
            const QString key = keyText(DefaultsKey::KDRAWINGSCREENVIEWCOUNT);
            UserDefaults::standard().incrementIntegerForKey(key);
        });
}

void CommonNavigator::openLearnHowToDo(CategoryModelPtr categoryModel, ArtGeneratorModelPtr rodaruArtModel,
                                       RodaruArtDatabaseModelPtr rodaruArtDatabaseModel, ViewController* from)
{
    // No prepare step, so only the three picture inputs are set.
    openPictureScreen<DrawingLearnHowToDoViewControllerInputs>("DrawingLearnHowToDoViewController",
                                                               std::move(categoryModel), std::move(rodaruArtModel),
                                                               std::move(rodaruArtDatabaseModel), from);
}

void CommonNavigator::showRateUsNew(std::function<void()> completion, ViewController* from)
{
    // Opens only when remote config is loaded, showNewReviewScreen is true, and the stored
    // KAPPLESHOWNREVIEWCOUNT bool is false or missing. Example: flag true but stored true returns
    // here, and completion is never called.
    const bool used = UserDefaults::standard().boolForKey(keyText(DefaultsKey::KAPPLESHOWNREVIEWCOUNT));
    bool available = false;
    const bool flag = remoteFlag("showNewReviewScreen", &available);
    if (!available || !flag || used)
        return;
    presentRateUs("RateUsNewViewController", std::move(completion), from);
}

void CommonNavigator::showRateUs(std::function<void()> completion, ViewController* from)
{
    // Any stored boolean under KRATEUSDONE, true or false, routes to the new review screen, which
    // may still open nothing.
    if (UserDefaultsData::getBool(DefaultsKey::KRATEUSDONE).has_value()) {
        showRateUsNew(std::move(completion), from);
        return;
    }
    bool available = false;
    // With the flag on, the new screen is tried. Otherwise the older review screen is presented
    // with no further checks. Example: no KRATEUSDONE and flag false opens RateUsViewController.
    if (remoteFlag("showNewReviewScreen", &available) && available) {
        showRateUsNew(std::move(completion), from);
        return;
    }
    presentRateUs("RateUsViewController", std::move(completion), from);
}

void CommonNavigator::showConfirmAlert(ConfirmAlertModelPtr model, ViewController* from)
{
    // Shown over full screen with a cross-dissolve, so the caller stays visible behind the alert.
    openScreen<ConfirmAlertViewControllerInputs>(
        "Main", "ConfirmAlertViewController", from,
        [&](ConfirmAlertViewControllerInputs& inputs) { inputs.confirmAlertModel = std::move(model); },
        overFullScreen());
}

void CommonNavigator::openCaptureResult(std::optional<QImage> image, std::optional<QUrl> fileUrl, ViewController* from)
{
    // Both the image and its file address are optional and passed on as given.
    openPushed<AIDrawImageViewControllerInputs>("AIDraw", "AIDrawImageViewController", from,
                                                [&](AIDrawImageViewControllerInputs& inputs) {
                                                    inputs.selectedImage = std::move(image);
                                                    inputs.outputFileURL = std::move(fileUrl);
                                                });
}

void CommonNavigator::openRegenerate(const QString& promptText, AIDrawCategoryModelPtr category, ViewController* from)
{
    openPushed<AIDrawRegenerateViewControllerInputs>("AIDraw", "AIDrawRegenerateViewController", from,
                                                     [&](AIDrawRegenerateViewControllerInputs& inputs) {
                                                         // promptText is copied because it arrives as a const
                                                         // reference.
                                                         inputs.promptText = promptText;
                                                         inputs.aiDrawCategoryModel = std::move(category);
                                                     });
}

void CommonNavigator::openCategoryDetail(QList<CategoryModelPtr> categories, ViewController* from)
{
    // The whole category list is moved into the new screen.
    openPushed<DrawingCategoryDetailViewControllerInputs>(
        "Drawing", "DrawingCategoryDetailViewController", from,
        [&](DrawingCategoryDetailViewControllerInputs& inputs) { inputs.categoryArray = std::move(categories); });
}

void CommonNavigator::openCategoryDetailShow(CategoryModelPtr categoryModel, ArtGeneratorModelPtr rodaruArtModel,
                                             RodaruArtDatabaseModelPtr rodaruArtDatabaseModel, ViewController* from)
{
    openPictureScreen<DrawingCategoryDetailShowViewControllerInputs>(
        "DrawingCategoryDetailShowViewController", std::move(categoryModel), std::move(rodaruArtModel),
        std::move(rodaruArtDatabaseModel), from);
}

void CommonNavigator::openTextEdit(std::optional<QString> text, std::optional<QFont> font, ViewController* from)
{
    // Absent text or font is passed on as absent.
    openPushed<TextEditViewControllerInputs>("Text", "TextEditViewController", from,
                                             [&](TextEditViewControllerInputs& inputs) {
                                                 inputs.text = std::move(text);
                                                 inputs.font = std::move(font);
                                             });
}

void CommonNavigator::openEnterPrompt(AIDrawCategoryModelPtr category, ViewController* from)
{
    openPushed<AIDrawEnterPromptViewControllerInputs>(
        "AIDraw", "AIDrawEnterPromptViewController", from,
        [&](AIDrawEnterPromptViewControllerInputs& inputs) { inputs.aiDrawCategoryModel = std::move(category); });
}

void CommonNavigator::openCamera(std::function<void(const QImage&)> completion, ViewController* from)
{
    // Presented over full screen, sliding up from the bottom.
    openScreen<CameraViewControllerInputs>(
        "Main", "CameraViewController", from,
        [&](CameraViewControllerInputs& inputs) {
            // The success block takes the captured image. The completion and the image are both
            // copied into the delayed call, so the image outlives the block's own call.
            inputs.successBlock = [completion = std::move(completion)](const QImage& image) {
                MainQueue::asyncAfter(kCompletionDelay, nullptr, [completion, image] {
                    if (completion)
                        completion(image);
                });
            };
        },
        overFullScreen(ViewController::ModalTransitionStyle::CoverVertical));
}
