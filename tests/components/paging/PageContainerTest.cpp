// The page container: directions of page switches, neighbours with and
// without wrap-around, the appearance steps of the pages, and swiping the
// way a user does (drag, cancelled drag, switched off).
#include "support/ComponentsTestSupport.h"

#include <QVBoxLayout>

#include "components/paging/PageContainer.h"
#include "platform/lists/CollectionView.h"
#include "support/ConsoleCapture.h"

namespace {

using Direction = PageContainer::NavigationDirection;

// Inputs to directionForPageChange on three pages: from current to index, with or without
// wrap-around.
struct DirectionCase {
    const char* name;
    int current;
    int index;
    bool infinite;
    Direction expected;
};

void PrintTo(const DirectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class PageDirectionTest : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(PageDirectionTest, ChoosesTheWayTheStripMoves)
{
    const DirectionCase& c = GetParam();
    // Without wrapping, the direction follows index order; in every wrapping row the one-step way
    // round wins, so last to first goes Forward.
    EXPECT_EQ(PageContainer::directionForPageChange(c.current, c.index, 3, c.infinite), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ThreePages, PageDirectionTest,
    ::testing::Values(DirectionCase{"plain_last_to_first_goes_back", 2, 0, false, Direction::Reverse},
                      DirectionCase{"plain_first_to_last_goes_forward", 0, 2, false, Direction::Forward},
                      DirectionCase{"plain_one_step_forward", 0, 1, false, Direction::Forward},
                      DirectionCase{"plain_one_step_back", 2, 1, false, Direction::Reverse},
                      DirectionCase{"wrapping_last_to_first_goes_forward", 2, 0, true, Direction::Forward},
                      DirectionCase{"wrapping_first_to_last_goes_back", 0, 2, true, Direction::Reverse},
                      DirectionCase{"wrapping_middle_to_first_goes_back", 1, 0, true, Direction::Reverse},
                      DirectionCase{"wrapping_middle_to_last_goes_forward", 1, 2, true, Direction::Forward}),
    [](const auto& info) { return std::string(info.param.name); });

// Records each reported page and the container that reported it, in order.
class DelegateSpy : public QObject, public PageContainerDelegate {
public:
    void didChangePage(PageContainer* container, int page) override
    {
        pages << page;
        lastContainer = container;
    }
    QList<int> pages;
    PageContainer* lastContainer = nullptr;
};

// Three coloured pages in a container on screen, 390 x 600.
class PageContainerFixture : public ::testing::Test {
protected:
    // The appearance transition is run once by hand so the first page has appeared, then the log
    // is cleared so each test sees only its own steps.
    void SetUp() override
    {
        container = std::make_unique<PageContainer>();
        // Each LoggingScreen writes entries such as red.viewWillAppear into log.
        pages = {new LoggingScreen("red", &log, Qt::red, LoggingScreen::Steps::appearanceOnly),
                 new LoggingScreen("green", &log, Qt::green, LoggingScreen::Steps::appearanceOnly),
                 new LoggingScreen("blue", &log, Qt::blue, LoggingScreen::Steps::appearanceOnly)};
        container->setPageDelegate(&spy);
        container->setup(pages);
        container->resize(390, 600);
        container->show();
        container->beginAppearanceTransition(true, false);
        container->endAppearanceTransition();
        log.clear();
    }
    // The container is destroyed first and pending deferred deletions are run before the log and
    // spy members go.
    void TearDown() override
    {
        container.reset();
        runDeferredDeletes();
    }

    QWidget* visiblePage() const { return container->visiblePage(); }

    // Drags horizontally from the middle of the visible page by dx in the given number of moves,
    // then advances two seconds so any settling ends; negative dx is leftward, toward the next
    // page.
    void swipe(double dx, int steps = 10, double secondsPerStep = 0.016)
    {
        Finger finger(visiblePage(), clock);
        finger.press({200, 300});
        finger.moveBy({dx, 0}, steps, secondsPerStep);
        finger.release();
        clock.advance(2.0);
    }

    ManualClock clock;
    QStringList log;
    DelegateSpy spy;
    std::unique_ptr<PageContainer> container;
    QList<ViewController*> pages;
};

struct NeighbourCase {
    const char* name;
    bool infinite;
    int page;
    int before; // -1: none
    int after;
};

void PrintTo(const NeighbourCase& c, std::ostream* os)
{
    *os << c.name;
}

class NeighbourTest : public PageContainerFixture, public ::testing::WithParamInterface<NeighbourCase> {};

TEST_P(NeighbourTest, EndsHaveNeighboursOnlyWhenWrapping)
{
    const NeighbourCase& c = GetParam();
    container->setIsInfinite(c.infinite);
    // Maps the -1 sentinel to nullptr to compare with the container's answers.
    const auto pageAt = [this](int index) { return index < 0 ? nullptr : pages.at(index); };
    EXPECT_EQ(container->viewControllerBefore(pages.at(c.page)), pageAt(c.before));
    EXPECT_EQ(container->viewControllerAfter(pages.at(c.page)), pageAt(c.after));
}

INSTANTIATE_TEST_SUITE_P(ThreePages, NeighbourTest,
                         ::testing::Values(NeighbourCase{"plain_first", false, 0, -1, 1},
                                           NeighbourCase{"plain_middle", false, 1, 0, 2},
                                           NeighbourCase{"plain_last", false, 2, 1, -1},
                                           NeighbourCase{"wrapping_first", true, 0, 2, 1},
                                           NeighbourCase{"wrapping_last", true, 2, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Even with wrapping on, a page that is not in the list has no neighbours.
TEST_F(PageContainerFixture, APageOutsideTheListHasNoNeighbours)
{
    LoggingScreen stranger("stranger", nullptr);
    container->setIsInfinite(true);
    EXPECT_EQ(container->viewControllerBefore(&stranger), nullptr);
    EXPECT_EQ(container->viewControllerAfter(&stranger), nullptr);
}

TEST_F(PageContainerFixture, SetPageSlidesThenHandsOverToTheLivePage)
{
    // An animated switch reports the page to the delegate at once and runs only the will steps;
    // the did steps follow once the clock passes kPageTransitionDuration, here with a 0.05 s
    // margin.
    container->setPage(2, true);
    EXPECT_EQ(spy.pages, QList<int>{2});
    EXPECT_EQ(spy.lastContainer, container.get());
    EXPECT_EQ(container->currentPage(), 2);
    EXPECT_TRUE(container->isTransitioning());
    EXPECT_EQ(log, (QStringList{"red.viewWillDisappear", "blue.viewWillAppear"}));

    clock.advance(PageContainer::kPageTransitionDuration + 0.05);
    EXPECT_FALSE(container->isTransitioning());
    EXPECT_EQ(visiblePage(), pages.at(2));
    EXPECT_TRUE(pages.at(2)->isVisible());
    EXPECT_FALSE(pages.at(0)->isVisible());
    EXPECT_EQ(
        log,
        (QStringList{"red.viewWillDisappear", "blue.viewWillAppear", "red.viewDidDisappear", "blue.viewDidAppear"}));
}

TEST_F(PageContainerFixture, SetPageWithTheCurrentIndexDoesNothing)
{
    // Asking for the current index gives no animation, no delegate call and no appearance steps.
    container->setPage(0, true);
    EXPECT_FALSE(container->isTransitioning());
    EXPECT_TRUE(spy.pages.isEmpty());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(PageContainerFixture, AnIndexOutsideTheListIsRefused)
{
    ConsoleCapture console;
    // Indexes 3 and -1 are both out of range for three pages; each leaves page 0 in place and
    // writes one console line.
    container->setPage(3, true);
    container->setPage(-1, false);
    EXPECT_EQ(container->currentPage(), 0);
    EXPECT_EQ(visiblePage(), pages.at(0));
    EXPECT_TRUE(spy.pages.isEmpty());
    EXPECT_EQ(console.lines().size(), 2);
}

TEST_F(PageContainerFixture, SetupWithAnEmptyListKeepsThePages)
{
    // An empty list is ignored, so the three pages stay.
    container->setup({});
    EXPECT_EQ(container->viewControllerList(), pages);
    EXPECT_EQ(visiblePage(), pages.at(0));
}

TEST_F(PageContainerFixture, ASwitchWithoutAnimationIsImmediate)
{
    // Without animation all four steps run inside the call, the will steps before the did steps.
    container->setPage(1, false);
    EXPECT_FALSE(container->isTransitioning());
    EXPECT_EQ(visiblePage(), pages.at(1));
    EXPECT_EQ(
        log,
        (QStringList{"red.viewWillDisappear", "green.viewWillAppear", "red.viewDidDisappear", "green.viewDidAppear"}));
}

TEST_F(PageContainerFixture, ASwipeLeftShowsTheNextPage)
{
    swipe(-250);
    EXPECT_EQ(visiblePage(), pages.at(1));
    EXPECT_EQ(container->currentPage(), 1);
    EXPECT_EQ(spy.pages, QList<int>{1});
    EXPECT_FALSE(container->isTransitioning());
    EXPECT_TRUE(log.contains("green.viewDidAppear"));
}

TEST_F(PageContainerFixture, ACancelledSwipeReportsTheUnchangedPage)
{
    // A short 60-point drag held for 0.3 s before release keeps the page; the delegate is still
    // told page 0, and no appearance step runs.
    Finger finger(visiblePage(), clock);
    finger.press({200, 300});
    finger.moveBy({-60, 0}, 10, 0.05);
    finger.hold(0.3);
    finger.release();
    clock.advance(2.0);
    EXPECT_EQ(visiblePage(), pages.at(0));
    EXPECT_EQ(spy.pages, QList<int>{0});
    EXPECT_TRUE(log.isEmpty()) << "the page never left";
}

TEST_F(PageContainerFixture, SwipingPastTheFirstPageWrapsOnlyWhenInfinite)
{
    // Without wrapping, a rightward swipe on the first page returns to it and reports page 0; with
    // wrapping on, the same swipe lands on the last page.
    swipe(250);
    EXPECT_EQ(visiblePage(), pages.at(0)) << "the first page has nothing before it";
    EXPECT_EQ(spy.pages, QList<int>{0});

    container->setIsInfinite(true);
    spy.pages.clear();
    swipe(250);
    EXPECT_EQ(visiblePage(), pages.at(2));
    EXPECT_EQ(spy.pages, QList<int>{2});
}

TEST_F(PageContainerFixture, WithSwipingOffOnlySetPageChangesPages)
{
    // setScrollEnabled(false) blocks swipes only; setPage still switches and leaves swiping off.
    container->setScrollEnabled(false);
    swipe(-250);
    EXPECT_EQ(visiblePage(), pages.at(0));
    EXPECT_TRUE(spy.pages.isEmpty());

    container->setPage(1, false);
    EXPECT_EQ(visiblePage(), pages.at(1));
    EXPECT_FALSE(container->isScrollEnabled()) << "a switch does not switch swiping back on";
}

TEST_F(PageContainerFixture, TheDelegateIsForgottenWhenItGoes)
{
    auto* shortLived = new DelegateSpy;
    container->setPageDelegate(shortLived);
    // Deleting the delegate clears the container's pointer, so the next switch does not call it.
    delete shortLived;
    container->setPage(1, false);
    EXPECT_EQ(container->pageDelegate(), nullptr);
}

// A page whose grid makes its cells lazily, when it is first given a size.
class RedCells : public CollectionViewDataSource {
public:
    // Twelve items, each dequeued cell filled solid red through both the Window and Base roles, so
    // a rendered pixel shows whether the cell painted.
    int numberOfItemsInSection(CollectionView*, int) override { return 12; }
    CollectionViewCell* cellForItemAt(CollectionView* view, const IndexPath& indexPath) override
    {
        CollectionViewCell* cell = view->dequeueCell<CollectionViewCell>(indexPath);
        QPalette palette = cell->palette();
        palette.setColor(QPalette::Window, Qt::red);
        palette.setColor(QPalette::Base, Qt::red);
        cell->setPalette(palette);
        cell->setAutoFillBackground(true);
        return cell;
    }
};

TEST_F(PageContainerFixture, AGridPageMadeDuringASnapshotIsNotLeftBlank)
{
    RedCells source;
    auto* gridPage = new LoggingScreen("grid", nullptr);
    auto* grid = new CollectionView;
    grid->setDataSource(&source);
    auto* fill = new QVBoxLayout(gridPage);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(grid);
    // The grid page is new to the container and gets its first size during the animated switch
    // below.
    container->setup({pages.at(0), gridPage});

    container->setPage(1, true);
    clock.advance(1);
    const QList<CollectionViewCell*> cells = grid->findChildren<CollectionViewCell*>();
    ASSERT_FALSE(cells.isEmpty());
    // Every cell made during the switch must have updates enabled again once it ends.
    for (CollectionViewCell* cell : cells)
        EXPECT_TRUE(cell->updatesEnabled());
    QImage shown(container->size(), QImage::Format_ARGB32);
    container->render(&shown);
    // Samples the centre of the first cell in a render of the whole container; red means the cell
    // really painted.
    EXPECT_EQ(shown.pixel(cells.first()->geometry().center()), qRgb(255, 0, 0));
    // Detaches the data source before source leaves scope, since the grid lives on with the
    // container until TearDown.
    grid->setDataSource(nullptr);
}

} // namespace
