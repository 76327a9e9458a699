// The confirm sheet, driven in a phone window on the manual clock the way a
// user drives it.
#include "support/ScreenFixture.h"

#include <QLabel>
#include <QPushButton>

#include "components/sheets/ComponentScreens.h"
#include "components/sheets/ConfirmAlertViewController.h"
#include "core/CommonNavigator.h"
#include "platform/ui/Storyboard.h"

namespace {

// Each answer closure appends to events, so a test can check whether an answer ran, which one ran
// and how many times.
class ConfirmSheetTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // Every test here shows the confirm sheet, so the component screens are registered on top
        // of the base fixture's set-up.
        registerComponentScreens();
    }

    // Shows the sheet through the router and lets it slide in.
    ConfirmAlertViewController* show(ConfirmAlertModelPtr model)
    {
        commonNavigator().showConfirmAlert(std::move(model), root);
        // One second of the manual clock outlasts the slide-in, so the sheet is fully in place
        // (offset 0) when it is returned.
        clock.advance(1);
        // Null when anything other than a confirm sheet is presented, and callers assert on that.
        return qobject_cast<ConfirmAlertViewController*>(root->presentedViewController());
    }

    ConfirmAlertModelPtr model(std::optional<QString> title, std::optional<QString> description,
                               std::optional<QString> one, std::optional<QString> two)
    {
        // The first closure belongs to button one and logs "one", the second to button two and
        // logs "two". Any text may be nullopt to leave it out.
        return std::make_shared<ConfirmAlertModel>(
            title, description, one, two, [this] { events << "one"; }, [this] { events << "two"; });
    }

    QStringList events;
};

TEST_F(ConfirmSheetTest, TheRouterFindsTheSheetInTheMainStoryboard)
{
    ViewController* made = Storyboard::instantiate(QStringLiteral("Main"),
                                                   QStringLiteral("ConfirmAlertViewController"));
    EXPECT_NE(qobject_cast<ConfirmAlertViewController*>(made), nullptr);
    // The controller made here is never presented, so the test deletes it itself.
    delete made;

    ConfirmAlertViewController* sheet = show(model("ATTENTION!", "Sure?", "YES", "CANCEL"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->modalPresentationStyle(), ViewController::ModalPresentationStyle::OverFullScreen);
    EXPECT_EQ(sheet->modalTransitionStyle(), ViewController::ModalTransitionStyle::CrossDissolve);
    EXPECT_EQ(sheet->sheetOffset(), 0) << "slid in";
    // The card sits flush with the bottom edge. QRect::bottom() is top + height - 1, so for a
    // sheet 800 high it must be 799.
    EXPECT_EQ(sheet->presentView()->geometry().bottom(), sheet->height() - 1);
}

TEST_F(ConfirmSheetTest, TheClosureRunsOnceAfterTheSheetHasClosed)
{
    ConfirmAlertViewController* sheet = show(model("ATTENTION!", "Sure?", "YES", "CANCEL"));
    ASSERT_NE(sheet, nullptr);
    QPointer<ConfirmAlertViewController> alive(sheet);
    // At 0.1 s the sheet is still sliding out. By 0.25 s in total it has gone, and only then does
    // the closure run, after the dismissal.
    tapWidget(sheet->yesButton());
    clock.advance(0.1);
    EXPECT_TRUE(events.isEmpty()) << "still sliding out";
    EXPECT_EQ(root->presentedViewController(), sheet);
    EXPECT_GT(sheet->sheetOffset(), 0);

    clock.advance(0.15);
    EXPECT_EQ(events, QStringList{"one"});
    EXPECT_EQ(root->presentedViewController(), nullptr) << "the closure came after the dismissal";
}

TEST_F(ConfirmSheetTest, ADoubleTapRunsTheClosureOnce)
{
    ConfirmAlertViewController* sheet = show(model("ATTENTION!", "Sure?", "YES", "CANCEL"));
    ASSERT_NE(sheet, nullptr);
    QPushButton* no = sheet->noButton();
    QPushButton* yes = sheet->yesButton();
    // The first tap on button two starts the dismissal. The second tap and the tap on button one
    // come while the sheet is leaving and must be ignored, so only "two" is logged.
    tapWidget(no);
    tapWidget(no);
    tapWidget(yes);
    clock.advance(1);
    EXPECT_EQ(events, QStringList{"two"});
}

TEST_F(ConfirmSheetTest, TheBackgroundClosesWithoutAnAnswer)
{
    ConfirmAlertViewController* sheet = show(model("ATTENTION!", "Sure?", "YES", "CANCEL"));
    ASSERT_NE(sheet, nullptr);
    // The full-screen background is a button found by its object name. Tapping it dismisses the
    // sheet and runs neither closure.
    auto* background = sheet->findChild<QPushButton*>(QStringLiteral("dismissBackground"));
    ASSERT_NE(background, nullptr);
    tapWidget(background);
    clock.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(events.isEmpty());
}

struct ContentCase {
    const char* name;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> one;
    std::optional<QString> two;
};

// Makes gtest print a case by its name instead of its raw bytes in failure messages.
void PrintTo(const ContentCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfirmContentTest : public ConfirmSheetTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(ConfirmContentTest, MissingTextsHideTheirViews)
{
    const ContentCase& c = GetParam();
    ConfirmAlertViewController* sheet = show(model(c.title, c.description, c.one, c.two));
    ASSERT_NE(sheet, nullptr);
    // A view should be visible exactly when its text is given, and the title and button one must
    // also show the text passed in.
    EXPECT_EQ(sheet->alertTitleLabel()->isVisible(), c.title.has_value());
    EXPECT_EQ(sheet->alertDescriptionLabel()->isVisible(), c.description.has_value());
    EXPECT_EQ(sheet->yesButton()->isVisible(), c.one.has_value());
    EXPECT_EQ(sheet->noButton()->isVisible(), c.two.has_value());
    if (c.title)
        EXPECT_EQ(sheet->alertTitleLabel()->text(), *c.title);
    if (c.one)
        EXPECT_EQ(sheet->yesButton()->text(), *c.one);
}

// The last argument names each instance after its case, for example
// Models/ConfirmContentTest.MissingTextsHideTheirViews/everything.
INSTANTIATE_TEST_SUITE_P(Models, ConfirmContentTest,
                         ::testing::Values(ContentCase{"title_without_description", "Delete all?", std::nullopt,
                                                       "Delete", "Cancel"},
                                           ContentCase{"only_button_one", "ATTENTION!", "Sure?", "YES", std::nullopt},
                                           ContentCase{"everything", "ATTENTION!", "Sure?", "YES", "CANCEL"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
