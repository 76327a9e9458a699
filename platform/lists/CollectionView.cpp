/*
 * Collection view built on CellScrollArea. A CollectionViewLayout, FlowLayout unless another is
 * given, is prepared against the viewport size to give the content size and per-item
 * LayoutAttributes. Each layout pass asks it for the attributes inside the visible bounds and
 * passes them to showCells. applyAttributes then turns each one into cell geometry, a transform
 * and alpha effect, and visibility. Selection is a set of index paths. Programmatic select and
 * deselect skip the delegate, while taps go through shouldSelect and the did-select and
 * did-deselect callbacks.
 */
#include "platform/lists/CollectionView.h"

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

    void setLook(const QTransform& transform, double alpha)
    {
        // Returns early when nothing changed, which avoids needless bounding-rect updates and
        // repaints on each scroll step.
        if (transform == m_transform && alpha == m_alpha)
            return;
        m_transform = transform;
        m_alpha = alpha;
        // The effect is disabled when the transform is the identity and alpha is 1, so the cell
        // paints directly again.
        setEnabled(!m_transform.isIdentity() || m_alpha < 1.0);
        // A scaled or rotated cell can reach past its rectangle, so Qt must learn the new bounds
        // to repaint the whole area.
        updateBoundingRect();
        update();
    }

    QRectF boundingRectFor(const QRectF& rect) const override
    {
        if (m_transform.isIdentity())
            return rect;
        // For example, scaling a 100×50 rect at the origin by 2 about its centre (50,25) gives
        // (-50,-25,200,100).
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
        // NoPad makes the pixmap cover exactly the source's bounds, without extra margin.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        painter->save();
        // Multiplies with the painter's opacity, so a fading parent still affects the cell.
        painter->setOpacity(painter->opacity() * m_alpha);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setRenderHint(QPainter::Antialiasing);
        // The true argument combines this transform with the painter's existing one instead of
        // replacing it.
        painter->setTransform(aroundCentre(sourceBoundingRect(Qt::LogicalCoordinates)), true);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    QTransform aroundCentre(const QRectF& rect) const
    {
        const QPointF centre = rect.center();
        // Qt applies the factors from left to right: the centre moves to the origin, the transform
        // applies there, then the centre moves back. Scaling and rotation therefore pivot on the
        // rectangle's centre.
        return QTransform::fromTranslate(-centre.x(), -centre.y()) * m_transform
            * QTransform::fromTranslate(centre.x(), centre.y());
    }

    QTransform m_transform;
    double m_alpha = 1.0;
};

} // namespace

CollectionView::CollectionView(QWidget* parent)
    : CollectionView(new FlowLayout, parent)
{
}

CollectionView::CollectionView(CollectionViewLayout* layout, QWidget* parent)
    : CellScrollArea(
        &CollectionViewCell::staticMetaObject, kFallbackIdentifier, [] { return new CollectionViewCell(); }, parent)
{
    // A null layout falls back to a new FlowLayout.
    adoptLayout(layout ? layout : new FlowLayout);
}

CollectionView::~CollectionView()
{
    // The delegate forwarders check m_delegate, so callbacks that come during base-class teardown
    // do nothing.
    m_dataSource = nullptr;
    m_delegate = nullptr;
}

void CollectionView::adoptLayout(CollectionViewLayout* layout)
{
    m_layout = layout;
    // The view becomes the layout's QObject parent and deletes it with itself. The layout also
    // gets a back-pointer to the view.
    layout->setParent(this);
    layout->m_collectionView = this;
    invalidateContent();
}

void CollectionView::setCollectionViewLayout(CollectionViewLayout* layout)
{
    if (!layout || layout == m_layout)
        return;
    CollectionViewLayout* old = m_layout;
    adoptLayout(layout);
    // The new layout is adopted before the old one goes. The old one loses its back-pointer first,
    // so nothing reaches this view through it.
    if (old) {
        old->m_collectionView = nullptr;
        delete old;
    }
}

FlowLayout* CollectionView::flowLayout() const
{
    // nullptr when the current layout is not a FlowLayout.
    return qobject_cast<FlowLayout*>(m_layout.data());
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    // Reloads, which also clears the selection.
    reloadData();
}

void CollectionView::setDelegate(CollectionViewDelegate* delegate)
{
    m_delegate = delegate;
    // The same object also receives the scroll callbacks.
    setScrollDelegate(delegate);
    // Flow sizes may come from the delegate.
    layoutDidInvalidate();
}

CollectionViewCell* CollectionView::dequeueReusableCell(const QString& reuseIdentifier, const IndexPath& indexPath)
{
    Q_UNUSED(indexPath);
    return static_cast<CollectionViewCell*>(dequeueOrFallback(reuseIdentifier));
}

void CollectionView::reloadData()
{
    // Selected index paths may name other items after a reload, so they are dropped without
    // delegate calls.
    m_selected.clear();
    reloadAllCells();
}

void CollectionView::reloadItems(const QList<IndexPath>& indexPaths)
{
    reloadCells(indexPaths);
}

void CollectionView::layoutDidInvalidate()
{
    invalidateContent();
}

int CollectionView::sectionCountFromDataSource()
{
    // Only called from ensureCounts after hasDataSource, which is why the pointer is not checked
    // here.
    return m_dataSource->numberOfSections(this);
}

int CollectionView::itemCountFromDataSource(int section)
{
    return m_dataSource->numberOfItemsInSection(this, section);
}

void CollectionView::prepareContent()
{
    if (!m_layout)
        return;
    // Re-entrant: prepare() already runs inside rebuildContent.
    if (m_preparing) {
        // The layout is asking (mid-prepare) for something that depends on the
        // content size, such as moving the offset: give it what it has so far.
        setContentSize(m_layout->contentSize());
        return;
    }
    CellScrollArea::prepareContent();
}

void CollectionView::rebuildContent()
{
    m_preparing = true;
    // The layout gets the viewport size it is prepared for before prepare() runs.
    m_layout->m_preparedBoundsSize = viewportSize();
    m_layout->prepare();
    setContentSize(m_layout->contentSize());
    m_preparing = false;
}

void CollectionView::checkBoundsChange()
{
    // The layout decides whether the new bounds need a re-prepare. The base handler called next
    // runs layoutCells, which rebuilds the content that was marked stale.
    if (m_layout && m_layout->shouldInvalidateLayoutForBoundsChange(bounds()))
        markContentStale();
}

void CollectionView::contentOffsetDidChange()
{
    checkBoundsChange();
    CellScrollArea::contentOffsetDidChange();
}

void CollectionView::viewportSizeDidChange()
{
    checkBoundsChange();
    CellScrollArea::viewportSizeDidChange();
}

QPointF CollectionView::targetContentOffsetForDragEnd(const QPointF& proposed, const QPointF& velocity) const
{
    // Paging keeps the base class's page snapping; otherwise the layout picks where a flick comes
    // to rest.
    if (isPagingEnabled() || !m_layout)
        return KineticScrollArea::targetContentOffsetForDragEnd(proposed, velocity);
    return m_layout->targetContentOffset(proposed, velocity);
}

void CollectionView::layoutVisibleContent()
{
    const QRectF visible = bounds();
    std::map<IndexPath, LayoutAttributes> wanted;
    // With no data source, no layout or an empty viewport, wanted stays empty and showCells
    // recycles every cell.
    if (m_dataSource && m_layout && !visible.isEmpty()) {
        for (const LayoutAttributes& attributes : m_layout->layoutAttributesForElements(visible)) {
            // Drops attributes for items the counts no longer have, and those whose visual bounds
            // miss the viewport.
            if (!isValid(attributes.indexPath) || !attributes.visualBounds().intersects(visible))
                continue;
            // If the layout repeats an index path, its last attributes win.
            wanted.insert_or_assign(attributes.indexPath, attributes);
        }
    }
    showCells(wanted, m_visibleAttributes);
    // New cells are added on top, so the order is checked after every pass.
    restackByZIndex();
}

ReusableCell* CollectionView::cellFromDataSource(const IndexPath& indexPath)
{
    return m_dataSource ? m_dataSource->cellForItemAt(this, indexPath) : nullptr;
}

void CollectionView::cellWillDisplay(ReusableCell* cell, const IndexPath& indexPath)
{
    if (m_delegate)
        m_delegate->willDisplayCell(this, static_cast<CollectionViewCell*>(cell), indexPath);
}

void CollectionView::cellDidEndDisplaying(ReusableCell* cell, const IndexPath& indexPath)
{
    if (m_delegate)
        m_delegate->didEndDisplayingCell(this, static_cast<CollectionViewCell*>(cell), indexPath);
}

void CollectionView::placeCell(ReusableCell* cell, const IndexPath& indexPath)
{
    // at() relies on showCells keeping m_visibleAttributes filled for exactly the cells on screen.
    applyAttributes(cell, m_visibleAttributes.at(indexPath));
}

void CollectionView::applyAttributes(ReusableCell* cell, const LayoutAttributes& attributes)
{
    // The frame is in content coordinates. Subtracting the offset gives viewport coordinates, and
    // pixelRect rounds them to whole pixels.
    const QRect geometry = pixelRect(attributes.frame.translated(-contentOffset()));
    // Geometry is set only when it changed, to spare move and resize events on every scroll step.
    if (cell->geometry() != geometry)
        cell->setGeometry(geometry);

    // Clamped, so an alpha of 1.5 counts as 1 and -0.2 as 0.
    const double alpha = std::clamp(attributes.alpha, 0.0, 1.0);
    const QTransform transform = attributes.transform.value_or(QTransform());
    auto* effect = dynamic_cast<CellTransformEffect*>(cell->graphicsEffect());
    // The effect is created only when a transform or alpha needs it. Once made it stays, and
    // setLook disables it when the look returns to normal.
    if (!effect && (!transform.isIdentity() || alpha < 1.0)) {
        effect = new CellTransformEffect(cell);
        cell->setGraphicsEffect(effect);
    }
    if (effect)
        effect->setLook(transform, alpha);

    // A hidden item or one with alpha 0 is hidden as a widget, so it takes no paint.
    const bool shown = !attributes.hidden && alpha > 0.0;
    if (cell->isVisibleTo(viewport()) != shown)
        cell->setVisible(shown);
}

void CollectionView::restackByZIndex()
{
    // Sibling order is drawing order; only overlapping items care, so only
    // act when the current order disagrees with the zIndex values.
    struct Stacked {
        ReusableCell* cell;
        qint64 zIndex;
    };
    QList<Stacked> order;
    QHash<const QObject*, qint64> zIndexByCell;
    for (const auto& [indexPath, cell] : visibleCellMap()) {
        if (!cell)
            continue;
        const qint64 zIndex = m_visibleAttributes.at(indexPath).zIndex;
        order.append(Stacked{cell, zIndex});
        zIndexByCell.insert(cell.data(), zIndex);
    }
    bool sorted = true;
    std::optional<qint64> previous;
    // The viewport's children list goes from the bottom of the stack to the top. Children that are
    // not cells, such as the background view, are skipped.
    for (const QObject* child : viewport()->children()) {
        const auto it = zIndexByCell.constFind(child);
        if (it == zIndexByCell.constEnd())
            continue;
        if (previous && *previous > *it) {
            sorted = false;
            break;
        }
        previous = *it;
    }
    if (sorted)
        return;
    std::stable_sort(order.begin(), order.end(),
                     [](const Stacked& a, const Stacked& b) { return a.zIndex < b.zIndex; });
    // Each cell is raised in ascending order, so the highest zIndex ends up on top. For example,
    // children with zIndex 0, 2, 1 are unsorted and come out as 0, 1, 2. Equal zIndex values keep
    // index-path order.
    for (const Stacked& item : order)
        item.cell->raise();
}

QList<CollectionViewCell*> CollectionView::visibleCells() const
{
    return visibleCellsAs<CollectionViewCell>();
}

QList<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    return visibleIndexPaths();
}

CollectionViewCell* CollectionView::cellForItemAt(const IndexPath& indexPath) const
{
    return static_cast<CollectionViewCell*>(visibleCell(indexPath));
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const
{
    return indexPathOfVisibleCell(cell);
}

std::optional<IndexPath> CollectionView::indexPathForItemAt(const QPointF& point) const
{
    // Runs any pending pass so that m_visibleAttributes is current.
    const_cast<CollectionView*>(this)->layoutIfNeeded();
    // Topmost first: higher zIndex, and among equals the later one (drawn last).
    QList<const LayoutAttributes*> candidates;
    for (const auto& [indexPath, attributes] : m_visibleAttributes)
        candidates.append(&attributes);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const LayoutAttributes* a, const LayoutAttributes* b) { return a->zIndex > b->zIndex; });
    for (const LayoutAttributes* attributes : candidates)
        if (!attributes->hidden && attributes->alpha > 0.0 && attributes->containsContentPoint(point))
            return attributes->indexPath;
    // A point inside the viewport that hit no visible item has no item. Only points outside the
    // viewport ask the layout, through a 1×1 rectangle.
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
    // Prepares the layout without a full pass, so the item's attributes are current even when it
    // is off screen.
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
    CellScrollArea::setAllowsSelection(allows);
    // Turning selection off clears every selection without calling the delegate.
    if (!allows) {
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
    // Programmatic selection skips shouldSelectItemAt and didSelectItemAt.
    if (!allowsSelection() || !isValid(indexPath))
        return;
    if (!m_allowsMultipleSelection) {
        for (const IndexPath& other : indexPathsForSelectedItems())
            if (other != indexPath)
                deselectItem(other, false);
    }
    m_selected.insert(indexPath);
    // cellForItemAt goes through visibleCell, which runs any pending layout pass first.
    if (CollectionViewCell* cell = cellForItemAt(indexPath))
        cell->setSelected(true);
    if (position != ScrollPosition::None)
        scrollToItem(indexPath, position, animated);
}

void CollectionView::deselectItem(const IndexPath& indexPath, bool animated)
{
    Q_UNUSED(animated);
    // QSet::remove returns false for an index path that was not selected, and then nothing
    // changes.
    if (!m_selected.remove(indexPath))
        return;
    setVisibleCellSelected(indexPath, false);
}

QList<IndexPath> CollectionView::indexPathsForSelectedItems() const
{
    QList<IndexPath> selected(m_selected.begin(), m_selected.end());
    // QSet order is unspecified, so the list is sorted with IndexPath's operator< to give a stable
    // order.
    std::sort(selected.begin(), selected.end());
    return selected;
}

bool CollectionView::shouldHighlightCell(const IndexPath& indexPath)
{
    return !m_delegate || m_delegate->shouldHighlightItemAt(this, indexPath);
}

void CollectionView::cellHighlightDidChange(const IndexPath& indexPath, bool highlighted)
{
    if (!m_delegate)
        return;
    if (highlighted)
        m_delegate->didHighlightItemAt(this, indexPath);
    else
        m_delegate->didUnhighlightItemAt(this, indexPath);
}

void CollectionView::userSelect(const IndexPath& indexPath)
{
    if (!allowsSelection() || !isValid(indexPath))
        return;
    // With multiple selection a tap toggles: tapping a selected item deselects it and calls
    // didDeselectItemAt.
    if (m_allowsMultipleSelection && m_selected.contains(indexPath)) {
        userDeselect(indexPath);
        return;
    }
    // The delegate can veto the selection. The current selection is left as it is.
    if (m_delegate && !m_delegate->shouldSelectItemAt(this, indexPath))
        return;
    if (!m_allowsMultipleSelection) {
        // Single selection: the other items are deselected first, each with its didDeselect
        // callback. Tapping the item that is already selected keeps it selected and calls
        // didSelectItemAt again.
        for (const IndexPath& other : indexPathsForSelectedItems())
            if (other != indexPath)
                userDeselect(other);
    }
    m_selected.insert(indexPath);
    setVisibleCellSelected(indexPath, true);
    if (m_delegate)
        m_delegate->didSelectItemAt(this, indexPath);
}

void CollectionView::userDeselect(const IndexPath& indexPath)
{
    // Calls back only for items that were really selected.
    if (!m_selected.contains(indexPath))
        return;
    deselectItem(indexPath, false);
    if (m_delegate)
        m_delegate->didDeselectItemAt(this, indexPath);
}
