/*
 * Tests the prompt entry screen of the AI drawing flow, opened the way the category list opens it
 * and driven on the fixture's window, navigation stack and manual clock. Each test opens the
 * screen through `openPrompt`, acts on it with focus changes, typed text, key presses or button
 * clicks, then advances the clock so pushes and animations finish before it checks the result. The
 * tests cover the placeholder, desktop keys, which prompts reach the generator, the advert
 * Continue shows for the stored continue count, review requests by category count, the style
 * indicator, and layout against the keyboard and short windows. State carries across steps through
 * UserDefaults counts, the shared ads SDK double, ReviewPrompt counters and the fixture's banners,
 * so a count must be stored with `setCount` before the screen is opened or Continue is tapped.
 */
#include "AIDrawTestSupport.h"

#include <nlohmann/json.hpp>
#include <set>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QTextCursor>

#include "ai_drawing/AIDrawEnterPromptViewController.h"
#include "ai_drawing/AIDrawRegenerateViewController.h"
#include "core/AdManager.h"
#include "core/CommonNavigator.h"
#include "core/DefaultsKey.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/services/AdsSdkDouble.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/ReviewPrompt.h"
#include "support/DesktopInput.h"

namespace {

// The text the prompt view shows while nothing has been typed. The validation cases also type it,
// padded, to check that it is refused as a prompt.
const QString kPlaceholder = QStringLiteral("Enter Prompt");
// Body of the Info banner shown when Continue refuses the prompt.
const QString kEmptyPrompt = QStringLiteral("Please enter prompt.");

// nullopt means the key was never written, which is what the validation test expects after a
// refused Continue.
std::optional<qint64> continueCount()
{
    return UserDefaultsData::getInt(DefaultsKey::KENTERPROMPTCONTINUECOUNT);
}

// nullopt removes the key, so the screen sees a count that has never been stored rather than a
// stored zero.
void setCount(DefaultsKey key, std::optional<qint64> value)
{
    if (value)
        UserDefaults::standard().setInteger(*value, keyText(key));
    else
        UserDefaults::standard().removeObjectForKey(keyText(key));
}

class PromptEntryTest : public AIDrawScreenTest {
protected:
    void SetUp() override
    {
        AIDrawScreenTest::SetUp();
        answerWithImages();
        // The generator must receive this same pointer; the validation test compares it by
        // identity.
        category = std::make_shared<AIDrawCategoryModel>(QStringLiteral("qrc:/catalogue/ai-categories/sketch.png"),
                                                         QStringLiteral("3"), QStringLiteral("Sketch"));
    }

    // The prompt screen as the category list opens it.
    AIDrawEnterPromptViewController* openPrompt()
    {
        // The push is animated, so half a second on the clock lets it finish before `top()` is
        // read.
        commonNavigator().openEnterPrompt(category, root);
        advance(0.5);
        auto* screen = qobject_cast<AIDrawEnterPromptViewController*>(top());
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void. Callers check the returned pointer with ASSERT_TRUE.
        EXPECT_NE(screen, nullptr);
        return screen;
    }

    // Moves the keyboard focus into or out of the widget, as a tap would.
    void focus(QWidget* widget, QEvent::Type type)
    {
        // Qt delivers focus-in events only to widgets in the active window, so the window is
        // activated first. processEvents then runs the screen's focus handlers before the caller
        // checks text or colour.
        QApplication::setActiveWindow(window);
        if (type == QEvent::FocusIn)
            widget->setFocus(Qt::MouseFocusReason);
        else
            widget->clearFocus();
        QCoreApplication::processEvents();
    }

    void type(AIDrawEnterPromptViewController* screen, const QString& text)
    {
        // Focus comes first so the screen's focus-in handling, which clears the placeholder, runs
        // before the text is set and cannot wipe it.
        focus(screen->textTextView(), QEvent::FocusIn);
        screen->textTextView()->setPlainText(text);
    }

    // Placeholder text is drawn in DarkPurple at 30% opacity; typed text uses the opaque colour.
    static QColor placeholderColor()
    {
        QColor color = Assets::color(QStringLiteral("DarkPurple"));
        color.setAlphaF(0.3);
        return color;
    }

    AIDrawCategoryModelPtr category;
};

TEST_F(PromptEntryTest, PlaceholderClearsOnEditingAndComesBackWhenLeftEmpty)
{
    AIDrawEnterPromptViewController* screen = openPrompt();
    ASSERT_TRUE(screen);
    QPlainTextEdit* text = screen->textTextView();
    EXPECT_EQ(text->toPlainText(), kPlaceholder);
    EXPECT_EQ(screen->textColor(), placeholderColor());

    // Focusing in clears the placeholder and switches to the full colour. Focusing out while empty
    // brings both back.
    focus(text, QEvent::FocusIn);
    EXPECT_EQ(text->toPlainText(), QString());
    EXPECT_EQ(screen->textColor(), Assets::color(QStringLiteral("DarkPurple")));

    focus(text, QEvent::FocusOut);
    EXPECT_EQ(text->toPlainText(), kPlaceholder);
    EXPECT_EQ(screen->textColor(), placeholderColor());

    // Blanks are text: they stay, in the full colour.
    type(screen, QStringLiteral("   "));
    focus(text, QEvent::FocusOut);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("   "));
    EXPECT_EQ(screen->textColor(), Assets::color(QStringLiteral("DarkPurple")));
}

// A desktop keyboard: Tab moves on without leaving a tab in the prompt, a
// pasted tab becomes a space, and Enter is Continue.
TEST_F(PromptEntryTest, TabMovesOnThePromptHoldsNoTabAndEnterContinues)
{
    AIDrawEnterPromptViewController* screen = openPrompt();
    ASSERT_TRUE(screen);
    QPlainTextEdit* text = screen->textTextView();
    focus(text, QEvent::FocusIn);
    QTest::keyClicks(text, QStringLiteral("a red fox"));
    ASSERT_EQ(text->toPlainText(), QStringLiteral("a red fox"));

    // The key goes to the window, so Tab travels the focus chain instead of being inserted by the
    // text view.
    DesktopInput::pressKey(window, Qt::Key_Tab);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("a red fox"));
    EXPECT_FALSE(text->hasFocus());
    EXPECT_EQ(window->focusWidget(), screen->easyButton()) << "the style choice is next";

    focus(text, QEvent::FocusIn);
    text->moveCursor(QTextCursor::End);
    // The clipboard text starts with a tab. The expected "a red fox in snow" shows that each tab
    // became a space, including the one that joins "fox" and "in".
    QApplication::clipboard()->setText(QStringLiteral("\tin\tsnow"));
    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("a red fox in snow"));

    // Return acts as Continue. 0.6 s covers the push of the generator screen.
    DesktopInput::pressKey(window, Qt::Key_Return);
    advance(0.6);
    auto* generator = qobject_cast<AIDrawRegenerateViewController*>(top());
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->promptText, QStringLiteral("a red fox in snow"));
}

// One Continue attempt: what is typed, and what the generator should receive.
struct ValidationCase {
    const char* name;
    std::optional<QString> typed; // nullopt: the placeholder left untouched
    std::optional<QString> sent;  // the prompt the generator gets; nullopt: refused

    // Lets gtest print the case by its name instead of dumping its bytes.
    friend void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }
};

class PromptValidationTest : public PromptEntryTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(PromptValidationTest, ContinueOpensTheGeneratorOnlyForARealPrompt)
{
    const ValidationCase& c = GetParam();
    AIDrawEnterPromptViewController* screen = openPrompt();
    ASSERT_TRUE(screen);
    // With no typed text the view is never focused, so the placeholder stays in it.
    if (c.typed)
        type(screen, *c.typed);

    screen->continueButton()->click();
    advance(0.6);

    // A refused prompt leaves the screen on top, writes no continue count and shows exactly one
    // Info banner.
    if (!c.sent) {
        EXPECT_EQ(top(), screen);
        EXPECT_EQ(continueCount(), std::nullopt);
        ASSERT_EQ(banners.size(), 1);
        EXPECT_EQ(banners.at(0).theme, Banner::Theme::Info);
        EXPECT_EQ(banners.at(0).body, kEmptyPrompt);
        return;
    }
    EXPECT_TRUE(banners.isEmpty());
    // An accepted Continue takes the count from absent to 1.
    EXPECT_EQ(continueCount(), 1);
    auto* generator = qobject_cast<AIDrawRegenerateViewController*>(top());
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->promptText, *c.sent);
    EXPECT_EQ(generator->aiDrawCategoryModel, category);
}

// Accepted prompts are trimmed at both ends but keep inner line breaks, for example "\na red
// fox\nin snow" becomes "a red fox\nin snow". Text that trims to nothing, or to the placeholder
// itself, is refused.
INSTANTIATE_TEST_SUITE_P(
    Prompts, PromptValidationTest,
    ::testing::Values(
        ValidationCase{"Placeholder", std::nullopt, std::nullopt}, ValidationCase{"Nothing", QString(), std::nullopt},
        ValidationCase{"BlanksAndLineBreaks", QStringLiteral("  \n\t \n "), std::nullopt},
        ValidationCase{"ThePlaceholderTyped", QStringLiteral("  Enter Prompt\n"), std::nullopt},
        ValidationCase{"Padded", QStringLiteral("  a red fox in snow \n"), QStringLiteral("a red fox in snow")},
        ValidationCase{"TwoLines", QStringLiteral("\na red fox\nin snow"), QStringLiteral("a red fox\nin snow")}),
    [](const auto& info) { return std::string(info.param.name); });

// Which advert Continue is expected to present.
enum class Shown { None, Interstitial, Rewarded };

// storedCount is the continue count before the tap, and countAfter is the count after it.
// failsToPresent applies to whichever advert was loaded. rewardedLoadStarted covers only loads
// begun after the screen opened.
struct AdvertCase {
    const char* name;
    std::optional<qint64> storedCount;
    bool interstitialLoaded;
    bool rewardedLoaded;
    bool failsToPresent;
    Shown shown;
    qint64 countAfter;
    bool rewardedLoadStarted; // a load begun because none was there

    friend void PrintTo(const AdvertCase& c, std::ostream* os) { *os << c.name; }
};

class PromptAdvertTest : public PromptEntryTest, public ::testing::WithParamInterface<AdvertCase> {};

TEST_P(PromptAdvertTest, ContinueShowsTheAdvertOfItsCountThenOpensTheGenerator)
{
    const AdvertCase& c = GetParam();
    // Adverts are switched on and the scripted SDK is installed before any load, so every request
    // goes through it.
    setAdvertsFlag(true);
    auto sdk = std::make_shared<ScriptedAdsSdk>();
    AdsSdk::setShared(sdk);
    std::shared_ptr<ScriptedAd> interstitial;
    std::shared_ptr<ScriptedAd> rewarded;
    if (c.interstitialLoaded) {
        // The load issues a request that `answerWithAd` fulfils. It returns the scripted advert,
        // so the test can make it fail to present and read how often it was shown.
        AdManager::shared().loadInterstitialAd();
        interstitial = sdk->answerWithAd();
        interstitial->failToPresent = c.failsToPresent;
    }
    if (c.rewardedLoaded) {
        AdManager::shared().loadRewardedAd();
        rewarded = sdk->answerWithAd();
        rewarded->failToPresent = c.failsToPresent;
    }
    setCount(DefaultsKey::KENTERPROMPTCONTINUECOUNT, c.storedCount);
    // Requests made by the loads above are left out, so only loads started by Continue are
    // counted.
    const int loadsBefore = int(sdk->requests().size());

    AIDrawEnterPromptViewController* screen = openPrompt();
    ASSERT_TRUE(screen);
    type(screen, QStringLiteral("a paper boat"));
    screen->continueButton()->click();
    advance(0.6);

    EXPECT_EQ(continueCount(), c.countAfter);
    // An advert that was never loaded has no pointer and counts as zero presentations.
    EXPECT_EQ(interstitial ? interstitial->presentCount : 0, c.shown == Shown::Interstitial ? 1 : 0);
    EXPECT_EQ(rewarded ? rewarded->presentCount : 0, c.shown == Shown::Rewarded ? 1 : 0);
    // An advert that presents successfully holds the generator back until it is dismissed. With no
    // advert, or one that fails to present, the generator opens at once.
    const bool waitsForAdvert = c.shown != Shown::None && !c.failsToPresent;
    if (waitsForAdvert) {
        // The generator opens once the advert has been closed.
        EXPECT_EQ(top(), screen);
        (c.shown == Shown::Interstitial ? interstitial : rewarded)->dismiss();
        advance(0.6);
    }
    EXPECT_EQ(className(top()), QStringLiteral("AIDrawRegenerateViewController"));
    // A second push of the generator would make the stack deeper than 3.
    EXPECT_EQ(stackCount(), 3) << "the generator opens exactly once";

    bool rewardedLoadStarted = false;
    // Scans only the requests made after `loadsBefore`, looking for any rewarded load.
    for (int i = loadsBefore; i < sdk->requests().size(); ++i)
        rewardedLoadStarted |= sdk->requests().at(i).kind == FullScreenAd::Kind::Rewarded;
    // Checked only on the paths that went on without waiting for a dismissal.
    if (!waitsForAdvert)
        EXPECT_EQ(rewardedLoadStarted, c.rewardedLoadStarted);
}

// Counts traced through the cases: absent and 1 show the interstitial, 2 and up show the rewarded
// advert, and each Continue adds one (absent→1, 7→8). A rewarded load starts when none is ready at
// count 2, and also in both failing cases.
INSTANTIATE_TEST_SUITE_P(
    Adverts, PromptAdvertTest,
    ::testing::Values(
        AdvertCase{"FirstUsesTheInterstitial", std::nullopt, true, true, false, Shown::Interstitial, 1, false},
        AdvertCase{"SecondUsesTheInterstitial", 1, true, true, false, Shown::Interstitial, 2, false},
        AdvertCase{"ThirdUsesTheRewarded", 2, true, true, false, Shown::Rewarded, 3, false},
        AdvertCase{"LaterUseTheRewarded", 7, true, true, false, Shown::Rewarded, 8, false},
        AdvertCase{"NoInterstitialGoesOnAtOnce", std::nullopt, false, false, false, Shown::None, 1, false},
        AdvertCase{"NoRewardedStartsALoadAndGoesOn", 2, false, false, false, Shown::None, 3, true},
        AdvertCase{"InterstitialFailingToPresentGoesOn", std::nullopt, true, false, true, Shown::Interstitial, 1, true},
        AdvertCase{"RewardedFailingToPresentGoesOn", 3, false, true, true, Shown::Rewarded, 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Opening the screen asks for one review when the category count is 2 or 4. An absent count, 1 or
// 3 asks for none.
TEST_F(PromptEntryTest, AsksForAReviewOnEveryEvenCategoryCount)
{
    const std::pair<std::optional<qint64>, int> cases[] = {
        {std::nullopt, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 1},
    };
    for (const auto& [count, requests] : cases) {
        setCount(DefaultsKey::KCHANGECATEGORYCOUNT, count);
        // Reset so each pass counts only the requests from its own opening.
        ReviewPrompt::resetCount();
        ASSERT_TRUE(openPrompt());
        // -1 in the message stands for an absent count.
        EXPECT_EQ(ReviewPrompt::requestCount(), requests) << (count ? *count : -1);
        // The review prompt is dismissed and the stack popped so the next pass opens a fresh
        // screen.
        ReviewPrompt::dismiss();
        navigation->popToRootViewController(false);
        advance(0.1);
    }
}

TEST_F(PromptEntryTest, StyleSelectorMovesOnlyItsIndicator)
{
    AIDrawEnterPromptViewController* screen = openPrompt();
    ASSERT_TRUE(screen);
    const QColor dark = Assets::color(QStringLiteral("DarkPurple"));
    const QColor light = Assets::color(QStringLiteral("LightPurple"));
    // Easy starts out selected, shown by its LightPurple title.
    EXPECT_EQ(screen->easyButton()->titleColor(), light);

    // 0.1 s into the move both titles are dark. By 0.3 s the move is over, pro is highlighted and
    // the indicator is centred under it.
    screen->proButton()->click();
    advance(0.1);
    // While the indicator moves, no title is highlighted.
    EXPECT_EQ(screen->easyButton()->titleColor(), dark);
    EXPECT_EQ(screen->proButton()->titleColor(), dark);
    advance(0.2);
    EXPECT_EQ(screen->proButton()->titleColor(), light);
    EXPECT_EQ(screen->intermediateButton()->titleColor(), dark);
    EXPECT_EQ(screen->easyButton()->titleColor(), dark);
    EXPECT_EQ(screen->segmentView()->geometry().center().x(), screen->proButton()->geometry().center().x());

    // The choice reaches nothing: the request is the same as with easy.
    type(screen, QStringLiteral("a kite"));
    screen->continueButton()->click();
    // Waits until the server double has seen the generation request. Its JSON body must have
    // exactly these seven keys, with nothing carrying the chosen style.
    ASSERT_TRUE(server.waitForRequests(1));
    const nlohmann::json body = nlohmann::json::parse(generationRequests().at(0).body.toStdString());
    std::set<std::string> keys;
    for (const auto& item : body.items())
        keys.insert(item.key());
    EXPECT_EQ(
        keys,
        (std::set<std::string>{"prompt", "height", "width", "steps", "seed", "output_format", "response_format"}));
    EXPECT_EQ(body.at("prompt"), "a kite");
}

// first and second are object names, looked up with findChild.
struct QuickTapsCase {
    const char* name;
    const char* first;
    const char* second;
};

// A second tap before the indicator has arrived: only the last choice ends up
// highlighted, whichever buttons were involved.
TEST_F(PromptEntryTest, ASecondTapWithinTheMoveLeavesOneTitleHighlighted)
{
    const QuickTapsCase cases[] = {
        {"pro then intermediate", "proButton", "intermediateButton"},
        {"intermediate then easy", "intermediateButton", "easyButton"},
        {"pro twice", "proButton", "proButton"},
    };
    const QColor dark = Assets::color(QStringLiteral("DarkPurple"));
    const QColor light = Assets::color(QStringLiteral("LightPurple"));
    for (const QuickTapsCase& c : cases) {
        SCOPED_TRACE(c.name);
        AIDrawEnterPromptViewController* screen = openPrompt();
        ASSERT_TRUE(screen);
        auto button = [screen](const char* name) {
            return screen->findChild<AIDrawButton*>(QString::fromLatin1(name));
        };
        ASSERT_TRUE(button(c.first) && button(c.second));

        button(c.first)->click();
        // The second tap lands 0.1 s in, while the first move is still running. The 0.5 s that
        // follow let the second move finish.
        advance(0.1);
        button(c.second)->click();
        advance(0.5);

        // Exactly one title is light, the one tapped last, even when the same button was tapped
        // twice.
        for (AIDrawButton* each : {screen->easyButton(), screen->intermediateButton(), screen->proButton()})
            EXPECT_EQ(each->titleColor(), each == button(c.second) ? light : dark) << each->objectName().toStdString();
        EXPECT_EQ(screen->segmentView()->geometry().center().x(), button(c.second)->geometry().center().x());
        // Pop back to the root so the next case opens a fresh screen.
        navigation->popToRootViewController(false);
        advance(0.1);
    }
}

// constant is the expected continue-button bottom constraint, which the test also measures as the
// gap between the button's bottom and the safe-area bottom.
struct KeyboardCase {
    const char* name;
    DeviceProfile device;
    int keyboardHeight; // 0: the keyboard leaves
    int constant;
};

// Returns a changed copy of the profile with the given top inset; the cases use 20 for devices
// without a notch.
DeviceProfile withTopInset(DeviceProfile device, double top)
{
    device.topSafeAreaInset = top;
    return device;
}

TEST_F(PromptEntryTest, ContinueButtonRidesOnTheKeyboard)
{
    // The constants are the expected results for each device and keyboard height. A leaving
    // keyboard leaves the resting gap of 16.
    const KeyboardCase cases[] = {
        {"phone with a notch", DeviceProfile::phone(), 336, 317},
        {"phone without a notch", withTopInset(DeviceProfile::phone(), 20), 300, 316},
        {"tablet without a notch", withTopInset(DeviceProfile::tablet(), 20), 400, 432},
        {"tablet with a notch", DeviceProfile::tablet(), 400, 397},
        {"keyboard leaving", DeviceProfile::phone(), 0, 16},
    };
    for (const KeyboardCase& c : cases) {
        makeWindow(c.device);
        AIDrawEnterPromptViewController* screen = openPrompt();
        ASSERT_TRUE(screen) << c.name;
        const int screenHeight = int(c.device.screenSize.height());
        const int width = int(c.device.screenSize.width());
        AIDrawEnterPromptViewController::KeyboardNotification notification;
        if (c.keyboardHeight > 0) {
            // The keyboard first comes up, so leaving has something to undo.
            notification.endFrame = QRect(0, screenHeight - c.keyboardHeight, width, c.keyboardHeight);
        } else {
            // The keyboard first rises 300 px high, then its end frame starts at the screen's
            // bottom edge, so it ends fully off screen.
            notification.endFrame = QRect(0, screenHeight - 300, width, 300);
            screen->keyboardNotificationWithNotification(notification);
            notification.endFrame = QRect(0, screenHeight, width, 300);
        }
        notification.animationDuration = 0.25;
        notification.animationCurve = 7;
        // The constraint changes as soon as the notification arrives; the frames are checked after
        // the 0.25 s animation.
        screen->keyboardNotificationWithNotification(notification);
        EXPECT_EQ(screen->continueButtonBottomConstraint(), c.constant) << c.name;

        advance(0.3);
        const int keyboardTop = c.keyboardHeight > 0 ? screenHeight - c.keyboardHeight : screenHeight;
        // QRect::bottom() is top + height − 1, so 1 is added to get the edge below the button.
        const int buttonBottom = screen->continueButton()->geometry().bottom() + 1;
        EXPECT_LT(buttonBottom, keyboardTop) << c.name;
        // The constraint is counted from the safe-area bottom, not from the screen's edge.
        EXPECT_EQ(screen->height() - int(screen->safeAreaInsets().bottom()) - buttonBottom, c.constant) << c.name;
    }
}

// On a window shorter than the device (the window takes the height a small
// screen has), the style choice stays whole above Continue; from the
// shortest real screen of the kind up the prompt card keeps its full height.
TEST_F(PromptEntryTest, TheStyleChoiceStaysAboveContinueOnAShortWindow)
{
    // showsCategory says whether the "Category" caption is still visible; on a 480-high phone
    // window it is hidden.
    struct HeightCase {
        const char* name;
        DeviceProfile device;
        int height;
        bool showsCategory;
    };
    const HeightCase cases[] = {
        {"phone", DeviceProfile::phone(), 844, true},
        {"shortest phone", DeviceProfile::phone(), 667, true},
        {"phone on a 1024x600 screen", DeviceProfile::phone(), 552, true},
        {"phone at its least", DeviceProfile::phone(), 480, false},
        {"tablet", DeviceProfile::tablet(), 1180, true},
        {"tablet on a 1366x768 screen", DeviceProfile::tablet(), 720, true},
    };
    for (const HeightCase& c : cases) {
        DeviceProfile device = c.device;
        // Only the window height changes. The profile's smallestScreenHeight stays as it was and
        // decides the card check below.
        device.screenSize.setHeight(c.height);
        makeWindow(device);
        AIDrawEnterPromptViewController* screen = openPrompt();
        ASSERT_TRUE(screen) << c.name;
        ASSERT_EQ(screen->height(), c.height) << c.name;

        const QWidget* continueButton = screen->continueButton();
        // Positions are mapped into the screen's coordinates because the buttons sit in different
        // parent widgets.
        const int continueTop = continueButton->mapTo(screen, QPoint(0, 0)).y();
        // Continue must end within the screen's height.
        EXPECT_LE(continueButton->mapTo(screen, QPoint(0, continueButton->height())).y(), screen->height()) << c.name;
        for (const QWidget* segment :
             {static_cast<QWidget*>(screen->easyButton()), static_cast<QWidget*>(screen->proButton())}) {
            const int segmentBottom = segment->mapTo(screen, QPoint(0, segment->height())).y();
            EXPECT_LE(segmentBottom, continueTop) << c.name << ": a style button lies under Continue";
        }
        const QList<QLabel*> labels = screen->findChildren<QLabel*>();
        const auto caption = std::find_if(labels.begin(), labels.end(),
                                          [](QLabel* label) { return label->text() == QStringLiteral("Category"); });
        ASSERT_NE(caption, labels.end());
        EXPECT_EQ((*caption)->isVisibleTo(screen), c.showsCategory) << c.name;

        const QWidget* card = screen->textTextView()->parentWidget();
        // The prompt card never shrinks below 72 px, and it stays at 200 px from the device's
        // smallest screen height up.
        EXPECT_GE(card->height(), 72) << c.name;
        if (c.height >= c.device.smallestScreenHeight) {
            EXPECT_EQ(card->height(), 200) << c.name << ": the card keeps its height where the device's screens fit";
        }
    }
}

} // namespace
