#include "core/CommonNavigator.h"

#include "core/DefaultsKey.h"
#include "core/FIRRemoteManagement.h"
#include "platform/MainQueue.h"
#include "platform/NavigationController.h"
#include "platform/Storyboard.h"
#include "platform/UserDefaults.h"
#include "platform/ViewController.h"

namespace {

constexpr double kCompletionDelay = 0.1;

// The storyboard's screen for `identifier`, when it really is that class and
// carries the expected inputs; otherwise nothing (and the screen is dropped).
template <typename Inputs>
std::pair<ViewController*, Inputs*> make(const char* storyboard, const char* identifier)
{
    ViewController* screen = Storyboard::instantiate(QString::fromLatin1(storyboard), QString::fromLatin1(identifier));
    if (!screen)
        return {nullptr, nullptr};
    auto* inputs = dynamic_cast<Inputs*>(screen);
    QByteArray className(screen->metaObject()->className());
    className = className.mid(className.lastIndexOf(':') + 1);
    if (!inputs || className != QByteArray(identifier)) {
        screen->deleteLater();
        return {nullptr, nullptr};
    }
    return {screen, inputs};
}

void push(ViewController* screen, ViewController* from)
{
    NavigationController* navigation = from ? from->navigationController() : nullptr;
    if (!navigation) {
        screen->deleteLater();
        return;
    }
    navigation->pushViewController(screen, true);
}

void presentOverFullScreen(ViewController* screen, ViewController* from)
{
    if (!from) {
        screen->deleteLater();
        return;
    }
    screen->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverFullScreen);
    screen->setModalTransitionStyle(ViewController::ModalTransitionStyle::CrossDissolve);
    from->present(screen, true);
}

// A closure that runs the caller's completion on the main queue 0.1 s after
// the screen has closed.
std::function<void()> delayedCompletion(std::function<void()> completion)
{
    return [completion = std::move(completion)] {
        MainQueue::asyncAfter(kCompletionDelay, nullptr, [completion] {
            if (completion)
                completion();
        });
    };
}

bool remoteFlag(const char* key, bool* available)
{
    FIRRemoteManagement& remote = FIRRemoteManagement::shared();
    *available = remote.remoteConfig != nullptr;
    return *available && remote.boolValue(QString::fromLatin1(key));
}

} // namespace

CommonNavigator& commonNavigator()
{
    static CommonNavigator navigator;
    return navigator;
}

void CommonNavigator::openWebPage(std::optional<QUrl> url, ViewController* from)
{
    auto [screen, inputs] = make<ContentWebViewViewControllerInputs>("Main", "ContentWebViewViewController");
    if (!screen)
        return;
    inputs->url = std::move(url);
    if (!from) {
        screen->deleteLater();
        return;
    }
    from->present(screen, true);
}

void CommonNavigator::openDrawing(std::optional<QImage> image, CategoryModelPtr categoryModel,
                                  ArtGeneratorModelPtr rodaruArtModel,
                                  RodaruArtDatabaseModelPtr rodaruArtDatabaseModel, ViewController* from)
{
    auto [screen, inputs] = make<DrawingMainViewControllerInputs>("Drawing", "DrawingMainViewController");
    if (!screen)
        return;
    inputs->image = std::move(image);
    inputs->categoryModel = std::move(categoryModel);
    inputs->rodaruArtModel = std::move(rodaruArtModel);
    inputs->rodaruArtDatabaseModel = std::move(rodaruArtDatabaseModel);
    // Counted before the push, also when there is nowhere to push.
    const QString key = keyText(DefaultsKey::KDRAWINGSCREENVIEWCOUNT);
    UserDefaults::standard().setInteger(UserDefaults::standard().integerForKey(key) + 1, key);
    push(screen, from);
}

void CommonNavigator::openLearnHowToDo(CategoryModelPtr categoryModel, ArtGeneratorModelPtr rodaruArtModel,
                                       RodaruArtDatabaseModelPtr rodaruArtDatabaseModel, ViewController* from)
{
    auto [screen, inputs] = make<DrawingLearnHowToDoViewControllerInputs>("Drawing", "DrawingLearnHowToDoViewController");
    if (!screen)
        return;
    inputs->categoryModel = std::move(categoryModel);
    inputs->rodaruArtModel = std::move(rodaruArtModel);
    inputs->rodaruArtDatabaseModel = std::move(rodaruArtDatabaseModel);
    push(screen, from);
}

void CommonNavigator::showRateUsNew(std::function<void()> completion, ViewController* from)
{
    const bool used = UserDefaults::standard().boolForKey(keyText(DefaultsKey::KAPPLESHOWNREVIEWCOUNT));
    bool available = false;
    const bool flag = remoteFlag("showNewReviewScreen", &available);
    if (!available || !flag || used)
        return;
    auto [screen, inputs] = make<RateUsInputs>("Settings", "RateUsNewViewController");
    if (!screen)
        return;
    inputs->dismissBlock = delayedCompletion(std::move(completion));
    presentOverFullScreen(screen, from);
}

void CommonNavigator::showRateUs(std::function<void()> completion, ViewController* from)
{
    if (UserDefaultsData::getBool(DefaultsKey::KRATEUSDONE).has_value()) {
        showRateUsNew(std::move(completion), from);
        return;
    }
    bool available = false;
    if (remoteFlag("showNewReviewScreen", &available) && available) {
        showRateUsNew(std::move(completion), from);
        return;
    }
    auto [screen, inputs] = make<RateUsInputs>("Settings", "RateUsViewController");
    if (!screen)
        return;
    inputs->dismissBlock = delayedCompletion(std::move(completion));
    presentOverFullScreen(screen, from);
}

void CommonNavigator::showConfirmAlert(ConfirmAlertModelPtr model, ViewController* from)
{
    auto [screen, inputs] = make<ConfirmAlertViewControllerInputs>("Main", "ConfirmAlertViewController");
    if (!screen)
        return;
    inputs->confirmAlertModel = std::move(model);
    presentOverFullScreen(screen, from);
}

void CommonNavigator::openCaptureResult(std::optional<QImage> image, std::optional<QUrl> fileUrl, ViewController* from)
{
    auto [screen, inputs] = make<AIDrawImageViewControllerInputs>("AIDraw", "AIDrawImageViewController");
    if (!screen)
        return;
    inputs->selectedImage = std::move(image);
    inputs->outputFileURL = std::move(fileUrl);
    push(screen, from);
}

void CommonNavigator::openRegenerate(const QString& promptText, AIDrawCategoryModelPtr category, ViewController* from)
{
    auto [screen, inputs] = make<AIDrawRegenerateViewControllerInputs>("AIDraw", "AIDrawRegenerateViewController");
    if (!screen)
        return;
    inputs->promptText = promptText;
    inputs->aiDrawCategoryModel = std::move(category);
    push(screen, from);
}

void CommonNavigator::openCategoryDetail(QList<CategoryModelPtr> categories, ViewController* from)
{
    auto [screen, inputs] = make<DrawingCategoryDetailViewControllerInputs>("Drawing", "DrawingCategoryDetailViewController");
    if (!screen)
        return;
    inputs->categoryArray = std::move(categories);
    push(screen, from);
}

void CommonNavigator::openCategoryDetailShow(CategoryModelPtr categoryModel, ArtGeneratorModelPtr rodaruArtModel,
                                             RodaruArtDatabaseModelPtr rodaruArtDatabaseModel, ViewController* from)
{
    auto [screen, inputs] = make<DrawingCategoryDetailShowViewControllerInputs>("Drawing", "DrawingCategoryDetailShowViewController");
    if (!screen)
        return;
    inputs->categoryModel = std::move(categoryModel);
    inputs->rodaruArtModel = std::move(rodaruArtModel);
    inputs->rodaruArtDatabaseModel = std::move(rodaruArtDatabaseModel);
    push(screen, from);
}

void CommonNavigator::openTextEdit(std::optional<QString> text, std::optional<QFont> font, ViewController* from)
{
    auto [screen, inputs] = make<TextEditViewControllerInputs>("Text", "TextEditViewController");
    if (!screen)
        return;
    inputs->text = std::move(text);
    inputs->font = std::move(font);
    push(screen, from);
}

void CommonNavigator::openEnterPrompt(AIDrawCategoryModelPtr category, ViewController* from)
{
    auto [screen, inputs] = make<AIDrawEnterPromptViewControllerInputs>("AIDraw", "AIDrawEnterPromptViewController");
    if (!screen)
        return;
    inputs->aiDrawCategoryModel = std::move(category);
    push(screen, from);
}

void CommonNavigator::openCamera(std::function<void(const QImage&)> completion, ViewController* from)
{
    auto [screen, inputs] = make<CameraViewControllerInputs>("Main", "CameraViewController");
    if (!screen)
        return;
    inputs->successBlock = [completion = std::move(completion)](const QImage& image) {
        MainQueue::asyncAfter(kCompletionDelay, nullptr, [completion, image] {
            if (completion)
                completion(image);
        });
    };
    if (!from) {
        screen->deleteLater();
        return;
    }
    screen->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverFullScreen);
    screen->setModalTransitionStyle(ViewController::ModalTransitionStyle::CoverVertical);
    from->present(screen, true);
}
