/*
 * Tests the AI drawing category list screen. They cover where its categories come from (the cached
 * documents in user defaults, or else the cloud collection read under the progress indicator), how
 * those are filtered and ordered, card sizes per device, the tap flow, and the history button and
 * helper. Each test writes documents with document() through cache() or scripts the database
 * double, then pushes a fresh AIDrawViewController with showList(). It checks the screen's
 * category array, its grid cells, the HUD and the double's request log.
 */
#include "AIDrawTestSupport.h"

#include "ai_drawing/AIDrawEnterPromptViewController.h"
#include "ai_drawing/AIDrawHistoryViewController.h"
#include "ai_drawing/AIDrawTypeCollectionViewCell.h"
#include "ai_drawing/AIDrawViewController.h"
#include "core/DefaultsKey.h"
#include "core/FirebaseManager.h"
#include "platform/base/Device.h"
#include "platform/services/DocumentDatabaseDouble.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"

namespace {

const QString kCollection = QStringLiteral("AI Draw Categories");
const QString kPicture = QStringLiteral("qrc:/catalogue/ai-categories/anime.png");

// An invalid `no` leaves the field out, which gives a document without a number. `url` defaults to
// a bundled resource picture but can be any variant, such as a number.
QVariantMap document(const QVariant& no, const QString& title, const QVariant& url = kPicture)
{
    QVariantMap fields{{"title", title}, {"url", url}};
    if (no.isValid())
        fields.insert("no", no);
    return fields;
}

void cache(const QList<QVariantMap>& documents)
{
    QVariantList list;
    for (const QVariantMap& fields : documents)
        list << fields;
    // Stored as a list of maps under the category key, the place the screen reads its cache from.
    UserDefaults::standard().setObject(list, keyText(DefaultsKey::KAIDRAWCATEGORY));
}

QStringList titles(const QList<AIDrawCategoryModelPtr>& categories)
{
    QStringList out;
    for (const AIDrawCategoryModelPtr& category : categories)
        out << category->title;
    return out;
}

class CategoryListTest : public AIDrawScreenTest {
protected:
    DocumentDatabaseDouble& cloud()
    {
        // The static cast holds because SetUp installs a DocumentDatabaseDouble.
        return *std::static_pointer_cast<DocumentDatabaseDouble>(FirebaseManager::shared().database);
    }

    AIDrawViewController* showList()
    {
        auto* screen = new AIDrawViewController;
        push(screen);
        return screen;
    }

    // The card shown for an item (the grid lays out on the next pass).
    AIDrawTypeCollectionViewCell* card(AIDrawViewController* screen, int item)
    {
        screen->aiDrawCollectionView()->layoutIfNeeded();
        // cellForItemAt gives null for an item without a laid-out cell, and qobject_cast gives
        // null for another cell class.
        return qobject_cast<AIDrawTypeCollectionViewCell*>(
            screen->aiDrawCollectionView()->cellForItemAt(IndexPath::forItem(item)));
    }
};

TEST_F(CategoryListTest, CachedCategoriesComeInNumberOrderWithoutReadingTheCloud)
{
    // Numbers sort numerically, not as text: "2", "2", "10", not "10" before "2". The "x" document
    // sorts before 2. The document without a number and the one whose url is 5 are dropped.
    cache({document("10", "Ten"), document("2", "Two"), document("x", "Not a number"),
           document(QVariant(), "No number"), document("1", "Address not text", QVariant(5)),
           document("2", "Second two")});
    AIDrawViewController* screen = showList();

    // Equal numbers keep the order of the cache; invalid documents are left out.
    EXPECT_EQ(titles(screen->aiDrawCategoryArray), (QStringList{"Not a number", "Two", "Second two", "Ten"}));
    // With a cache present, no request reaches the database double.
    EXPECT_TRUE(cloud().requests().isEmpty());
    EXPECT_FALSE(ProgressHUD::isVisible());
    // The grid shows exactly the four documents left after filtering.
    EXPECT_EQ(screen->aiDrawCollectionView()->numberOfItemsInSection(0), 4);
    AIDrawTypeCollectionViewCell* first = card(screen, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->aiDrawLabel()->text(), QStringLiteral("Not a number"));
}

TEST_F(CategoryListTest, AnEmptyCacheIsAnEmptyListAndNoCloudRead)
{
    cache({});
    AIDrawViewController* screen = showList();
    EXPECT_TRUE(screen->aiDrawCategoryArray.isEmpty());
    EXPECT_TRUE(cloud().requests().isEmpty());
    EXPECT_FALSE(ProgressHUD::isVisible());
}

TEST_F(CategoryListTest, WithoutACacheTheCloudIsReadUnderTheIndicatorAndCached)
{
    // Holding the reply keeps the indicator up, so it can be checked before the data arrives.
    cloud().setHoldReplies(true);
    cloud().setReply(kCollection,
                     DocumentDatabaseDouble::Reply::documents({document("3", "Three"), document("1", "One")}));
    AIDrawViewController* screen = showList();
    EXPECT_TRUE(ProgressHUD::isVisible());
    EXPECT_EQ(cloud().requests(), QStringList{kCollection});

    ASSERT_TRUE(cloud().release(kCollection));
    // The released reply is handled on the manual clock, so time must move on before the list is
    // checked.
    advance(0.1);
    EXPECT_FALSE(ProgressHUD::isVisible());
    // The cloud gave 3 then 1; sorting by number gives One, Three.
    EXPECT_EQ(titles(screen->aiDrawCategoryArray), (QStringList{"One", "Three"}));
    // The next launch reads the cache instead.
    const auto cached = FirebaseManager::cachedAIDrawCategories();
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(titles(*cached), (QStringList{"One", "Three"}));
}

TEST_F(CategoryListTest, ACloudErrorGivesAnEmptyListAndClosesTheIndicator)
{
    // This reply is not held, so it arrives with the first advance.
    cloud().setReply(kCollection, DocumentDatabaseDouble::Reply::failure("permission denied"));
    AIDrawViewController* screen = showList();
    advance(0.1);
    EXPECT_FALSE(ProgressHUD::isVisible());
    EXPECT_TRUE(screen->aiDrawCategoryArray.isEmpty());
    // A failed read shows no banner.
    EXPECT_TRUE(banners.isEmpty());
}

// Changes only the width and keeps the rest of the profile.
DeviceProfile withWidth(DeviceProfile device, double width)
{
    device.screenSize.setWidth(width);
    return device;
}

TEST_F(CategoryListTest, CardSizesFollowTheDevice)
{
    struct SizeCase {
        DeviceProfile device;
        QSizeF category;
        QSizeF history;
    };
    // Category cards keep a fixed height per device kind: 218 on phones, 300 on tablets. History
    // cards share the width and are 1.5× as tall: 163.5 → 245.25, 171 → 256.5, 320 → 480 and 252 →
    // 378.
    const SizeCase cases[] = {
        {withWidth(DeviceProfile::phone(), 375), {163.5, 218}, {163.5, 245.25}},
        {DeviceProfile::phone(), {171, 218}, {171, 256.5}},
        {withWidth(DeviceProfile::tablet(), 1024), {320, 300}, {320, 480}},
        {DeviceProfile::tablet(), {252, 300}, {252, 378}},
    };
    for (const SizeCase& c : cases) {
        // Labels each failure with the device model and width.
        const QString name = c.device.model + " " + QString::number(c.device.screenSize.width());
        Device::setCurrent(c.device);
        EXPECT_EQ(AIDrawViewController::itemSize(), c.category) << name.toStdString();
        EXPECT_EQ(AIDrawHistoryViewController::itemSize(), c.history) << name.toStdString();
    }
    // The grid really uses them: two cards a row on a phone, three on a tablet.
    for (const DeviceProfile& device : {DeviceProfile::phone(), DeviceProfile::tablet()}) {
        // A new window per device, with the cache written after it, so each pass builds its grid
        // for that device.
        makeWindow(device);
        cache({document("1", "A"), document("2", "B"), document("3", "C")});
        AIDrawViewController* screen = showList();
        screen->aiDrawCollectionView()->layoutIfNeeded();
        const auto first = screen->aiDrawCollectionView()->layoutAttributesForItemAt(IndexPath::forItem(0));
        const auto third = screen->aiDrawCollectionView()->layoutAttributesForItemAt(IndexPath::forItem(2));
        ASSERT_TRUE(first && third);
        EXPECT_EQ(first->size(), AIDrawViewController::itemSize());
        // The third card shares the first card's row only when three fit across, which is true on
        // a tablet and false on a phone.
        EXPECT_EQ(third->frame.top() == first->frame.top(), device.isTablet()) << device.model.toStdString();
    }
}

TEST_F(CategoryListTest, TapMarksTheCardCountsAndOpensThePromptASecondLater)
{
    struct TapCase {
        std::optional<qint64> stored;
        qint64 after;
    };
    // The counter starts at 1 when nothing is stored, and goes from 4 to 5 when 4 is stored.
    for (const TapCase& c : {TapCase{std::nullopt, 1}, TapCase{4, 5}}) {
        // A fresh data folder per pass, so the first pass starts with no stored count.
        TempHome fresh;
        if (c.stored)
            UserDefaults::standard().setInteger(*c.stored, keyText(DefaultsKey::KCHANGECATEGORYCOUNT));
        cache({document("1", "Anime"), document("2", "Sketch"), document("3", "Tattoo")});
        AIDrawViewController* screen = showList();

        screen->didSelectItemAt(screen->aiDrawCollectionView(), IndexPath::forItem(1));
        EXPECT_EQ(UserDefaultsData::getInt(DefaultsKey::KCHANGECATEGORYCOUNT), c.after);
        EXPECT_TRUE(ProgressHUD::isVisible());
        // Only the tapped card gets a border of 2; the others keep 0.
        EXPECT_EQ(card(screen, 1)->shadowView()->borderWidth(), 2);
        EXPECT_EQ(card(screen, 0)->shadowView()->borderWidth(), 0);

        // At 0.95 s the prompt is not open yet. The next 0.1 s crosses the one-second mark and
        // hides the HUD, and 0.5 s more lets the push finish.
        advance(0.95);
        EXPECT_EQ(top(), screen) << "opened before the second was up";
        advance(0.1);
        EXPECT_FALSE(ProgressHUD::isVisible());
        advance(0.5);
        auto* prompt = qobject_cast<AIDrawEnterPromptViewController*>(top());
        ASSERT_NE(prompt, nullptr);
        // The prompt receives the same model object as the tapped item, not a copy.
        EXPECT_EQ(prompt->aiDrawCategoryModel, screen->aiDrawCategoryArray.at(1));

        // Coming back shows no card marked.
        navigation->popViewController(false);
        advance(0.1);
        for (const AIDrawCategoryModelPtr& category : screen->aiDrawCategoryArray)
            EXPECT_FALSE(category->isSelected);
        EXPECT_EQ(card(screen, 1)->shadowView()->borderWidth(), 0);
        // Returning to the root leaves the stack empty for the next pass.
        navigation->popToRootViewController(false);
        advance(0.1);
    }
}

TEST_F(CategoryListTest, CardStopsItsSpinnerOnlyWhenThePictureArrives)
{
    // A url that is not an address gives a picture that never loads.
    cache({document("1", "Anime"), document("2", "Broken", QStringLiteral("not an address"))});
    AIDrawViewController* screen = showList();
    AIDrawTypeCollectionViewCell* loaded = card(screen, 0);
    AIDrawTypeCollectionViewCell* broken = card(screen, 1);
    ASSERT_TRUE(loaded && broken);
    // The picture arrives asynchronously, so the real event loop runs until the image is set.
    ASSERT_TRUE(waitFor([&] { return !loaded->aiDrawImageView()->image().isNull(); }));
    advance(0.1);
    EXPECT_FALSE(loaded->activityIndicatorView()->isAnimating());
    // The broken card keeps spinning, with no image.
    EXPECT_TRUE(broken->activityIndicatorView()->isAnimating());
    EXPECT_TRUE(broken->aiDrawImageView()->image().isNull());
}

TEST_F(CategoryListTest, HistoryButtonPushesTheHistory)
{
    cache({});
    AIDrawViewController* screen = showList();
    screen->historyButton()->click();
    advance(0.6);
    EXPECT_EQ(className(top()), QStringLiteral("AIDrawHistoryViewController"));
}

TEST_F(CategoryListTest, HistoryHelperNeedsANavigationStackAndTheScreen)
{
    // Without a navigation controller nothing is shown.
    ViewController loose;
    // The loose screen has no navigation controller, so nothing is pushed onto the window's stack.
    pushAIDrawHistory(&loose);
    advance(0.6);
    EXPECT_EQ(top(), root);

    // A storyboard without the history screen gives nothing to push.
    pushAIDrawHistory(root, QStringLiteral("Main"));
    advance(0.6);
    EXPECT_EQ(top(), root);

    // The default storyboard holds the history screen, since SetUp registered the AI drawing
    // screens.
    pushAIDrawHistory(root);
    advance(0.6);
    EXPECT_EQ(className(top()), QStringLiteral("AIDrawHistoryViewController"));
}

} // namespace
