/*
 * Exercises the AI drawing history screen against the shared history store. The tests cover
 * listing, date text, the empty and unreadable states, the confirm sheets for clearing everything
 * or deleting one entry, store failures during deletion, and opening a record's preview.
 * HistoryTest seeds three records with controlled ids through the test clock. Its helpers push the
 * screen and force a layout, so that visible cards, the background empty-state label and any
 * presented confirm sheet can be read. Each test clicks real buttons and then advances the clock,
 * so that pushes, sheets and deletions finish before the store and screen are checked.
 */
#include "AIDrawTestSupport.h"

#include <QDir>
#include <QFile>

#include "ai_drawing/AIDrawHistoryViewController.h"
#include "ai_drawing/HistoryCollectionViewCell.h"
#include "components/sheets/ConfirmAlertViewController.h"
#include "core/history_store/DBManager.h"
#include "platform/base/AppPaths.h"

namespace {

// The success banner expected after clearing everything, compared as a whole string.
const QString kCleared = QStringLiteral("All history deleted successfully.");

// Returns the sources in the order the store gives them, newest first. A failed fetch gives an
// empty list, and a record without a source gives an empty string.
QStringList storedSources()
{
    QStringList sources;
    for (const RodaruArtDatabaseModelPtr& record :
         DBManager::shared().fetchArtImages().value_or(QList<RodaruArtDatabaseModelPtr>()))
        sources << record->src.value_or(QString());
    return sources;
}

class HistoryTest : public AIDrawScreenTest {
protected:
    // Three records: "a" and "b" made within one second (so they share an
    // id and a date, and list in the order they were saved), "c" a second later.
    void saveThree()
    {
        // The first two records share an id from the current second, which lets DeleteOneConfirmed
        // show that deleting b leaves a even though a has the same id.
        const QString firstId = QString::number(clock.now().toSecsSinceEpoch());
        EXPECT_TRUE(DBManager::shared().saveArtImage(firstId, "https://art.test/a.png", "a lighthouse"));
        // The inner newline and trailing space exercise the card's title formatting.
        EXPECT_TRUE(DBManager::shared().saveArtImage(firstId, "https://art.test/b.png", "a cat\non a mat "));
        // Moving the clock a second gives c a later id and date, so it lists first.
        clock.advance(1.0);
        EXPECT_TRUE(DBManager::shared().saveArtImage(QString::number(clock.now().toSecsSinceEpoch()),
                                                     "https://art.test/c.png", "a paper boat"));
    }

    AIDrawHistoryViewController* openHistory()
    {
        // 0.6 s lets the push finish before top() is read, and the forced layout makes cards
        // visible for cardShowing.
        pushAIDrawHistory(root);
        advance(0.6);
        auto* screen = qobject_cast<AIDrawHistoryViewController*>(top());
        EXPECT_NE(screen, nullptr);
        // EXPECT_NE does not stop the test, so the null check guards the call that follows.
        if (screen)
            screen->historyCollectionView()->layoutIfNeeded();
        return screen;
    }

    HistoryCollectionViewCell* cardShowing(AIDrawHistoryViewController* screen, const QString& src)
    {
        // This returns null when no visible card shows that source, for instance one scrolled out
        // of view.
        screen->historyCollectionView()->layoutIfNeeded();
        for (CollectionViewCell* cell : screen->historyCollectionView()->visibleCells()) {
            auto* card = qobject_cast<HistoryCollectionViewCell*>(cell);
            if (card && card->rodaruArtDatabaseModel && card->rodaruArtDatabaseModel->src == src)
                return card;
        }
        return nullptr;
    }

    QString emptyMessage(AIDrawHistoryViewController* screen)
    {
        QWidget* background = screen->historyCollectionView()->backgroundView();
        auto* label = background ? background->findChild<QLabel*>(QStringLiteral("emptyViewLabel")) : nullptr;
        // The placeholder tells a missing empty view apart from a label whose text is empty.
        return label ? label->text() : QStringLiteral("<no empty view>");
    }

    ConfirmAlertViewController* sheet()
    {
        // This is null when nothing is presented or when the presented controller is not a confirm
        // sheet.
        return qobject_cast<ConfirmAlertViewController*>(navigation->presentedViewController());
    }
};

// The bodies of the error banners shown, in order; any other banner is
// named by its theme so that it shows up in a failure.
QStringList errorBanners(const QList<Banner::Message>& banners)
{
    QStringList bodies;
    for (const Banner::Message& message : banners)
        bodies << (message.theme == Banner::Theme::Error ? message.body
                                                         : QString::number(int(message.theme)) + ":" + message.body);
    return bodies;
}

TEST_F(HistoryTest, ListsNewestFirstWithPromptAndDate)
{
    saveThree();
    AIDrawHistoryViewController* screen = openHistory();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->rodaruArtDatabaseArray.size(), 3);
    EXPECT_EQ(screen->rodaruArtDatabaseArray.at(0)->src, QStringLiteral("https://art.test/c.png"));
    EXPECT_EQ(emptyMessage(screen), QString());
    EXPECT_TRUE(screen->clearAllHistoryButton()->isEnabled());
    EXPECT_DOUBLE_EQ(screen->clearAllHistoryButton()->alpha(), 1.0);

    HistoryCollectionViewCell* card = cardShowing(screen, "https://art.test/b.png");
    ASSERT_NE(card, nullptr);
    // The card joins the lines with ", " and drops the trailing space of the stored title.
    EXPECT_EQ(card->historyTitleLabel()->text(), QStringLiteral("a cat, on a mat"));
    // The check goes through timeText so it does not depend on the clock's current date.
    EXPECT_EQ(card->historyTimeLabel()->text(),
              HistoryCollectionViewCell::timeText(card->rodaruArtDatabaseModel->date));
}

TEST_F(HistoryTest, DateLinesReadTheStoredWallClockTimeInUtc)
{
    // The format is day, short month, comma, year, a newline, then 12-hour time with AM or PM.
    // Seconds are dropped (12:00:59 shows 12:00 PM) and midnight shows as 12. With a +2 h offset
    // the UTC time is shown: 23:59 − 2 h = 21:59, i.e. 09:59 PM.
    const std::pair<QDateTime, QString> cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(21, 41), Qt::UTC), "05 Mar, 2024\n09:41 PM"},
        {QDateTime(QDate(2024, 1, 1), QTime(0, 5), Qt::UTC), "01 Jan, 2024\n12:05 AM"},
        {QDateTime(QDate(2023, 7, 14), QTime(12, 0, 59), Qt::UTC), "14 Jul, 2023\n12:00 PM"},
        // The store's date is already local time: no further shift.
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59), Qt::OffsetFromUTC, 7200), "31 Dec, 2024\n09:59 PM"},
    };
    for (const auto& [date, expected] : cases)
        EXPECT_EQ(HistoryCollectionViewCell::timeText(date), expected) << date.toString(Qt::ISODate).toStdString();
    // A record without a date shows the current moment.
    EXPECT_EQ(HistoryCollectionViewCell::timeText(std::nullopt), HistoryCollectionViewCell::timeText(clock.now()));
}

TEST_F(HistoryTest, AnEmptyStoreShowsTheEmptyStateAndDisablesClearAll)
{
    AIDrawHistoryViewController* screen = openHistory();
    ASSERT_TRUE(screen);
    // An empty store shows this message and dims Clear All to 0.5.
    EXPECT_EQ(emptyMessage(screen), QStringLiteral("No Data Found."));
    EXPECT_FALSE(screen->clearAllHistoryButton()->isEnabled());
    EXPECT_DOUBLE_EQ(screen->clearAllHistoryButton()->alpha(), 0.5);
}

TEST_F(HistoryTest, AStoreThatCannotBeReadSaysSoRatherThanNoData)
{
    // A folder stands where the store's file should be.
    const QString store = DBManager::shared().storePath();
    // A directory at the store file's path makes reading fail, and that must give a message
    // different from an empty store's.
    ASSERT_TRUE(QDir().mkpath(store));
    AIDrawHistoryViewController* screen = openHistory();
    ASSERT_TRUE(screen);
    EXPECT_EQ(emptyMessage(screen), QStringLiteral("Your history could not be read. Please try again later."));
    EXPECT_FALSE(screen->clearAllHistoryButton()->isEnabled());
    navigation->popViewController(false);
    advance(0.6);

    // Readable again: the next visit lists it.
    ASSERT_TRUE(QDir(store).removeRecursively());
    // With the folder gone, seeding works again and a new visit rereads the store.
    saveThree();
    screen = openHistory();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->rodaruArtDatabaseArray.size(), 3);
    EXPECT_EQ(emptyMessage(screen), QString());
}

enum class Action { ClearAll, DeleteB };

// remaining is the expected list of sources afterwards, newest first.
struct SheetCase {
    const char* name;
    Action action;
    bool confirm;
    QStringList remaining;
    QString banner; // the success banner; empty when none

    friend void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }
};

class HistorySheetTest : public HistoryTest, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(HistorySheetTest, SheetsChangeTheStoreOnlyWhenConfirmed)
{
    const SheetCase& c = GetParam();
    saveThree();
    AIDrawHistoryViewController* screen = openHistory();
    ASSERT_TRUE(screen);

    if (c.action == Action::ClearAll) {
        screen->clearAllHistoryButton()->click();
    } else {
        HistoryCollectionViewCell* card = cardShowing(screen, "https://art.test/b.png");
        ASSERT_NE(card, nullptr);
        card->deleteButton()->click();
    }
    advance(0.6);
    ConfirmAlertViewController* alert = sheet();
    ASSERT_NE(alert, nullptr);
    if (c.action == Action::ClearAll) {
        EXPECT_EQ(alert->alertTitleLabel()->text(), QStringLiteral("Clear All History"));
        EXPECT_EQ(alert->alertDescriptionLabel()->text(),
                  QStringLiteral("Are you sure you want to clear all your history?"));
    } else {
        EXPECT_EQ(alert->alertTitleLabel()->text(), QStringLiteral("Delete History"));
        EXPECT_EQ(alert->alertDescriptionLabel()->text(),
                  QStringLiteral("Are you sure you want to delete this history?"));
    }
    EXPECT_EQ(alert->yesButton()->text(), QStringLiteral("Delete"));
    EXPECT_EQ(alert->noButton()->text(), QStringLiteral("Cancel"));

    (c.confirm ? alert->yesButton() : alert->noButton())->click();
    // Nothing changes before the sheet has closed.
    EXPECT_EQ(storedSources().size(), 3);
    // 1 s covers the sheet's closing, after which the change is applied.
    advance(1.0);

    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(storedSources(), c.remaining);
    EXPECT_EQ(screen->rodaruArtDatabaseArray.size(), c.remaining.size());
    EXPECT_EQ(screen->historyCollectionView()->numberOfItemsInSection(0), c.remaining.size());
    QStringList successes;
    for (const Banner::Message& message : banners)
        if (message.theme == Banner::Theme::Success)
            successes << message.body;
    // Success banners are joined with "|", so an extra or repeated one fails the comparison.
    EXPECT_EQ(successes.join("|"), c.banner);
    EXPECT_EQ(emptyMessage(screen), c.remaining.isEmpty() ? QStringLiteral("No Data Found.") : QString());
    EXPECT_EQ(screen->clearAllHistoryButton()->isEnabled(), !c.remaining.isEmpty());
    EXPECT_DOUBLE_EQ(screen->clearAllHistoryButton()->alpha(), c.remaining.isEmpty() ? 0.5 : 1.0);
}

// Each action is run both confirmed and cancelled. Only ClearAllConfirmed expects a success
// banner; deleting a single entry shows none.
INSTANTIATE_TEST_SUITE_P(
    Sheets, HistorySheetTest,
    ::testing::Values(
        SheetCase{"ClearAllConfirmed", Action::ClearAll, true, {}, kCleared},
        SheetCase{"ClearAllCancelled",
                  Action::ClearAll,
                  false,
                  {"https://art.test/c.png", "https://art.test/a.png", "https://art.test/b.png"},
                  ""},
        // "a" shares the id of "b" and stays.
        SheetCase{
            "DeleteOneConfirmed", Action::DeleteB, true, {"https://art.test/c.png", "https://art.test/a.png"}, ""},
        SheetCase{"DeleteOneCancelled",
                  Action::DeleteB,
                  false,
                  {"https://art.test/c.png", "https://art.test/a.png", "https://art.test/b.png"},
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryTest, ClearAllThatLeavesRecordsBehindSaysSo)
{
    saveThree();
    AIDrawHistoryViewController* screen = openHistory();
    ASSERT_TRUE(screen);
    // The store's folder becomes unusable: a plain file stands where it was.
    TempHome broken;
    // The screen has already read the three records; the data folder's path is now replaced by a
    // plain file.
    QFile blocker(AppPaths::dataDir());
    QFile::remove(AppPaths::dataDir());
    QDir().rmpath(AppPaths::dataDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    screen->clearAllHistoryButton()->click();
    advance(0.6);
    ASSERT_NE(sheet(), nullptr);
    sheet()->yesButton()->click();
    advance(1.0);

    // All three deletions fail, and the banner counts them as "3 of 3".
    EXPECT_EQ(errorBanners(banners),
              QStringList{QStringLiteral("3 of 3 history entries could not be deleted. Please try again later.")});
}

TEST_F(HistoryTest, ADeleteTheStoreRefusesSaysSo)
{
    saveThree();
    AIDrawHistoryViewController* screen = openHistory();
    ASSERT_TRUE(screen);
    HistoryCollectionViewCell* card = cardShowing(screen, "https://art.test/b.png");
    ASSERT_NE(card, nullptr);
    card->deleteButton()->click();
    advance(0.6);
    ASSERT_NE(sheet(), nullptr);
    // The store's folder becomes unusable: a plain file stands where it was.
    TempHome broken;
    const QString dataFolder = AppPaths::dataDir();
    // The open succeeding below shows that the folder was removed and a file now takes its place.
    QDir().rmpath(dataFolder);
    QFile blocker(dataFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    sheet()->yesButton()->click();
    advance(1.0);

    // A single failed entry gets its own wording rather than a count.
    EXPECT_EQ(errorBanners(banners),
              QStringList{QStringLiteral("This history entry could not be deleted. Please try again later.")});
}

TEST_F(HistoryTest, ClearAllSparesAPictureGeneratedWhileTheSheetIsOpen)
{
    saveThree();
    AIDrawHistoryViewController* screen = openHistory();
    ASSERT_TRUE(screen);
    screen->clearAllHistoryButton()->click();
    advance(0.6);
    ASSERT_NE(sheet(), nullptr);

    // A generation that was under way finishes behind the sheet.
    clock.advance(1.0);
    // This record is saved a second later, while the sheet is up. Confirming must delete only the
    // records that existed before it, leaving the new one in both the store and the list.
    ASSERT_TRUE(DBManager::shared().saveArtImage(QString::number(clock.now().toSecsSinceEpoch()),
                                                 "https://art.test/new.png", "a lantern"));
    sheet()->yesButton()->click();
    advance(1.0);

    EXPECT_EQ(storedSources(), QStringList{"https://art.test/new.png"});
    ASSERT_EQ(screen->rodaruArtDatabaseArray.size(), 1);
    EXPECT_EQ(screen->rodaruArtDatabaseArray.at(0)->src, QStringLiteral("https://art.test/new.png"));
    // The only banner of any theme is the clear-all success.
    EXPECT_EQ(bannerBodies(), QStringList{kCleared});
}

TEST_F(HistoryTest, TappingACardOpensThePreviewWithItsRecord)
{
    saveThree();
    AIDrawHistoryViewController* screen = openHistory();
    ASSERT_TRUE(screen);
    // The delegate method selects the second card in newest-first order, which is record a.
    screen->didSelectItemAt(screen->historyCollectionView(), IndexPath::forItem(1));
    advance(0.6);
    auto* preview = qobject_cast<aidrawtest::DrawingCategoryDetailShowViewController*>(top());
    ASSERT_NE(preview, nullptr);
    // The preview receives the very record pointer held by the list, and the other two models stay
    // null.
    EXPECT_EQ(preview->rodaruArtDatabaseModel, screen->rodaruArtDatabaseArray.at(1));
    EXPECT_EQ(preview->categoryModel, nullptr);
    EXPECT_EQ(preview->rodaruArtModel, nullptr);
}

} // namespace
