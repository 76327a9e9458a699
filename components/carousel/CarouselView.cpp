/*
 * Implements a carousel on top of a collection view. It serves as that view's data source and
 * delegate, forwarding each call to its own data source and delegate with only the item's index,
 * and it derives the current index from the scroll offset. An infinite carousel repeats the items
 * over several sections so scrolling seems endless, and nearestIndexPath picks the copy closest to
 * the one centred on screen. A repeating timer advances one item while the view is shown and
 * pauses while the user drags. Data source and delegate that are QObjects are tracked through
 * QPointers, and window resize events are passed on to the layout.
 */
#include "components/carousel/CarouselView.h"

#include <QEvent>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "platform/base/Console.h"
#include "platform/base/MainQueue.h"

namespace {

// Maps any value into 0..modulus-1, so -1 mod 5 gives 4. A non-positive modulus yields 0.
int positiveModulo(qint64 value, int modulus)
{
    if (modulus <= 0)
        return 0;
    const qint64 result = value % modulus;
    return int(result < 0 ? result + modulus : result);
}

} // namespace

// Only 0 and 1 are valid; any other raw value gives no direction.
std::optional<CarouselView::ScrollDirection> CarouselView::scrollDirectionFromRaw(int raw)
{
    if (raw == 0)
        return ScrollDirection::horizontal;
    if (raw == 1)
        return ScrollDirection::vertical;
    return std::nullopt;
}

CarouselView::CarouselView(QWidget* parent)
    : QWidget(parent)
{
    setUpPagerSubviews();
}

// Stops the timer and detaches the collection view, a child that QWidget destroys after this body,
// so it keeps no pointers back to this object.
CarouselView::~CarouselView()
{
    stopAutoSliding();
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

// The hierarchy is carousel, then content view, then collection view, all with zero geometry until
// layoutSubviews. Transparent backgrounds let a background view show through.
void CarouselView::setUpPagerSubviews()
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("carouselContentView"));
    content->setAutoFillBackground(false);
    content->setGeometry(0, 0, 0, 0);

    auto* layout = new CarouselViewLayout;
    auto* collection = new CarouselCollectionView(layout, content);
    collection->setGeometry(0, 0, 0, 0);
    collection->setBackgroundColor(QColor());
    collection->viewport()->setAutoFillBackground(false);
    collection->setAutoFillBackground(false);
    collection->setDataSource(this);
    collection->setDelegate(this);

    m_contentView = content;
    m_collectionViewLayout = layout;
    m_collectionView = collection;
}

CarouselViewDataSource* CarouselView::dataSource() const
{
    // A guarded source whose QObject was destroyed reads as null. A source that is not a QObject
    // is returned as it was set.
    if (m_dataSourceGuarded && !m_dataSourceGuard)
        return nullptr;
    return m_dataSource;
}

void CarouselView::setDataSource(CarouselViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    m_dataSourceGuard = dynamic_cast<QObject*>(dataSource);
    // The guarded flag separates a source that was never a QObject from one that has since been
    // deleted.
    m_dataSourceGuarded = m_dataSourceGuard != nullptr;
    // A new data source reloads at once; a new delegate does not.
    reloadData();
}

CarouselViewDelegate* CarouselView::delegate() const
{
    if (m_delegateGuarded && !m_delegateGuard)
        return nullptr;
    return m_delegate;
}

void CarouselView::setDelegate(CarouselViewDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateGuard = dynamic_cast<QObject*>(delegate);
    m_delegateGuarded = m_delegateGuard != nullptr;
}

void CarouselView::reprepare()
{
    if (!m_collectionViewLayout)
        return;
    // Marks the layout to rebuild its attributes and then invalidates it so the rebuild is
    // actually scheduled.
    m_collectionViewLayout->setNeedsReprepare(true);
    m_collectionViewLayout->invalidateLayout();
}

void CarouselView::setScrollDirection(ScrollDirection direction)
{
    m_scrollDirection = direction;
    reprepare();
}

void CarouselView::setAutomaticSlidingInterval(double seconds)
{
    m_automaticSlidingInterval = seconds;
    stopAutoSliding();
    if (seconds > 0)
        startAutoSliding();
}

void CarouselView::setInteritemSpacing(double spacing)
{
    m_interitemSpacing = spacing;
    reprepare();
}

void CarouselView::setItemSize(const QSizeF& size)
{
    m_itemSize = size;
    reprepare();
}

void CarouselView::setIsInfinite(bool infinite)
{
    m_isInfinite = infinite;
    // Switching to or from infinite changes the section count, so the collection view reloads.
    if (m_collectionViewLayout)
        m_collectionViewLayout->setNeedsReprepare(true);
    if (m_collectionView)
        m_collectionView->reloadData();
}

void CarouselView::setRemovesInfiniteLoopForSingleItem(bool removes)
{
    m_removesInfiniteLoopForSingleItem = removes;
    // The single-item rule changes the section count, so this reloads as well.
    reloadData();
}

void CarouselView::setBackgroundView(QWidget* view)
{
    m_backgroundView = view;
    if (!view)
        return;
    // The background is reparented and lowered beneath the content view. A null argument only
    // clears the pointer.
    view->setParent(this);
    view->lower();
    view->show();
    layoutSubviews();
}

void CarouselView::setTransformer(CarouselViewTransformer* transformer)
{
    // The old transformer is deleted later, and only if this carousel is its parent. The new one
    // is adopted as a child.
    if (m_transformer && m_transformer != transformer && m_transformer->parent() == this)
        m_transformer->deleteLater();
    m_transformer = transformer;
    if (transformer) {
        transformer->setParent(this);
        transformer->setPagerView(this);
    }
    reprepare();
}

bool CarouselView::isScrollEnabled() const
{
    return m_collectionView->isScrollEnabled();
}
void CarouselView::setScrollEnabled(bool enabled)
{
    m_collectionView->setScrollEnabled(enabled);
}
bool CarouselView::bounces() const
{
    return m_collectionView->bounces();
}
void CarouselView::setBounces(bool bounces)
{
    m_collectionView->setBounces(bounces);
}
bool CarouselView::alwaysBounceHorizontal() const
{
    return m_collectionView->alwaysBounceHorizontal();
}
void CarouselView::setAlwaysBounceHorizontal(bool value)
{
    m_collectionView->setAlwaysBounceHorizontal(value);
}
bool CarouselView::alwaysBounceVertical() const
{
    return m_collectionView->alwaysBounceVertical();
}
void CarouselView::setAlwaysBounceVertical(bool value)
{
    m_collectionView->setAlwaysBounceVertical(value);
}
bool CarouselView::isTracking() const
{
    return m_collectionView->isTracking();
}

double CarouselView::scrollOffset() const
{
    const double pitch = m_collectionViewLayout ? m_collectionViewLayout->itemSpacing() : 0;
    // Before the first layout there is no pitch, and without items no position.
    if (pitch <= 0 || m_numberOfItems <= 0)
        return 0;
    const QPointF offset = m_collectionView->contentOffset();
    // Converts the offset to item units modulo the count. For example, x 1650 with pitch 300 over
    // 4 items gives 5.5 mod 4 = 1.5.
    return std::fmod(std::max(offset.x(), offset.y()) / pitch, double(m_numberOfItems));
}

void CarouselView::setCurrentIndex(int index)
{
    // The signal fires only on an actual change.
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    emit currentIndexChanged(index);
}

// --- Layout and window ---

void CarouselView::layoutSubviews()
{
    // The background and content views fill the carousel, and the collection view fills the
    // content view.
    if (m_backgroundView)
        m_backgroundView->setGeometry(rect());
    if (m_contentView)
        m_contentView->setGeometry(rect());
    if (m_collectionView && m_contentView)
        m_collectionView->setGeometry(m_contentView->rect());
}

void CarouselView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void CarouselView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchWindow();
    startAutoSliding();
}

void CarouselView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopAutoSliding();
}

void CarouselView::watchWindow()
{
    QWidget* top = window();
    // Reparenting can change the top-level window, so the filter moves to the new window. A
    // carousel that is itself top-level installs no filter.
    if (top == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top;
    if (top && top != this)
        top->installEventFilter(this);
}

bool CarouselView::eventFilter(QObject* watched, QEvent* event)
{
    // A window resize is this app's device turn.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize && m_collectionViewLayout)
        m_collectionViewLayout->didReceiveNotification();
    return QWidget::eventFilter(watched, event);
}

// --- Cells ---

CarouselViewCell* CarouselView::dequeueReusableCell(const QString& identifier, int index)
{
    static const QString refusal = QStringLiteral("Cell class must be subclass of CarouselViewCell");
    const QMetaObject* registered = m_registeredClasses.value(identifier);
    // Refuses a registered class that is not a CarouselViewCell, and also refuses any dequeued
    // cell that is not one, deleting that cell later.
    if (registered && !registered->inherits(&CarouselViewCell::staticMetaObject)) {
        Console::log(refusal);
        return nullptr;
    }
    // The section comes from cellForItemAt, so this must be called from inside the data source's
    // pagerViewCellForItemAtIndex.
    CollectionViewCell* cell = m_collectionView->dequeueReusableCell(identifier, IndexPath{m_dequeingSection, index});
    if (auto* carouselCell = qobject_cast<CarouselViewCell*>(cell))
        return carouselCell;
    Console::log(refusal);
    if (cell)
        cell->deleteLater();
    return nullptr;
}

void CarouselView::reloadData()
{
    if (m_collectionViewLayout)
        m_collectionViewLayout->setNeedsReprepare(true);
    if (m_collectionView)
        m_collectionView->reloadData();
}

void CarouselView::selectItemAtIndex(int index, bool animated)
{
    m_collectionView->selectItem(nearestIndexPath(index), animated, ScrollPosition::Center);
}

void CarouselView::deselectItemAtIndex(int index, bool animated)
{
    m_collectionView->deselectItem(nearestIndexPath(index), animated);
}

void CarouselView::scrollToItemAtIndex(int index, bool animated)
{
    // Logs and ignores an index that is out of range.
    if (index < 0 || index >= m_numberOfItems) {
        Console::log(QStringLiteral("index %1 is out of range [0...%2]").arg(index).arg(m_numberOfItems - 1));
        return;
    }
    IndexPath target;
    // Inside a selection callback, the tapped copy is the target. With one section the only copy
    // is used; otherwise the copy nearest the current one is used.
    if (m_possibleTargetingIndexPath && m_possibleTargetingIndexPath->item == index) {
        target = *m_possibleTargetingIndexPath;
        m_possibleTargetingIndexPath.reset();
    } else if (m_numberOfSections < 2) {
        target = IndexPath{0, index};
    } else {
        target = nearestIndexPath(index);
    }
    m_collectionView->setContentOffset(m_collectionViewLayout->contentOffsetForIndexPath(target), animated);
}

int CarouselView::indexForCell(const CarouselViewCell* cell) const
{
    const std::optional<IndexPath> indexPath = m_collectionView->indexPathForCell(cell);
    // Returns -1 for a cell the collection view does not hold.
    return indexPath ? indexPath->item : -1;
}

CarouselViewCell* CarouselView::cellForItemAtIndex(int index) const
{
    return qobject_cast<CarouselViewCell*>(m_collectionView->cellForItemAt(nearestIndexPath(index)));
}

IndexPath CarouselView::indexPathNearestCenter() const
{
    // Sorts the visible items by how far their centre lies from the bounds' centre along the
    // scroll axis. The stable sort keeps the visible order among ties. Returns (0,0) with no
    // items, no content or nothing visible.
    if (m_numberOfItems <= 0 || m_collectionView->contentSize() == QSizeF(0, 0))
        return IndexPath{0, 0};
    const bool horizontal = m_scrollDirection == ScrollDirection::horizontal;
    const QPointF centre = m_collectionView->bounds().center();
    const double middle = horizontal ? centre.x() : centre.y();
    QList<IndexPath> visible = m_collectionView->indexPathsForVisibleItems();
    if (visible.isEmpty())
        return IndexPath{0, 0};
    auto distance = [&](const IndexPath& indexPath) {
        const QPointF itemCentre = m_collectionViewLayout->itemFrame(indexPath).center();
        return std::abs((horizontal ? itemCentre.x() : itemCentre.y()) - middle);
    };
    std::stable_sort(visible.begin(), visible.end(),
                     [&](const IndexPath& a, const IndexPath& b) { return distance(a) < distance(b); });
    return visible.first();
}

IndexPath CarouselView::nearestIndexPath(int index) const
{
    const int current = m_currentIndex;
    const int section = indexPathNearestCenter().section;
    // Stays in the centred section when the target is within half the count. Otherwise it uses the
    // neighbouring section. For example, with 10 items, current 9 and target 1, the distance 8
    // exceeds 5 and the target lies before current, so section + 1 is used.
    if (std::abs(current - index) <= m_numberOfItems / 2)
        return IndexPath{section, index};
    if (index >= current)
        return IndexPath{section - 1, index};
    return IndexPath{section + 1, index};
}

int CarouselView::itemIndex(const IndexPath& indexPath) const
{
    // Folds the item into 0..count-1.
    return positiveModulo(indexPath.item, m_numberOfItems);
}

// --- Automatic sliding ---

void CarouselView::startAutoSliding()
{
    // Returns early when sliding is off or a timer already runs, so a show followed by a drag end
    // never starts two timers.
    if (m_automaticSlidingInterval <= 0 || m_timer)
        return;
    m_timer = new RepeatingTimer(this);
    m_timer->start(m_automaticSlidingInterval, [this] { flipNext(); });
}

void CarouselView::stopAutoSliding()
{
    if (!m_timer)
        return;
    m_timer->stop();
    delete m_timer;
    m_timer = nullptr;
}

void CarouselView::flipNext()
{
    // Skips a tick while the view is detached or its window is hidden, while there are no items,
    // or while a finger is down.
    const bool inWindow = parentWidget() && window()->isVisible();
    if (!inWindow || m_numberOfItems <= 0 || isTracking())
        return;
    const IndexPath centre = indexPathNearestCenter();
    // Wrapping past the last item moves to the next section. For example, 5 items centred at (3,4)
    // go to (4,0). With one section the carousel scrolls back to item 0.
    const int section = m_numberOfSections > 1 ? centre.section + (centre.item + 1) / m_numberOfItems : 0;
    const int item = (centre.item + 1) % m_numberOfItems;
    m_collectionView->setContentOffset(m_collectionViewLayout->contentOffsetForIndexPath(IndexPath{section, item}),
                                       true);
}

// --- Collection view data source ---

int CarouselView::numberOfSections(CollectionView*)
{
    CarouselViewDataSource* source = dataSource();
    // Without a data source there is one empty section, and m_numberOfItems keeps its previous
    // value.
    if (!source)
        return 1;
    // The item count is refreshed here on every reload, and the other callbacks rely on it.
    m_numberOfItems = source->numberOfItemsInPagerView(this);
    if (m_numberOfItems <= 0)
        return 0;
    // One item with removesInfiniteLoopForSingleItem set gets one section even when infinite.
    if (m_isInfinite && (m_numberOfItems >= 2 || !m_removesInfiniteLoopForSingleItem))
        // More items than an endless loop can hold fall back to one pass.
        m_numberOfSections = std::max(1, kMaximumEndlessItems / m_numberOfItems);
    else
        m_numberOfSections = 1;
    return m_numberOfSections;
}

int CarouselView::numberOfItemsInSection(CollectionView*, int)
{
    // Every section repeats the same items.
    return m_numberOfItems;
}

CollectionViewCell* CarouselView::cellForItemAt(CollectionView*, const IndexPath& indexPath)
{
    CarouselViewDataSource* source = dataSource();
    // A data source that went away while items were shown leaves empty cells.
    if (!source)
        return nullptr;
    // Records the section so that dequeueReusableCell can build the right index path.
    m_dequeingSection = indexPath.section;
    return source->pagerViewCellForItemAtIndex(this, indexPath.item);
}

// --- Collection view delegate ---

bool CarouselView::shouldHighlightItemAt(CollectionView*, const IndexPath& indexPath)
{
    CarouselViewDelegate* target = delegate();
    // With no delegate, highlighting is allowed.
    return target ? target->pagerViewShouldHighlightItemAtIndex(this, itemIndex(indexPath)) : true;
}

void CarouselView::didHighlightItemAt(CollectionView*, const IndexPath& indexPath)
{
    if (CarouselViewDelegate* target = delegate())
        target->pagerViewDidHighlightItemAtIndex(this, itemIndex(indexPath));
}

bool CarouselView::shouldSelectItemAt(CollectionView*, const IndexPath& indexPath)
{
    CarouselViewDelegate* target = delegate();
    // With no delegate, selection is allowed.
    return target ? target->pagerViewShouldSelectItemAtIndex(this, itemIndex(indexPath)) : true;
}

void CarouselView::didSelectItemAt(CollectionView*, const IndexPath& indexPath)
{
    CarouselViewDelegate* target = delegate();
    if (!target)
        return;
    // A scroll asked for from inside the callback goes to the very copy tapped.
    m_possibleTargetingIndexPath = indexPath;
    target->pagerViewDidSelectItemAtIndex(this, itemIndex(indexPath));
    // Clearing the stored path afterwards lets later scrolls choose a target in the normal way.
    m_possibleTargetingIndexPath.reset();
}

void CarouselView::willDisplayCell(CollectionView*, CollectionViewCell* cell, const IndexPath& indexPath)
{
    if (CarouselViewDelegate* target = delegate())
        if (auto* carouselCell = qobject_cast<CarouselViewCell*>(cell))
            target->pagerViewWillDisplayCell(this, carouselCell, itemIndex(indexPath));
}

void CarouselView::didEndDisplayingCell(CollectionView*, CollectionViewCell* cell, const IndexPath& indexPath)
{
    if (CarouselViewDelegate* target = delegate())
        if (auto* carouselCell = qobject_cast<CarouselViewCell*>(cell))
            target->pagerViewDidEndDisplayingCell(this, carouselCell, itemIndex(indexPath));
}

void CarouselView::scrollViewDidScroll(KineticScrollArea*)
{
    // The index is not updated while bounds animate. The offset is rounded first, so 1.5 over 4
    // items gives index 2.
    if (!isBoundsAnimating() && m_numberOfItems > 0) {
        const int index = positiveModulo(qint64(std::round(scrollOffset())), m_numberOfItems);
        if (index != m_currentIndex)
            setCurrentIndex(index);
    }
    if (CarouselViewDelegate* target = delegate())
        target->pagerViewDidScroll(this);
}

void CarouselView::scrollViewWillBeginDragging(KineticScrollArea*)
{
    if (CarouselViewDelegate* target = delegate())
        target->pagerViewWillBeginDragging(this);
    // Sliding pauses for the drag and restarts when the drag ends.
    if (m_automaticSlidingInterval > 0)
        stopAutoSliding();
}

void CarouselView::scrollViewWillEndDragging(KineticScrollArea*, const QPointF&, QPointF* targetContentOffset)
{
    CarouselViewDelegate* target = delegate();
    const double pitch = m_collectionViewLayout ? m_collectionViewLayout->itemSpacing() : 0;
    if (target && targetContentOffset && pitch > 0 && m_numberOfItems > 0) {
        const bool horizontal = m_scrollDirection == ScrollDirection::horizontal;
        const double offset = horizontal ? targetContentOffset->x() : targetContentOffset->y();
        // Reports the landing item from the target offset. For example, 1200 with pitch 300 over 4
        // items gives 4 mod 4 = 0.
        target->pagerViewWillEndDragging(this, positiveModulo(qint64(std::round(offset / pitch)), m_numberOfItems));
    }
    if (m_automaticSlidingInterval > 0)
        startAutoSliding();
}

void CarouselView::scrollViewDidEndDecelerating(KineticScrollArea*)
{
    if (CarouselViewDelegate* target = delegate())
        target->pagerViewDidEndDecelerating(this);
}

void CarouselView::scrollViewDidEndScrollingAnimation(KineticScrollArea*)
{
    if (CarouselViewDelegate* target = delegate())
        target->pagerViewDidEndScrollAnimation(this);
}
