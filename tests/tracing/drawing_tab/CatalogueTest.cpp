// The catalogue page: when it refreshes from the cloud, the order in which
// categories appear, the rebuild from the cache, its rows and chips, and the
// screens it opens with the selection flags set.
#include "DrawingTabTestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>

#include "core/DefaultsKey.h"
#include "core/FirebaseManager.h"
#include "platform/base/Assets.h"
#include "platform/services/DocumentDatabaseRest.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/ProgressHUD.h"
#include "support/CaseName.h"
#include "support/ConsoleCapture.h"
#include "support/DesktopInput.h"
#include "support/LocalHttpServer.h"
#include "tracing/drawing_tab/DrawingCategoryCollectionViewCell.h"
#include "tracing/drawing_tab/DrawingCategoryDetailShowViewController.h"
#include "tracing/drawing_tab/DrawingCategoryDetailViewController.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"
#include "tracing/drawing_tab/DrawingViewController.h"
#include "tracing/drawing_tab/PictureViewController.h"

namespace {

using Reply = DocumentDatabaseDouble::Reply;

// The defaults key under which the date of the next cloud refresh is stored.
const QString kDateKey = keyText(DefaultsKey::KLOCALDATASTOREDATE);

// Turns `cachedDocuments` into the plain maps that `Reply::documents` expects, so cloud answers
// look like the stored cache.
QList<QVariantMap> documentMaps(int count, const QString& prefix)
{
    QList<QVariantMap> maps;
    for (const QVariant& document : cachedDocuments(count, prefix))
        maps.append(document.toMap());
    return maps;
}

QStringList titlesOf(const QList<CategoryModelPtr>& categories)
{
    QStringList titles;
    for (const CategoryModelPtr& c : categories)
        titles << c->title;
    return titles;
}

QStringList selectedTitles(const QList<CategoryModelPtr>& categories)
{
    QStringList titles;
    for (const CategoryModelPtr& c : categories)
        if (c->isSelected)
            titles << c->title;
    return titles;
}

QList<int> selectedDrawings(const CategoryModelPtr& category)
{
    QList<int> positions;
    for (int i = 0; i < category->drawingArray.size(); ++i)
        if (category->drawingArray.at(i)->isSelected)
            positions << i;
    return positions;
}

class CatalogueTest : public DrawingTabTest {
protected:
    // The catalogue page alone on the stack, its view loaded.
    PictureViewController* pushCatalogue()
    {
        auto* page = new PictureViewController;
        push(page);
        return page;
    }

    // Walks as many items as the chip collection reports and reads their titles from
    // `categoryArray`. Comparing the result with an expected list therefore checks both the chip
    // count and the order.
    QStringList chipTitles(PictureViewController* page)
    {
        QStringList titles;
        CollectionView* chips = page->categoryCollectionView();
        for (int i = 0; i < chips->numberOfItemsInSection(0); ++i)
            titles << page->categoryArray.at(i)->title;
        return titles;
    }
};

// ---- refresh decision ------------------------------------------------------

struct RefreshCase {
    // Used by PrintTo and CaseName to name the case.
    const char* name;
    std::function<void(const QDateTime& now)> store; // what is stored before the page is made
    // Whether the page is expected to read the cloud rather than the cache.
    bool fromCloud;
};

// GoogleTest prints a parameter with this, so failures show the case's name.
inline void PrintTo(const RefreshCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefreshDecisionTest : public CatalogueTest, public ::testing::WithParamInterface<RefreshCase> {};

// Animals is cached and the cloud answers only for Flowers. Reading the cloud means ten requests,
// from "Animals" to "AI Draw Categories"; Animals, which has no reply, brings no category, so only
// Flowers shows, and the next date becomes now plus 15 days. Using the cache means no request at
// all, Animals shown, and the stored date left as it was.
TEST_P(RefreshDecisionTest, ReadsTheCloudOnlyWhenTheDateIsMissingOrPast)
{
    const RefreshCase& c = GetParam();
    const QDateTime now = MainQueue::now();
    c.store(now);
    const QVariant before = UserDefaults::standard().objectForKey(kDateKey);
    UserDefaults::standard().setObject(cachedDocuments(2, "cat"), keyText(DefaultsKey::KANIMALS));
    database->setReply("Flowers", Reply::documents(documentMaps(3, "flower")));

    // Captures console output so the line logged when the AI categories arrive can be checked.
    ConsoleCapture console;
    PictureViewController* page = pushCatalogue();

    if (c.fromCloud) {
        EXPECT_EQ(database->requests().size(), 10) << "nine drawing collections and the AI categories";
        EXPECT_EQ(database->requests().first(), "Animals");
        EXPECT_EQ(database->requests().last(), "AI Draw Categories");
        EXPECT_TRUE(console.contains(PictureViewController::kAICategoriesFetchedLine));
        EXPECT_EQ(titlesOf(page->categoryArray), QStringList{"Flowers"});
        EXPECT_EQ(UserDefaultsData::getDate(DefaultsKey::KLOCALDATASTOREDATE), now.addDays(15));
    } else {
        EXPECT_TRUE(database->requests().isEmpty());
        EXPECT_EQ(titlesOf(page->categoryArray), QStringList{"Animals"});
        EXPECT_EQ(UserDefaults::standard().objectForKey(kDateKey), before) << "the date stays as it was";
    }
    EXPECT_FALSE(ProgressHUD::isVisible());
}

// A missing date or one already past reads the cloud, and so does a value that is not a date. A
// date equal to now or later keeps the cache, so the date must be strictly past before a refresh
// happens.
INSTANTIATE_TEST_SUITE_P(
    Dates, RefreshDecisionTest,
    ::testing::Values(
        RefreshCase{"Missing", [](const QDateTime&) {}, true},
        RefreshCase{"OneSecondPast",
                    [](const QDateTime& now) { UserDefaults::standard().setObject(now.addSecs(-1), kDateKey); }, true},
        RefreshCase{"ExactlyNow", [](const QDateTime& now) { UserDefaults::standard().setObject(now, kDateKey); },
                    false},
        RefreshCase{"Ahead", [](const QDateTime& now) { UserDefaults::standard().setObject(now.addDays(3), kDateKey); },
                    false},
        RefreshCase{"TextInsteadOfDate",
                    [](const QDateTime&) { UserDefaults::standard().setObject(QStringLiteral("soon"), kDateKey); },
                    true}),
    CaseName());

// ---- cloud load ------------------------------------------------------------

TEST_F(CatalogueTest, CategoriesAppearOneByOneInTitleOrderWithSimpleDrawingsFirst)
{
    // Replies are held so each collection can be released on its own and the page checked in
    // between.
    database->setHoldReplies(true);
    for (const QString& name : {"Tattoo", "Animals", "Simple Drawings"})
        database->setReply(name, Reply::documents(documentMaps(2, name)));
    PictureViewController* page = pushCatalogue();
    EXPECT_TRUE(ProgressHUD::isVisible());
    EXPECT_TRUE(page->categoryArray.isEmpty());

    // After each release the titles are sorted, with Simple Drawings placed first: Tattoo, then
    // Animals before Tattoo, then Simple Drawings ahead of both.
    const QList<std::pair<QString, QStringList>> answers{
        {"Tattoo", {"Tattoo"}},
        {"Animals", {"Animals", "Tattoo"}},
        {"Simple Drawings", {"Simple Drawings", "Animals", "Tattoo"}},
    };
    for (const auto& [collection, expected] : answers) {
        ASSERT_TRUE(database->release(collection));
        // 0.05 s lets the step queued after an answer, which includes moving Simple Drawings to
        // the front, run before the checks.
        advance(0.05);
        EXPECT_EQ(titlesOf(page->categoryArray), expected) << "after " << collection.toStdString();
        EXPECT_EQ(chipTitles(page), expected);
        EXPECT_EQ(page->categoryTableView()->numberOfRows(0), expected.size());
        // The progress indicator hides as soon as the first category is on screen, not when the
        // last read ends.
        EXPECT_FALSE(ProgressHUD::isVisible()) << "a category is on screen";
    }
}

// With one drawing in each of the nine collections, the final order is Simple Drawings first and
// the rest alphabetical.
TEST_F(CatalogueTest, AllNineCategoriesEndInTheirFixedOrder)
{
    for (const FirebaseManager::Collection& collection : FirebaseManager::drawingCollections())
        database->setReply(collection.name, Reply::documents(documentMaps(1, collection.name)));
    PictureViewController* page = pushCatalogue();
    advance(0.1);
    EXPECT_EQ(titlesOf(page->categoryArray),
              (QStringList{"Simple Drawings", "Animals", "Anime Characters", "Buildings", "Colorful", "Doodles",
                           "Face Objects", "Flowers", "Tattoo"}));
}

TEST_F(CatalogueTest, TheSimpleDrawingsMoveWaitsForTheNextTurnAndAnAnswerInBetweenSortsAgain)
{
    database->setHoldReplies(true);
    for (const QString& name : {"Simple Drawings", "Buildings"})
        database->setReply(name, Reply::documents(documentMaps(1, name)));
    PictureViewController* page = pushCatalogue();

    // Both answers are released before the clock runs, so they are handled in one turn. Each sort
    // by title would put Buildings first, and only the later move brings Simple Drawings back to
    // the front.
    database->release("Simple Drawings");
    database->release("Buildings");
    // Both answers come in the same turn: each sorts by title, the moves follow.
    clock.runPending();
    EXPECT_EQ(titlesOf(page->categoryArray), (QStringList{"Simple Drawings", "Buildings"}));
}

// When every read fails the indicator goes, no reads stay pending and no next date is stored. The
// cached Animals still shows, and a single error banner says nothing loaded.
TEST_F(CatalogueTest, ARefreshWhoseReadsAllFailKeepsNoDateShowsTheCacheAndTellsTheUser)
{
    for (const FirebaseManager::Collection& collection : FirebaseManager::drawingCollections())
        database->setReply(collection.name, Reply::failure("offline"));
    database->setReply("AI Draw Categories", Reply::failure("offline"));
    // What an earlier refresh left behind.
    UserDefaults::standard().setObject(cachedDocuments(3, "cat"), keyText(DefaultsKey::KANIMALS));

    PictureViewController* page = pushCatalogue();
    advance(0.1);

    EXPECT_FALSE(ProgressHUD::isVisible());
    EXPECT_EQ(page->pendingCloudReads(), 0);
    EXPECT_FALSE(UserDefaultsData::getDate(DefaultsKey::KLOCALDATASTOREDATE).has_value())
        << "the next page made tries the cloud again";
    EXPECT_EQ(titlesOf(page->categoryArray), QStringList{"Animals"});
    EXPECT_EQ(bannerBodies(), QStringList{PictureViewController::kNothingLoadedMessage});
    EXPECT_EQ(banners.first().theme, Banner::Theme::Error);

    // The next page refreshes from the cloud again, and succeeds this time.
    database->setReply("Doodles", Reply::documents(documentMaps(1, "doodle")));
    database->setReply("Animals", Reply::documents(documentMaps(1, "cat")));
    const qsizetype before = database->requests().size();
    PictureViewController* next = pushCatalogue();
    advance(0.1);
    EXPECT_EQ(database->requests().size(), before + 10);
    EXPECT_EQ(titlesOf(next->categoryArray), (QStringList{"Animals", "Doodles"}));
    EXPECT_TRUE(UserDefaultsData::getDate(DefaultsKey::KLOCALDATASTOREDATE).has_value());
}

// Nine reads are pending because the AI categories are not counted. The indicator stays until the
// last of the nine answers, even though every answer is empty; then the page shows no rows and the
// nothing-loaded banner.
TEST_F(CatalogueTest, TheIndicatorGoesWhenTheLastReadAnswersEvenIfNothingCame)
{
    database->setHoldReplies(true);
    PictureViewController* page = pushCatalogue();
    EXPECT_EQ(page->pendingCloudReads(), 9);
    for (const FirebaseManager::Collection& collection : FirebaseManager::drawingCollections()) {
        EXPECT_TRUE(ProgressHUD::isVisible()) << "before " << collection.name.toStdString();
        database->release(collection.name, Reply::documents({}));
        clock.runPending();
    }
    EXPECT_FALSE(ProgressHUD::isVisible());
    EXPECT_TRUE(page->categoryArray.isEmpty()) << "empty cached lists bring no rows either";
    EXPECT_EQ(bannerBodies(), QStringList{PictureViewController::kNothingLoadedMessage});
}

TEST_F(CatalogueTest, APageThatGoesAwayDuringTheLoadTakesTheIndicatorWithIt)
{
    database->setHoldReplies(true);
    database->setReply("Animals", Reply::documents(documentMaps(1, "cat")));
    auto* page = pushCatalogue();
    EXPECT_TRUE(ProgressHUD::isVisible());
    // The page is popped while its read is held. Sending the posted DeferredDelete events deletes
    // it at once, and the indicator must go with it.
    navigation->popToRootViewController(false);
    advance(0.05);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ProgressHUD::isVisible());
    // The answer for the gone page is dropped, but the cache is still written.
    database->release("Animals");
    clock.runPending();
    EXPECT_TRUE(UserDefaultsData::getDictionaryArray(DefaultsKey::KANIMALS).has_value());
    (void)page;
}

// A real REST client talks to a server that sends its answer slowly. The indicator must stay up to
// one second before the client's deadline and be gone 0.1 s after it, with the nothing-loaded
// banner shown.
TEST_F(CatalogueTest, AServerThatTricklesCannotHoldTheIndicatorPastTheDeadline)
{
    LocalHttpServer server;
    server.setFallback(
        [](const LocalHttpServer::Request&) { return LocalHttpServer::trickle("{\"documents\": []}", 1000); });
    DocumentDatabaseRest::Options options;
    options.baseUrl = server.baseUrl();
    options.projectId = "demo-project";
    FirebaseManager::shared().database = std::make_shared<DocumentDatabaseRest>(options);

    pushCatalogue();
    ASSERT_TRUE(server.waitForRequests(1));
    advance(options.deadlineSeconds - 1);
    EXPECT_TRUE(ProgressHUD::isVisible());

    advance(1.1);
    EXPECT_FALSE(ProgressHUD::isVisible());
    EXPECT_EQ(bannerBodies(), QStringList{PictureViewController::kNothingLoadedMessage});
}

// ---- rebuild from the cache ------------------------------------------------

TEST_F(CatalogueTest, TheCacheRebuildsInItsFixedOrderWithoutTheIndicator)
{
    struct Stored {
        DefaultsKey key;
        QVariant value;
    };
    // Cache entries of several shapes. A non-list value (Buildings) yields no category, while an
    // empty list (Doodles) and a list with no valid drawing (Flowers) each yield a title with no
    // drawings.
    const QList<Stored> stored{
        {DefaultsKey::KTATTOO, cachedDocuments(4, "tattoo")},
        {DefaultsKey::KANIMALS, cachedDocuments(2, "cat")},
        {DefaultsKey::KSIMPLEDRAWING, cachedDocuments(7, "simple")},
        {DefaultsKey::KDOODLES, QVariantList()}, // an empty collection: a title with an empty strip
        {DefaultsKey::KFLOWERS, QVariantList{QVariantMap{{"url", "x"}, {"no", 3}}}}, // no valid drawing
        {DefaultsKey::KBUILDINGS, QStringLiteral("not a list")},
    };
    for (const Stored& s : stored)
        UserDefaults::standard().setObject(s.value, keyText(s.key));
    // A date one day ahead keeps the cloud out, so the page is built from the cache alone.
    UserDefaults::standard().setObject(MainQueue::now().addDays(1), kDateKey);

    PictureViewController* page = pushCatalogue();

    EXPECT_FALSE(ProgressHUD::isVisible());
    EXPECT_EQ(titlesOf(page->categoryArray),
              (QStringList{"Simple Drawings", "Animals", "Doodles", "Flowers", "Tattoo"}));
    // Drawing counts in the order of the titles above: Simple 7, Animals 2, Doodles 0, Flowers 0,
    // Tattoo 4.
    const QList<int> drawings{7, 2, 0, 0, 4};
    for (int i = 0; i < drawings.size(); ++i)
        EXPECT_EQ(page->categoryArray.at(i)->drawingArray.size(), drawings.at(i)) << i;
    EXPECT_EQ(page->categoryTableView()->numberOfRows(0), 5);

    // Cached drawings are in numeric order of "no".
    UserDefaults::standard().setObject(QVariantList{QVariantMap{{"url", "ten"}, {"no", "10"}},
                                                    QVariantMap{{"url", "nine"}, {"no", "9"}},
                                                    QVariantMap{{"url", "one"}, {"no", "1"}}},
                                       keyText(DefaultsKey::KCOLORFUL));
    // The rebuild places Colorful third, after Simple Drawings and Animals, because of the fixed
    // order.
    page->loadCatalogueFromCache();
    const CategoryModelPtr colorful = page->categoryArray.at(2);
    ASSERT_EQ(colorful->title, "Colorful");
    EXPECT_EQ(colorful->drawingArray.at(0)->url, "one");
    EXPECT_EQ(colorful->drawingArray.at(2)->url, "ten");
}

// After `reload` the collections are read back from the file, as on a later launch. The event
// filter notes how many categories exist at each paint; a first paint with 0 shows that the page
// was drawn before any category was decoded.
TEST_F(CatalogueTest, ThePageIsPaintedBeforeTheCacheIsDecodedOneCategoryAtATime)
{
    for (const DefaultsKey key : {DefaultsKey::KANIMALS, DefaultsKey::KFLOWERS, DefaultsKey::KTATTOO})
        UserDefaults::standard().setObject(cachedDocuments(3, keyText(key)), keyText(key));
    UserDefaults::standard().setObject(MainQueue::now().addDays(1), kDateKey);
    // What a later launch sees: the collections still in the file.
    UserDefaults::standard().reload();

    // Notes what was decoded each time the page paints.
    class PaintLog : public QObject {
    public:
        QList<int> categoriesAtPaint;
        PictureViewController* page = nullptr;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                categoriesAtPaint << int(page->categoryArray.size());
            // Returns false so the paint still reaches the page; the filter only observes.
            return false;
        }
    } log;
    auto* page = new PictureViewController;
    log.page = page;
    page->installEventFilter(&log);
    push(page);
    ASSERT_TRUE(waitFor([&] { return !page->isDecodingCache(); }));

    ASSERT_FALSE(log.categoriesAtPaint.isEmpty()) << "the page was never painted";
    EXPECT_EQ(log.categoriesAtPaint.first(), 0) << "the first frame waited for the cache";
    EXPECT_EQ(titlesOf(page->categoryArray), (QStringList{"Animals", "Flowers", "Tattoo"}));
    EXPECT_EQ(page->categoryTableView()->numberOfRows(0), 3);
    EXPECT_FALSE(ProgressHUD::isVisible());
}

// ---- rows and chips --------------------------------------------------------

struct StripCase {
    const char* name;
    bool tablet;
    int drawings;
    int shown;
};

inline void PrintTo(const StripCase& c, std::ostream* os)
{
    *os << c.name;
}

class StripCountTest : public CatalogueTest, public ::testing::WithParamInterface<StripCase> {};

// A row shows at most 5 drawings on a phone and 8 on a tablet, fewer when the category has fewer.
// Every item is 135×135.
TEST_P(StripCountTest, ARowShowsTheFirstDrawingsUpToTheDeviceLimit)
{
    const StripCase& c = GetParam();
    makeWindow(c.tablet ? DeviceProfile::tablet() : DeviceProfile::phone());
    DrawingCategoryListingTableViewCell cell;
    // The row is as wide as the device's screen and as tall as a catalogue row.
    cell.resize(int(Device::current().screenSize.width()), int(DrawingCategoryListingTableViewCell::kRowHeight));
    EXPECT_EQ(cell.numberOfItemsInSection(cell.categoryCollectionView(), 0), 0) << "no category yet";
    cell.configureCategory(category("Animals", c.drawings));
    EXPECT_EQ(cell.categoryCollectionView()->numberOfItemsInSection(0), c.shown);
    EXPECT_EQ(cell.categoryTitleLabel()->text(), "Animals");
    EXPECT_EQ(cell.sizeForItemAt(cell.categoryCollectionView(), nullptr, IndexPath::forItem(0)), QSizeF(135, 135));
}

INSTANTIATE_TEST_SUITE_P(Devices, StripCountTest,
                         ::testing::Values(StripCase{"PhoneFew", false, 3, 3}, StripCase{"PhoneMany", false, 20, 5},
                                           StripCase{"TabletFew", true, 3, 3}, StripCase{"TabletMany", true, 20, 8}),
                         CaseName());

// A chip is as wide as its title in Inter-Medium 15, rounded up, plus 20, and always 32 high.
TEST_F(CatalogueTest, AChipIsItsTitleWidthPlusTwentyByThirtyTwo)
{
    const QFontMetricsF metrics(Assets::font("Inter-Medium", 15));
    for (const QString& title : {QStringLiteral("Simple Drawings"), QStringLiteral("Tattoo")}) {
        const QSizeF size = DrawingCategoryCollectionViewCell::chipSize(title);
        EXPECT_DOUBLE_EQ(size.width(), std::ceil(metrics.horizontalAdvance(title)) + 20) << title.toStdString();
        EXPECT_DOUBLE_EQ(size.height(), 32);
    }
}

TEST_F(CatalogueTest, AChipOpensTheDetailWithTheWholeCatalogueAndOnlyThatCategorySelected)
{
    // The date is ahead, so the page uses the cache, where Simple Drawings, Animals and Tattoo sit
    // at positions 0, 1 and 2.
    UserDefaults::standard().setObject(MainQueue::now().addDays(1), kDateKey);
    for (DefaultsKey key : {DefaultsKey::KSIMPLEDRAWING, DefaultsKey::KANIMALS, DefaultsKey::KTATTOO})
        UserDefaults::standard().setObject(cachedDocuments(3, keyText(key)), keyText(key));
    PictureViewController* page = pushCatalogue();
    // A flag left from an earlier visit must be cleared when the chip at position 1 (Animals) is
    // chosen.
    page->categoryArray.first()->isSelected = true; // left over from an earlier visit

    page->didSelectItemAt(page->categoryCollectionView(), IndexPath::forItem(1));
    advance(0.5);
    auto* detail = qobject_cast<DrawingCategoryDetailViewController*>(top());
    ASSERT_TRUE(detail) << className(top()).toStdString();
    // The detail gets the same shared category objects, so flags set there are visible on this
    // page as well.
    EXPECT_EQ(detail->categoryArray, page->categoryArray) << "the same shared objects";
    EXPECT_EQ(selectedTitles(detail->categoryArray), QStringList{"Animals"});

    // Back on the catalogue the flag is cleared.
    navigation->popViewController(false);
    advance(0.1);
    // Leaving the detail clears the flag on the shared objects.
    EXPECT_TRUE(selectedTitles(page->categoryArray).isEmpty());
}

// Row 2 is Tattoo. Twenty drawings are cached but the row shows 5, and its see-all button selects
// Tattoo alone, just as its chip would.
TEST_F(CatalogueTest, ARowsSeeAllButtonActsLikeItsChip)
{
    UserDefaults::standard().setObject(MainQueue::now().addDays(1), kDateKey);
    for (DefaultsKey key : {DefaultsKey::KSIMPLEDRAWING, DefaultsKey::KANIMALS, DefaultsKey::KTATTOO})
        UserDefaults::standard().setObject(cachedDocuments(20, keyText(key)), keyText(key));
    PictureViewController* page = pushCatalogue();
    page->categoryTableView()->layoutIfNeeded();

    auto* row = qobject_cast<DrawingCategoryListingTableViewCell*>(
        page->categoryTableView()->cellForRowAt(IndexPath::forRow(2)));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->categoryCollectionView()->numberOfItemsInSection(0), 5);
    row->seeAllButton()->click();
    advance(0.5);
    auto* detail = qobject_cast<DrawingCategoryDetailViewController*>(top());
    ASSERT_TRUE(detail);
    EXPECT_EQ(selectedTitles(detail->categoryArray), QStringList{"Tattoo"});
}

// A desktop wheel over the chips or a picture row scrolls that row (Shift
// and a sideways swipe too); at the row's end, and beside the rows, the
// page takes it.
TEST_F(CatalogueTest, TheWheelScrollsTheRowUnderThePointer)
{
    UserDefaults::standard().setObject(MainQueue::now().addDays(1), kDateKey);
    for (const FirebaseManager::Collection& collection : FirebaseManager::drawingCollections())
        UserDefaults::standard().setObject(cachedDocuments(20, collection.name), keyText(collection.key));
    PictureViewController* page = pushCatalogue();
    advance(1.0);
    TableView* table = page->categoryTableView();
    table->layoutIfNeeded();
    auto* row = qobject_cast<DrawingCategoryListingTableViewCell*>(table->cellForRowAt(IndexPath::forRow(0)));
    ASSERT_TRUE(row);
    CollectionView* pictures = row->categoryCollectionView();
    CollectionView* chips = page->categoryCollectionView();

    struct Step {
        const char* name;
        CollectionView* under;
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        QPoint pixels;
    };
    // Each step must move the row under the pointer to the right while the table stays at its
    // origin. The steps cover a plain wheel on the chips and on a picture row, Shift with the
    // wheel, and a sideways swipe with pixel deltas.
    for (const Step& step :
         {Step{"wheel over the chips", chips, {0, -120}, Qt::NoModifier, {}},
          Step{"wheel over a picture row", pictures, {0, -120}, Qt::NoModifier, {}},
          Step{"shift and wheel over a picture row", pictures, {0, -120}, Qt::ShiftModifier, {}},
          Step{"a sideways swipe over a picture row", pictures, {-60, 0}, Qt::NoModifier, {-30, 0}}}) {
        SCOPED_TRACE(step.name);
        const double before = step.under->contentOffset().x();
        EXPECT_TRUE(DesktopInput::wheel(step.under->viewport(), step.angle, step.modifiers, step.pixels));
        advance(0.5);
        EXPECT_GT(step.under->contentOffset().x(), before);
        EXPECT_EQ(table->contentOffset(), QPointF(0, 0)) << "the page stays";
    }

    // The row's start is the page's: wheel up there is left to the table.
    pictures->setContentOffset(QPointF(0, 0), false);
    // `wheel` reports whether the event was taken. At the row's start a wheel up is not taken by
    // the row and is left to the table, while a wheel over the table scrolls the page down.
    EXPECT_FALSE(DesktopInput::wheel(pictures->viewport(), {0, 120}));
    EXPECT_TRUE(DesktopInput::wheel(table->viewport(), {0, -120}));
    advance(0.5);
    EXPECT_GT(table->contentOffset().y(), 0);
}

TEST_F(CatalogueTest, ADrawingOfARowOpensThePreviewWithOnlyThatDrawingSelected)
{
    UserDefaults::standard().setObject(MainQueue::now().addDays(1), kDateKey);
    UserDefaults::standard().setObject(cachedDocuments(6, "cat"), keyText(DefaultsKey::KANIMALS));
    PictureViewController* page = pushCatalogue();
    page->categoryTableView()->layoutIfNeeded();
    const CategoryModelPtr animals = page->categoryArray.first();
    // A selection left from an earlier visit must be cleared when another drawing is opened.
    animals->drawingArray.at(0)->isSelected = true; // from an earlier visit

    auto* row = qobject_cast<DrawingCategoryListingTableViewCell*>(
        page->categoryTableView()->cellForRowAt(IndexPath::forRow(0)));
    ASSERT_TRUE(row);
    // Choosing item 2 opens the preview for this same category, with no art models, and only
    // drawing 2 marked selected.
    row->didSelectItemAt(row->categoryCollectionView(), IndexPath::forItem(2));
    advance(0.5);
    auto* preview = qobject_cast<DrawingCategoryDetailShowViewController*>(top());
    ASSERT_TRUE(preview) << className(top()).toStdString();
    EXPECT_EQ(preview->categoryModel, animals);
    EXPECT_FALSE(preview->rodaruArtModel);
    EXPECT_FALSE(preview->rodaruArtDatabaseModel);
    EXPECT_EQ(selectedDrawings(animals), QList<int>{2});
}

// ---- the AI shortcut ------------------------------------------------------

} // namespace

namespace drawingtabtest {
// Stands in for the tab frame: only its class name matters to the shortcut.
class CustomTabBarViewController : public ViewController {
    Q_OBJECT
};
// Same shape as the tab frame, but a different class name, so the shortcut must ignore it. Both
// classes use Q_OBJECT, which is why this file includes its own moc output at the end.
class OtherFrameViewController : public ViewController {
    Q_OBJECT
};
} // namespace drawingtabtest

namespace {

// Each try builds a chain of frame, page container, drawing tab and catalogue page, then taps the
// AI shortcut. The handler is called only when the frame is the CustomTabBarViewController, and
// never for a page that sits in no frame.
TEST_F(CatalogueTest, TheAIShortcutAsksTheTabFrameFourParentsUpAndNothingElse)
{
    QList<ViewController*> asked;
    // Records every frame the shortcut hands over, so the test can count the calls.
    setOpenAITabHandler([&asked](ViewController* frame) { asked.append(frame); });

    auto tryFrame = [&](ViewController* frame) {
        auto* tabContainer = new PageContainer;
        frame->addChildViewController(tabContainer);
        auto* drawingTab = new DrawingViewController;
        tabContainer->setup({drawingTab});
        drawingTab->loadViewIfNeeded();
        auto* page = qobject_cast<PictureViewController*>(drawingTab->viewControllerList().first());
        page->loadViewIfNeeded();
        page->didTapOnButtonOpenAITab();
    };

    drawingtabtest::CustomTabBarViewController tabFrame;
    tryFrame(&tabFrame);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first(), &tabFrame);

    drawingtabtest::OtherFrameViewController other;
    tryFrame(&other);
    EXPECT_EQ(asked.size(), 1) << "a frame of another class is left alone";

    // A page that is not inside a tab frame at all.
    auto* lonePage = new PictureViewController;
    push(lonePage);
    lonePage->didTapOnButtonOpenAITab();
    EXPECT_EQ(asked.size(), 1);
    // Clears the handler so later tests do not record into this test's list.
    setOpenAITabHandler({});
}

} // namespace

#include "CatalogueTest.moc"
