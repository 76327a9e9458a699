// The inspectable view properties, the label helpers, the notch test, the
// cell helpers and the empty-state background of a collection view.
#include "support/ComponentsTestSupport.h"

#include <QFontInfo>
#include <QGraphicsDropShadowEffect>
#include <QLabel>

#include "components/base/ViewExtensions.h"
#include "components/pictures/EmptyView.h"
#include "components/pictures/ImageView.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "support/ConsoleCapture.h"

namespace {

// --- corners ---

struct CornerCase {
    const char* name;
    // Runs the case's property assignments in order. The remaining fields are the state expected
    // afterwards.
    std::function<void(QWidget*)> apply;
    double radius;
    // Corner bitmask as ViewStyle stores it. In these cases a top rounding yields 3, a bottom
    // rounding yields 12, and setFixRadius yields AllCorners.
    unsigned corners;
    bool clips;
};

void PrintTo(const CornerCase& c, std::ostream* os)
{
    *os << c.name;
}

class CornerTest : public ::testing::TestWithParam<CornerCase> {};

TEST_P(CornerTest, TheLastAssignmentDecidesRadiusMaskAndClipping)
{
    QWidget view;
    GetParam().apply(&view);
    // Asserted non-null because the style is dereferenced just below. Every case assigns at least
    // one property.
    const ViewStyle* style = ViewStyle::find(&view);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->cornerRadius(), GetParam().radius);
    EXPECT_EQ(style->maskedCorners(), GetParam().corners);
    EXPECT_EQ(style->clipsToBounds(), GetParam().clips);
    // fixRadius reads back the single stored radius, whichever setter wrote it last.
    EXPECT_EQ(fixRadius(&view), GetParam().radius);
}

INSTANTIATE_TEST_SUITE_P(Assignments, CornerTest,
                         ::testing::Values(CornerCase{"fix_radius_clips", [](QWidget* v) { setFixRadius(v, 8); }, 8,
                                                      ViewStyle::AllCorners, true},
                                           CornerCase{"fix_radius_zero_stops_clipping",
                                                      [](QWidget* v) {
                                                          // A radius of 0 switches clipping off, but the mask
                                                          // stays AllCorners.
                                                          setFixRadius(v, 8);
                                                          setFixRadius(v, 0);
                                                      },
                                                      0, ViewStyle::AllCorners, false},
                                           CornerCase{"top_after_bottom_replaces_the_mask",
                                                      [](QWidget* v) {
                                                          // A later rounding replaces both the radius and the
                                                          // mask instead of merging them. Bottom 6 then top 12
                                                          // gives radius 12 and mask 3, not 15.
                                                          setRoundBottomRadius(v, 6);
                                                          setRoundTopRadius(v, 12);
                                                      },
                                                      12, 3, true},
                                           CornerCase{"bottom_after_top_replaces_the_mask",
                                                      [](QWidget* v) {
                                                          setRoundTopRadius(v, 12);
                                                          setRoundBottomRadius(v, 6);
                                                      },
                                                      6, 12, true},
                                           CornerCase{"shadow_offset_stops_clipping",
                                                      [](QWidget* v) {
                                                          setFixRadius(v, 10);
                                                          // A shadow offset switches clipping off so the
                                                          // shadow can show. The radius of 10 and the full
                                                          // mask stay.
                                                          setShadowOffset(v, QSizeF(0, 4));
                                                      },
                                                      10, ViewStyle::AllCorners, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ViewCorners, OnlyTheMaskedCornersAreRoundedOnScreen)
{
    QWidget parent;
    parent.resize(100, 100);
    auto* view = new QWidget(&parent);
    view->setGeometry(0, 0, 100, 100);
    // The red fill makes the square corners read as opaque red and the cut corners as transparent.
    setViewBackgroundColor(view, Qt::red);
    setRoundTopRadius(view, 20);
    QImage rendered(100, 100, QImage::Format_ARGB32);
    rendered.fill(Qt::transparent);
    // Only DrawChildren is passed, without DrawWindowBackground, so the parent paints no
    // background into the cut corners.
    parent.render(&rendered, QPoint(), QRegion(), QWidget::DrawChildren);
    // With a radius of 20, the pixel (1,1) lies about 26.9 from the corner centre (20,20). That is
    // outside the curve, so it must be transparent.
    EXPECT_EQ(qAlpha(rendered.pixel(1, 1)), 0) << "top-left corner cut";
    EXPECT_EQ(qAlpha(rendered.pixel(98, 1)), 0) << "top-right corner cut";
    EXPECT_EQ(rendered.pixel(1, 98), qRgb(255, 0, 0)) << "bottom corners square";
    EXPECT_EQ(rendered.pixel(98, 98), qRgb(255, 0, 0));
}

// A rounded view that clips its children shows them where they are on a
// desktop scaled to 150 % or 200 % too: sized in points, not in the screen's
// pixels.
class ClippedChildTest : public ::testing::TestWithParam<double> {};

TEST_P(ClippedChildTest, StaysInPlaceAndAtItsSizeOnAScaledScreen)
{
    const double ratio = GetParam();
    QWidget parent;
    parent.resize(100, 100);
    auto* card = new QWidget(&parent);
    card->setGeometry(0, 0, 100, 100);
    setViewBackgroundColor(card, Qt::white);
    setFixRadius(card, 12);
    auto* child = new QWidget(card);
    child->setGeometry(20, 20, 20, 20);
    setViewBackgroundColor(child, Qt::red);

    // The image is allocated at the scaled pixel size but carries the ratio, so painting happens
    // in points. A wrong scale would move or resize the child.
    QImage rendered(QSize(100, 100) * ratio, QImage::Format_ARGB32);
    rendered.setDevicePixelRatio(ratio);
    rendered.fill(Qt::transparent);
    parent.render(&rendered, QPoint(), QRegion(), QWidget::DrawChildren);
    // Converts a point to an image pixel. At ratio 1.5, point (22,22) reads pixel (33,33).
    const auto at = [&](int x, int y) { return rendered.pixel(int(x * ratio), int(y * ratio)); };
    EXPECT_EQ(at(22, 22), qRgb(255, 0, 0)) << "the child's top-left";
    // The child covers points 20 to 39 on each axis. So 37 is inside it, while 45 and 15 fall on
    // the white card.
    EXPECT_EQ(at(37, 37), qRgb(255, 0, 0)) << "the child's bottom-right";
    EXPECT_EQ(at(45, 45), qRgb(255, 255, 255)) << "beyond the child";
    EXPECT_EQ(at(15, 30), qRgb(255, 255, 255)) << "left of the child";
    // (1,1) is about 15.6 from the corner centre (12,12). That is beyond the radius of 12, so it
    // stays cut.
    EXPECT_EQ(qAlpha(at(1, 1)), 0) << "the rounded corner stays cut";
    // (95,95) is about 9.9 from the corner centre (88,88), inside the radius of 12, so it is still
    // card.
    EXPECT_EQ(at(95, 95), qRgb(255, 255, 255)) << "the card reaches its edge, not beyond";
}

// Names use ten times the ratio (x10, x15, x20), which keeps the decimal point out of the test
// name.
INSTANTIATE_TEST_SUITE_P(DeviceRatios, ClippedChildTest, ::testing::Values(1.0, 1.5, 2.0),
                         [](const auto& info) { return "x" + std::to_string(int(info.param * 10)); });

// --- shadow ---

TEST(ViewShadow, ShadowRadiusOverwritesWhatWasSetBefore)
{
    QWidget view;
    setShadowColor(&view, QColor(Qt::red));
    setShadowOffset(&view, QSizeF(5, 5));
    // Opacity is set through ViewStyle::of. The plain helpers give no setter for it.
    ViewStyle::of(&view)->setShadowOpacity(0.9f);
    // Setting the radius resets colour, offset and opacity to their defaults. The red, (5,5) and
    // 0.9 set above are replaced by kLightGrayColor, (0,2) and 0.4.
    setShadowRadius(&view, 6);

    const ViewStyle* style = ViewStyle::find(&view);
    EXPECT_EQ(shadowColor(&view), std::optional<QColor>(kLightGrayColor));
    EXPECT_EQ(shadowOffset(&view), QSizeF(0, 2));
    EXPECT_FLOAT_EQ(style->shadowOpacity(), 0.4f);
    EXPECT_EQ(shadowRadius(&view), 6);
    // The drop-shadow effect installed on the widget must carry the same (0,2) offset as the
    // stored style.
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(view.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->offset(), QPointF(0, 2));
}

TEST(ViewShadow, ColourAndOffsetSetAfterTheRadiusWin)
{
    QWidget view;
    // The radius is set first here, so the colour and offset that follow are kept.
    setShadowRadius(&view, 3);
    setShadowColor(&view, QColor(Qt::black));
    setShadowOffset(&view, QSizeF(0, -2));
    EXPECT_EQ(shadowColor(&view), std::optional<QColor>(QColor(Qt::black)));
    EXPECT_EQ(shadowOffset(&view), QSizeF(0, -2));
    EXPECT_EQ(shadowRadius(&view), 3);
}

TEST(ViewShadow, ClippingHidesTheShadowAndAddShadowBringsItBack)
{
    QWidget view;
    setRoundTopRadius(&view, 25);
    // addShadow switches off the clipping the top rounding turned on, and it leaves the mask of 3
    // as it was.
    addShadow(&view, kLightGrayColor, 0.25f, 0, -2, 3);
    const ViewStyle* style = ViewStyle::find(&view);
    EXPECT_FALSE(style->clipsToBounds()) << "addShadow switches clipping off";
    EXPECT_TRUE(style->hasVisibleShadow());
    EXPECT_EQ(style->maskedCorners(), 3u) << "the rounded top stays";
    ASSERT_NE(qobject_cast<QGraphicsDropShadowEffect*>(view.graphicsEffect()), nullptr);

    // setFixRadius switches clipping back on. This hides the shadow and removes the drop-shadow
    // effect from the widget.
    setFixRadius(&view, 25);
    EXPECT_FALSE(ViewStyle::find(&view)->hasVisibleShadow());
    EXPECT_EQ(qobject_cast<QGraphicsDropShadowEffect*>(view.graphicsEffect()), nullptr);
}

TEST(ViewBorder, ColourCanBeClearedAndWidthReadBack)
{
    QWidget view;
    setBorderWidth(&view, 2);
    setBorderColor(&view, QColor(Qt::red));
    EXPECT_EQ(borderWidth(&view), 2);
    EXPECT_EQ(borderColor(&view), std::optional<QColor>(QColor(Qt::red)));
    // The border colour is optional: std::nullopt clears it and reads back as std::nullopt.
    setBorderColor(&view, std::nullopt);
    EXPECT_EQ(borderColor(&view), std::nullopt);
}

// --- bottom line ---

TEST(BottomLine, DrawnAfterTheLayoutPassOnceAndInTheStoredColour)
{
    ManualClock clock;
    QWidget view;
    view.resize(200, 50);
    // Before any colour is stored, black is reported.
    EXPECT_EQ(bottomLineColor(&view), QColor(Qt::black)) << "black until a colour is stored";
    setBottomLineColor(&view, Qt::red);
    setBottomLineWidth(&view, 1);
    // The line is queued rather than built at once, so no child with that name exists yet.
    EXPECT_TRUE(view.findChildren<QWidget*>(kBottomBorderLayerName).isEmpty()) << "queued, not drawn yet";
    // Both the resize and the second width come before the queued work runs. Only one line
    // results, and it uses the latest values: y = 60 − 3 = 57, across the full 300.
    view.resize(300, 60);
    setBottomLineWidth(&view, 3);
    clock.runPending();

    const QList<QWidget*> lines = view.findChildren<QWidget*>(kBottomBorderLayerName);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first()->geometry(), QRect(0, 57, 300, 3));
    EXPECT_EQ(lines.first()->palette().color(QPalette::Window), QColor(Qt::red));
}

// --- labels ---

TEST(LabelHelpers, LetterSpaceIsReadBackAndKeepsTheText)
{
    QLabel label(QStringLiteral("Tracing"));
    EXPECT_EQ(letterSpace(&label), 0);
    setLetterSpace(&label, 1.5);
    EXPECT_DOUBLE_EQ(letterSpace(&label), 1.5);
    EXPECT_EQ(label.text(), QStringLiteral("Tracing"));
    // The font's metrics include its letter spacing. So the spaced width must exceed the width
    // measured once the spacing is back at 0.
    const int spaced = QFontMetrics(label.font()).horizontalAdvance(label.text());
    setLetterSpace(&label, 0);
    EXPECT_GT(spaced, QFontMetrics(label.font()).horizontalAdvance(label.text()));
}

TEST(LabelHelpers, RequiredNumberOfLinesFollowsTheWidth)
{
    QLabel label;
    label.setFont(Assets::font(QStringLiteral("Inter-Regular"), 14));
    label.setWordWrap(true);
    label.setText(QStringLiteral("Please enter a valid e-mail address so we can reach you later"));
    // At 2000 wide the sentence fits on one line. At 70 % of its one-line width it needs two. At a
    // quarter it needs at least four, because wrapping breaks at words and can add a line.
    label.resize(2000, 20);
    EXPECT_EQ(requiredNumberOfLines(&label), 1);
    const int oneLineWidth = QFontMetrics(label.font()).horizontalAdvance(label.text());
    label.resize(oneLineWidth * 7 / 10, 20);
    EXPECT_EQ(requiredNumberOfLines(&label), 2);
    label.resize(oneLineWidth / 4, 20);
    EXPECT_GE(requiredNumberOfLines(&label), 4);
}

// --- notch ---

struct NotchCase {
    const char* name;
    double topInset;
    bool expected;
};

void PrintTo(const NotchCase& c, std::ostream* os)
{
    *os << c.name;
}

class NotchTest : public ::testing::TestWithParam<NotchCase> {
protected:
    // Device::setCurrent changes state shared by every test, so the phone profile is restored
    // after each case.
    void TearDown() override { Device::setCurrent(DeviceProfile::phone()); }
};

TEST_P(NotchTest, OnlyAnInsetAbove20PointsCounts)
{
    DeviceProfile device = DeviceProfile::phone();
    device.topSafeAreaInset = GetParam().topInset;
    Device::setCurrent(device);
    // The inset must be strictly above 20: 20 gives false and 20.5 gives true.
    EXPECT_EQ(hasNotch(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Insets, NotchTest,
                         ::testing::Values(NotchCase{"plain_status_bar", 20, false}, NotchCase{"no_inset", 0, false},
                                           NotchCase{"notch", 47, true}, NotchCase{"just_above", 20.5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- cells and the empty state ---

class ThumbnailCell : public CollectionViewCell {
    Q_OBJECT
public:
    // Q_INVOKABLE on the constructor makes it callable through the class's meta-object.
    Q_INVOKABLE explicit ThumbnailCell(QWidget* parent = nullptr)
        : CollectionViewCell(parent)
    {
    }
};

class SettingsRowCell : public TableViewCell {
    Q_OBJECT
public:
    Q_INVOKABLE explicit SettingsRowCell(QWidget* parent = nullptr)
        : TableViewCell(parent)
    {
    }
};

TEST(CellHelpers, CellsAreMadeByClassNameAndAMissingViewSaysSo)
{
    CollectionView grid;
    grid.resize(300, 300);
    ThumbnailCell* cell = dequeueCell<ThumbnailCell>(&grid, IndexPath::forItem(0));
    ASSERT_NE(cell, nullptr);
    // The reuse identifier equals the cell's class name.
    EXPECT_EQ(cell->reuseIdentifier(), QStringLiteral("ThumbnailCell"));

    TableView table;
    SettingsRowCell* row = dequeueCell<SettingsRowCell>(&table);
    ASSERT_NE(row, nullptr);
    // A table cell made this way comes with no selection style.
    EXPECT_EQ(row->selectionStyle(), TableViewCell::SelectionStyle::None);

    // Captures console output, so the message for a missing view can be compared line by line.
    ConsoleCapture console;
    // A null collection view gives back nullptr instead of a cell and prints "cell not exist".
    EXPECT_EQ(dequeueCell<ThumbnailCell>(static_cast<CollectionView*>(nullptr), IndexPath::forItem(0)), nullptr);
    EXPECT_EQ(console.lines(), QStringList{"cell not exist"});
}

TEST(SharedLook, TablesStopBouncingAndCellsShowNoSelection)
{
    QWidget root;
    auto* table = new TableView(&root);
    table->setBounces(true);
    auto* cell = new TableViewCell(&root);
    cell->setSelectionStyle(TableViewCell::SelectionStyle::Default);
    // Applied to the root only, the look must reach the table and the cell made as its children.
    applySharedLook(&root);
    EXPECT_FALSE(table->bounces());
    EXPECT_EQ(cell->selectionStyle(), TableViewCell::SelectionStyle::None);
}

struct EmptyViewCase {
    // Case fields: grid height, requested top of the message strip, and the top expected
    // afterwards.
    const char* name;
    int viewHeight;
    double top;
    int expectedTop;
};

void PrintTo(const EmptyViewCase& c, std::ostream* os)
{
    *os << c.name;
}

class EmptyViewTest : public ::testing::TestWithParam<EmptyViewCase> {};

TEST_P(EmptyViewTest, PlacesTheMessageStripByTheRule)
{
    CollectionView grid;
    grid.resize(390, GetParam().viewHeight);
    // The last argument, 150, becomes the strip height.
    setEmptyView(&grid, QStringLiteral("No Data Found."), std::nullopt, GetParam().top, 150);
    QWidget* background = grid.backgroundView();
    ASSERT_NE(background, nullptr);
    auto* stack = background->findChild<QWidget*>(QStringLiteral("emptyViewStack"));
    ASSERT_NE(stack, nullptr);
    // The strip's width follows the device's screen width, not the grid's. A top of 0 or below is
    // replaced by one taken from the view height: 830 gives 260, and 630 gives 160. A positive top
    // such as 120 is kept.
    EXPECT_EQ(stack->geometry(), QRect(0, GetParam().expectedTop, int(Device::current().screenSize.width()), 150));
    auto* label = background->findChild<QLabel*>(QStringLiteral("emptyViewLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("No Data Found."));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Assets::color(QStringLiteral("LightPurple")));
    EXPECT_EQ(label->font().pixelSize(), 16);
    // QFontInfo reports the family actually resolved, so a missing Inter face shows up here as a
    // different name.
    EXPECT_EQ(QFontInfo(label->font()).family(), QStringLiteral("Inter")) << "the interface face, not a fallback";
}

INSTANTIATE_TEST_SUITE_P(Placements, EmptyViewTest,
                         ::testing::Values(EmptyViewCase{"top_zero_830_high", 830, 0, 260},
                                           EmptyViewCase{"negative_top_is_replaced", 630, -5, 160},
                                           EmptyViewCase{"positive_top_is_kept", 830, 120, 120}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmptyView, ASecondCallReplacesTheFirst)
{
    CollectionView grid;
    grid.resize(390, 830);
    setEmptyView(&grid, QStringLiteral("No Data Found."), std::nullopt, 0, 150);
    QPointer<QWidget> first = grid.backgroundView();
    // A second call builds a new background. The old one is gone only after deferred deletions
    // run, which is why the QPointer is checked after runDeferredDeletes.
    setEmptyView(&grid, QString(), std::nullopt, 0, 150);
    runDeferredDeletes();
    EXPECT_TRUE(first.isNull());
    // An empty message still produces the label, with empty text.
    EXPECT_EQ(grid.backgroundView()->findChild<QLabel*>(QStringLiteral("emptyViewLabel"))->text(), QString());
}

} // namespace

#include "ViewExtensionsTest.moc"
