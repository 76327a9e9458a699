// The picture preview: what it shows for each kind of input, its two
// counted actions, the rewarded advert before a catalogue drawing, and a
// continue that cannot open the tracing screen twice.
#include "DrawingTabTestSupport.h"

#include "core/AdManager.h"
#include "core/ArtGeneratorModel.h"
#include "core/CommonNavigator.h"
#include "core/DefaultsKey.h"
#include "core/history_store/RodaruArtDatabaseModel.h"
#include "platform/storage/UserDefaults.h"
#include "support/DesktopInput.h"
#include "tracing/drawing_tab/DrawingCategoryDetailShowViewController.h"
#include "tracing/drawing_tab/DrawingLearnHowToDoViewController.h"

namespace {

using Tracing = drawingtabtest::DrawingMainViewController;

// Builds a generated art model from JSON. "url" is added only when an address is given, so the
// no-address case passes an empty object.
ArtGeneratorModelPtr generated(std::optional<QString> url)
{
    nlohmann::json data = nlohmann::json::object();
    if (url)
        data["url"] = url->toStdString();
    return std::make_shared<ArtGeneratorModel>(data);
}

// A history entry with a fixed id and title. Its src may be left empty to test a missing picture.
RodaruArtDatabaseModelPtr history(std::optional<QString> src)
{
    auto entry = std::make_shared<RodaruArtDatabaseModel>();
    entry->id = QStringLiteral("1700000000");
    entry->src = std::move(src);
    entry->title = QStringLiteral("a cat");
    return entry;
}

// Reads the stored show count, or -1 when the key was never written, so an unset count is told
// apart from zero.
qint64 showCount()
{
    return UserDefaultsData::getInt(DefaultsKey::KCATEGORYDETAILSHOWCOUNT).value_or(-1);
}

class PreviewTest : public DrawingTabTest {
public:
    // Opens the preview from the root through the common navigator and lets 0.5 s pass. Returns
    // the preview, or null if another screen ended on top.
    DrawingCategoryDetailShowViewController* openPreview(CategoryModelPtr category, ArtGeneratorModelPtr art = nullptr,
                                                         RodaruArtDatabaseModelPtr entry = nullptr)
    {
        commonNavigator().openCategoryDetailShow(std::move(category), std::move(art), std::move(entry), root);
        advance(0.5);
        return qobject_cast<DrawingCategoryDetailShowViewController*>(top());
    }
    // A category whose n-th drawing (from 0) is selected.
    static CategoryModelPtr withSelected(int n)
    {
        // Four drawings numbered from 1. A negative n leaves all of them unselected.
        CategoryModelPtr c = category("Flowers", 4);
        if (n >= 0)
            c->drawingArray.at(n)->isSelected = true;
        return c;
    }
    Tracing* tracingOnTop() const { return qobject_cast<Tracing*>(top()); }
};

struct ShowCase {
    const char* name;
    std::function<DrawingCategoryDetailShowViewController*(PreviewTest*)> open;
    QString title;
    QString address;
};

TEST_F(PreviewTest, ShowsTheTitleAndPictureOfItsInput)
{
    // The category's selected drawing gives both title and picture, and a category without a
    // selection shows no picture. Generated and history inputs get their own titles. When a
    // category and a generated model are both given, the category wins. Index 1 maps to d2 because
    // drawings are numbered from 1.
    const QList<ShowCase> cases{
        {"category", [](PreviewTest* t) { return t->openPreview(withSelected(1)); }, "Flowers", "qrc:/test/d2.png"},
        {"category without selection", [](PreviewTest* t) { return t->openPreview(withSelected(-1)); }, "Flowers", ""},
        {"generated", [](PreviewTest* t) { return t->openPreview(nullptr, generated("qrc:/test/g.png")); }, "AI Draw",
         "qrc:/test/g.png"},
        {"generated without address", [](PreviewTest* t) { return t->openPreview(nullptr, generated(std::nullopt)); },
         "AI Draw", ""},
        {"history", [](PreviewTest* t) { return t->openPreview(nullptr, nullptr, history("qrc:/test/h.png")); },
         "AI Draw History", "qrc:/test/h.png"},
        {"category wins", [](PreviewTest* t) { return t->openPreview(withSelected(0), generated("qrc:/test/g.png")); },
         "Flowers", "qrc:/test/d1.png"},
    };
    for (const ShowCase& c : cases) {
        DrawingCategoryDetailShowViewController* preview = c.open(this);
        ASSERT_TRUE(preview) << c.name;
        EXPECT_EQ(preview->customNavigationBar()->Title(), c.title) << c.name;
        EXPECT_EQ(preview->selectedImageView()->address(), c.address) << c.name;
        // Back to the root so the next case opens a fresh preview.
        navigation->popToRootViewController(false);
        advance(0.1);
    }
}

// The learn button and continue each add one to the show count, so the count goes 1 and then 2.
TEST_F(PreviewTest, EachActionCountsOnceFromOne)
{
    DrawingCategoryDetailShowViewController* preview = openPreview(withSelected(0));
    ASSERT_TRUE(preview);
    // Checked before any clock advance, so the count must already be stored when the click
    // returns.
    preview->learnHowToDrawButton()->click();
    EXPECT_EQ(showCount(), 1);
    advance(0.5);
    auto* howTo = qobject_cast<DrawingLearnHowToDoViewController*>(top());
    ASSERT_TRUE(howTo);
    EXPECT_EQ(howTo->categoryModel, preview->categoryModel);
    navigation->popViewController(false);
    advance(0.1);

    preview->continueButton()->click();
    EXPECT_EQ(showCount(), 2);
}

TEST_F(PreviewTest, ContinueWithAdvertsOffOpensTheTracingScreenAtOnce)
{
    DrawingCategoryDetailShowViewController* preview = openPreview(withSelected(2));
    preview->continueButton()->click();
    advance(0.5);
    Tracing* tracing = tracingOnTop();
    ASSERT_TRUE(tracing);
    EXPECT_EQ(tracing->categoryModel, preview->categoryModel);
    // A catalogue drawing gives the tracing screen no image, and opening it sets the drawing
    // screen view count to one.
    EXPECT_FALSE(tracing->image);
    EXPECT_EQ(UserDefaultsData::getInt(DefaultsKey::KDRAWINGSCREENVIEWCOUNT), 1);
}

TEST_F(PreviewTest, EnterIsContinueAndEscapeIsBack)
{
    DrawingCategoryDetailShowViewController* preview = openPreview(withSelected(2));
    // Return acts as continue and Escape as back, sent to the window rather than to a button.
    DesktopInput::pressKey(window, Qt::Key_Return);
    advance(0.5);
    Tracing* tracing = tracingOnTop();
    ASSERT_TRUE(tracing);
    EXPECT_EQ(tracing->categoryModel, preview->categoryModel);

    navigation->popViewController(false);
    advance(0.5);
    ASSERT_EQ(top(), preview);
    DesktopInput::pressKey(window, Qt::Key_Escape);
    advance(0.5);
    EXPECT_EQ(top(), root);
}

TEST_F(PreviewTest, ALoadedAdvertComesFirstAndTheTracingScreenOpensWhenItCloses)
{
    // With adverts on and a rewarded advert loaded, continue on a catalogue drawing shows the
    // advert first.
    setAdvertsFlag(true);
    std::shared_ptr<ScriptedAd> advert = loadAdvert(FullScreenAd::Kind::Rewarded);
    DrawingCategoryDetailShowViewController* preview = openPreview(withSelected(0));
    preview->continueButton()->click();
    advance(0.5);
    EXPECT_EQ(advert->presentCount, 1);
    EXPECT_EQ(Tracing::made, 0);
    // While the advert is up the preview reports that it is continuing, and no tracing screen
    // exists yet.
    EXPECT_TRUE(preview->isContinuing());

    // Impatient taps while the advert is up change nothing.
    preview->continueButton()->click();
    preview->continueButton()->click();
    // The extra taps neither present the advert again nor add to the show count.
    EXPECT_EQ(advert->presentCount, 1);
    EXPECT_EQ(showCount(), 1);

    // Dismissing the advert lets the pending continue open exactly one tracing screen.
    advert->dismiss();
    advance(0.5);
    ASSERT_TRUE(tracingOnTop());
    EXPECT_EQ(Tracing::made, 1);
}

TEST_F(PreviewTest, ADoubleTapOpensOneTracingScreenAndContinueWorksAgainAfterComingBack)
{
    DrawingCategoryDetailShowViewController* preview = openPreview(withSelected(1));
    preview->continueButton()->click();
    // The second tap comes before the clock moves, while the first push is still pending.
    preview->continueButton()->click(); // while the tracing screen slides in
    advance(0.5);
    EXPECT_EQ(Tracing::made, 1);
    // Root, preview and a single tracing screen.
    EXPECT_EQ(stackCount(), 3);

    navigation->popViewController(false);
    advance(0.1);
    // Coming back clears the continuing state, so the next tap opens a second tracing screen and
    // counts again, to 2.
    EXPECT_FALSE(preview->isContinuing());
    preview->continueButton()->click();
    advance(0.5);
    EXPECT_EQ(Tracing::made, 2);
    EXPECT_EQ(showCount(), 2);
}

TEST_F(PreviewTest, GeneratedAndHistoryImagesGoOnWithoutAnAdvert)
{
    setAdvertsFlag(true);
    std::shared_ptr<ScriptedAd> advert = loadAdvert(FullScreenAd::Kind::Rewarded);
    // The advert request count is noted after loading, so any request made by the later paths
    // would show.
    const qsizetype loads = adsSdk->requests().size();

    // A generated model with no address still goes on, and a double tap still gives one tracing
    // screen.
    ArtGeneratorModelPtr art = generated(std::nullopt);
    DrawingCategoryDetailShowViewController* preview = openPreview(nullptr, art);
    preview->continueButton()->click();
    preview->continueButton()->click();
    advance(0.5);
    Tracing* tracing = tracingOnTop();
    ASSERT_TRUE(tracing);
    EXPECT_EQ(Tracing::made, 1);
    EXPECT_EQ(tracing->rodaruArtModel, art);
    // The tracing screen gets the art model and no category.
    EXPECT_FALSE(tracing->categoryModel);

    navigation->popToRootViewController(false);
    advance(0.1);
    RodaruArtDatabaseModelPtr entry = history("qrc:/test/h.png");
    // A history entry reaches the tracing screen as its database model.
    openPreview(nullptr, nullptr, entry)->continueButton()->click();
    advance(0.5);
    ASSERT_TRUE(tracingOnTop());
    EXPECT_EQ(tracingOnTop()->rodaruArtDatabaseModel, entry);

    // Neither path presents the held advert or asks the SDK for another.
    EXPECT_EQ(advert->presentCount, 0);
    EXPECT_EQ(adsSdk->requests().size(), loads);
}

// With no drawing selected, continue only counts. The preview stays on top and is not left
// continuing, so a later tap can still go on.
TEST_F(PreviewTest, ContinueWithoutASelectedDrawingOnlyCounts)
{
    DrawingCategoryDetailShowViewController* preview = openPreview(withSelected(-1));
    preview->continueButton()->click();
    advance(0.5);
    EXPECT_EQ(top(), preview);
    EXPECT_EQ(showCount(), 1);
    EXPECT_FALSE(preview->isContinuing()) << "a later tap may still go on";
}

} // namespace
