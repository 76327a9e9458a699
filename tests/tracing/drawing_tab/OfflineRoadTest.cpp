// The whole road through the drawing tab on a fresh data folder without a
// network: the bundled catalogue fills the tab, every category opens, a
// drawing goes preview -> how-to -> tracing screen, and a line of text in
// three fonts goes to the tracing screen.
#include "DrawingTabTestSupport.h"

#include "components/pictures/DrawingCategoryDetailCollectionViewCell.h"
#include "core/FirebaseManager.h"
#include "platform/services/DocumentDatabaseEmbedded.h"
#include "tracing/drawing_tab/DrawingCategoryDetailShowViewController.h"
#include "tracing/drawing_tab/DrawingCategoryDetailViewController.h"
#include "tracing/drawing_tab/DrawingLearnHowToDoViewController.h"
#include "tracing/drawing_tab/DrawingViewController.h"
#include "tracing/drawing_tab/PictureViewController.h"
#include "tracing/drawing_tab/TextEditViewController.h"
#include "tracing/drawing_tab/TextViewController.h"
#include "tracing/tracing_screen/DrawingMainViewController.h"
#include "tracing/tracing_screen/TracingScreens.h"

namespace {

// Fixture for the offline road. It keeps the drawing tab on top of the root and swaps the scripted
// catalogue for the embedded database.
class OfflineRoadTest : public DrawingTabTest {
protected:
    void SetUp() override
    {
        DrawingTabTest::SetUp();
        registerTracingScreens(); // the real tracing screen
        // The embedded database answers from the bundled catalogue without any network.
        FirebaseManager::shared().database = std::make_shared<DocumentDatabaseEmbedded>();
        tab = new DrawingViewController;
        push(tab);
        // The tab's first page is taken as the picture list and the second as the text page. A
        // different order makes these casts null.
        picture = qobject_cast<PictureViewController*>(tab->viewControllerList().at(0));
        text = qobject_cast<TextViewController*>(tab->viewControllerList().at(1));
    }
    // Pops everything above the tab without animation and lets the clock settle, so each step
    // starts from the tab.
    void backToTab()
    {
        navigation->popToViewController(tab, false);
        advance(0.3);
    }

    DrawingViewController* tab = nullptr;
    PictureViewController* picture = nullptr;
    TextViewController* text = nullptr;
};

TEST_F(OfflineRoadTest, TheBundledCatalogueFillsTheTabAndEveryCategoryOpens)
{
    // The real event loop runs until every catalogue read is done, and a short clock step then
    // lets the results reach the list.
    ASSERT_TRUE(waitFor([&] { return picture->pendingCloudReads() == 0; }));
    advance(0.1);
    // The bundled catalogue gives nine categories, and the first is titled "Simple Drawings".
    ASSERT_EQ(picture->categoryArray.size(), 9);
    EXPECT_EQ(picture->categoryArray.first()->title, "Simple Drawings");

    // The first row's thumbnails arrive from the bundled pictures.
    picture->categoryTableView()->layoutIfNeeded();
    // Laying the table out first makes the first row's cell exist before it is asked for.
    auto* row = qobject_cast<DrawingCategoryListingTableViewCell*>(
        picture->categoryTableView()->cellForRowAt(IndexPath::forRow(0)));
    ASSERT_TRUE(row);
    row->categoryCollectionView()->layoutIfNeeded();
    advance(0.05);
    auto* thumbnail = qobject_cast<DrawingCategoryDetailCollectionViewCell*>(
        row->categoryCollectionView()->cellForItemAt(IndexPath::forItem(0)));
    ASSERT_TRUE(thumbnail);
    // The thumbnail is done once its spinner stops. It must then show a bundled picture, not the
    // placeholder.
    ASSERT_TRUE(waitFor([&] { return !thumbnail->activityIndicatorView()->isAnimating(); }));
    EXPECT_FALSE(thumbnail->showsPlaceholder());

    // Each category is opened from the category collection in turn. Each must open a detail screen
    // for that same category with at least one item.
    for (int i = 0; i < picture->categoryArray.size(); ++i) {
        picture->didSelectItemAt(picture->categoryCollectionView(), IndexPath::forItem(i));
        advance(0.5);
        auto* detail = qobject_cast<DrawingCategoryDetailViewController*>(top());
        ASSERT_TRUE(detail) << i;
        EXPECT_EQ(detail->selectedCategoryModel, picture->categoryArray.at(i));
        EXPECT_GT(detail->categoryDetailCollectionView()->numberOfItemsInSection(0), 0) << i;
        // If the detail screen has something presented over it, that is dismissed first so the pop
        // back to the tab is not blocked.
        if (detail->presentedViewController()) {
            detail->presentedViewController()->dismiss(false);
            advance(0.3);
        }
        backToTab();
    }
}

TEST_F(OfflineRoadTest, ADrawingGoesThroughThePreviewAndTheHowToToTheTracingScreen)
{
    ASSERT_TRUE(waitFor([&] { return picture->pendingCloudReads() == 0; }));
    advance(0.1);
    picture->categoryTableView()->layoutIfNeeded();
    auto* row = qobject_cast<DrawingCategoryListingTableViewCell*>(
        picture->categoryTableView()->cellForRowAt(IndexPath::forRow(1)));
    ASSERT_TRUE(row);
    // Tapping the second drawing in the second row opens the preview with that drawing marked
    // selected.
    row->didSelectItemAt(row->categoryCollectionView(), IndexPath::forItem(1));
    advance(0.5);
    auto* preview = qobject_cast<DrawingCategoryDetailShowViewController*>(top());
    ASSERT_TRUE(preview);
    const DrawingModelPtr chosen = preview->categoryModel->drawingArray.at(1);
    EXPECT_TRUE(chosen->isSelected);
    // Waits on the real loop until the bundled picture has loaded into the preview.
    ASSERT_TRUE(waitFor([&] { return !preview->selectedImageView()->image().isNull(); }));

    preview->learnHowToDrawButton()->click();
    advance(0.5);
    auto* howTo = qobject_cast<DrawingLearnHowToDoViewController*>(top());
    ASSERT_TRUE(howTo);
    // The how-to must have found its bundled video before continue is tapped.
    ASSERT_TRUE(howTo->avPlayer());
    howTo->continueButton()->click();
    advance(0.5);
    auto* tracing = qobject_cast<DrawingMainViewController*>(top());
    ASSERT_TRUE(tracing) << className(top()).toStdString();
    // The real tracing screen must receive the same category model the preview held.
    EXPECT_EQ(tracing->categoryModel, preview->categoryModel);
    backToTab();
}

TEST_F(OfflineRoadTest, ALineOfTextInThreeFontsGoesToTheTracingScreen)
{
    // The text button turns the tab's page container to page 1, the text page.
    tab->textButton()->click();
    advance(0.5);
    ASSERT_EQ(tab->pageContainer()->currentPage(), 1);
    QList<QImage> pictures;
    // Fonts 0, 15 and 21 of the text type list are each tried with the same word.
    for (int item : {0, 15, 21}) {
        text->didSelectItemAt(text->textTypeCollectionView(), IndexPath::forItem(item));
        advance(0.3);
        text->textTextView()->setText("Maya");
        text->startDrawingButton()->click();
        advance(0.5);
        auto* editor = qobject_cast<TextEditViewController*>(top());
        ASSERT_TRUE(editor) << item;
        // The editor must use the font that TextType gives for the chosen case.
        EXPECT_EQ(editor->textTextView()->font(), TextType::font(TextType::allCases().at(item)));
        // Saving renders the text and opens the tracing screen with the image. It is given 1.5 s
        // of the manual clock.
        editor->didTapOnButtonSave();
        advance(1.5);
        auto* tracing = qobject_cast<DrawingMainViewController*>(top());
        ASSERT_TRUE(tracing) << item;
        ASSERT_TRUE(tracing->image);
        pictures.append(*tracing->image);
        backToTab();
    }
    // Only neighbouring pairs are compared: the first with the second, and the second with the
    // third.
    EXPECT_NE(pictures.at(0), pictures.at(1)) << "each font draws differently";
    EXPECT_NE(pictures.at(1), pictures.at(2));
}

} // namespace
