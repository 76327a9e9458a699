// Table view: where headers, rows and footers go, the app's default look,
// reuse, selection, scrolling to rows and the missing-cell path.
#include "ViewsTestSupport.h"

#include <QLabel>

#include "tests/support/ConsoleCapture.h"

namespace {

// Table header 60; section 0: header 25 (delegate, no view), rows 40, footer
// 10; section 1: header view fixed at 35, rows 70 and 30, no footer; table
// footer resized to 25. Contents 375 high in a 300 x 200 table.
class TableGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        source.counts = {3, 2};
        source.rowHeights = {{{0, 0}, 40}, {{0, 1}, 40}, {{0, 2}, 40}, {{1, 0}, 70}, {{1, 1}, 30}};
        source.headerHeights = {{0, 25}};
        source.footerHeights = {{0, 10}};
        sectionHeader = new QLabel(QStringLiteral("Section"));
        sectionHeader->setFixedHeight(35);
        source.headerViews = {{1, sectionHeader}};
        tableHeader = new QWidget;
        tableHeader->setFixedHeight(60);
        tableFooter = new QWidget;
        tableFooter->resize(300, 25);
        table.setTableHeaderView(tableHeader);
        table.setTableFooterView(tableFooter);
        table.setDataSource(&source);
        table.setDelegate(&source);
        table.resize(300, 200);
        table.show();
        table.layoutIfNeeded();
    }

    ManualClock clock;
    RecordingTableSource source;
    TableView table;
    QLabel* sectionHeader = nullptr;
    QWidget* tableHeader = nullptr;
    QWidget* tableFooter = nullptr;
};

// Each rect follows from stacking. The table header takes 0 to 60, section 0's header ends at 85,
// and its three rows step by 40 to 205. Its footer runs to 215, the 35 point header view to 250,
// and the rows of 70 and 30 to 350, where the zero height footer sits. Section 1 spans its header,
// rows and footer: 350 - 215 = 135. The table footer adds 25, for 375 in all.
TEST_F(TableGeometry, StacksTableHeaderSectionsAndTableFooter)
{
    struct Expected {
        const char* what;
        QRectF actual;
        QRectF expected;
    };
    const std::vector<Expected> rows = {
        {"section 0 header", table.rectForHeaderInSection(0), {0, 60, 300, 25}},
        {"row 0,0", table.rectForRow({0, 0}), {0, 85, 300, 40}},
        {"row 0,2", table.rectForRow({0, 2}), {0, 165, 300, 40}},
        {"section 0 footer", table.rectForFooterInSection(0), {0, 205, 300, 10}},
        {"section 1 header from its view", table.rectForHeaderInSection(1), {0, 215, 300, 35}},
        {"row 1,0", table.rectForRow({1, 0}), {0, 250, 300, 70}},
        {"row 1,1", table.rectForRow({1, 1}), {0, 320, 300, 30}},
        {"section 1 footer", table.rectForFooterInSection(1), {0, 350, 300, 0}},
        {"section 1", table.rectForSection(1), {0, 215, 300, 135}},
    };
    for (const Expected& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.what;
    EXPECT_EQ(table.contentSize(), QSizeF(300, 375));
    // Section 0 has three rows, so {0,3} gives an empty rect.
    EXPECT_EQ(table.rectForRow({0, 3}), QRectF()) << "no such row";
}

// At offset 0 the 200 point viewport shows content 0 to 200, which covers rows 85 to 205. At 175
// it shows 175 to 375, and every piece moves up by 175: row 1,0 at 250 sits at 75, the section
// header at 215 at 40, and the table footer at 350 at 175. The header view is hidden while out of
// range and shown once it is in view.
TEST_F(TableGeometry, PlacesTheVisiblePiecesAndMovesThemWithTheOffset)
{
    EXPECT_EQ(tableHeader->geometry(), QRect(0, 0, 300, 60));
    EXPECT_TRUE(tableHeader->isVisible());
    EXPECT_EQ(table.indexPathsForVisibleRows(), (QList<IndexPath>{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(table.cellForRowAt({0, 1})->geometry(), QRect(0, 125, 300, 40));
    EXPECT_FALSE(sectionHeader->isVisible());

    table.setContentOffset(QPointF(0, 175));

    EXPECT_FALSE(tableHeader->isVisible());
    EXPECT_EQ(table.indexPathsForVisibleRows(), (QList<IndexPath>{{0, 2}, {1, 0}, {1, 1}}));
    EXPECT_EQ(table.cellForRowAt({1, 0})->geometry(), QRect(0, 75, 300, 70));
    EXPECT_TRUE(sectionHeader->isVisible());
    EXPECT_EQ(sectionHeader->geometry(), QRect(0, 40, 300, 35));
    EXPECT_EQ(table.headerView(1), sectionHeader);
    EXPECT_EQ(tableFooter->geometry(), QRect(0, 175, 300, 25));

    // The highest offset is 375 - 200 = 175, so a request for 500 is held there.
    table.setContentOffset(QPointF(0, 500));
    EXPECT_EQ(table.contentOffset(), QPointF(0, 175)) << "the content ends at 375";
}

// y 90 falls in row 0,0 (85 to 125). y 319 is the last point of row 1,0 (250 to 320), and 320
// starts row 1,1. Points in a section header, a section footer (205 to 215) or the table footer
// (350 to 375) give no row.
TEST_F(TableGeometry, RowsAreFoundByPoint)
{
    EXPECT_EQ(table.indexPathForRowAt({10, 90}), (IndexPath{0, 0}));
    EXPECT_EQ(table.indexPathForRowAt({10, 319}), (IndexPath{1, 0}));
    EXPECT_EQ(table.indexPathForRowAt({10, 320}), (IndexPath{1, 1}));
    EXPECT_EQ(table.indexPathForRowAt({10, 70}), std::nullopt) << "a section header is no row";
    EXPECT_EQ(table.indexPathForRowAt({10, 210}), std::nullopt) << "nor a footer";
    EXPECT_EQ(table.indexPathForRowAt({10, 360}), std::nullopt);
}

// The new header view is 45 high instead of 35, which moves row 1,0 from 250 to 215 + 45 = 260.
TEST_F(TableGeometry, ReloadAsksForSectionViewsAgainAndDropsOnesNoLongerUsed)
{
    QPointer<QLabel> old = sectionHeader;
    auto* replacement = new QLabel(QStringLiteral("New"));
    replacement->setFixedHeight(45);
    source.headerViews = {{1, replacement}};

    table.reloadData();
    table.layoutIfNeeded();
    // Flushes pending deferred deletions, so the QPointer to the dropped view reads null if the
    // view was released with deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(table.headerView(1), replacement);
    EXPECT_EQ(table.rectForRow({1, 0}), QRectF(0, 260, 300, 70));
}

// A table and a cell made with no setup already have these values.
TEST(TableViewDefaults, FollowTheAppsLook)
{
    TableView table;
    TableViewCell cell;

    EXPECT_FALSE(table.bounces());
    EXPECT_EQ(cell.selectionStyle(), TableViewCell::SelectionStyle::None);
    EXPECT_EQ(table.rowHeight(), 44);
    EXPECT_TRUE(table.allowsSelection());
}

// A label inside a list draws in the colour it was given, whether the list
// has a background colour of its own, none, or had it cleared.
TEST(ScrollContent, LabelsDrawInTheColourTheyWereGiven)
{
    const QColor given(0x2E, 0x1A, 0x66);
    struct Case {
        const char* name;
        std::function<std::unique_ptr<KineticScrollArea>()> make;
    };
    const Case cases[] = {
        {"table", [] { return std::make_unique<TableView>(); }},
        {"table, background cleared",
         [] {
             auto table = std::make_unique<TableView>();
             table->setBackgroundColor(QColor());
             return table;
         }},
        {"collection, white background",
         [] {
             auto collection = std::make_unique<CollectionView>();
             collection->setBackgroundColor(Qt::white);
             return collection;
         }},
    };
    // Each list gets a label with a bold 20 pixel font and the given colour as WindowText. The
    // label is a child of the viewport, so it is destroyed with the list at the end of each pass.
    for (const Case& c : cases) {
        const std::unique_ptr<KineticScrollArea> list = c.make();
        auto* label = new QLabel(QStringLiteral("Privacy Policy"), list->viewport());
        QFont font = label->font();
        font.setPixelSize(20);
        font.setBold(true);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, given);
        label->setPalette(palette);
        label->adjustSize();

        // The darkest pixel of the grabbed label is taken as the ink: the search starts from
        // white, and any darker pixel replaces it. Comparing by name compares only the RGB parts.
        const QImage shot = label->grab().toImage();
        QColor ink = Qt::white;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y).lightness() < ink.lightness())
                    ink = shot.pixelColor(x, y);
        EXPECT_EQ(ink.name(), given.name()) << c.name;
    }
}

// 1000 rows of 50 in a 300 x 400 table: eight rows fill the view, and the content is 50 000 high.
class TableListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        source.counts = {1000};
        table.setRowHeight(50);
        table.setDataSource(&source);
        table.setDelegate(&source);
        table.resize(300, 400);
        table.show();
        table.layoutIfNeeded();
    }

    ManualClock clock;
    RecordingTableSource source;
    TableView table;
};

// y 130 is in row 2 (100 to 150) and y 20 is in row 0. The second tap deselects row 2 before
// selecting row 0, leaving one selected row.
TEST_F(TableListFixture, ATapSelectsTheRowAndAnotherTapMovesTheSelection)
{
    Finger finger(table.viewport(), clock);
    finger.tap({100, 130});
    finger.tap({100, 20});

    EXPECT_EQ(source.events,
              (QStringList{"highlight 0,2", "unhighlight 0,2", "select 0,2", "highlight 0,0", "unhighlight 0,0",
                           "deselect 0,2", "select 0,0"}));
    EXPECT_EQ(table.indexPathForSelectedRow(), (IndexPath{0, 0}));
    EXPECT_TRUE(table.cellForRowAt({0, 0})->isSelected());
}

// Steps of 45 up to 49 600, the highest offset (50 000 - 400), pass every row, and ten cells or
// fewer cover the whole run.
TEST_F(TableListFixture, ScrollingReusesRowCells)
{
    for (double y = 0; y <= 49600; y += 45)
        table.setContentOffset(QPointF(0, y));

    EXPECT_LE(table.createdCellCount(), 10);
    EXPECT_EQ(table.indexPathsForVisibleRows().last(), (IndexPath{0, 999}));
}

// Row 10 spans 500 to 550. Start puts its top at 500. Center puts its middle, 525, at the view's
// middle: 525 - 200 = 325. End puts its bottom at the view's bottom: 550 - 400 = 150. Centring row
// 999 asks for 49 775 and centring row 1 asks for -125, and both are held inside 0 to 49 600. The
// animated scroll reaches row 40's top, 40 x 50 = 2000, within half a second.
TEST_F(TableListFixture, ScrollToRowPlacesItAsAsked)
{
    struct Case {
        IndexPath row;
        ScrollPosition position;
        double expected;
    };
    const std::vector<Case> cases = {
        {{0, 10}, ScrollPosition::Start, 500}, {{0, 10}, ScrollPosition::Center, 325},
        {{0, 10}, ScrollPosition::End, 150},   {{0, 999}, ScrollPosition::Center, 49600},
        {{0, 1}, ScrollPosition::Center, 0},
    };
    for (const Case& scrollCase : cases) {
        table.scrollToRow(scrollCase.row, scrollCase.position, false);
        EXPECT_EQ(table.contentOffset().y(), scrollCase.expected) << describe(scrollCase.row).toStdString();
    }

    table.scrollToRow({0, 40}, ScrollPosition::Start, true);
    clock.advance(0.5);
    EXPECT_EQ(table.contentOffset().y(), 2000);
}

// The source's height changes first, and the table keeps the old layout until endUpdates. After
// it, row 1 starts at 120, and its visible cell has moved with it.
TEST_F(TableListFixture, BeginAndEndUpdatesApplyNewHeights)
{
    source.rowHeights = {{{0, 0}, 120}};
    table.beginUpdates();
    EXPECT_EQ(table.rectForRow({0, 1}).top(), 50) << "nothing moves before endUpdates";
    table.endUpdates();

    EXPECT_EQ(table.rectForRow({0, 1}).top(), 120);
    EXPECT_EQ(table.cellForRowAt({0, 1})->geometry().top(), 120);
}

TEST_F(TableListFixture, AnUnknownIdentifierLogsAndGivesAnEmptyCell)
{
    // Collects console output, so the single log line can be compared. The unknown identifier
    // still yields a plain TableViewCell rather than null.
    ConsoleCapture console;
    TableViewCell* cell = table.dequeueReusableCell(QStringLiteral("SettingsCellThatIsNot"));

    ASSERT_NE(cell, nullptr);
    EXPECT_STREQ(cell->metaObject()->className(), "TableViewCell");
    EXPECT_EQ(console.lines(), QStringList{"cell not exist"});
}

// With every row's cell null, each of the eight visible rows (400 / 50) is still filled, with a
// plain TableViewCell.
TEST_F(TableListFixture, ANullRowCellShowsAnEmptyCell)
{
    source.makeCell = [](TableView*, const IndexPath&) -> TableViewCell* { return nullptr; };
    table.reloadData();

    ASSERT_EQ(table.visibleCells().size(), 8);
    EXPECT_STREQ(table.cellForRowAt({0, 3})->metaObject()->className(), "TableViewCell");
}

} // namespace
