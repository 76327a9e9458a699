// The settings list: its six rows, and what a tap on each one opens.
#include "ShellTestSupport.h"

#include <QLabel>

#include "ai_drawing/AIDrawHistoryViewController.h"
#include "core/ScreenInputs.h"
#include "core/Util.h"
#include "platform/base/AppConfig.h"
#include "platform/base/Assets.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Banner.h"
#include "platform/ui/ShareSheet.h"
#include "shell/AppWebPages.h"
#include "shell/SettingsTableViewCell.h"
#include "shell/SettingsViewController.h"
#include "shell/ShellScreens.h"

namespace shelltest {

// The settings screen sits inside a navigation controller with fixed support, privacy, terms and
// share addresses. Links handed to the share sheet are collected in shared instead of being shown.
class SettingsTest : public ShellTest {
protected:
    void SetUp() override
    {
        // Base SetUp first, because showRoot needs the window and the delegate it creates.
        ShellTest::SetUp();
        registerShellScreens();
        m_savedConfig = AppConfig::current();
        AppConfig config = m_savedConfig;
        config.supportUrl = "https://help.velumo.test/support";
        config.privacyPolicyUrl = "https://help.velumo.test/privacy";
        config.termsUrl = "https://help.velumo.test/terms";
        config.storeShareUrl = "https://store.velumo.test/app/velumo?ls=1&mt=8";
        AppConfig::setCurrent(config);
        // setObserver returns the observer it replaces; it is kept and put back in TearDown so
        // later tests get the old one.
        m_savedShareObserver = ShareSheet::setObserver([this](const ShareSheet::Item& item) { shared << item.url; });

        settings = new SettingsViewController;
        navigation = new NavigationController(settings);
        showRoot(navigation);
    }
    void TearDown() override
    {
        // The base is torn down before the share observer and config are restored.
        ShellTest::TearDown();
        ShareSheet::setObserver(std::move(m_savedShareObserver));
        AppConfig::setCurrent(m_savedConfig);
    }

    SettingsTableViewCell* cellAt(int row)
    {
        // qobject_cast gives nullptr when the row's cell is not a SettingsTableViewCell, which the
        // callers treat as a missing row.
        return qobject_cast<SettingsTableViewCell*>(
            settings->settingsTableView()->cellForRowAt(IndexPath::forRow(row)));
    }

    // The one row showing `row`, found by what it shows: its enum value and
    // the title the user reads. A row added or moved elsewhere in the list
    // leaves the tests on the row they name; a row shown twice, or under
    // another title, fails here rather than passing on a neighbour.
    SettingsTableViewCell* cellShowing(SettingsEnum row, const QString& title)
    {
        TableView* table = settings->settingsTableView();
        SettingsTableViewCell* found = nullptr;
        // All rows of section 0 are scanned rather than stopping at the first match, so a
        // duplicate is caught.
        for (int i = 0; i < table->numberOfRows(0); ++i) {
            SettingsTableViewCell* cell = cellAt(i);
            if (!cell || cell->row() != row)
                continue;
            if (found) {
                ADD_FAILURE() << "the row \"" << title.toStdString() << "\" is shown twice";
                return nullptr;
            }
            found = cell;
        }
        if (!found) {
            ADD_FAILURE() << "no row shows \"" << title.toStdString() << "\"";
            return nullptr;
        }
        // A row with the right value but the wrong title still comes back, so tapRow goes on; the
        // mismatch fails the test here.
        EXPECT_EQ(found->settingsLabel()->text(), title);
        return found;
    }

    // A finger tap on the card of the row showing `row` under `title`.
    void tapRow(SettingsEnum row, const QString& title)
    {
        SettingsTableViewCell* cell = cellShowing(row, title);
        // ASSERT in a void helper only leaves tapRow; the calling test then goes on to its own
        // checks, which fail on the missing screen.
        ASSERT_NE(cell, nullptr);
        TableView* table = settings->settingsTableView();
        // The events go to the viewport, not the cell, so the table's own hit testing has to pick
        // the row under the point.
        const QPoint centre = cell->mapTo(table->viewport(), cell->rect().center());
        sendMouse(table->viewport(), QEvent::MouseButtonPress, centre);
        sendMouse(table->viewport(), QEvent::MouseButtonRelease, centre);
        // One second lets a presentation or push finish before the test reads the navigation
        // state.
        advance(1.0);
    }

    SettingsViewController* settings = nullptr;
    NavigationController* navigation = nullptr;
    // Each link the share sheet was asked to share, in order.
    QList<QUrl> shared;

private:
    AppConfig m_savedConfig;
    ShareSheet::Observer m_savedShareObserver;
};

struct RowCase {
    SettingsEnum row;
    const char* title;
    const char* icon;
};

TEST_F(SettingsTest, ShowsTheSixRowsInOrder)
{
    // Listed in display order: rows[i] must be the i-th row of the table.
    const RowCase rows[] = {
        {SettingsEnum::AIHistory, "AI History", "SettingsHistory"},
        {SettingsEnum::RateUs, "Rate Us", "SettingsRating"},
        {SettingsEnum::Share, "Share", "SettingsShare"},
        {SettingsEnum::Support, "Support", "SettingsSupport"},
        {SettingsEnum::PrivacyPolicy, "Privacy Policy", "SettingsPrivacyPolicy"},
        {SettingsEnum::TermsAndCondition, "Terms & Condition", "SettingsTermsCondition"},
    };
    ASSERT_EQ(settings->settingsTableView()->numberOfRows(0), 6);
    for (int i = 0; i < 6; ++i) {
        SettingsTableViewCell* cell = cellAt(i);
        ASSERT_NE(cell, nullptr) << i;
        EXPECT_EQ(cell->row(), rows[i].row);
        EXPECT_EQ(cell->settingsLabel()->text(), QString(rows[i].title));
        EXPECT_EQ(settingsIconName(rows[i].row), QString(rows[i].icon));
        // A non-null pixmap shows that the named icon was found and loaded.
        EXPECT_FALSE(cell->settingsImageView()->pixmap().isNull());
        EXPECT_EQ(cell->settingsLabel()->font().pixelSize(), 16);
    }
    // The header adds a 10-point gap above the first row and the footer 35 points below the last.
    EXPECT_EQ(settings->settingsTableView()->tableHeaderView()->height(), 10);
    EXPECT_EQ(settings->settingsTableView()->tableFooterView()->height(), 35);
}

// What the user sees of each title: its strongest ink, read from the
// rendered row, must be the title colour, not the label's default black.
TEST_F(SettingsTest, TitlesAreDrawnInDarkPurple)
{
    const QColor darkPurple = Assets::color("DarkPurple");
    ASSERT_GT(settings->settingsTableView()->numberOfRows(0), 0);
    for (int i = 0; i < settings->settingsTableView()->numberOfRows(0); ++i) {
        SettingsTableViewCell* cell = cellAt(i);
        ASSERT_NE(cell, nullptr) << i;
        QLabel* title = cell->settingsLabel();
        const QImage shot = cell->grab().toImage();
        const QRect area(title->mapTo(cell, QPoint(0, 0)), title->size());
        // The ink farthest from the white card is the core of a glyph.
        QColor ink = Qt::white;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.lightness() < ink.lightness())
                    ink = c;
            }
        // Each channel may differ from DarkPurple by up to 24, which allows for glyph edges
        // blended into the card.
        EXPECT_LE(std::max({std::abs(ink.red() - darkPurple.red()), std::abs(ink.green() - darkPurple.green()),
                            std::abs(ink.blue() - darkPurple.blue())}),
                  24)
            << title->text().toStdString() << " drawn in " << ink.name().toStdString() << ", expected "
            << darkPurple.name().toStdString();
    }
}

TEST_F(SettingsTest, TheListIsRebuiltEachTimeTheScreenComesBack)
{
    // The cell count before leaving the screen; coming back must rebuild the list from allSettings
    // without making new cells.
    const int made = settings->settingsTableView()->createdCellCount();
    navigation->pushViewController(new ViewController, false);
    advance(0.5);
    navigation->popViewController(false);
    advance(0.5);
    EXPECT_EQ(settings->settingsArray(), allSettings());
    EXPECT_EQ(settings->settingsTableView()->numberOfRows(0), 6);
    EXPECT_EQ(settings->settingsTableView()->createdCellCount(), made) << "cells are reused, not made again";
}

struct TapCase {
    const char* name;
    SettingsEnum row;
    const char* title;      // the row's title as the user reads it
    // "none" is what className gives for nullptr.
    const char* presented;  // class of the presented screen, "none"
    const char* pushed;     // class of the pushed screen, "none"
    const char* webAddress; // the web page's address, "" when none
    const char* sharedLink; // "" when nothing is shared
};

// gtest prints a parameter through PrintTo, so failures name the case rather than dumping the
// struct.
void PrintTo(const TapCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsTapTest : public SettingsTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(SettingsTapTest, ARowOpensItsScreen)
{
    const TapCase& c = GetParam();
    // Base SetUp clears the storyboard, so each test registers the class that the "AIDraw" name
    // must give.
    Storyboard::registerClass<AIDrawHistoryViewController>("AIDraw");
    tapRow(c.row, QString::fromUtf8(c.title));

    ViewController* presented = navigation->presentedViewController();
    EXPECT_EQ(className(presented), QString(c.presented));
    // When settings is still on top nothing was pushed, and nullptr then reads as "none".
    EXPECT_EQ(className(navigation->topViewController() == settings ? nullptr : navigation->topViewController()),
              QString(c.pushed));
    // Rows without an address must not present a web page; the others must present one on exactly
    // that address.
    if (QString(c.webAddress).isEmpty()) {
        EXPECT_EQ(dynamic_cast<ContentWebViewViewControllerInputs*>(presented), nullptr);
    } else {
        auto* page = dynamic_cast<ContentWebViewViewControllerInputs*>(presented);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->url, std::optional<QUrl>(QUrl(c.webAddress)));
    }
    if (QString(c.sharedLink).isEmpty())
        EXPECT_TRUE(shared.isEmpty());
    else
        EXPECT_EQ(shared, QList<QUrl>{QUrl(c.sharedLink)});
}

// The name lambda makes each case's name part of the test name, such as
// Rows/SettingsTapTest.ARowOpensItsScreen/share.
INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsTapTest,
    ::testing::Values(TapCase{"history", SettingsEnum::AIHistory, "AI History", "none", "AIDrawHistoryViewController",
                              "", ""},
                      TapCase{"rate_us", SettingsEnum::RateUs, "Rate Us", "RateUsViewController", "none", "", ""},
                      TapCase{"share", SettingsEnum::Share, "Share", "ShareSheetViewController", "none", "",
                              "https://store.velumo.test/app/velumo?ls=1&mt=8"},
                      TapCase{"support", SettingsEnum::Support, "Support", "ContentWebViewViewController", "none",
                              "https://help.velumo.test/support", ""},
                      TapCase{"privacy", SettingsEnum::PrivacyPolicy, "Privacy Policy", "ContentWebViewViewController",
                              "none", "https://help.velumo.test/privacy", ""},
                      TapCase{"terms", SettingsEnum::TermsAndCondition, "Terms & Condition",
                              "ContentWebViewViewController", "none", "https://help.velumo.test/terms", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The base SetUp turns showNewReviewScreen off, so with KRATEUSDONE set here neither card
// qualifies.
TEST_F(SettingsTest, RateUsShowsNothingWhenTheRouterSaysNo)
{
    // Rated once and the new card switched off: neither card may appear.
    UserDefaults::standard().setBool(true, "KRATEUSDONE");
    tapRow(SettingsEnum::RateUs, "Rate Us");
    EXPECT_EQ(className(navigation->presentedViewController()), "none");
}

TEST_F(SettingsTest, AnAddressThatDoesNotParseOpensAnEmptyPage)
{
    AppConfig config = AppConfig::current();
    // A space in the host and the invalid escape %zz keep this from parsing, so contactURL gives
    // nullopt.
    config.supportUrl = "http://exa mple.test/%zz";
    AppConfig::setCurrent(config);
    EXPECT_EQ(contactURL(), std::nullopt);
    tapRow(SettingsEnum::Support, "Support");
    auto* page = dynamic_cast<ContentWebViewViewControllerInputs*>(navigation->presentedViewController());
    ASSERT_NE(page, nullptr);
    // The page is still presented, just with no address to load.
    EXPECT_EQ(page->url, std::nullopt);
}

// A copy with no store page set: Share says what is missing instead of
// doing nothing.
TEST_F(SettingsTest, ShareWithoutAStoreAddressSaysWhatIsMissing)
{
    // An empty address and one of blanks only must both count as missing.
    for (const char* setting : {"", "   "}) {
        SCOPED_TRACE(setting);
        AppConfig config = AppConfig::current();
        config.storeShareUrl = setting;
        AppConfig::setCurrent(config);
        QList<Banner::Message> shown;
        // The observer is restored before the ASSERT below, so a failed assertion cannot leave an
        // observer that refers to the local list after it is gone.
        const Banner::Observer previous = Banner::setObserver(
            [&shown](const Banner::Message& message) { shown << message; });
        tapRow(SettingsEnum::Share, "Share");
        advance(0.1);
        Banner::setObserver(previous);
        EXPECT_EQ(className(navigation->presentedViewController()), "none");
        EXPECT_TRUE(shared.isEmpty());
        ASSERT_EQ(shown.size(), 1);
        // Exactly one banner, an error, whose text is the shared missing-address message.
        EXPECT_EQ(shown.at(0).theme, Banner::Theme::Error);
        EXPECT_EQ(shown.at(0).body, Util::kShareAddressMissingMessage);
    }
}

} // namespace shelltest

#include "SettingsTest.moc"
