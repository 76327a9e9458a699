// Where the flow layout puts items: lines, justification, centring, insets,
// spacings and sections, in both scroll directions.
#include "ViewsTestSupport.h"

namespace {

// Describes one layout scenario: the view and layout settings, optional per-section and per-item
// delegate answers, and the content size and frames expected for the listed items.
struct FlowCase {
    const char* name;
    FlowLayout::ScrollDirection direction;
    QSize viewSize;
    QVector<int> counts;
    QSizeF itemSize;
    QMarginsF inset;
    double lineSpacing;
    double itemSpacing;
    // Per-section delegate answers, and per-item sizes.
    std::map<int, QMarginsF> sectionInsets;
    std::map<int, double> sectionItemSpacings;
    std::map<IndexPath, QSizeF> itemSizes;
    // Sections stack along the scroll axis. In the two-section case, section 0 ends at 10 + 50 +
    // 10 = 70, and section 1 starts after its own 20-point top inset, at 90. It fits two 90-wide
    // items in 290 (at 5 and 205) and centres the third at 5 + 100 = 105 on y 130, so the content
    // ends at 160.
    QSizeF expectedContentSize;
    // An empty section still adds its top and bottom insets: 70 + 20 = 90, and section 2's own top
    // inset then puts its item at y 100.
    std::vector<std::pair<IndexPath, QRectF>> expectedFrames;
};

void PrintTo(const FlowCase& flowCase, std::ostream* os)
{
    *os << flowCase.name;
}

// In the first case, 300 − 20 of insets leaves 280. Three 80-wide items fit, and the 40 left over
// is split into two 20-point gaps (x 10, 110, 210); the two-item line keeps its ends at the
// insets, 10 and 210. With a 150 item spacing only one 100-wide item fits a line, centred at (300
// − 100) / 2 = 100. In the two-row horizontal case, 140 − 120 leaves a 20 gap between rows (y 0
// and 80), and the lone last column is centred at 40.
const std::vector<FlowCase> kFlowCases = {
    {"grid_lines_are_justified_inside_insets",
     FlowLayout::ScrollDirection::Vertical,
     {300, 400},
     {5},
     {80, 50},
     QMarginsF(10, 10, 10, 10),
     10,
     10,
     {},
     {},
     {},
     {300, 130},
     {{{0, 0}, {10, 10, 80, 50}},
      {{0, 1}, {110, 10, 80, 50}},
      {{0, 2}, {210, 10, 80, 50}},
      {{0, 3}, {10, 70, 80, 50}},
      {{0, 4}, {210, 70, 80, 50}}}},
    {"a_lone_item_in_a_line_is_centred",
     FlowLayout::ScrollDirection::Vertical,
     {300, 400},
     {3},
     {100, 40},
     QMarginsF(),
     10,
     150,
     {},
     {},
     {},
     {300, 140},
     {{{0, 0}, {100, 0, 100, 40}}, {{0, 1}, {100, 50, 100, 40}}, {{0, 2}, {100, 100, 100, 40}}}},
    {"shorter_items_are_centred_across_their_line",
     FlowLayout::ScrollDirection::Vertical,
     {300, 400},
     {2},
     {100, 40},
     QMarginsF(),
     10,
     10,
     {},
     {},
     {{{0, 1}, {100, 60}}},
     {300, 60},
     {{{0, 0}, {0, 10, 100, 40}}, {{0, 1}, {200, 0, 100, 60}}}},
    {"horizontal_strip_one_item_per_column",
     FlowLayout::ScrollDirection::Horizontal,
     {300, 100},
     {10},
     {80, 60},
     QMarginsF(16, 20, 16, 20),
     12,
     10,
     {},
     {},
     {},
     {940, 100},
     {{{0, 0}, {16, 20, 80, 60}}, {{0, 1}, {108, 20, 80, 60}}, {{0, 9}, {844, 20, 80, 60}}}},
    {"horizontal_two_rows_fill_columns_top_to_bottom",
     FlowLayout::ScrollDirection::Horizontal,
     {300, 140},
     {5},
     {60, 60},
     QMarginsF(),
     5,
     10,
     {},
     {},
     {},
     {190, 140},
     {{{0, 0}, {0, 0, 60, 60}}, {{0, 1}, {0, 80, 60, 60}}, {{0, 3}, {65, 80, 60, 60}}, {{0, 4}, {130, 40, 60, 60}}}},
    {"sections_stack_with_their_own_insets_and_spacing",
     FlowLayout::ScrollDirection::Vertical,
     {300, 400},
     {2, 3},
     {100, 50},
     QMarginsF(0, 10, 0, 10),
     10,
     10,
     {{1, QMarginsF(5, 20, 5, 0)}},
     {{1, 15.0}},
     {{{1, 0}, {90, 30}}, {{1, 1}, {90, 30}}, {{1, 2}, {90, 30}}},
     {300, 160},
     {{{0, 0}, {0, 10, 100, 50}},
      {{0, 1}, {200, 10, 100, 50}},
      {{1, 0}, {5, 90, 90, 30}},
      {{1, 1}, {205, 90, 90, 30}},
      {{1, 2}, {105, 130, 90, 30}}}},
    {"an_empty_section_still_takes_its_insets",
     FlowLayout::ScrollDirection::Vertical,
     {200, 400},
     {1, 0, 1},
     {50, 50},
     QMarginsF(0, 10, 0, 10),
     10,
     10,
     {},
     {},
     {},
     {200, 160},
     {{{0, 0}, {75, 10, 50, 50}}, {{2, 0}, {75, 100, 50, 50}}}},
};

class FlowLayoutFrames : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowLayoutFrames, PlacesItemsAndSizesContent)
{
    const FlowCase& flowCase = GetParam();
    RecordingSource source;
    source.counts = flowCase.counts;
    source.insets = flowCase.sectionInsets;
    source.itemSpacings = flowCase.sectionItemSpacings;
    // Items without an entry return nullopt, so the layout's itemSize applies to them.
    source.sizeFor = [&](const IndexPath& indexPath) -> std::optional<QSizeF> {
        const auto it = flowCase.itemSizes.find(indexPath);
        return it == flowCase.itemSizes.end() ? std::nullopt : std::optional<QSizeF>(it->second);
    };
    CollectionView view;
    FlowLayout* layout = view.flowLayout();
    layout->setScrollDirection(flowCase.direction);
    layout->setItemSize(flowCase.itemSize);
    layout->setSectionInset(flowCase.inset);
    layout->setMinimumLineSpacing(flowCase.lineSpacing);
    layout->setMinimumInteritemSpacing(flowCase.itemSpacing);
    view.setDataSource(&source);
    view.setDelegate(&source);
    view.resize(flowCase.viewSize);
    view.show();
    view.layoutIfNeeded();

    EXPECT_EQ(view.contentSize(), flowCase.expectedContentSize);
    for (const auto& [indexPath, frame] : flowCase.expectedFrames) {
        const std::optional<LayoutAttributes> attributes = view.layoutAttributesForItemAt(indexPath);
        ASSERT_TRUE(attributes.has_value()) << describe(indexPath).toStdString();
        EXPECT_EQ(attributes->frame, frame) << "item " << describe(indexPath).toStdString();
    }
    // The visible cells sit exactly on their frames.
    for (CollectionViewCell* cell : view.visibleCells()) {
        const IndexPath indexPath = *view.indexPathForCell(cell);
        const QRectF frame = view.layoutAttributesForItemAt(indexPath)->frame;
        // A cell's geometry is its frame shifted by the content offset into viewport coordinates.
        EXPECT_EQ(QRectF(cell->geometry()), frame.translated(-view.contentOffset()));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FlowLayoutFrames, ::testing::ValuesIn(kFlowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlowLayout, ChangingAPropertyRelaysOutTheVisibleCells)
{
    RecordingSource source;
    source.counts = {4};
    CollectionView view;
    view.flowLayout()->setItemSize(QSizeF(100, 100));
    view.setDataSource(&source);
    view.resize(300, 300);
    view.show();
    view.layoutIfNeeded();
    ASSERT_EQ(view.cellForItemAt({0, 1})->geometry(), QRect(200, 0, 100, 100));

    view.flowLayout()->setItemSize(QSizeF(140, 60));
    view.layoutIfNeeded();

    EXPECT_EQ(view.cellForItemAt({0, 1})->geometry(), QRect(160, 0, 140, 60));
    EXPECT_EQ(view.contentSize(), QSizeF(300, 130));
}

} // namespace
