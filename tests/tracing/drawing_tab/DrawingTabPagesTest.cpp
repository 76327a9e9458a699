// The drawing tab: its two pages, the segment bar that switches them, and
// the scroll back to the top that the tab frame asks for.
#include "DrawingTabTestSupport.h"

#include "core/DefaultsKey.h"
#include "platform/base/Assets.h"
#include "platform/base/Haptics.h"
#include "platform/storage/UserDefaults.h"
#include "tracing/drawing_tab/DrawingViewController.h"
#include "tracing/drawing_tab/PictureViewController.h"
#include "tracing/drawing_tab/TextViewController.h"

namespace {

// Fixture for the drawing tab. It pushes the tab and compares the sliding indicator's horizontal
// centre with the segment buttons' centres.
class DrawingTabPagesTest : public DrawingTabTest {
protected:
    DrawingViewController* pushTab()
    {
        auto* tab = new DrawingViewController;
        push(tab);
        // The haptic count is reset after the push, so tests count only what their own taps cause.
        Haptics::resetCount();
        return tab;
    }
    static int indicatorCentre(DrawingViewController* tab)
    {
        return tab->segmentSelectedView()->geometry().center().x();
    }
    static int buttonCentre(QWidget* button) { return button->geometry().center().x(); }
};

TEST_F(DrawingTabPagesTest, MakesBothPagesAndShowsTheCatalogueWithoutSwiping)
{
    DrawingViewController* tab = pushTab();
    const QList<ViewController*> pages = tab->viewControllerList();
    ASSERT_EQ(pages.size(), 2);
    // The pages are built in this order: picture catalogue first, text second.
    EXPECT_EQ(className(pages.at(0)), "PictureViewController");
    EXPECT_EQ(className(pages.at(1)), "TextViewController");
    EXPECT_EQ(tab->pageContainer()->currentPage(), 0);
    EXPECT_EQ(tab->pageContainer()->visiblePage(), pages.at(0));
    // Swiping is off, so pages change only through the segment bar.
    EXPECT_FALSE(tab->pageContainer()->isScrollEnabled());
    EXPECT_EQ(tab->pictureButton()->titleColor(), Assets::color("LightPurple"));
    EXPECT_EQ(tab->textButton()->titleColor(), Assets::color("GreyColor"));
    EXPECT_EQ(indicatorCentre(tab), buttonCentre(tab->pictureButton()));
}

TEST_F(DrawingTabPagesTest, TheTextSegmentSlidesTheTextPageInAndMovesTheIndicator)
{
    DrawingViewController* tab = pushTab();
    tab->textButton()->click();
    // The message names the two impacts: one for the tap and one for the page change the container
    // reports.
    EXPECT_EQ(Haptics::impactCount(), 2) << "the tap and the container's page report";
    EXPECT_EQ(tab->pageContainer()->currentPage(), 1);
    EXPECT_EQ(tab->textButton()->titleColor(), Assets::color("LightPurple"));
    EXPECT_EQ(tab->pictureButton()->titleColor(), Assets::color("GreyColor"));

    // At 0.1 s the indicator is between the two buttons. By 0.25 s it has arrived at the text
    // button.
    advance(0.1);
    const int halfway = indicatorCentre(tab);
    EXPECT_GT(halfway, buttonCentre(tab->pictureButton()));
    EXPECT_LT(halfway, buttonCentre(tab->textButton())) << "the indicator glides";
    advance(0.15);
    EXPECT_EQ(indicatorCentre(tab), buttonCentre(tab->textButton()));
    // Half a second more lets the page slide finish, so the text page is then the visible one.
    advance(0.5);
    EXPECT_EQ(tab->pageContainer()->visiblePage(), tab->viewControllerList().at(1));

    // Back to the catalogue.
    Haptics::resetCount();
    tab->pictureButton()->click();
    advance(0.5);
    // Going back gives the same two impacts.
    EXPECT_EQ(Haptics::impactCount(), 2);
    EXPECT_EQ(tab->pageContainer()->currentPage(), 0);
    EXPECT_EQ(indicatorCentre(tab), buttonCentre(tab->pictureButton()));
}

TEST_F(DrawingTabPagesTest, TappingTheSelectedSegmentOnlyTapsOnce)
{
    DrawingViewController* tab = pushTab();
    // Tapping the segment that is already selected gives a single impact, and nothing moves or
    // recolours.
    tab->pictureButton()->click();
    advance(0.3);
    EXPECT_EQ(Haptics::impactCount(), 1);
    EXPECT_EQ(tab->pageContainer()->currentPage(), 0);
    EXPECT_EQ(tab->pictureButton()->titleColor(), Assets::color("LightPurple"));
    EXPECT_EQ(indicatorCentre(tab), buttonCentre(tab->pictureButton()));
}

TEST_F(DrawingTabPagesTest, ScrollPagesToTopNeverLoadsTheCatalogue)
{
    // The tab is never pushed, so no view is loaded, and the test deletes it itself at the end.
    auto* tab = new DrawingViewController;
    auto* picture = qobject_cast<PictureViewController*>(tab->viewControllerList().first());
    tab->scrollPagesToTop();
    EXPECT_FALSE(picture->isViewLoaded());
    // The database double recorded no request, so scrolling to the top started no refresh.
    EXPECT_TRUE(database->requests().isEmpty()) << "no refresh started";
    delete tab;
}

TEST_F(DrawingTabPagesTest, ScrollPagesToTopBringsTheCatalogueBackToItsStart)
{
    // Seeds the defaults with a store date one day past the clock's now, and three cached
    // documents under each of the nine category keys, so the catalogue has rows and chips to
    // scroll.
    UserDefaults::standard().setObject(MainQueue::now().addDays(1), keyText(DefaultsKey::KLOCALDATASTOREDATE));
    for (DefaultsKey key : {DefaultsKey::KSIMPLEDRAWING, DefaultsKey::KANIMALS, DefaultsKey::KBUILDINGS,
                            DefaultsKey::KCOLORFUL, DefaultsKey::KDOODLES, DefaultsKey::KFLOWERS, DefaultsKey::KTATTOO,
                            DefaultsKey::KFACEOBJECTS, DefaultsKey::KANIMECHARACTERS})
        UserDefaults::standard().setObject(cachedDocuments(3, keyText(key)), keyText(key));
    DrawingViewController* tab = pushTab();
    // Gives the catalogue time to load and lay out before its views are scrolled.
    advance(1.5);
    auto* picture = qobject_cast<PictureViewController*>(tab->viewControllerList().first());
    picture->categoryTableView()->setContentOffset(QPointF(0, 300));
    picture->categoryCollectionView()->setContentOffset(QPointF(120, 0));
    // These asserts make sure the offsets took effect; otherwise the zero checks after
    // scrollPagesToTop would prove nothing.
    ASSERT_GT(picture->categoryTableView()->contentOffset().y(), 0);
    ASSERT_GT(picture->categoryCollectionView()->contentOffset().x(), 0);

    // Both the vertical table and the horizontal chip strip are expected back at zero.
    tab->scrollPagesToTop();
    advance(0.5);
    EXPECT_EQ(picture->categoryTableView()->contentOffset(), QPointF(0, 0));
    EXPECT_EQ(picture->categoryCollectionView()->contentOffset(), QPointF(0, 0));
}

} // namespace
