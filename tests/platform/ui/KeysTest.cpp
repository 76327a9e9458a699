// A desktop user's Escape and Enter: the window hands them to what is on top
// (a layer that takes keys, else the top screen), and what nothing takes
// reaches the focused widget as before.
#include "ScreenTestSupport.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/services/AdsSdk.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ReviewPrompt.h"
#include "platform/ui/ShareSheet.h"
#include "support/DesktopInput.h"
#include "support/FormInput.h"
#include "support/TempHome.h"

namespace {

using DesktopInput::pressKey;

// A screen with a text view and a default action, counting its presses.
class FormScreen : public ViewController {
public:
    FormScreen()
    {
        text = new QPlainTextEdit(this);
        text->setGeometry(10, 100, 300, 200);
    }
    // Returning true takes the key, so the text view never receives Return or Enter while this
    // screen is on top.
    bool pressEnter() override
    {
        ++enterPresses;
        return true;
    }
    QPlainTextEdit* text = nullptr;
    int enterPresses = 0;
};

class Keys : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        rootScreen = new ViewController;
        navigation = new NavigationController(rootScreen);
        window->setRootViewController(navigation);
        // Advancing the clock lets any transitions started while setting the root run to their
        // end.
        clock.advance(1);
    }
    void TearDown() override
    {
        // The review prompt is shared state, so it is dismissed to keep later tests from starting
        // with it showing.
        ReviewPrompt::dismiss();
        ScreenTest::TearDown();
    }
    // Pushes with animation, then advances the clock so the push has finished before returning.
    ViewController* pushPlainScreen()
    {
        auto* screen = new ViewController;
        navigation->pushViewController(screen, true);
        clock.advance(1);
        return screen;
    }
    int stackSize() const { return int(navigation->viewControllers().size()); }

    // home supplies the folder path handed to the image picker.
    TempHome home;
    ViewController* rootScreen = nullptr;
    NavigationController* navigation = nullptr;
};

TEST_F(Keys, EscapeGoesBackOnceAHeldKeyAndNothingAtTheRoot)
{
    pushPlainScreen();
    pushPlainScreen();
    ASSERT_EQ(stackSize(), 3);

    pressKey(window, Qt::Key_Escape);
    // The two presses ending with true are repeats of a held key, so only the first Escape pops a
    // screen.
    pressKey(window, Qt::Key_Escape, Qt::NoModifier, true);
    pressKey(window, Qt::Key_Escape, Qt::NoModifier, true);
    clock.advance(1);
    EXPECT_EQ(stackSize(), 2) << "a held Escape goes back one screen";

    pressKey(window, Qt::Key_Escape);
    clock.advance(1);
    EXPECT_EQ(stackSize(), 1);

    // At the root there is no way out: the key reaches the focused widget.
    auto* field = new QPlainTextEdit(rootScreen);
    field->show();
    field->setFocus();
    int escapesSeen = 0;
    // Counts Escape presses reaching the field without consuming them, so the count shows the key
    // was passed through.
    struct Spy : QObject {
        int* seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                ++*seen;
            return false;
        }
    } spy;
    spy.seen = &escapesSeen;
    field->installEventFilter(&spy);
    pressKey(window, Qt::Key_Escape);
    clock.advance(1);
    EXPECT_EQ(stackSize(), 1);
    EXPECT_EQ(escapesSeen, 1);
}

TEST_F(Keys, EscapeClosesASheetAsDraggingItDownDoes)
{
    auto* sheet = new ViewController;
    rootScreen->present(sheet, true);
    clock.advance(1);
    ASSERT_EQ(window->topViewController(), sheet);

    pressKey(window, Qt::Key_Escape);
    clock.advance(1);
    EXPECT_EQ(rootScreen->presentedViewController(), nullptr);
}

TEST_F(Keys, EnterPressesTheDefaultAndShiftEnterIsALineBreak)
{
    auto* screen = new FormScreen;
    navigation->pushViewController(screen, true);
    clock.advance(1);
    FormInput::showActive(window);
    screen->text->setFocus();

    // Both the main Return key and the keypad Enter go to pressEnter.
    pressKey(window, Qt::Key_Return);
    pressKey(window, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(screen->enterPresses, 2);
    EXPECT_EQ(screen->text->toPlainText(), QString()) << "the text view never saw them";

    // Shift+Return bypasses the default action and reaches the focused text view as a line break.
    pressKey(window, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(screen->enterPresses, 2);
    EXPECT_EQ(screen->text->toPlainText(), QStringLiteral("\n"));
}

TEST_F(Keys, EscapeIsTheShareSheetsCancel)
{
    QList<ShareSheet::Action> actions;
    // The previous observer is kept and restored at the end, so the share sheet is left as other
    // tests expect.
    auto previous = ShareSheet::setActionObserver(
        [&](ShareSheet::Action action, const ShareSheet::Item&) { actions << action; });
    ShareSheet::present(rootScreen, QUrl(QStringLiteral("https://example.test/app")));
    clock.advance(1);
    ASSERT_NE(qobject_cast<ShareSheetViewController*>(window->topViewController()), nullptr);

    pressKey(window, Qt::Key_Escape);
    clock.advance(1);
    EXPECT_EQ(actions, QList<ShareSheet::Action>{ShareSheet::Action::Cancel});
    EXPECT_EQ(rootScreen->presentedViewController(), nullptr);
    ShareSheet::setActionObserver(previous);
}

class CancelCounter : public QObject, public ImagePickerControllerDelegate {
public:
    // On cancel the delegate dismisses the picker itself; Escape must lead here.
    void imagePickerControllerDidCancel(ImagePickerController* picker) override
    {
        ++cancels;
        picker->dismiss(true);
    }
    void imagePickerControllerDidFinishPicking(ImagePickerController*, const QVariantMap&) override { ++picks; }
    int cancels = 0;
    int picks = 0;
};

TEST_F(Keys, EscapeIsTheImagePickersCancel)
{
    CancelCounter receiver;
    auto* picker = new ImagePickerController;
    // Points the picker at a folder under home named "no-pictures"; the test expects Enter to find
    // nothing to pick there.
    picker->setLibraryFolder(home.path() + QStringLiteral("/no-pictures"));
    picker->setDelegate(&receiver);
    rootScreen->present(picker, true);
    clock.advance(1);

    pressKey(window, Qt::Key_Return);
    EXPECT_EQ(receiver.picks, 0) << "nothing to choose in the library";
    pressKey(window, Qt::Key_Escape);
    clock.advance(1);
    EXPECT_EQ(receiver.cancels, 1);
    EXPECT_EQ(rootScreen->presentedViewController(), nullptr);
}

TEST_F(Keys, TheStarPromptTakesEscapeAsNotNowAndEnterAsSubmit)
{
    pushPlainScreen();
    ReviewPrompt::requestReview();
    ASSERT_TRUE(ReviewPrompt::isShowing());

    pressKey(window, Qt::Key_Return);
    EXPECT_TRUE(ReviewPrompt::isShowing()) << "Submit is off until a star is chosen";
    EXPECT_EQ(stackSize(), 2) << "the screen under the prompt never saw the key";

    QWidget* prompt = window->findChild<QWidget*>(QStringLiteral("reviewPrompt"));
    ASSERT_NE(prompt, nullptr);
    // Choosing four stars turns Submit on, so the next Return submits that rating.
    prompt->findChild<QPushButton*>(QStringLiteral("reviewStar4"))->click();
    pressKey(window, Qt::Key_Return);
    EXPECT_FALSE(ReviewPrompt::isShowing());
    EXPECT_EQ(ReviewPrompt::lastRating(), 4);
    clock.advance(1);

    ReviewPrompt::requestReview();
    ASSERT_TRUE(ReviewPrompt::isShowing());
    pressKey(window, Qt::Key_Escape);
    EXPECT_FALSE(ReviewPrompt::isShowing());
    // Escape is "not now": the prompt closes and the last rating reads 0.
    EXPECT_EQ(ReviewPrompt::lastRating(), 0);
    clock.advance(1);
    EXPECT_EQ(stackSize(), 2);
}

TEST_F(Keys, AMaskedProgressIndicatorHoldsTheKeysAndABannerDoesNot)
{
    pushPlainScreen();
    // A masked progress indicator holds the keys, so Escape neither closes it nor reaches the
    // screen underneath.
    ProgressHUD::setDefaultMaskBlack();
    ProgressHUD::show(QString());
    clock.advance(1);
    pressKey(window, Qt::Key_Escape);
    clock.advance(1);
    EXPECT_EQ(stackSize(), 2) << "no way out while the indicator holds the screen";

    ProgressHUD::dismiss();
    clock.advance(1);
    runDeferredDeletes();
    // A banner does not hold keys, so Escape reaches the navigation stack and pops back to the
    // root.
    Banner::Message saved;
    saved.body = QStringLiteral("Saved.");
    Banner::show(saved);
    ASSERT_TRUE(Banner::isShowing());
    pressKey(window, Qt::Key_Escape);
    clock.advance(1);
    EXPECT_EQ(stackSize(), 1);
}

class AdvertWatcher : public FullScreenContentDelegate {
public:
    void adDidDismissFullScreenContent(FullScreenAd&) override { ++dismissed; }
    int dismissed = 0;
};

TEST_F(Keys, EscapeClosesAnAdvertOnceItsCloseButtonIsOn)
{
    pushPlainScreen();
    FullScreenAdPtr advert;
    HouseAdsSdk sdk;
    sdk.load(FullScreenAd::Kind::Interstitial, QStringLiteral("house-inter"),
             [&](FullScreenAdPtr ad, const QString&) { advert = ad; });
    // The extra 0.1 s past the load delay lets the load callback run and hand over the advert.
    clock.advance(HouseAdsSdk::kLoadDelay + 0.1);
    ASSERT_TRUE(advert);
    AdvertWatcher watcher;
    advert->fullScreenContentDelegate = &watcher;
    advert->present(navigation);

    pressKey(window, Qt::Key_Escape);
    clock.advance(1);
    EXPECT_EQ(watcher.dismissed, 0) << "its close button counts down first";
    EXPECT_EQ(stackSize(), 2) << "the screen under the advert never saw the key";

    // Once the close delay has passed, Escape works like the close button and dismisses the
    // advert.
    clock.advance(HouseAdsSdk::kCloseDelay);
    pressKey(window, Qt::Key_Escape);
    EXPECT_EQ(watcher.dismissed, 1);
    clock.advance(1);
    EXPECT_EQ(stackSize(), 2);
    // The delegate pointer is cleared before watcher, a local object, goes out of scope.
    advert->fullScreenContentDelegate = nullptr;
}

} // namespace
