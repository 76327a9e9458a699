/*
 * Keeps the machinery shared by cell-based views. Item counts are cached from the data source and
 * refilled lazily by ensureCounts. Changes only set flags and queue one layout pass on the event
 * loop. layoutCells then runs up to four passes, each preparing content, clamping the offset and
 * calling the subclass's layoutVisibleContent, which uses showCells to recycle and place cells.
 * The touch handlers track one pressed index path that highlights a cell and selects it when the
 * touch is released on the same item.
 */
#include "platform/lists/CellScrollArea.h"

#include <algorithm>

CellScrollArea::CellScrollArea(const QMetaObject* cellClass, const QString& fallbackIdentifier,
                               CellReusePool::Factory makeFallbackCell, QWidget* parent)
    : KineticScrollArea(parent)
    , m_pool(cellClass)
    , m_fallbackIdentifier(fallbackIdentifier)
{
    // The fallback cell gets its own identifier in the same pool, so fallbackCell can dequeue it
    // like any other cell.
    m_pool.registerClass(m_fallbackIdentifier, cellClass, std::move(makeFallbackCell));
}

CellScrollArea::~CellScrollArea()
{
    setScrollDelegate(nullptr);
}

QRect CellScrollArea::pixelRect(const QRectF& rect)
{
    const int left = qRound(rect.left());
    const int top = qRound(rect.top());
    // Rounds the right and bottom edges, not the width. For example, left 0.4 and width 10.2 give
    // the edges 0 and 11. A neighbour starting at 10.6 then rounds to 11, so the two share an
    // edge. std::max keeps a negative size at zero.
    const int right = qRound(rect.left() + rect.width());
    const int bottom = qRound(rect.top() + rect.height());
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// --- cells from the pool ---------------------------------------------------

ReusableCell* CellScrollArea::dequeueOrFallback(const QString& reuseIdentifier)
{
    // When the pool gives nothing for this identifier, the plain fallback cell is used instead.
    if (ReusableCell* cell = m_pool.dequeue(reuseIdentifier, viewport()))
        return cell;
    Console::log(QStringLiteral("cell not exist"));
    return fallbackCell();
}

ReusableCell* CellScrollArea::fallbackCell()
{
    return m_pool.dequeue(m_fallbackIdentifier, viewport());
}

void CellScrollArea::recycleUnusedCell(ReusableCell* cell)
{
    m_pool.recycle(cell);
}

// --- counts and layout passes ----------------------------------------------

void CellScrollArea::reloadAllCells()
{
    // With the counts invalid, the data source is asked again. m_reloadAll makes showCells recycle
    // every visible cell, which also covers any single-cell reloads. The press is dropped because
    // its index path may now name another item.
    m_countsValid = false;
    m_reloadAll = true;
    m_reloadCells.clear();
    m_pressed.reset();
    invalidateContent();
}

void CellScrollArea::reloadCells(const QList<IndexPath>& indexPaths)
{
    // Nothing is reloaded here: showCells sends these cells back to the pool on the next pass, and
    // the data source makes them again.
    for (const IndexPath& indexPath : indexPaths)
        m_reloadCells.insert(indexPath);
    invalidateContent();
}

void CellScrollArea::invalidateContent()
{
    m_contentStale = true;
    setNeedsLayout();
}

void CellScrollArea::setNeedsLayout()
{
    m_needsLayout = true;
    if (m_layoutQueued)
        return;
    // Coalesces the requests: however many calls come in one event-loop turn, only one queued pass
    // runs. The flag is cleared before the pass, so a request made during it queues another.
    m_layoutQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_layoutQueued = false;
            layoutIfNeeded();
        },
        Qt::QueuedConnection);
}

void CellScrollArea::layoutIfNeeded()
{
    // Runs a pass only when some flag says the content, the counts or the cells are out of date.
    if (m_needsLayout || m_contentStale || !m_countsValid || m_reloadAll || !m_reloadCells.isEmpty())
        layoutCells();
}

void CellScrollArea::ensureCounts() const
{
    if (m_countsValid)
        return;
    // Set before the data source is queried, so a call back into the counts during the query sees
    // the partial cache instead of recursing.
    m_countsValid = true;
    m_itemCounts.clear();
    // Without a data source the counts are valid and empty: zero sections.
    if (!hasDataSource())
        return;
    // The data-source queries are non-const, but they only fill this mutable cache.
    auto* self = const_cast<CellScrollArea*>(this);
    // A negative answer counts as zero, so -3 sections gives none.
    const int sections = std::max(0, self->sectionCountFromDataSource());
    m_itemCounts.resize(sections);
    for (int section = 0; section < sections; ++section)
        m_itemCounts[section] = std::max(0, self->itemCountFromDataSource(section));
}

int CellScrollArea::numberOfSections() const
{
    ensureCounts();
    return int(m_itemCounts.size());
}

int CellScrollArea::itemCount(int section) const
{
    ensureCounts();
    // Any section out of range has zero items, so isValid rejects index paths with a negative or
    // too large section.
    return section >= 0 && section < m_itemCounts.size() ? m_itemCounts[section] : 0;
}

bool CellScrollArea::isValid(const IndexPath& indexPath) const
{
    return indexPath.item >= 0 && indexPath.item < itemCount(indexPath.section);
}

void CellScrollArea::prepareContent()
{
    // Counts come first, so rebuildContent sees the current item counts.
    ensureCounts();
    if (!m_contentStale)
        return;
    // Cleared before the rebuild, so a rebuild that marks the content stale again is caught by the
    // loop check in layoutCells.
    m_contentStale = false;
    rebuildContent();
}

void CellScrollArea::contentOffsetDidChange()
{
    layoutCells();
}

void CellScrollArea::viewportSizeDidChange()
{
    if (m_backgroundView)
        m_backgroundView->setGeometry(viewport()->rect());
    layoutCells();
}

void CellScrollArea::layoutCells()
{
    // A re-entrant request only sets a flag; the running loop makes one more pass.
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
        // The offset is only clamped while no drag, deceleration or scroll animation is moving it.
        if (!isDragging() && !isDecelerating() && !isScrollAnimating()) {
            const QPointF clamped = clampedContentOffset(contentOffset());
            if (clamped != contentOffset())
                applyContentOffset(clamped);
        }
        layoutVisibleContent();
        // If the fourth pass still has not settled, m_contentStale can stay set, so the next
        // layoutIfNeeded call takes it up.
        if (!m_layoutAgain && !m_contentStale)
            break;
    }
    m_inLayout = false;
}

// --- cells on screen -------------------------------------------------------

ReusableCell* CellScrollArea::makeCell(const IndexPath& indexPath)
{
    ReusableCell* cell = cellFromDataSource(indexPath);
    if (!cell)
        cell = fallbackCell();
    // Pooled or new cells are reparented into the viewport only when needed.
    if (cell->parentWidget() != viewport())
        cell->setParent(viewport());
    return cell;
}

void CellScrollArea::cellDidEnter(ReusableCell* cell, const IndexPath& indexPath)
{
    // A reused cell may carry another item's states, so selection and highlight are set for this
    // item before the delegate sees it.
    cell->setSelected(isCellSelected(indexPath));
    cell->setHighlighted(m_pressed == indexPath);
    cellWillDisplay(cell, indexPath);
}

void CellScrollArea::placeVisibleCells()
{
    for (const auto& [indexPath, cell] : m_visible)
        if (cell)
            placeCell(cell, indexPath);
}

void CellScrollArea::recycleVisible(const IndexPath& indexPath)
{
    auto it = m_visible.find(indexPath);
    if (it == m_visible.end())
        return;
    // Kept in a QPointer and erased before the callback: the delegate then sees the item as gone,
    // and if it deletes the cell, the check below skips recycling.
    QPointer<ReusableCell> cell = it->second;
    m_visible.erase(it);
    if (!cell)
        return;
    // Clears the highlight so the pooled cell does not keep it for its next item.
    cell->setHighlighted(false);
    cellDidEndDisplaying(cell, indexPath);
    if (cell)
        m_pool.recycle(cell);
}

QList<IndexPath> CellScrollArea::visibleIndexPaths() const
{
    // Runs any pending pass first, so the list reflects the latest changes.
    const_cast<CellScrollArea*>(this)->layoutIfNeeded();
    QList<IndexPath> indexPaths;
    for (const auto& [indexPath, cell] : m_visible)
        if (cell)
            indexPaths.append(indexPath);
    return indexPaths;
}

ReusableCell* CellScrollArea::visibleCell(const IndexPath& indexPath) const
{
    const_cast<CellScrollArea*>(this)->layoutIfNeeded();
    const auto it = m_visible.find(indexPath);
    return it == m_visible.end() ? nullptr : it->second.data();
}

std::optional<IndexPath> CellScrollArea::indexPathOfVisibleCell(const ReusableCell* cell) const
{
    if (!cell)
        return std::nullopt;
    // A linear scan of the cells on screen; a cell that is not on screen gives nullopt.
    for (const auto& [indexPath, visible] : m_visible)
        if (visible == cell)
            return indexPath;
    return std::nullopt;
}

void CellScrollArea::setVisibleCellSelected(const IndexPath& indexPath, bool selected)
{
    const auto it = m_visible.find(indexPath);
    if (it != m_visible.end() && it->second)
        it->second->setSelected(selected);
}

void CellScrollArea::setBackgroundView(QWidget* view)
{
    if (view == m_backgroundView)
        return;
    if (m_backgroundView) {
        m_backgroundView->hide();
        // The old view is deleted later, not at once, because it may still be in the middle of
        // handling an event.
        m_backgroundView->deleteLater();
    }
    m_backgroundView = view;
    if (!view)
        return;
    view->setParent(viewport());
    view->setGeometry(viewport()->rect());
    // Lowered below the cells so every cell draws over it.
    view->lower();
    view->show();
}

// --- press, highlight and tap ------------------------------------------------

void CellScrollArea::setCellHighlighted(const IndexPath& indexPath, bool highlighted)
{
    const auto it = m_visible.find(indexPath);
    if (it != m_visible.end() && it->second)
        it->second->setHighlighted(highlighted);
    // The subclass is told even when the cell is not on screen.
    cellHighlightDidChange(indexPath, highlighted);
}

void CellScrollArea::touchBegan(const QPointF& position)
{
    // The press is cleared before the checks, so a refused press leaves no stale index path.
    m_pressed.reset();
    if (!m_allowsSelection)
        return;
    // A viewport position plus the content offset gives the content point.
    const std::optional<IndexPath> indexPath = indexPathAtContentPoint(position + contentOffset());
    if (!indexPath)
        return;
    if (!shouldHighlightCell(*indexPath))
        return;
    m_pressed = indexPath;
    setCellHighlighted(*indexPath, true);
}

void CellScrollArea::touchEnded(const QPointF& position)
{
    if (!m_pressed)
        return;
    const IndexPath pressed = *m_pressed;
    m_pressed.reset();
    setCellHighlighted(pressed, false);
    // Selects only when the release lands on the pressed item. Sliding off still removes the
    // highlight but selects nothing.
    if (indexPathAtContentPoint(position + contentOffset()) == pressed)
        userSelect(pressed);
}

void CellScrollArea::touchCancelled()
{
    if (!m_pressed)
        return;
    const IndexPath pressed = *m_pressed;
    m_pressed.reset();
    setCellHighlighted(pressed, false);
}
