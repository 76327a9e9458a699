// The text editor: focus after a second, the text area riding on the
// keyboard, and save's picture for the tracing screen.
#include "DrawingTabTestSupport.h"

#include <QCoreApplication>
#include <QEvent>

#include "core/CommonNavigator.h"
#include "platform/base/Device.h"
#include "platform/ui/ProgressHUD.h"
#include "support/CaseName.h"
#include "support/DesktopInput.h"
#include "tracing/drawing_tab/TextEditViewController.h"
#include "tracing/drawing_tab/TextTypeEnum.h"

namespace {

using Tracing = drawingtabtest::DrawingMainViewController;

class TextEditTest : public DrawingTabTest {
protected:
    // Opens through commonNavigator with the given font, IronMan by default. 0.45 s lets the push
    // finish but stays short of the delayed focus, so tests can act before editing starts.
    TextEditViewController* openEditor(const QString& text, TextTypeEnum type = TextTypeEnum::IronMan)
    {
        commonNavigator().openTextEdit(text, TextType::font(type), root);
        advance(0.45); // the push, but not yet the focus step
        return qobject_cast<TextEditViewController*>(top());
    }
    // Null unless the top controller is the tracing screen type from the support header.
    Tracing* tracingOnTop() const { return qobject_cast<Tracing*>(top()); }
};

// 0.45 s after opening the editor is not yet editing; after a further second it focuses, the
// sample clears and keyboard observation has started.
TEST_F(TextEditTest, ShowsTheInputAndFocusesAfterASecond)
{
    TextEditViewController* editor = openEditor("Write Here");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->textTextView()->text(), "Write Here");
    EXPECT_EQ(editor->textTextView()->font(), TextType::font(TextTypeEnum::IronMan));
    EXPECT_FALSE(editor->textTextView()->isEditing());
    advance(1.0);
    EXPECT_TRUE(editor->textTextView()->isEditing());
    EXPECT_EQ(editor->textTextView()->text(), "") << "the sample goes when typing starts";
    EXPECT_TRUE(editor->isObservingKeyboard());
}

// ---- keyboard --------------------------------------------------------------

struct KeyboardCase {
    // frame is the keyboard's rectangle in screen coordinates; constant is the bottom constraint
    // the text area should get for it.
    const char* name;
    DeviceProfile device;
    QRect frame;
    double constant;
};

inline void PrintTo(const KeyboardCase& c, std::ostream* os)
{
    *os << c.name;
}

// The same tablet with its top safe-area inset set to 20, so one keyboard frame can give two
// constants (430 here, 395 with the stock profile).
DeviceProfile tabletWithoutNotch()
{
    DeviceProfile tablet = DeviceProfile::tablet();
    tablet.topSafeAreaInset = 20;
    return tablet;
}

class KeyboardRuleTest : public TextEditTest, public ::testing::WithParamInterface<KeyboardCase> {};

// Checks the static rule, that a notification of {frame, 0.25, 7} sets the constraint at once, and
// that 0.6 s later the laid-out area really ends that far from the bottom.
TEST_P(KeyboardRuleTest, TheTextAreaKeepsClearOfTheKeyboard)
{
    const KeyboardCase& c = GetParam();
    makeWindow(c.device);
    TextEditViewController* editor = openEditor("Hello");
    ASSERT_TRUE(editor);
    EXPECT_EQ(TextEditViewController::bottomConstantFor(c.frame), c.constant);

    editor->keyboardNotification({c.frame, 0.25, 7});
    EXPECT_EQ(editor->textBottomConstraint(), c.constant);
    advance(0.6);
    // QRect::bottom() is top + height − 1, so adding 1 gives the area's lower edge before
    // measuring the gap.
    const int bottomGap = editor->height() - (editor->shadowView()->geometry().bottom() + 1);
    EXPECT_NEAR(bottomGap, c.constant, 1.0);
    // The text is centred again once the area has moved.
    TextArtView* text = editor->textTextView();
    EXPECT_NEAR(text->contentInsetTop(), std::max(0.0, (text->height() - text->contentHeight()) / 2.0), 1.0);
}

// A keyboard lying wholly below an 844-high phone screen and an empty frame both give 16, the same
// as no keyboard.
INSTANTIATE_TEST_SUITE_P(
    Frames, KeyboardRuleTest,
    ::testing::Values(KeyboardCase{"PhoneWithNotch", DeviceProfile::phone(), QRect(0, 844 - 336, 390, 336), 317},
                      KeyboardCase{"TabletWithoutNotch", tabletWithoutNotch(), QRect(0, 1180 - 398, 820, 398), 430},
                      KeyboardCase{"TabletWithNotch", DeviceProfile::tablet(), QRect(0, 1180 - 398, 820, 398), 395},
                      KeyboardCase{"HiddenBelowTheScreen", DeviceProfile::phone(), QRect(0, 844, 390, 336), 16},
                      KeyboardCase{"NoFrameAtAll", DeviceProfile::phone(), QRect(), 16}),
    CaseName());

// ---- save ------------------------------------------------------------------

struct SaveCase {
    // beforeSave runs between opening and the save tap and can advance time or type; opens says
    // whether the tracing screen should appear.
    const char* name;
    QString input;
    std::function<void(TextEditTest*, TextEditViewController*)> beforeSave;
    bool opens;
    QString shownAfter; // the text view after the save step
};

inline void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveTest : public TextEditTest, public ::testing::WithParamInterface<SaveCase> {};

// Tapping save stops keyboard observation and shows the HUD at once; at 0.9 s no tracing screen
// has been made yet, and by 1.5 s the HUD is gone and the outcome is settled.
TEST_P(SaveTest, OpensTheTracingScreenWithThePictureOrRefuses)
{
    const SaveCase& c = GetParam();
    TextEditViewController* editor = openEditor(c.input);
    ASSERT_TRUE(editor);
    c.beforeSave(this, editor);

    editor->customNavigationBar()->rightButton()->click();
    EXPECT_FALSE(editor->isObservingKeyboard());
    EXPECT_TRUE(ProgressHUD::isVisible());
    advance(0.9);
    EXPECT_EQ(Tracing::made, 0) << "the picture is made a second later";
    advance(0.6);
    EXPECT_FALSE(ProgressHUD::isVisible());
    EXPECT_EQ(editor->textTextView()->text(), c.shownAfter);

    if (c.opens) {
        Tracing* tracing = tracingOnTop();
        ASSERT_TRUE(tracing);
        ASSERT_TRUE(tracing->image);
        const QImage& picture = *tracing->image;
        const QSize area = editor->shadowView()->size();
        // Fine enough to be enlarged on the tracing screen (at least 3 pixels
        // a point), yet the same size on screen as the area it was made from.
        EXPECT_EQ(picture.size(), area * TextEditViewController::kMinimumTextPictureScale);
        // Its pixel size is the area times the scale while its device-independent size equals the
        // area, so its device pixel ratio is that scale.
        EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(area));
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "a clear background";
        // Samples every second pixel in both directions and stops at the first whose alpha is
        // above 200.
        bool inked = false;
        for (int y = 0; y < picture.height() && !inked; y += 2)
            for (int x = 0; x < picture.width() && !inked; x += 2)
                inked = qAlpha(picture.pixel(x, y)) > 200;
        EXPECT_TRUE(inked) << "the text is in the picture";
        // A picture made from text has no category model attached.
        EXPECT_FALSE(tracing->categoryModel);
        EXPECT_TRUE(banners.isEmpty());
    } else {
        EXPECT_EQ(top(), editor);
        EXPECT_EQ(bannerBodies(), QStringList{"Please enter text"});
        EXPECT_TRUE(editor->textTextView()->isEditing()) << "the keyboard opens again";
        EXPECT_TRUE(editor->isObservingKeyboard()) << "and the area follows it again";
    }
}

// Saving before the focus step sends the sample; after focus cleared it, the sample is back in the
// view once saving ends editing. Only line breaks are refused and the breaks stay in the view.
INSTANTIATE_TEST_SUITE_P(
    Texts, SaveTest,
    ::testing::Values(SaveCase{"SampleSavedBeforeTheFocusStep", "Write Here",
                               [](TextEditTest*, TextEditViewController*) {}, true, "Write Here"},
                      SaveCase{"SampleClearedByFocusThenSaved", "Write Here",
                               [](TextEditTest* t, TextEditViewController*) { t->advance(1.0); }, true, "Write Here"},
                      SaveCase{"Typed", "Write Here",
                               [](TextEditTest* t, TextEditViewController* e) {
                                   t->advance(1.0);
                                   e->textTextView()->insertPlainText("Leo");
                               },
                               true, "Leo"},
                      SaveCase{"OnlyLineBreaks", "\n\n\n",
                               [](TextEditTest* t, TextEditViewController*) { t->advance(1.0); }, false, "\n\n\n"}),
    CaseName());

TEST_F(TextEditTest, EnterSavesShiftEnterBreaksTheLineAndEscapeGoesBack)
{
    TextEditViewController* editor = openEditor("Write Here");
    ASSERT_TRUE(editor);
    advance(1.0);
    ASSERT_TRUE(editor->textTextView()->isEditing());
    ASSERT_EQ(window->focusWidget(), editor->textTextView());
    editor->textTextView()->insertPlainText("Hello");
    // Shift+Return inserts a line break rather than saving; plain Return then saves, and after
    // returning from tracing Escape leaves the editor for the root.
    DesktopInput::pressKey(window, Qt::Key_Return, Qt::ShiftModifier);
    editor->textTextView()->insertPlainText("Walk");
    EXPECT_EQ(editor->textTextView()->text(), "Hello\nWalk");

    DesktopInput::pressKey(window, Qt::Key_Return);
    advance(1.5);
    ASSERT_TRUE(tracingOnTop());
    ASSERT_TRUE(tracingOnTop()->image);

    navigation->popViewController(false);
    advance(1.5);
    ASSERT_EQ(top(), editor);
    DesktopInput::pressKey(window, Qt::Key_Escape);
    advance(0.5);
    EXPECT_EQ(top(), root);
}

TEST_F(TextEditTest, NoPictureMeansABannerNotAnEmptyTracingScreen)
{
    TextEditViewController* editor = openEditor("Hi");
    // A keyboard taller than the screen leaves the text area no height.
    editor->keyboardNotification({QRect(0, 1, 390, 900), 0, 0});
    advance(0.3);
    ASSERT_EQ(editor->shadowView()->height(), 0);
    editor->didTapOnButtonSave();
    advance(1.5);
    EXPECT_EQ(Tracing::made, 0);
    EXPECT_EQ(top(), editor);
    ASSERT_EQ(banners.size(), 1);
    EXPECT_EQ(banners.first().theme, Banner::Theme::Error);
    EXPECT_FALSE(ProgressHUD::isVisible());
}

TEST_F(TextEditTest, StepsOfAScreenThatIsGoneDoNothing)
{
    TextEditViewController* editor = openEditor("Bye");
    editor->didTapOnButtonSave();
    // The editor is popped before its delayed save steps run, and deferred deletes are flushed so
    // it is destroyed; the pending steps must then show no HUD, create no tracing screen and raise
    // no banner.
    navigation->popToRootViewController(false);
    advance(0.1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ProgressHUD::isVisible());
    advance(2.0);
    EXPECT_EQ(Tracing::made, 0);
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(TextEditTest, ComingBackFromTracingShowsTheInputAgain)
{
    TextEditViewController* editor = openEditor("Write Here");
    advance(1.0);
    editor->textTextView()->insertPlainText("Edited");
    editor->didTapOnButtonSave();
    advance(1.5);
    ASSERT_TRUE(tracingOnTop());
    navigation->popViewController(false);
    advance(0.2);
    // On return from tracing the view shows the editor's input again, not "Edited", and keyboard
    // observation has resumed.
    EXPECT_EQ(editor->textTextView()->text(), "Write Here");
    EXPECT_TRUE(editor->isObservingKeyboard());
}

} // namespace
