/*
 * Shows the stored generated pictures in a vertical grid inside a panel with rounded top corners,
 * with a Clear All button placed over the navigation bar. Records are read from DBManager into
 * rodaruArtDatabaseArray at construction and on each reloadHistory, which also enables or dims
 * Clear All and picks the empty-state text, telling an empty store from one that could not be
 * read. The controller is the grid's data source and delegate: item count and cells come from the
 * array, and a tap opens the detail screen for that record. Clear All asks for confirmation,
 * deletes the listed records and reports how many remained. pushAIDrawHistory builds the screen
 * from a storyboard and pushes it.
 */
#include "ai_drawing/AIDrawHistoryViewController.h"

#include <QPushButton>

#include "ai_drawing/AIDrawWidgets.h"
#include "ai_drawing/HistoryCollectionViewCell.h"
#include "components/base/CustomNavigationBar.h"
#include "components/base/ViewExtensions.h"
#include "components/pictures/EmptyView.h"
#include "core/CommonNavigator.h"
#include "core/Util.h"
#include "core/history_store/DBManager.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

namespace {
// One spacing serves between items, between rows and as the grid's side insets.
constexpr double kGridSpacing = 16;
constexpr double kGridTopInset = 22;
constexpr double kGridBottomInset = 24;
constexpr int kPanelTopGap = 8;
constexpr int kClearAllMargin = 12;
constexpr int kClearAllHeight = 44;
constexpr double kEnabledAlpha = 1.0;
constexpr double kDisabledAlpha = 0.5;
} // namespace

AIDrawHistoryViewController::AIDrawHistoryViewController(QWidget* parent)
    : BaseViewController(parent)
{
    // Reading here fills the array and m_readFailed before any view exists; viewDidLoad reads
    // again through reloadHistory.
    rodaruArtDatabaseArray = storedRecords();
}

AIDrawHistoryViewController::~AIDrawHistoryViewController()
{
    // Detaches this controller from the grid before the controller goes away.
    if (m_historyCollectionView) {
        m_historyCollectionView->setDelegate(nullptr);
        m_historyCollectionView->setDataSource(nullptr);
    }
}

QList<RodaruArtDatabaseModelPtr> AIDrawHistoryViewController::storedRecords()
{
    // nullopt means the store could not be read, as opposed to a store that is only empty.
    std::optional<QList<RodaruArtDatabaseModelPtr>> records = DBManager::shared().fetchArtImages();
    // A store that cannot be read lists nothing, and the sheet says why.
    m_readFailed = !records;
    return records.value_or(QList<RodaruArtDatabaseModelPtr>());
}

QSizeF AIDrawHistoryViewController::itemSize()
{
    // Cards are three halves as tall as wide: a width of 160 gives a height of 240.
    const double width = AIDrawLook::gridCardWidth();
    return QSizeF(width, width * 1.5);
}

void AIDrawHistoryViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    buildViews();
    // Runs after buildViews, which creates m_shadowView, and before reloadHistory, which needs the
    // grid.
    m_shadowView->setCornerRadius(kPanelCornerRadius);
    m_shadowView->setTopCornersOnly(true);
    reloadHistory();
}

void AIDrawHistoryViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutViews();
}

void AIDrawHistoryViewController::buildViews()
{
    setBackgroundColor(AIDrawLook::page());

    m_customNavigationBar = new CustomNavigationBar(this);
    m_customNavigationBar->setTitle(kTitle);
    m_customNavigationBar->setIsBackButton(true);
    // The unused right button is hidden; Clear All takes that corner instead.
    if (QPushButton* unused = m_customNavigationBar->rightButton())
        unused->hide();

    m_clearAllHistoryButton = new AIDrawButton(AIDrawButton::Look::Plain, this);
    m_clearAllHistoryButton->setObjectName(QStringLiteral("clearAllHistoryButton"));
    m_clearAllHistoryButton->setText(kClearAllTitle);
    m_clearAllHistoryButton->setTitleColor(AIDrawLook::accent());
    m_clearAllHistoryButton->setIconName(QStringLiteral("Delete"));
    m_clearAllHistoryButton->setIconPointSize(18);
    m_clearAllHistoryButton->setTitleFont(QStringLiteral("Inter-Semibold"), 15);
    connect(m_clearAllHistoryButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonClearAllHistory(); });

    m_shadowView = new AIDrawCardView(this);
    m_shadowView->setObjectName(QStringLiteral("shadowView"));

    m_historyCollectionView = new CollectionView(m_shadowView);
    m_historyCollectionView->setObjectName(QStringLiteral("historyCollectionView"));
    FlowLayout* layout = m_historyCollectionView->flowLayout();
    layout->setScrollDirection(FlowLayout::ScrollDirection::Vertical);
    layout->setMinimumInteritemSpacing(kGridSpacing);
    layout->setMinimumLineSpacing(kGridSpacing);
    // The bottom safe-area inset is read once, here, and added to the grid's bottom inset; later
    // layout passes do not update it.
    layout->setSectionInset(
        QMarginsF(kGridSpacing, kGridTopInset, kGridSpacing, kGridBottomInset + safeAreaInsets().bottom()));
    m_historyCollectionView->setShowsVerticalScrollIndicator(false);
    m_historyCollectionView->setDataSource(this);
    m_historyCollectionView->setDelegate(this);
    layoutViews();
}

void AIDrawHistoryViewController::layoutViews()
{
    if (!m_historyCollectionView)
        return;
    const int w = width();
    const int top = safeAreaInsets().top();
    m_customNavigationBar->setGeometry(0, top, w, CustomNavigationBar::kDesignedHeight);
    // The button is as wide as its title needs and is centred vertically in the bar, (bar height -
    // 44) / 2 below its top.
    const int clearWidth = m_clearAllHistoryButton->sizeHint().width();
    m_clearAllHistoryButton->setGeometry(w - kClearAllMargin - clearWidth,
                                         top + (CustomNavigationBar::kDesignedHeight - kClearAllHeight) / 2, clearWidth,
                                         kClearAllHeight);
    m_clearAllHistoryButton->raise();

    const int panelTop = top + CustomNavigationBar::kDesignedHeight + kPanelTopGap;
    // The panel runs to the window's bottom edge; max keeps the height from going negative on a
    // tiny window.
    m_shadowView->setGeometry(0, panelTop, w, std::max(0, height() - panelTop));
    const QSize previous = m_historyCollectionView->size();
    m_historyCollectionView->setGeometry(m_shadowView->rect());
    // The empty state is placed for the grid's height, so it follows a resize.
    if (previous != m_historyCollectionView->size() && !m_emptyMessage.isEmpty())
        setEmptyView(m_historyCollectionView, m_emptyMessage, std::nullopt, 0, kEmptyViewHeight);
}

void AIDrawHistoryViewController::reloadHistory()
{
    rodaruArtDatabaseArray = storedRecords();
    m_historyCollectionView->reloadData();

    const bool hasRecords = !rodaruArtDatabaseArray.isEmpty();
    m_clearAllHistoryButton->setEnabled(hasRecords);
    m_clearAllHistoryButton->setAlpha(hasRecords ? kEnabledAlpha : kDisabledAlpha);

    // No records and a failed read give the read-failed text, no records otherwise the empty text,
    // and records an empty string.
    m_emptyMessage = hasRecords ? QString() : m_readFailed ? kReadFailedMessage : kEmptyMessage;
    setEmptyView(m_historyCollectionView, m_emptyMessage, std::nullopt, 0, kEmptyViewHeight);
}

void AIDrawHistoryViewController::didTapOnButtonClearAllHistory()
{
    QPointer<AIDrawHistoryViewController> self(this);
    auto model = std::make_shared<ConfirmAlertModel>(
        kClearAllAlertTitle, kClearAllAlertDescription, kDeleteButtonName, kCancelButtonName,
        [self] {
            if (self)
                self->clearAllHistory();
        },
        nullptr);
    commonNavigator().showConfirmAlert(model, this);
}

void AIDrawHistoryViewController::clearAllHistory()
{
    // Exactly what the user saw and agreed to delete: a picture generated
    // while the sheet was open is not part of it.
    const QList<RodaruArtDatabaseModelPtr> listed = rodaruArtDatabaseArray;
    // The return is the count of listed records still stored, so 0 means all were deleted.
    const qsizetype kept = DBManager::shared().deleteArtImages(listed);
    // Reloading before the message leaves the grid and Clear All showing what is left.
    reloadHistory();
    if (kept == 0)
        Util::showSuccess(kClearedMessage);
    else
        Util::showError(kClearFailedMessage.arg(kept).arg(listed.size()));
}

int AIDrawHistoryViewController::numberOfItemsInSection(CollectionView*, int)
{
    return int(rodaruArtDatabaseArray.size());
}

CollectionViewCell* AIDrawHistoryViewController::cellForItemAt(CollectionView* collectionView,
                                                               const IndexPath& indexPath)
{
    auto* cell = dequeueCell<HistoryCollectionViewCell>(collectionView, indexPath);
    // A failed dequeue still gets a plain cell.
    if (!cell)
        return new CollectionViewCell;
    // An index outside the array gets the dequeued cell unconfigured.
    if (indexPath.item < 0 || indexPath.item >= rodaruArtDatabaseArray.size())
        return cell;
    cell->configureHistory(rodaruArtDatabaseArray.at(indexPath.item));
    QPointer<AIDrawHistoryViewController> self(this);
    // The cell calls this to make the screen reread the store; the guarded pointer skips it once
    // the screen is gone.
    cell->reloadDataBlock = [self] {
        if (!self)
            return;
        self->rodaruArtDatabaseArray = self->storedRecords();
        self->m_historyCollectionView->reloadData();
        self->reloadHistory();
    };
    return cell;
}

std::optional<QSizeF> AIDrawHistoryViewController::sizeForItemAt(CollectionView*, FlowLayout*, const IndexPath&)
{
    return itemSize();
}

void AIDrawHistoryViewController::didSelectItemAt(CollectionView*, const IndexPath& indexPath)
{
    // Taps outside the array's range are ignored.
    if (indexPath.item < 0 || indexPath.item >= rodaruArtDatabaseArray.size())
        return;
    commonNavigator().openCategoryDetailShow(nullptr, nullptr, rodaruArtDatabaseArray.at(indexPath.item), this);
}

void pushAIDrawHistory(ViewController* from)
{
    pushAIDrawHistory(from, QStringLiteral("AIDraw"));
}

void pushAIDrawHistory(ViewController* from, const QString& storyboard)
{
    // A storyboard that yields no controller leaves nothing to do.
    AIDrawHistoryViewController* history = Storyboard::instantiateAs<AIDrawHistoryViewController>(storyboard);
    if (!history)
        return;
    NavigationController* navigation = from ? from->navigationController() : nullptr;
    // Without a navigation controller to push on, the new screen is deleted later rather than left
    // without an owner.
    if (!navigation) {
        history->deleteLater();
        return;
    }
    navigation->pushViewController(history, true);
}
