/*
 * Shows a data source's items as cells placed by a CollectionViewLayout inside a kinetic scroll
 * area. Changes only set flags and call setNeedsLayout, which coalesces them into one queued
 * layoutIfNeeded; scrolling and resizing run layoutCells directly. Each pass prepares the layout
 * when needed, clamps the offset, then compares the items the layout wants in the visible bounds
 * with the cells on screen. Leaving cells go back to the reuse pool, new ones come from the data
 * source, and all get geometry, transform, alpha and z-order. Selection and the pressed item are
 * kept by index path and mirrored onto visible cells.
 */
#include "platform/CollectionView.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <algorithm>

namespace {

// Cells that stand in for a cell the data source could not make.
const QString kFallbackIdentifier = QStringLiteral("CollectionView.emptyCell");

// Paints a cell through its layout transform and alpha. The cell stays a live
// widget (its children repaint as usual); Qt caches its rendering, so moving
// and re-transforming it on every scroll step only repaints the cached image.
class CellTransformEffect : public QGraphicsEffect {
public:
    explicit CellTransformEffect(QObject* parent = nullptr)
        : QGraphicsEffect(parent)
    {
    }

    // An unchanged look costs nothing. The effect is disabled for an identity transform at full
    // alpha, so Qt paints the cell directly; the bounding rect is refreshed because a transform
    // can reach beyond the widget.
    void setLook(const QTransform& transform, double alpha)
    {
        if (transform == m_transform && alpha == m_alpha)
            return;
        m_transform = transform;
        m_alpha = alpha;
        setEnabled(!m_transform.isIdentity() || m_alpha < 1.0);
        updateBoundingRect();
        update();
    }

    // The widget rect mapped through the transform about its centre: scaling by 1.2 turns 0,0
    // 100x100 into -10,-10 120x120.
    QRectF boundingRectFor(const QRectF& rect) const override
    {
        if (m_transform.isIdentity())
            return rect;
        return aroundCentre(rect).mapRect(rect);
    }

protected:
    void draw(QPainter* painter) override
    {
        if (m_transform.isIdentity() && m_alpha >= 1.0) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        painter->save();
        // Opacity multiplies with what the painter already has, and the transform is combined with
        // the painter's own rather than replacing it.
        painter->setOpacity(painter->opacity() * m_alpha);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setTransform(aroundCentre(sourceBoundingRect(Qt::LogicalCoordinates)), true);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    QTransform aroundCentre(const QRectF& rect) const
    {
        const QPointF centre = rect.center();
        // Moves the centre to the origin, applies the transform and moves back, so scaling and
        // rotation pivot on the cell's centre.
        return QTransform::fromTranslate(-centre.x(), -centre.y()) * m_transform
            * QTransform::fromTranslate(centre.x(), centre.y());
    }

    QTransform m_transform;
    double m_alpha = 1.0;
};

// Example: x 10.4 with width 20.3 gives left 10 and right 31 (from 30.7), so width 21; a neighbour
// starting at 30.7 also starts at 31. Negative sizes collapse to 0.
QRect pixelRect(const QRectF& rect)
{
    // Round the edges, not the size, so neighbouring cells neither overlap nor gap.
    const int left = qRound(rect.left());
    const int top = qRound(rect.top());
    const int right = qRound(rect.left() + rect.width());
    const int bottom = qRound(rect.top() + rect.height());
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

} // namespace

CollectionView::CollectionView(QWidget* parent)
    : CollectionView(new FlowLayout, parent)
{
}

CollectionView::CollectionView(CollectionViewLayout* layout, QWidget* parent)
    : KineticScrollArea(parent)
    , m_pool(&CollectionViewCell::staticMetaObject)
{
    // The fallback identifier gets its own factory, so fallbackCell has a class to build whatever
    // the data source registers.
    m_pool.registerClass(kFallbackIdentifier, &CollectionViewCell::staticMetaObject,
                         [] { return new CollectionViewCell(); });
    adoptLayout(layout ? layout : new FlowLayout);
}

CollectionView::~CollectionView()
{
    m_dataSource = nullptr;
    m_delegate = nullptr;
    setScrollDelegate(nullptr);
}

void CollectionView::adoptLayout(CollectionViewLayout* layout)
{
    // The view takes QObject ownership and sets the layout's back pointer; the layout is prepared
    // on the next pass.
    m_layout = layout;
    layout->setParent(this);
    layout->m_collectionView = this;
    m_needsPrepare = true;
    setNeedsLayout();
}

void CollectionView::setCollectionViewLayout(CollectionViewLayout* layout)
{
    if (!layout || layout == m_layout)
        return;
    CollectionViewLayout* old = m_layout;
    adoptLayout(layout);
    if (old) {
        old->m_collectionView = nullptr;
        delete old;
    }
}

FlowLayout* CollectionView::flowLayout() const
{
    return qobject_cast<FlowLayout*>(m_layout.data());
}

// A new data source invalidates the counts, the selection and every visible cell.
void CollectionView::setDataSource(CollectionViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    reloadData();
}

void CollectionView::setDelegate(CollectionViewDelegate* delegate)
{
    m_delegate = delegate;
    setScrollDelegate(delegate);
    // Flow sizes may come from the delegate.
    layoutDidInvalidate();
}

CollectionViewCell* CollectionView::dequeueReusableCell(const QString& reuseIdentifier, const IndexPath& indexPath)
{
    Q_UNUSED(indexPath);
    // The index path is not consulted; cells are found by identifier alone. An identifier the pool
    // cannot serve is logged and answered with a fallback cell, so the caller still gets a widget.
    if (ReusableCell* cell = m_pool.dequeue(reuseIdentifier, viewport()))
        return static_cast<CollectionViewCell*>(cell);
    Console::log(QStringLiteral("cell not exist"));
    return fallbackCell();
}

CollectionViewCell* CollectionView::fallbackCell()
{
    return static_cast<CollectionViewCell*>(m_pool.dequeue(kFallbackIdentifier, viewport()));
}

void CollectionView::recycleUnusedCell(CollectionViewCell* cell)
{
    m_pool.recycle(cell);
}

void CollectionView::reloadData()
{
    m_countsValid = false;
    m_needsPrepare = true;
    // The next pass recycles every visible cell and asks the data source again; selection and the
    // pressed item are cleared, since their index paths may now name other items.
    m_reloadAll = true;
    m_reloadItems.clear();
    m_selected.clear();
    m_pressedItem.reset();
    setNeedsLayout();
}

void CollectionView::reloadItems(const QList<IndexPath>& indexPaths)
{
    // Only these paths are recycled on the next pass; the counts and the other cells stay.
    for (const IndexPath& indexPath : indexPaths)
        m_reloadItems.insert(indexPath);
    m_needsPrepare = true;
    setNeedsLayout();
}

void CollectionView::layoutDidInvalidate()
{
    m_needsPrepare = true;
    setNeedsLayout();
}

void CollectionView::setNeedsLayout()
{
    m_needsLayout = true;
    // However many calls arrive in one turn of the event loop, only one queued pass runs.
    if (m_layoutQueued)
        return;
    m_layoutQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the pass, so a request made during it queues another.
            m_layoutQueued = false;
            layoutIfNeeded();
        },
        Qt::QueuedConnection);
}

void CollectionView::layoutIfNeeded()
{
    if (m_needsLayout || m_needsPrepare || !m_countsValid || m_reloadAll || !m_reloadItems.isEmpty())
        layoutCells();
}

void CollectionView::ensureCounts() const
{
    if (m_countsValid)
        return;
    // Marked valid before the data source is asked, so a call back into the counts in the meantime
    // sees the partial table instead of recursing.
    m_countsValid = true;
    m_itemCounts.clear();
    if (!m_dataSource)
        return;
    auto* self = const_cast<CollectionView*>(this);
    // Negative answers count as zero; no data source means zero sections.
    const int sections = std::max(0, m_dataSource->numberOfSections(self));
    m_itemCounts.resize(sections);
    for (int section = 0; section < sections; ++section)
        m_itemCounts[section] = std::max(0, m_dataSource->numberOfItemsInSection(self, section));
}

int CollectionView::numberOfSections() const
{
    ensureCounts();
    return int(m_itemCounts.size());
}

int CollectionView::numberOfItemsInSection(int section) const
{
    ensureCounts();
    // Sections out of range have no items, which makes isValid false for them.
    return section >= 0 && section < m_itemCounts.size() ? m_itemCounts[section] : 0;
}

bool CollectionView::isValid(const IndexPath& indexPath) const
{
    return indexPath.item >= 0 && indexPath.item < numberOfItemsInSection(indexPath.section);
}

void CollectionView::prepareContent()
{
    if (!m_layout)
        return;
    if (m_preparing) {
        // The layout is asking (mid-prepare) for something that depends on the
        // content size, such as moving the offset: give it what it has so far.
        setContentSize(m_layout->contentSize());
        return;
    }
    // Counts are refreshed first so the layout prepares against current numbers.
    ensureCounts();
    if (!m_needsPrepare)
        return;
    m_preparing = true;
    // Cleared before prepare, so an invalidation raised during it survives and layoutCells runs
    // another pass.
    m_needsPrepare = false;
    m_layout->m_preparedBoundsSize = viewportSize();
    m_layout->prepare();
    setContentSize(m_layout->contentSize());
    m_preparing = false;
}

void CollectionView::contentOffsetDidChange()
{
    // Runs synchronously, not queued, so cells follow every scroll step; the layout decides
    // whether the new bounds need a fresh prepare.
    if (m_layout && m_layout->shouldInvalidateLayoutForBoundsChange(bounds()))
        m_needsPrepare = true;
    layoutCells();
}

void CollectionView::viewportSizeDidChange()
{
    if (m_layout && m_layout->shouldInvalidateLayoutForBoundsChange(bounds()))
        m_needsPrepare = true;
    if (m_backgroundView)
        m_backgroundView->setGeometry(viewport()->rect());
    layoutCells();
}

QPointF CollectionView::targetContentOffsetForDragEnd(const QPointF& proposed, const QPointF& velocity) const
{
    // Paging keeps the scroll area's own target; otherwise the layout may move the resting offset.
    if (isPagingEnabled() || !m_layout)
        return KineticScrollArea::targetContentOffsetForDragEnd(proposed, velocity);
    return m_layout->targetContentOffset(proposed, velocity);
}

void CollectionView::layoutCells()
{
    // A request made during a pass is only noted; the running loop picks it up.
    if (m_inLayout) {
        m_layoutAgain = true;
        return;
    }
    m_inLayout = true;
    // A pass can move the offset (content shrank, the layout re-centres),
    // which asks for another pass; a few always settle it.
    for (int pass = 0; pass < 4; ++pass) {
        m_layoutAgain = false;
        m_needsLayout = false;
        prepareContent();
        // The offset is clamped only while nothing is moving it, so a drag or animation in
        // progress keeps its position.
        if (!isDragging() && !isDecelerating() && !isScrollAnimating()) {
            const QPointF clamped = clampedContentOffset(contentOffset());
            if (clamped != contentOffset())
                applyContentOffset(clamped);
        }
        updateVisibleCells();
        if (!m_layoutAgain && !m_needsPrepare)
            break;
    }
    m_inLayout = false;
}

void CollectionView::updateVisibleCells()
{
    const QRectF visible = bounds();
    std::map<IndexPath, LayoutAttributes> wanted;
    if (m_dataSource && m_layout && !visible.isEmpty()) {
        for (const LayoutAttributes& attributes : m_layout->layoutAttributesForElements(visible)) {
            // Items out of range for the current counts, or not actually in view, are skipped; a
            // repeated index path keeps its last attributes.
            if (!isValid(attributes.indexPath) || !attributes.visualBounds().intersects(visible))
                continue;
            wanted.insert_or_assign(attributes.indexPath, attributes);
        }
    }

    // Cells leave first, so the ones coming in can be the same widgets.
    QList<IndexPath> leaving;
    for (const auto& [indexPath, item] : m_visible) {
        // A cell whose widget was destroyed elsewhere also counts as leaving.
        if (m_reloadAll || m_reloadItems.contains(indexPath) || !wanted.count(indexPath) || !item.cell)
            leaving.append(indexPath);
    }
    m_reloadAll = false;
    m_reloadItems.clear();
    for (const IndexPath& indexPath : leaving)
        recycleVisible(indexPath);

    for (const auto& [indexPath, attributes] : wanted) {
        auto existing = m_visible.find(indexPath);
        if (existing != m_visible.end()) {
            existing->second.attributes = attributes;
            continue;
        }
        CollectionViewCell* cell = makeCell(indexPath);
        m_visible[indexPath] = VisibleItem{cell, attributes};
        // New cells pick up the selection and the press highlight, since a reused widget may carry
        // another item's state.
        cell->setSelected(m_selected.contains(indexPath));
        cell->setHighlighted(m_pressedItem == indexPath);
        if (m_delegate)
            m_delegate->willDisplayCell(this, cell, indexPath);
    }

    for (const auto& [indexPath, item] : m_visible)
        if (item.cell)
            applyAttributes(item.cell, item.attributes);
    restackByZIndex();
}

void CollectionView::recycleVisible(const IndexPath& indexPath)
{
    auto it = m_visible.find(indexPath);
    if (it == m_visible.end())
        return;
    QPointer<CollectionViewCell> cell = it->second.cell;
    // Erased before the delegate call, so the delegate already sees the item as not visible.
    m_visible.erase(it);
    if (!cell)
        return;
    cell->setHighlighted(false);
    if (m_delegate)
        m_delegate->didEndDisplayingCell(this, cell, indexPath);
    // Checked again because the delegate may have destroyed the cell.
    if (cell)
        m_pool.recycle(cell);
}

CollectionViewCell* CollectionView::makeCell(const IndexPath& indexPath)
{
    CollectionViewCell* cell = m_dataSource ? m_dataSource->cellForItemAt(this, indexPath) : nullptr;
    // A missing data source, or one that returns no cell, gets the fallback, so every wanted item
    // has a widget.
    if (!cell)
        cell = fallbackCell();
    if (cell->parentWidget() != viewport())
        cell->setParent(viewport());
    return cell;
}

void CollectionView::applyAttributes(CollectionViewCell* cell, const LayoutAttributes& attributes)
{
    // Frames are in content coordinates, and subtracting the offset gives viewport ones: a frame
    // at 0,300 with offset 0,250 lands at 0,50.
    const QRect geometry = pixelRect(attributes.frame.translated(-contentOffset()));
    if (cell->geometry() != geometry)
        cell->setGeometry(geometry);

    const double alpha = std::clamp(attributes.alpha, 0.0, 1.0);
    const QTransform transform = attributes.transform.value_or(QTransform());
    auto* effect = dynamic_cast<CellTransformEffect*>(cell->graphicsEffect());
    // The effect is created only when first needed and is then kept; setLook disables it when the
    // look becomes plain again.
    if (!effect && (!transform.isIdentity() || alpha < 1.0)) {
        effect = new CellTransformEffect(cell);
        cell->setGraphicsEffect(effect);
    }
    if (effect)
        effect->setLook(transform, alpha);

    // Hidden items and fully transparent ones become hidden widgets; comparing first avoids
    // needless show and hide calls.
    const bool shown = !attributes.hidden && alpha > 0.0;
    if (cell->isVisibleTo(viewport()) != shown)
        cell->setVisible(shown);
}

void CollectionView::restackByZIndex()
{
    // Sibling order is drawing order; only overlapping items care, so only
    // act when the current order disagrees with the zIndex values.
    QHash<const QObject*, const VisibleItem*> byCell;
    // Maps each live cell widget to its item, so that the viewport's children, which also include
    // the background view, can be matched.
    for (const auto& [indexPath, item] : m_visible)
        if (item.cell)
            byCell.insert(item.cell.data(), &item);
    bool sorted = true;
    const VisibleItem* previous = nullptr;
    // Children are checked in stacking order; the first zIndex that drops means a restack is
    // needed.
    for (const QObject* child : viewport()->children()) {
        const VisibleItem* item = byCell.value(child);
        if (!item)
            continue;
        if (previous && previous->attributes.zIndex > item->attributes.zIndex) {
            sorted = false;
            break;
        }
        previous = item;
    }
    if (sorted)
        return;
    QList<const VisibleItem*> order;
    for (const auto& [indexPath, item] : m_visible)
        if (item.cell)
            order.append(&item);
    // Raising in ascending zIndex leaves the highest on top; stable_sort keeps index-path order
    // among equal values.
    std::stable_sort(order.begin(), order.end(), [](const VisibleItem* a, const VisibleItem* b) {
        return a->attributes.zIndex < b->attributes.zIndex;
    });
    for (const VisibleItem* item : order)
        item->cell->raise();
}

QList<CollectionViewCell*> CollectionView::visibleCells() const
{
    // Pending layout is flushed first so the answer matches what will be shown.
    const_cast<CollectionView*>(this)->layoutIfNeeded();
    QList<CollectionViewCell*> cells;
    for (const auto& [indexPath, item] : m_visible)
        if (item.cell)
            cells.append(item.cell);
    return cells;
}

QList<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    const_cast<CollectionView*>(this)->layoutIfNeeded();
    QList<IndexPath> indexPaths;
    for (const auto& [indexPath, item] : m_visible)
        if (item.cell)
            indexPaths.append(indexPath);
    return indexPaths;
}

CollectionViewCell* CollectionView::cellForItemAt(const IndexPath& indexPath) const
{
    const_cast<CollectionView*>(this)->layoutIfNeeded();
    const auto it = m_visible.find(indexPath);
    return it == m_visible.end() ? nullptr : it->second.cell.data();
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const
{
    if (!cell)
        return std::nullopt;
    for (const auto& [indexPath, item] : m_visible)
        if (item.cell == cell)
            return indexPath;
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAt(const QPointF& point) const
{
    const_cast<CollectionView*>(this)->layoutIfNeeded();
    // Topmost first: higher zIndex, and among equals the later one (drawn last).
    QList<const LayoutAttributes*> candidates;
    for (const auto& [indexPath, item] : m_visible)
        candidates.append(&item.attributes);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const LayoutAttributes* a, const LayoutAttributes* b) { return a->zIndex > b->zIndex; });
    for (const LayoutAttributes* attributes : candidates)
        if (!attributes->hidden && attributes->alpha > 0.0 && attributes->containsContentPoint(point))
            return attributes->indexPath;
    // Inside the visible bounds the on-screen cells are the whole answer; only points outside ask
    // the layout, with a 1x1 rect.
    if (!m_layout || bounds().contains(point))
        return std::nullopt;
    // Outside the visible area: ask the layout.
    for (const LayoutAttributes& attributes : m_layout->layoutAttributesForElements(QRectF(point, QSizeF(1, 1))))
        if (isValid(attributes.indexPath) && !attributes.hidden && attributes.containsContentPoint(point))
            return attributes.indexPath;
    return std::nullopt;
}

std::optional<LayoutAttributes> CollectionView::layoutAttributesForItemAt(const IndexPath& indexPath) const
{
    // Only preparation, not a full pass, so the attributes are current without creating cells.
    const_cast<CollectionView*>(this)->prepareContent();
    if (!m_layout || !isValid(indexPath))
        return std::nullopt;
    return m_layout->layoutAttributesForItem(indexPath);
}

void CollectionView::scrollToItem(const IndexPath& indexPath, ScrollPosition position, bool animated)
{
    const std::optional<LayoutAttributes> attributes = layoutAttributesForItemAt(indexPath);
    if (!attributes)
        return;
    scrollRectToVisible(attributes->frame, position, animated);
}

void CollectionView::setAllowsSelection(bool allows)
{
    m_allowsSelection = allows;
    if (!allows) {
        // Turning selection off drops every selected item without delegate calls.
        for (const IndexPath& indexPath : indexPathsForSelectedItems())
            deselectItem(indexPath, false);
    }
}

void CollectionView::setAllowsMultipleSelection(bool allows)
{
    m_allowsMultipleSelection = allows;
}

void CollectionView::selectItem(const IndexPath& indexPath, bool animated, ScrollPosition position)
{
    if (!m_allowsSelection || !isValid(indexPath))
        return;
    // Programmatic selection: with single selection the other items are dropped first, and no
    // delegate is consulted or told.
    if (!m_allowsMultipleSelection) {
        for (const IndexPath& other : indexPathsForSelectedItems())
            if (other != indexPath)
                deselectItem(other, false);
    }
    m_selected.insert(indexPath);
    if (CollectionViewCell* cell = cellForItemAt(indexPath))
        cell->setSelected(true);
    if (position != ScrollPosition::None)
        scrollToItem(indexPath, position, animated);
}

void CollectionView::deselectItem(const IndexPath& indexPath, bool animated)
{
    Q_UNUSED(animated);
    if (!m_selected.remove(indexPath))
        return;
    const auto it = m_visible.find(indexPath);
    if (it != m_visible.end() && it->second.cell)
        it->second.cell->setSelected(false);
}

QList<IndexPath> CollectionView::indexPathsForSelectedItems() const
{
    // A sorted copy, so callers can deselect while iterating and see a stable order.
    QList<IndexPath> selected(m_selected.begin(), m_selected.end());
    std::sort(selected.begin(), selected.end());
    return selected;
}

void CollectionView::setBackgroundView(QWidget* view)
{
    if (view == m_backgroundView)
        return;
    if (m_backgroundView) {
        m_backgroundView->hide();
        m_backgroundView->deleteLater();
    }
    m_backgroundView = view;
    if (!view)
        return;
    view->setParent(viewport());
    view->setGeometry(viewport()->rect());
    // Lowered beneath the cells, which share the viewport as parent.
    view->lower();
    view->show();
}

void CollectionView::setItemHighlighted(const IndexPath& indexPath, bool highlighted)
{
    const auto it = m_visible.find(indexPath);
    if (it != m_visible.end() && it->second.cell)
        it->second.cell->setHighlighted(highlighted);
    if (!m_delegate)
        return;
    if (highlighted)
        m_delegate->didHighlightItemAt(this, indexPath);
    else
        m_delegate->didUnhighlightItemAt(this, indexPath);
}

void CollectionView::touchBegan(const QPointF& position)
{
    m_pressedItem.reset();
    if (!m_allowsSelection)
        return;
    // Touch positions are in viewport coordinates; adding the offset gives content coordinates.
    const std::optional<IndexPath> indexPath = indexPathForItemAt(position + contentOffset());
    if (!indexPath)
        return;
    // The delegate can veto the highlight, and with it the press.
    if (m_delegate && !m_delegate->shouldHighlightItemAt(this, *indexPath))
        return;
    m_pressedItem = indexPath;
    setItemHighlighted(*indexPath, true);
}

void CollectionView::touchEnded(const QPointF& position)
{
    if (!m_pressedItem)
        return;
    const IndexPath pressed = *m_pressedItem;
    m_pressedItem.reset();
    setItemHighlighted(pressed, false);
    // Selection happens only if the release lands on the pressed item; pressing A and releasing
    // over B just clears the highlight.
    if (indexPathForItemAt(position + contentOffset()) == pressed)
        userSelect(pressed);
}

void CollectionView::touchCancelled()
{
    if (!m_pressedItem)
        return;
    const IndexPath pressed = *m_pressedItem;
    m_pressedItem.reset();
    setItemHighlighted(pressed, false);
}

void CollectionView::userSelect(const IndexPath& indexPath)
{
    if (!m_allowsSelection || !isValid(indexPath))
        return;
    // With multiple selection, tapping a selected item toggles it off.
    if (m_allowsMultipleSelection && m_selected.contains(indexPath)) {
        userDeselect(indexPath);
        return;
    }
    if (m_delegate && !m_delegate->shouldSelectItemAt(this, indexPath))
        return;
    // With single selection the others are deselected with delegate notification, only after
    // shouldSelectItemAt has agreed.
    if (!m_allowsMultipleSelection) {
        for (const IndexPath& other : indexPathsForSelectedItems())
            if (other != indexPath)
                userDeselect(other);
    }
    m_selected.insert(indexPath);
    const auto it = m_visible.find(indexPath);
    if (it != m_visible.end() && it->second.cell)
        it->second.cell->setSelected(true);
    if (m_delegate)
        m_delegate->didSelectItemAt(this, indexPath);
}

void CollectionView::userDeselect(const IndexPath& indexPath)
{
    if (!m_selected.contains(indexPath))
        return;
    deselectItem(indexPath, false);
    if (m_delegate)
        m_delegate->didDeselectItemAt(this, indexPath);
}
