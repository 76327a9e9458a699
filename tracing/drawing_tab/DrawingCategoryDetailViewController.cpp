/*
 * Shows one category's drawings in a grid, under a sideways strip of chips with one chip per
 * category. The screen is the data source and flow-layout delegate for both collection views, and
 * it tells them apart by pointer. viewDidLoad builds the views, then setupView takes the category
 * whose isSelected flag is set and loads both lists. A chip tap moves that flag and
 * selectedCategoryModel to the tapped category and reloads both lists. A grid tap marks one
 * drawing selected and hands the category to the navigator, so the isSelected flags on the shared
 * models carry the choice on.
 */
#include "tracing/drawing_tab/DrawingCategoryDetailViewController.h"

#include "components/base/CustomNavigationBar.h"
#include "components/base/ViewExtensions.h"
#include "components/pictures/DrawingCategoryDetailCollectionViewCell.h"
#include "core/CommonNavigator.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/base/MainQueue.h"
#include "tracing/drawing_tab/DrawingCategoryCollectionViewCell.h"

namespace {
constexpr int kChipStripGap = 8;
constexpr int kChipHeight = 32;
constexpr int kGridTopGap = 14;
constexpr double kChipSpacing = 8;
constexpr double kGridSpacing = 16;
constexpr double kSideInset = 16;
// What the grid's insets and gaps take from the screen width.
constexpr double kPhoneGridMargins = 48;  // 16 + 16 + one gap
constexpr double kTabletGridMargins = 80; // 16 + 16 + three gaps
} // namespace

DrawingCategoryDetailViewController::DrawingCategoryDetailViewController(QWidget* parent)
    : BaseViewController(parent)
{
    setObjectName(QStringLiteral("DrawingCategoryDetailViewController"));
}

DrawingCategoryDetailViewController::~DrawingCategoryDetailViewController() = default;

void DrawingCategoryDetailViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    buildInterface();
    setupView();
}

void DrawingCategoryDetailViewController::buildInterface()
{
    setBackgroundColor(Assets::color(QStringLiteral("Color50")));

    m_customNavigationBar = new CustomNavigationBar(this);
    m_customNavigationBar->setObjectName(QStringLiteral("customNavigationBar"));
    m_customNavigationBar->setIsBackButton(true);

    auto* chipLayout = new FlowLayout;
    chipLayout->setScrollDirection(FlowLayout::ScrollDirection::Horizontal);
    chipLayout->setMinimumLineSpacing(kChipSpacing);
    chipLayout->setMinimumInteritemSpacing(kChipSpacing);
    chipLayout->setSectionInset(QMarginsF(kSideInset, 0, kSideInset, 0));
    m_categoryCollectionView = new CollectionView(chipLayout, this);
    m_categoryCollectionView->setObjectName(QStringLiteral("categoryCollectionView"));
    m_categoryCollectionView->setShowsHorizontalScrollIndicator(false);
    m_categoryCollectionView->setShowsVerticalScrollIndicator(false);
    m_categoryCollectionView->setDataSource(this);
    m_categoryCollectionView->setDelegate(this);

    auto* gridLayout = new FlowLayout;
    gridLayout->setMinimumLineSpacing(kGridSpacing);
    gridLayout->setMinimumInteritemSpacing(kGridSpacing);
    // The bottom inset adds the bottom safe area as read here, at build time, so the last row can
    // scroll above it.
    gridLayout->setSectionInset(QMarginsF(kSideInset, 4, kSideInset, kSideInset + safeAreaInsets().bottom()));
    m_categoryDetailCollectionView = new CollectionView(gridLayout, this);
    m_categoryDetailCollectionView->setObjectName(QStringLiteral("categoryDetailCollectionView"));
    m_categoryDetailCollectionView->setShowsHorizontalScrollIndicator(false);
    m_categoryDetailCollectionView->setDataSource(this);
    m_categoryDetailCollectionView->setDelegate(this);

    layoutInterface();
}

void DrawingCategoryDetailViewController::layoutInterface()
{
    // Layout can be asked for before the views exist; the bar being null stands for all three not
    // being built.
    if (!m_customNavigationBar)
        return;
    const int w = width();
    const int top = safeAreaInsets().top();
    m_customNavigationBar->setGeometry(0, top, w, CustomNavigationBar::kDesignedHeight);
    // Views stack down from the top safe area: the bar, an 8 gap, the 32-high chip strip, a 14
    // gap, then the grid; with bar height H and no safe area the grid starts at H + 54.
    const int chipsTop = top + CustomNavigationBar::kDesignedHeight + kChipStripGap;
    m_categoryCollectionView->setGeometry(0, chipsTop, w, kChipHeight);
    const int gridTop = chipsTop + kChipHeight + kGridTopGap;
    // The grid's height is clamped at zero when the screen is shorter than the stack above it.
    m_categoryDetailCollectionView->setGeometry(0, gridTop, w, std::max(0, height() - gridTop));
}

void DrawingCategoryDetailViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutInterface();
}

void DrawingCategoryDetailViewController::setupView()
{
    // Only the first category with isSelected set counts; with none, the title stays unset and
    // neither list is reloaded.
    const auto selected = std::find_if(categoryArray.cbegin(), categoryArray.cend(),
                                       [](const CategoryModelPtr& category) { return category->isSelected; });
    if (selected == categoryArray.cend())
        return;
    selectedCategoryModel = *selected;
    m_customNavigationBar->setTitle(selectedCategoryModel->title);
    m_categoryCollectionView->reloadData();
    m_categoryDetailCollectionView->reloadData();

    // The position is taken now and checked again when the delay ends, since the chip count may
    // have changed; the guarded pointer is null if the strip is gone by then.
    const int index = int(selected - categoryArray.cbegin());
    MainQueue::asyncAfter(kCentreChipDelay, this, [this, index] {
        if (m_categoryCollectionView && index < m_categoryCollectionView->numberOfItemsInSection(0))
            m_categoryCollectionView->scrollToItem(IndexPath::forItem(index), ScrollPosition::Center, true);
    });
}

int DrawingCategoryDetailViewController::numberOfItemsInSection(CollectionView* collectionView, int)
{
    // Both lists have a single section, so the section argument is ignored; any other view gets no
    // items.
    if (collectionView == m_categoryCollectionView)
        return int(categoryArray.size());
    if (collectionView == m_categoryDetailCollectionView)
        return selectedCategoryModel ? int(selectedCategoryModel->drawingArray.size()) : 0;
    return 0;
}

CollectionViewCell* DrawingCategoryDetailViewController::cellForItemAt(CollectionView* collectionView,
                                                                       const IndexPath& indexPath)
{
    if (collectionView == m_categoryCollectionView) {
        auto* cell = dequeueCell<DrawingCategoryCollectionViewCell>(collectionView, indexPath);
        // An index past the array returns the dequeued cell unconfigured rather than reading out
        // of range.
        if (cell && indexPath.item < categoryArray.size())
            cell->configureCategory(categoryArray.at(indexPath.item));
        return cell;
    }
    if (collectionView == m_categoryDetailCollectionView) {
        auto* cell = dequeueCell<DrawingCategoryDetailCollectionViewCell>(collectionView, indexPath);
        if (cell && selectedCategoryModel && indexPath.item < selectedCategoryModel->drawingArray.size())
            cell->configureDrawing(selectedCategoryModel->drawingArray.at(indexPath.item));
        return cell;
    }
    return nullptr;
}

double DrawingCategoryDetailViewController::thumbnailSide(double screenWidth, bool tablet)
{
    // On a phone there are two columns, so a 390-wide screen gives (390 − 48) × 0.5 = 171, and 171
    // + 171 + 48 = 390. On a tablet there are four, so an 820-wide screen gives (820 − 80) × 0.25
    // = 185.
    return tablet ? (screenWidth - kTabletGridMargins) * 0.25 : (screenWidth - kPhoneGridMargins) * 0.5;
}

std::optional<QSizeF> DrawingCategoryDetailViewController::sizeForItemAt(CollectionView* collectionView, FlowLayout*,
                                                                         const IndexPath& indexPath)
{
    if (collectionView == m_categoryCollectionView) {
        if (indexPath.item >= categoryArray.size())
            return QSizeF();
        return DrawingCategoryCollectionViewCell::chipSize(categoryArray.at(indexPath.item)->title);
    }
    if (collectionView == m_categoryDetailCollectionView) {
        // The side follows the device's screen width, not this view's width, and every grid cell
        // gets the same square.
        const DeviceProfile& device = Device::current();
        const double side = thumbnailSide(device.screenSize.width(), device.isTablet());
        return QSizeF(side, side);
    }
    return QSizeF();
}

void DrawingCategoryDetailViewController::didSelectItemAt(CollectionView* collectionView, const IndexPath& indexPath)
{
    if (collectionView == m_categoryCollectionView) {
        if (indexPath.item >= categoryArray.size())
            return;
        // Clearing every flag first leaves exactly one category selected, which is the flag
        // setupView looks for.
        for (const CategoryModelPtr& category : categoryArray)
            category->isSelected = false;
        selectedCategoryModel = categoryArray.at(indexPath.item);
        selectedCategoryModel->isSelected = true;
        m_customNavigationBar->setTitle(selectedCategoryModel->title);
        // The count starts at 1, so the first, third, fifth and later odd-numbered chip taps make
        // it even and bring the rate prompt; tapping the chip already shown counts too.
        changeCategoryCount += 1;
        m_categoryCollectionView->reloadData();
        m_categoryDetailCollectionView->reloadData();
        m_categoryCollectionView->scrollToItem(indexPath, ScrollPosition::Center, true);
        // The grid goes back to its top so the new category is seen from its first drawing.
        m_categoryDetailCollectionView->setContentOffset(QPointF(0, 0), true);
        if (changeCategoryCount % 2 == 0)
            commonNavigator().showRateUs([] {}, this);
        return;
    }
    if (collectionView == m_categoryDetailCollectionView) {
        if (selectedCategoryModel) {
            if (indexPath.item >= selectedCategoryModel->drawingArray.size())
                return;
            // Exactly one drawing of the category is left marked selected before the category is
            // handed on.
            for (const DrawingModelPtr& drawing : selectedCategoryModel->drawingArray)
                drawing->isSelected = false;
            selectedCategoryModel->drawingArray.at(indexPath.item)->isSelected = true;
        }
        // Without a selected category nothing is marked, and a null category is passed on.
        commonNavigator().openCategoryDetailShow(selectedCategoryModel, nullptr, nullptr, this);
    }
}
