/*
 * Shows the AI drawing categories as a vertically scrolling grid of cards under a title, a
 * subtitle and a round history button. viewDidLoad builds the widgets first and then fills
 * aiDrawCategoryArray, either from the FirebaseManager cache or from a fetch shown under the
 * loader. The controller is both data source and delegate of the grid, so that one list drives the
 * item count, the cell contents and selection. A tap marks one category, redraws the grid and
 * opens the prompt entry after kOpenPromptDelay. viewWillAppear clears the mark and scrolls back
 * to the top.
 */
#include "ai_drawing/AIDrawViewController.h"

#include "ai_drawing/AIDrawHistoryViewController.h"
#include "ai_drawing/AIDrawTypeCollectionViewCell.h"
#include "ai_drawing/AIDrawWidgets.h"
#include "components/base/ViewExtensions.h"
#include "core/CommonNavigator.h"
#include "core/DefaultsKey.h"
#include "core/FirebaseManager.h"
#include "core/Util.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/base/MainQueue.h"

namespace {
// Header geometry in pixels. The title and subtitle rows stack under the safe area, and the
// history button is centred on the two rows together.
constexpr int kSideMargin = 20;
constexpr int kHeaderTopGap = 10;
constexpr int kTitleHeight = 34;
constexpr int kSubtitleHeight = 20;
constexpr int kHeaderBottomGap = 14;
constexpr int kHistoryButtonSide = 46;
// One value serves as both the gap between cards and the grid's side inset, to match
// gridCardWidth. On a 390-wide phone, each card is (390 - 48) / 2 = 171, and 2 × 171 + 3 × 16 =
// 390.
constexpr double kGridSpacing = 16;
constexpr double kGridBottomInset = 24;
constexpr double kTitleFontSize = 26;
constexpr double kSubtitleFontSize = 14;
} // namespace

AIDrawViewController::AIDrawViewController(QWidget* parent)
    : BaseViewController(parent)
{
}

AIDrawViewController::~AIDrawViewController()
{
    // The grid outlives nothing of ours, but it must not call back into a
    // half-destroyed screen while its cells go away.
    if (m_aiDrawCollectionView) {
        // The pointer is a QPointer, so this is skipped if the grid is already gone.
        m_aiDrawCollectionView->setDelegate(nullptr);
        m_aiDrawCollectionView->setDataSource(nullptr);
    }
}

QSizeF AIDrawViewController::itemSize()
{
    // The width follows the screen and the height is fixed per device class. For example, a
    // 390-wide phone gives 171 × 218.
    return QSizeF(AIDrawLook::gridCardWidth(), Device::current().isTablet() ? kTabletCardHeight : kPhoneCardHeight);
}

void AIDrawViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // The widgets must exist first, because setupView calls reloadData on the grid without
    // checking it.
    buildViews();
    setupView();
}

void AIDrawViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The mark only lasts until the list is shown again.
    for (const AIDrawCategoryModelPtr& category : aiDrawCategoryArray)
        category->isSelected = false;
    // Skipped when the screen appears before buildViews has made the grid.
    if (m_aiDrawCollectionView) {
        m_aiDrawCollectionView->reloadData();
        m_aiDrawCollectionView->setContentOffset(QPointF(0, 0), true);
    }
}

void AIDrawViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutViews();
}

void AIDrawViewController::buildViews()
{
    setBackgroundColor(AIDrawLook::page());

    m_titleLabel = new QLabel(kTitle, this);
    m_titleLabel->setFont(Assets::font(QStringLiteral("Inter-Bold"), kTitleFontSize));
    AIDrawLook::setTextColor(m_titleLabel, AIDrawLook::heading());

    m_subtitleLabel = new QLabel(kSubtitle, this);
    m_subtitleLabel->setFont(Assets::font(QStringLiteral("Inter-Regular"), kSubtitleFontSize));
    AIDrawLook::setTextColor(m_subtitleLabel, AIDrawLook::secondary());

    m_historyButton = new AIDrawButton(AIDrawButton::Look::Round, this);
    m_historyButton->setObjectName(QStringLiteral("historyButton"));
    m_historyButton->setFillColor(Qt::white);
    m_historyButton->setFloating(true);
    m_historyButton->setIconName(QStringLiteral("History"), AIDrawLook::heading());
    m_historyButton->setIconPointSize(22);
    m_historyButton->setToolTip(QStringLiteral("History"));
    connect(m_historyButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonAIDrawHistory(); });

    m_aiDrawCollectionView = new CollectionView(this);
    m_aiDrawCollectionView->setObjectName(QStringLiteral("aiDrawCollectionView"));
    FlowLayout* layout = m_aiDrawCollectionView->flowLayout();
    layout->setScrollDirection(FlowLayout::ScrollDirection::Vertical);
    layout->setMinimumInteritemSpacing(kGridSpacing);
    layout->setMinimumLineSpacing(kGridSpacing);
    // The bottom inset adds the safe area so the last row can scroll clear of it. It is read only
    // here, so a later change of the safe area does not reach it.
    layout->setSectionInset(QMarginsF(kGridSpacing, 4, kGridSpacing, kGridBottomInset + safeAreaInsets().bottom()));
    m_aiDrawCollectionView->setShowsVerticalScrollIndicator(false);
    m_aiDrawCollectionView->setDataSource(this);
    m_aiDrawCollectionView->setDelegate(this);
    // Sets geometry at once, so the grid has a size before the first layout pass.
    layoutViews();
}

void AIDrawViewController::layoutViews()
{
    // A layout pass that comes before buildViews does nothing.
    if (!m_aiDrawCollectionView)
        return;
    const int w = width();
    const int top = safeAreaInsets().top() + kHeaderTopGap;
    // The width leaves room for the button plus an 8-pixel gap. On a 390-wide view that is 390 -
    // 40 - 46 - 8 = 296.
    m_titleLabel->setGeometry(kSideMargin, top, w - 2 * kSideMargin - kHistoryButtonSide - 8, kTitleHeight);
    m_subtitleLabel->setGeometry(kSideMargin, top + kTitleHeight, w - 2 * kSideMargin - kHistoryButtonSide - 8,
                                 kSubtitleHeight);
    // The vertical offset is (34 + 20 - 46) / 2 = 4, which centres the 46-pixel button on the
    // 54-pixel header.
    m_historyButton->setGeometry(w - kSideMargin - kHistoryButtonSide,
                                 top + (kTitleHeight + kSubtitleHeight - kHistoryButtonSide) / 2, kHistoryButtonSide,
                                 kHistoryButtonSide);
    const int gridTop = top + kTitleHeight + kSubtitleHeight + kHeaderBottomGap;
    // The grid takes the rest of the height, clamped to zero on very short views.
    m_aiDrawCollectionView->setGeometry(0, gridTop, w, std::max(0, height() - gridTop));
}

void AIDrawViewController::setupView()
{
    // When a cache exists, no fetch is made at all.
    if (std::optional<QList<AIDrawCategoryModelPtr>> cached = FirebaseManager::cachedAIDrawCategories()) {
        // A cache, even an empty one, is the list until the next launch.
        aiDrawCategoryArray = *cached;
        m_aiDrawCollectionView->reloadData();
        return;
    }

    Util::showLoader();
    // The guard lets a reply that arrives after the screen is destroyed still hide the loader
    // without touching the screen.
    QPointer<AIDrawViewController> self(this);
    // The answer arrives on the main thread.
    FirebaseManager::shared().fetchAIDrawCategories([self](QList<AIDrawCategoryModelPtr> categories) {
        // The loader is hidden before the check, so it goes away even when the screen no longer
        // exists.
        Util::hideLoader();
        if (!self)
            return;
        self->aiDrawCategoryArray = std::move(categories);
        self->m_aiDrawCollectionView->reloadData();
    });
}

void AIDrawViewController::didTapOnButtonAIDrawHistory()
{
    pushAIDrawHistory(this, QStringLiteral("AIDraw"));
}

int AIDrawViewController::numberOfItemsInSection(CollectionView*, int)
{
    // The grid has one list, so the section index is ignored.
    return int(aiDrawCategoryArray.size());
}

CollectionViewCell* AIDrawViewController::cellForItemAt(CollectionView* collectionView, const IndexPath& indexPath)
{
    // If no category cell can be dequeued, an empty plain cell keeps the grid supplied.
    auto* cell = dequeueCell<AIDrawTypeCollectionViewCell>(collectionView, indexPath);
    if (!cell)
        return new CollectionViewCell;
    // An out-of-range index leaves the dequeued cell as it was.
    if (indexPath.item >= 0 && indexPath.item < aiDrawCategoryArray.size())
        cell->configureCategory(*aiDrawCategoryArray.at(indexPath.item));
    return cell;
}

std::optional<QSizeF> AIDrawViewController::sizeForItemAt(CollectionView*, FlowLayout*, const IndexPath&)
{
    return itemSize();
}

void AIDrawViewController::didSelectItemAt(CollectionView* collectionView, const IndexPath& indexPath)
{
    if (indexPath.item < 0 || indexPath.item >= aiDrawCategoryArray.size())
        return;
    collectionView->scrollToItem(indexPath, ScrollPosition::Center, true);

    // Counts every valid tap, including repeated taps on the same card.
    UserDefaultsData::incrementCounter(DefaultsKey::KCHANGECATEGORYCOUNT);

    // Clears every mark first, so at most one card is selected.
    for (const AIDrawCategoryModelPtr& category : aiDrawCategoryArray)
        category->isSelected = false;
    aiDrawCategoryArray.at(indexPath.item)->isSelected = true;
    collectionView->reloadData();
    // Scrolls again after the reload so the card stays centred once the grid is redrawn.
    collectionView->scrollToItem(indexPath, ScrollPosition::Center, true);

    Util::showLoader();
    // Only the index is captured. If the list is replaced before the delay ends, the callback
    // opens whatever category is at that index then, or nothing if the list has become shorter.
    const int tapped = indexPath.item;
    MainQueue::asyncAfter(kOpenPromptDelay, this, [this, tapped] {
        Util::hideLoader();
        if (tapped >= aiDrawCategoryArray.size())
            return;
        commonNavigator().openEnterPrompt(aiDrawCategoryArray.at(tapped), this);
    });
}
