/*
 * Builds a workbench screen with a title bar, a three-button segment bar and a PageContainer
 * holding three pages: an action card, a grid of bundled pictures and an empty grid. A segment tap
 * calls selectSegment and then PageContainer::setPage. A page change reported through
 * didChangePage calls selectSegment, so the highlighted button and the sliding indicator follow
 * swipes as well as taps. setupView creates every widget, and viewDidLayoutSubviews then places
 * them by hand. The controller acts as data source for both grids and as flow-layout delegate for
 * the picture grid.
 */
#include "components/gallery/ComponentsDemoViewController.h"

#include <QDirIterator>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/base/CustomNavigationBar.h"
#include "components/base/ViewExtensions.h"
#include "components/pictures/EmptyView.h"
#include "components/pictures/ImageView.h"
#include "core/CommonNavigator.h"
#include "core/Models.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"

namespace {

// The segment bar is placed this far below the safe-area top, under the navigation bar.
constexpr int kBarHeight = CustomNavigationBar::kDesignedHeight;
constexpr int kSegmentHeight = 44;
constexpr int kSideMargin = 16;
constexpr int kGridSpacing = 12;
constexpr double kCellCornerRadius = 12;
// Length of the indicator slide passed to Animation::run.
constexpr double kSegmentMoveDuration = 0.2;
// The number of titles sets the number of buttons and each button's width. Index i is passed
// straight to setPage, so the order must match the three pages given to PageContainer::setup.
const QStringList kSegmentTitles = {QStringLiteral("Pages"), QStringLiteral("Grid"), QStringLiteral("Empty")};

// Text colour goes through the palette's WindowText role rather than a style sheet. Word wrap is
// always on, so long text breaks inside its layout.
QLabel* makeLabel(const QString& text, const QString& font, double size, const QString& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Assets::font(font, size));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Assets::color(colour));
    label->setPalette(palette);
    return label;
}

// A height of 48 with a 24px radius gives fully rounded ends. The pressed state uses the fill
// darkened by a factor of 115.
QPushButton* makeFilledButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFixedHeight(48);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(Assets::font(QStringLiteral("Inter-Semibold"), 16));
    const QColor fill = Assets::color(QStringLiteral("LightPurple"));
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 24px; }"
                       "QPushButton:pressed { background: %2; }")
            .arg(fill.name(), fill.darker(115).name()));
    return button;
}

// One bundled picture, cut to rounded corners.
class DemoPictureCell : public CollectionViewCell {
    Q_OBJECT
public:
    // Q_INVOKABLE makes this constructor reachable through the meta-object system.
    Q_INVOKABLE explicit DemoPictureCell(QWidget* parent = nullptr)
        : CollectionViewCell(parent)
        , imageView(new ImageView(contentView()))
    {
        imageView->setContentMode(ImageView::ContentMode::AspectFit);
        setViewBackgroundColor(contentView(), Assets::color(QStringLiteral("Color100")));
        setFixRadius(contentView(), kCellCornerRadius);
    }

    // Clears the picture so a recycled cell does not show its previous image while the next one
    // loads.
    void prepareForReuse() override
    {
        CollectionViewCell::prepareForReuse();
        imageView->setImage(QImage());
    }

    ImageView* imageView;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        CollectionViewCell::resizeEvent(event);
        // Insets the picture 8 px on every side, so a 111x111 cell shows a 95x95 image.
        imageView->setGeometry(contentView()->rect().adjusted(8, 8, -8, -8));
    }
};

// A page of the demo: a plain screen that hosts one view filling it.
class DemoPage : public ViewController {
public:
    // Zero margins let the hosted view fill the whole page.
    explicit DemoPage(QWidget* content)
    {
        setBackgroundColor(Assets::color(QStringLiteral("Color50")));
        auto* fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(content);
    }
};

// The screen pushed to try going back (button or swipe from the left edge).
class DemoPushedScreen : public BaseViewController {
public:
    // The top margin equals the safe-area top, so the bar sits below it. The hint takes stretch 1
    // and fills the rest of the column.
    void viewDidLoad() override
    {
        BaseViewController::viewDidLoad();
        setBackgroundColor(Assets::color(QStringLiteral("Color50")));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, int(safeAreaInsets().top()), 0, 0);
        auto* bar = new CustomNavigationBar(this);
        bar->setTitle(QStringLiteral("Pushed screen"));
        bar->setIsBackButton(true);
        column->addWidget(bar);
        auto* hint = makeLabel(QStringLiteral("Swipe from the left edge or tap the arrow to go back."),
                               QStringLiteral("Inter-Regular"), 16, QStringLiteral("GreyColor"), this);
        hint->setAlignment(Qt::AlignCenter);
        hint->setContentsMargins(32, 0, 32, 0);
        column->addWidget(hint, 1);
    }
};

} // namespace

ComponentsDemoViewController::ComponentsDemoViewController(QWidget* parent)
    : BaseViewController(parent)
{
    setObjectName(QStringLiteral("ComponentsDemoViewController"));
}

// Both pointers refer back to this controller, so they are cleared before it goes away. The
// QPointer is null if the grid was already destroyed.
ComponentsDemoViewController::~ComponentsDemoViewController()
{
    if (m_gridView) {
        m_gridView->setDataSource(nullptr);
        m_gridView->setDelegate(nullptr);
    }
}

void ComponentsDemoViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setupView();
}

void ComponentsDemoViewController::setupView()
{
    setBackgroundColor(Assets::color(QStringLiteral("Color50")));

    // The bar is not in a layout; viewDidLayoutSubviews positions it.
    m_navigationBar = new CustomNavigationBar(this);
    m_navigationBar->setTitle(QStringLiteral("Components"));
    m_navigationBar->setIsBackButton(true);
    m_navigationBar->setRightText(QStringLiteral("Confirm"));
    // The block lives on the bar. The QPointer turns a call after this controller is destroyed
    // into a no-op.
    QPointer<ComponentsDemoViewController> weakSelf(this);
    m_navigationBar->rightButtonBlock = [weakSelf] {
        if (weakSelf)
            weakSelf->didTapOnButtonConfirm();
    };

    // Segment bar with a sliding indicator.
    m_segmentBar = new QWidget(this);
    setViewBackgroundColor(m_segmentBar, Assets::color(QStringLiteral("Color100")));
    // A radius of half the height makes a pill. The indicator is 8 px shorter and is inset 4 px,
    // which keeps it inside the bar.
    setFixRadius(m_segmentBar, kSegmentHeight / 2.0);
    auto* indicator = new QWidget(m_segmentBar);
    indicator->setObjectName(QStringLiteral("segmentIndicator"));
    setViewBackgroundColor(indicator, Qt::white);
    setFixRadius(indicator, (kSegmentHeight - 8) / 2.0);
    for (int i = 0; i < kSegmentTitles.size(); ++i) {
        auto* button = new QPushButton(kSegmentTitles.at(i), m_segmentBar);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(Assets::font(QStringLiteral("Inter-Semibold"), 15));
        // i is captured by value, so each button selects its own index.
        connect(button, &QPushButton::clicked, this, [this, i] {
            selectSegment(i);
            m_pageContainer->setPage(i, true);
        });
        m_segmentButtons << button;
    }

    // Page one: a card with actions.
    auto* cardPage = new QWidget;
    // The trailing stretch keeps the card at the top instead of spreading it over the page.
    auto* cardColumn = new QVBoxLayout(cardPage);
    cardColumn->setContentsMargins(kSideMargin, kSideMargin, kSideMargin, kSideMargin);
    m_card = new QWidget(cardPage);
    setViewBackgroundColor(m_card, Qt::white);
    // Rounded but not clipped, so the shadow shows.
    ViewStyle::of(m_card)->setCornerRadius(20);
    addShadow(m_card, kLightGrayColor, 0.5f, 0, 2, 8);
    auto* inside = new QVBoxLayout(m_card);
    inside->setContentsMargins(20, 20, 20, 20);
    inside->setSpacing(12);
    auto* heading = makeLabel(QStringLiteral("Trace anything"), QStringLiteral("Inter-Bold"), 22,
                              QStringLiteral("DarkPurple"), m_card);
    setLetterSpace(heading, 0.5);
    inside->addWidget(heading);
    inside->addWidget(makeLabel(QStringLiteral("Swipe sideways to change pages, or use the bar above. "
                                               "Confirm opens the sheet; Push opens a screen to go back from."),
                                QStringLiteral("Inter-Regular"), 15, QStringLiteral("GreyColor"), m_card));
    auto* push = makeFilledButton(QStringLiteral("Push a screen"), m_card);
    connect(push, &QPushButton::clicked, this, &ComponentsDemoViewController::didTapOnButtonPush);
    inside->addWidget(push);
    auto* shakeButton = makeFilledButton(QStringLiteral("Shake the card"), m_card);
    connect(shakeButton, &QPushButton::clicked, this, &ComponentsDemoViewController::didTapOnButtonShake);
    inside->addWidget(shakeButton);
    // Starts empty and is later found by its object name in didTapOnButtonConfirm.
    auto* answer = makeLabel(QString(), QStringLiteral("Inter-Medium"), 15, QStringLiteral("LightPurple"), m_card);
    answer->setObjectName(QStringLiteral("answerLabel"));
    answer->setAlignment(Qt::AlignCenter);
    inside->addWidget(answer);
    cardColumn->addWidget(m_card);
    cardColumn->addStretch(1);

    // Page two: the bundled pictures in a grid.
    QDirIterator pictures(QStringLiteral(":/catalogue"), {QStringLiteral("*.png"), QStringLiteral("*.jpg")},
                          QDir::Files, QDirIterator::Subdirectories);
    // Takes at most 60 files in iteration order and only then sorts them. Sorting therefore sets
    // the display order, not which 60 are kept.
    while (pictures.hasNext() && m_pictureAddresses.size() < 60)
        m_pictureAddresses << pictures.next();
    m_pictureAddresses.sort();
    // Created without a parent; the DemoPage layout takes it over.
    m_gridView = new CollectionView;
    m_gridView->setObjectName(QStringLiteral("pictureGrid"));
    m_gridView->flowLayout()->setMinimumInteritemSpacing(kGridSpacing);
    m_gridView->flowLayout()->setMinimumLineSpacing(kGridSpacing);
    m_gridView->flowLayout()->setSectionInset(QMarginsF(kSideMargin, kSideMargin, kSideMargin, kSideMargin));
    m_gridView->setDataSource(this);
    m_gridView->setDelegate(this);

    // Page three: nothing to show.
    m_emptyView = new CollectionView;
    m_emptyView->setObjectName(QStringLiteral("emptyGrid"));
    m_emptyView->setDataSource(this);

    m_pageFrameView = new QWidget(this);
    m_pageContainer = new PageContainer;
    m_pageContainer->embedIn(this, m_pageFrameView);
    m_pageContainer->setPageDelegate(this);
    // Page order card, grid, empty matches segment indices 0, 1, 2.
    m_pageContainer->setup({new DemoPage(cardPage), new DemoPage(m_gridView), new DemoPage(m_emptyView)});
    // Styles the first button. The indicator's position is set again from currentPage in
    // viewDidLayoutSubviews once the bar has a real width.
    selectSegment(0);
}

void ComponentsDemoViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    // Returns early when setupView has not run yet.
    if (!m_navigationBar)
        return;
    const int top = safeAreaInsets().top();
    const int w = width();
    m_navigationBar->setGeometry(0, top, w, kBarHeight);
    // For a width of 390 the bar is min(358, 480) = 358 wide at x = 16, and each button is 358 / 3
    // = 119 wide.
    const int segmentWidth = std::min(w - 2 * kSideMargin, 480);
    m_segmentBar->setGeometry((w - segmentWidth) / 2, top + kBarHeight + 4, segmentWidth, kSegmentHeight);
    const int buttonWidth = segmentWidth / int(m_segmentButtons.size());
    for (int i = 0; i < m_segmentButtons.size(); ++i)
        m_segmentButtons.at(i)->setGeometry(i * buttonWidth, 0, buttonWidth, kSegmentHeight);
    // Sets the indicator directly without animation, so a resize snaps it under the current page.
    // On page 1 it sits at x = 123 with width 111.
    if (auto* indicator = m_segmentBar->findChild<QWidget*>(QStringLiteral("segmentIndicator")))
        indicator->setGeometry(m_pageContainer->currentPage() * buttonWidth + 4, 4, buttonWidth - 8,
                               kSegmentHeight - 8);
    // QRect::bottom() is top + height - 1, so adding 9 leaves an 8 px gap above the pages.
    const int pagesTop = m_segmentBar->geometry().bottom() + 9;
    m_pageFrameView->setGeometry(0, pagesTop, w, height() - pagesTop);
    // The placeholder is rebuilt only when the empty view's height differs from the one stored in
    // "laidOutHeight". The property starts invalid, which reads as 0, and the height > 0 test
    // skips the pass before the view has a size.
    if (m_emptyView && m_emptyView->height() > 0
        && m_emptyView->property("laidOutHeight").toInt() != m_emptyView->height()) {
        m_emptyView->setProperty("laidOutHeight", m_emptyView->height());
        setEmptyView(m_emptyView, QStringLiteral("No Data Found."),
                     Assets::image(QStringLiteral("PlaceholderImage"), QSizeF(160, 160)).toImage(), 0, 250);
    }
}

// Restyles every button even when the indicator is missing; only the slide is skipped then.
void ComponentsDemoViewController::selectSegment(int index)
{
    const QColor selected = Assets::color(QStringLiteral("LightPurple"));
    const QColor plain = Assets::color(QStringLiteral("GreyColor"));
    for (int i = 0; i < m_segmentButtons.size(); ++i) {
        m_segmentButtons.at(i)->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                .arg((i == index ? selected : plain).name()));
    }
    auto* indicator = m_segmentBar ? m_segmentBar->findChild<QWidget*>(QStringLiteral("segmentIndicator")) : nullptr;
    if (!indicator || m_segmentButtons.isEmpty())
        return;
    // Uses integer division, so leftover pixels fall after the last button.
    const int buttonWidth = m_segmentBar->width() / int(m_segmentButtons.size());
    const int from = indicator->x();
    const int to = index * buttonWidth + 4;
    QPointer<QWidget> weakIndicator(indicator);
    // Cancels any slide still running so two animations never move the indicator at once. The
    // slide starts from its current x.
    Animation::cancelAll(indicator);
    Animation::run(indicator, kSegmentMoveDuration, Animation::Easing::EaseOut, [weakIndicator, from, to](double t) {
        if (weakIndicator)
            weakIndicator->move(int(std::lround(Animation::lerp(from, to, t))), weakIndicator->y());
    });
}

// Copies out the tracked buttons. A button already deleted appears as a null entry rather than
// being dropped.
QList<QPushButton*> ComponentsDemoViewController::segmentButtons() const
{
    QList<QPushButton*> buttons;
    for (const QPointer<QPushButton>& button : m_segmentButtons)
        buttons << button.data();
    return buttons;
}

void ComponentsDemoViewController::didChangePage(PageContainer*, int page)
{
    selectSegment(page);
}

// Only the picture grid has items; every other view, including the empty one, gets zero. The
// section is ignored.
int ComponentsDemoViewController::numberOfItemsInSection(CollectionView* collectionView, int)
{
    return collectionView == m_gridView ? int(m_pictureAddresses.size()) : 0;
}

CollectionViewCell* ComponentsDemoViewController::cellForItemAt(CollectionView* collectionView,
                                                                const IndexPath& indexPath)
{
    // A failed dequeue is passed on as null.
    auto* cell = dequeueCell<DemoPictureCell>(collectionView, indexPath);
    if (!cell)
        return nullptr;
    // value() yields an empty string when the item is out of range.
    cell->imageView->loadImage(m_pictureAddresses.value(indexPath.item));
    return cell;
}

std::optional<QSizeF> ComponentsDemoViewController::sizeForItemAt(CollectionView* collectionView, FlowLayout*,
                                                                  const IndexPath&)
{
    // For a 390 px viewport with 3 columns: 390 - 32 - 24 = 334, 334 / 3 = 111.33, floored to 111.
    // Flooring keeps each row within the width.
    const int columns = Device::current().isTablet() ? 5 : 3;
    const double available = collectionView->viewport()->width() - 2 * kSideMargin - (columns - 1) * kGridSpacing;
    const double side = std::floor(available / columns);
    return QSizeF(side, side);
}

void ComponentsDemoViewController::didTapOnButtonConfirm()
{
    QPointer<ComponentsDemoViewController> weakSelf(this);
    // Both sheet buttons route through this lambda with their own text. It records the text and
    // updates the card label, and does nothing once the controller is gone.
    const auto answered = [weakSelf](const QString& answer) {
        if (!weakSelf)
            return;
        weakSelf->m_lastAnswer = answer;
        if (auto* label = weakSelf->findChild<QLabel*>(QStringLiteral("answerLabel")))
            label->setText(QStringLiteral("You chose %1").arg(answer));
    };
    auto model = std::make_shared<ConfirmAlertModel>(
        QStringLiteral("ATTENTION!"),
        QStringLiteral("Are you sure you want to close this screen? Please save this "
                       "video before leaving this screen."),
        QStringLiteral("YES"), QStringLiteral("CANCEL"), [answered] { answered(QStringLiteral("YES")); },
        [answered] { answered(QStringLiteral("CANCEL")); });
    commonNavigator().showConfirmAlert(model, this);
}

// Does nothing when the controller is not inside a navigation controller. The new screen has no
// parent and is handed to the navigation controller.
void ComponentsDemoViewController::didTapOnButtonPush()
{
    if (NavigationController* navigation = navigationController())
        navigation->pushViewController(new DemoPushedScreen, true);
}

void ComponentsDemoViewController::didTapOnButtonShake()
{
    constexpr double kShakeDuration = 0.5;
    constexpr double kShakeDistance = 10;
    // Shakes the card 10 units for 0.5 in the duration units shake() takes.
    shake(m_card, kShakeDuration, kShakeDistance);
}

#include "ComponentsDemoViewController.moc"
