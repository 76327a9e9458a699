/*
 * A scrolling table of sectioned rows that creates widgets only for the rows in view and reuses
 * them through a pool. Row counts come from the data source and are cached by ensureCounts.
 * prepareContent stacks every header, row and footer into content coordinates using the delegate's
 * or the table's heights. layoutRows then finds the visible rows by binary search, recycles the
 * cells that leave, asks the data source for the cells that enter, and places the section and
 * table views. Setters only raise flags and call setNeedsLayout, which queues one layout on the
 * event loop. Selection and press state are kept by index path and reapplied to each cell as it
 * appears.
 */
#include "platform/TableView.h"

#include <algorithm>

namespace {

// Pool identifier of the plain cell handed out when the data source returns none or asks for an
// unknown identifier.
const QString kFallbackIdentifier = QStringLiteral("TableView.emptyCell");

// The height a header, footer or table header view asks for: a fixed height,
// else the height it was given, else its size hint.
double viewHeight(const QWidget* view)
{
    if (!view)
        return 0;
    if (view->minimumHeight() == view->maximumHeight())
        return view->minimumHeight();
    if (view->testAttribute(Qt::WA_Resized))
        return view->height();
    // An invalid size hint is negative, so it is clamped to 0.
    return std::max(0, view->sizeHint().height());
}

// Rounds the edges, not the origin and size, so neighbouring rows meet without gaps: rows spanning
// 0–10.4 and 10.4–20.8 become [0,10) and [10,21).
QRect pixelRect(const QRectF& rect)
{
    const int left = qRound(rect.left());
    const int top = qRound(rect.top());
    const int right = qRound(rect.left() + rect.width());
    const int bottom = qRound(rect.top() + rect.height());
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

} // namespace

TableView::TableView(QWidget* parent)
    : KineticScrollArea(parent)
    , m_pool(&TableViewCell::staticMetaObject)
{
    // Registered here so that fallbackCell's dequeue always finds a class.
    m_pool.registerClass(kFallbackIdentifier, &TableViewCell::staticMetaObject, [] { return new TableViewCell(); });
    setBounces(false);
}

TableView::~TableView()
{
    m_dataSource = nullptr;
    m_delegate = nullptr;
    setScrollDelegate(nullptr);
}

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    // A new data source invalidates everything, so a full reload follows.
    reloadData();
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    m_delegate = delegate;
    setScrollDelegate(delegate);
    // The delegate supplies section views and heights, so both go stale.
    m_sectionViewsStale = true;
    invalidateGeometry();
}

TableViewCell* TableView::dequeueReusableCell(const QString& reuseIdentifier)
{
    // An unknown identifier is logged and answered with a fallback cell, so callers never receive
    // null.
    if (ReusableCell* cell = m_pool.dequeue(reuseIdentifier, viewport()))
        return static_cast<TableViewCell*>(cell);
    Console::log(QStringLiteral("cell not exist"));
    return fallbackCell();
}

TableViewCell* TableView::dequeueReusableCell(const QString& reuseIdentifier, const IndexPath& indexPath)
{
    Q_UNUSED(indexPath);
    return dequeueReusableCell(reuseIdentifier);
}

TableViewCell* TableView::fallbackCell()
{
    return static_cast<TableViewCell*>(m_pool.dequeue(kFallbackIdentifier, viewport()));
}

void TableView::recycleUnusedCell(TableViewCell* cell)
{
    m_pool.recycle(cell);
}

void TableView::setRowHeight(double height)
{
    m_rowHeight = height;
    invalidateGeometry();
}

void TableView::setSectionHeaderHeight(double height)
{
    m_sectionHeaderHeight = height;
    invalidateGeometry();
}

void TableView::setSectionFooterHeight(double height)
{
    m_sectionFooterHeight = height;
    invalidateGeometry();
}

void TableView::adopt(QWidget* view)
{
    // The view is hidden until placeView shows it within the visible area. A view already in the
    // viewport keeps its visibility.
    if (view && view->parentWidget() != viewport()) {
        view->setParent(viewport());
        view->hide();
    }
}

void TableView::discard(QWidget* view)
{
    if (!view)
        return;
    view->hide();
    // Deletion waits for a later turn of the event loop.
    view->deleteLater();
}

void TableView::setTableHeaderView(QWidget* view)
{
    // Without this check, setting the current view again would discard it and then adopt the view
    // just deleted.
    if (view == m_tableHeaderView)
        return;
    discard(m_tableHeaderView);
    m_tableHeaderView = view;
    adopt(view);
    invalidateGeometry();
}

void TableView::setTableFooterView(QWidget* view)
{
    if (view == m_tableFooterView)
        return;
    discard(m_tableFooterView);
    m_tableFooterView = view;
    adopt(view);
    invalidateGeometry();
}

void TableView::setBackgroundView(QWidget* view)
{
    if (view == m_backgroundView)
        return;
    discard(m_backgroundView);
    m_backgroundView = view;
    // The background fills the viewport below the cells; viewportSizeDidChange keeps it sized.
    if (!view)
        return;
    view->setParent(viewport());
    view->setGeometry(viewport()->rect());
    view->lower();
    view->show();
}

void TableView::reloadData()
{
    m_countsValid = false;
    m_sectionViewsStale = true;
    // The next layoutRows recycles every visible cell and asks the data source for each one again.
    // Selection and press state are dropped without telling the delegate.
    m_reloadAll = true;
    m_reloadRows.clear();
    m_selected.reset();
    m_pressedRow.reset();
    invalidateGeometry();
}

// Only these rows are recycled and fetched again at the next layout. Row counts are not re-read.
void TableView::reloadRows(const QList<IndexPath>& indexPaths)
{
    for (const IndexPath& indexPath : indexPaths)
        m_reloadRows.insert(indexPath);
    invalidateGeometry();
}

void TableView::beginUpdates()
{
    // Calls nest; layout waits for the matching outermost endUpdates.
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    // An unmatched endUpdates cannot take the depth below zero.
    if (m_updateDepth > 0)
        --m_updateDepth;
    if (m_updateDepth > 0)
        return;
    m_geometryValid = false;
    // The outermost endUpdates lays out at once instead of waiting for the queued pass.
    layoutRows();
}

void TableView::invalidateGeometry()
{
    m_geometryValid = false;
    setNeedsLayout();
}

void TableView::setNeedsLayout()
{
    m_needsLayout = true;
    // Many calls before the event loop runs produce a single queued layout.
    if (m_layoutQueued)
        return;
    m_layoutQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_layoutQueued = false;
            layoutIfNeeded();
        },
        Qt::QueuedConnection);
}

void TableView::layoutIfNeeded()
{
    if (m_needsLayout || !m_geometryValid || !m_countsValid || m_reloadAll || !m_reloadRows.isEmpty())
        layoutRows();
}

void TableView::ensureCounts() const
{
    if (m_countsValid)
        return;
    // The cache is filled even from const callers. Negative answers from the data source count as
    // 0, and without a data source there are no sections.
    m_countsValid = true;
    m_rowCounts.clear();
    if (!m_dataSource)
        return;
    // The data source callbacks take a non-const table.
    auto* self = const_cast<TableView*>(this);
    const int sections = std::max(0, m_dataSource->numberOfSections(self));
    m_rowCounts.resize(sections);
    for (int section = 0; section < sections; ++section)
        m_rowCounts[section] = std::max(0, m_dataSource->numberOfRowsInSection(self, section));
}

int TableView::numberOfSections() const
{
    ensureCounts();
    return int(m_rowCounts.size());
}

int TableView::numberOfRows(int section) const
{
    ensureCounts();
    // A section out of range has 0 rows.
    return section >= 0 && section < m_rowCounts.size() ? m_rowCounts[section] : 0;
}

bool TableView::isValid(const IndexPath& indexPath) const
{
    // Also false for any section out of range, since that section has 0 rows.
    return indexPath.row() >= 0 && indexPath.row() < numberOfRows(indexPath.section);
}

// Asks the delegate for every header and footer view, adopts them, and discards old views that
// were not handed back, so a view the delegate reuses survives. Without a delegate every old view
// is discarded. QPointer lets views deleted elsewhere read as null.
void TableView::refreshSectionViews()
{
    m_sectionViewsStale = false;
    const int sections = numberOfSections();
    QVector<QPointer<QWidget>> headers(sections);
    QVector<QPointer<QWidget>> footers(sections);
    QSet<QWidget*> kept;
    for (int section = 0; section < sections && m_delegate; ++section) {
        headers[section] = m_delegate->viewForHeaderInSection(this, section);
        footers[section] = m_delegate->viewForFooterInSection(this, section);
        for (QWidget* view : {headers[section].data(), footers[section].data()}) {
            adopt(view);
            kept.insert(view);
        }
    }
    for (const QVector<QPointer<QWidget>>* old : {&m_headerViews, &m_footerViews})
        for (const QPointer<QWidget>& view : *old)
            if (view && !kept.contains(view))
                discard(view);
    m_headerViews = headers;
    m_footerViews = footers;
}

// Stacks everything top to bottom: table header, then for each section its header, rows and
// footer, then the table footer. For example, a 20-high section header and two rows of 44 put the
// rows at 20 and 64 and the footer at 108.
void TableView::prepareContent()
{
    ensureCounts();
    if (m_geometryValid)
        return;
    m_geometryValid = true;
    if (m_sectionViewsStale)
        refreshSectionViews();

    // Order of precedence: the delegate's height, then the property. AutomaticDimension asks the
    // view itself, and any other negative value becomes 0.
    auto sectionViewHeight = [](std::optional<double> asked, double property, const QWidget* view) {
        if (asked)
            return std::max(0.0, *asked);
        if (property == AutomaticDimension)
            return viewHeight(view);
        return std::max(0.0, property);
    };

    const int sections = numberOfSections();
    m_sections.resize(sections);
    double y = 0;
    m_tableHeaderHeight = viewHeight(m_tableHeaderView);
    y += m_tableHeaderHeight;
    for (int section = 0; section < sections; ++section) {
        SectionGeometry& geometry = m_sections[section];
        geometry = SectionGeometry{};
        geometry.top = y;
        geometry.headerHeight = sectionViewHeight(
            m_delegate ? m_delegate->heightForHeaderInSection(this, section) : std::nullopt, m_sectionHeaderHeight,
            m_headerViews.value(section));
        y += geometry.headerHeight;
        const int rows = numberOfRows(section);
        geometry.rowTops.resize(rows);
        geometry.rowHeights.resize(rows);
        for (int row = 0; row < rows; ++row) {
            const IndexPath indexPath = IndexPath::forRow(row, section);
            const double height =
                std::max(0.0, (m_delegate ? m_delegate->heightForRowAt(this, indexPath) : std::nullopt).value_or(m_rowHeight));
            geometry.rowTops[row] = y;
            geometry.rowHeights[row] = height;
            y += height;
        }
        geometry.footerTop = y;
        geometry.footerHeight = sectionViewHeight(
            m_delegate ? m_delegate->heightForFooterInSection(this, section) : std::nullopt, m_sectionFooterHeight,
            m_footerViews.value(section));
        y += geometry.footerHeight;
        geometry.bottom = y;
    }
    m_tableFooterTop = y;
    m_tableFooterHeight = viewHeight(m_tableFooterView);
    y += m_tableFooterHeight;
    // The content is exactly as wide as the viewport, so it never scrolls sideways.
    setContentSize(QSizeF(viewportSize().width(), y));
}

void TableView::contentOffsetDidChange()
{
    layoutRows();
}

void TableView::viewportSizeDidChange()
{
    // Widths feed every row rect, so geometry is redone.
    m_geometryValid = false;
    if (m_backgroundView)
        m_backgroundView->setGeometry(viewport()->rect());
    layoutRows();
}

void TableView::layoutRows()
{
    // A layout asked for during a layout, for example from a delegate callback, only sets a flag;
    // the running loop then takes another pass.
    if (m_inLayout) {
        m_layoutAgain = true;
        return;
    }
    m_inLayout = true;
    // At most four passes, so callbacks that keep invalidating cannot loop forever.
    for (int pass = 0; pass < 4; ++pass) {
        m_layoutAgain = false;
        m_needsLayout = false;
        prepareContent();
        // The offset is clamped only when the user or an animation is not moving it, so overscroll
        // in flight is not cut short.
        if (!isDragging() && !isDecelerating() && !isScrollAnimating()) {
            const QPointF clamped = clampedContentOffset(contentOffset());
            if (clamped != contentOffset())
                applyContentOffset(clamped);
        }

        const QRectF visible = bounds();
        const double width = viewportSize().width();
        std::map<IndexPath, QRectF> wanted;
        if (m_dataSource && !visible.isEmpty()) {
            for (int section = 0; section < m_sections.size(); ++section) {
                const SectionGeometry& geometry = m_sections[section];
                if (geometry.bottom <= visible.top() || geometry.top >= visible.bottom())
                    continue;
                const auto& tops = geometry.rowTops;
                // Finds the last row whose top is at or above the visible top. With tops [0,44,88]
                // and a visible top of 50, upper_bound returns 2, so the scan starts at row 1.
                int row = int(std::upper_bound(tops.begin(), tops.end(), visible.top()) - tops.begin()) - 1;
                for (row = std::max(row, 0); row < tops.size() && tops[row] < visible.bottom(); ++row) {
                    const double height = geometry.rowHeights[row];
                    // Zero-height rows never get cells, and a row ending exactly at the visible
                    // top is left out.
                    if (height > 0 && tops[row] + height > visible.top())
                        wanted.emplace(IndexPath::forRow(row, section), QRectF(0, tops[row], width, height));
                }
            }
        }

        QList<IndexPath> leaving;
        for (const auto& [indexPath, cell] : m_visible)
            if (m_reloadAll || m_reloadRows.contains(indexPath) || !wanted.count(indexPath) || !cell)
                leaving.append(indexPath);
        // The reload requests are used up here, so a second pass does not recycle the cells again.
        m_reloadAll = false;
        m_reloadRows.clear();
        for (const IndexPath& indexPath : leaving)
            recycleVisible(indexPath);

        for (const auto& [indexPath, rect] : wanted) {
            if (m_visible.count(indexPath))
                continue;
            TableViewCell* cell = m_dataSource ? m_dataSource->cellForRowAt(this, indexPath) : nullptr;
            // A data source that returns null still gets a cell on screen.
            if (!cell)
                cell = fallbackCell();
            if (cell->parentWidget() != viewport())
                cell->setParent(viewport());
            m_visible[indexPath] = cell;
            // Reused cells carry their old state, so selection and highlight are set again from
            // the index path.
            cell->setSelected(m_selected == indexPath);
            cell->setHighlighted(m_pressedRow == indexPath);
            if (m_delegate)
                m_delegate->willDisplayCell(this, cell, indexPath);
        }

        const QPointF offset = contentOffset();
        for (const auto& [indexPath, cell] : m_visible) {
            const auto rect = wanted.find(indexPath);
            if (!cell || rect == wanted.end())
                continue;
            // Content coordinates become viewport coordinates by subtracting the scroll offset.
            const QRect geometry = pixelRect(rect->second.translated(-offset));
            if (cell->geometry() != geometry)
                cell->setGeometry(geometry);
            if (cell->isHidden())
                cell->show();
        }

        placeView(m_tableHeaderView, 0, m_tableHeaderHeight, visible);
        for (int section = 0; section < m_sections.size(); ++section) {
            const SectionGeometry& geometry = m_sections[section];
            placeView(m_headerViews.value(section), geometry.top, geometry.headerHeight, visible);
            placeView(m_footerViews.value(section), geometry.footerTop, geometry.footerHeight, visible);
        }
        placeView(m_tableFooterView, m_tableFooterTop, m_tableFooterHeight, visible);

        // Stops once a pass ends with nothing invalidated again.
        if (!m_layoutAgain && m_geometryValid)
            break;
    }
    m_inLayout = false;
}

void TableView::placeView(QWidget* view, double top, double height, const QRectF& visible)
{
    if (!view)
        return;
    // Shown when any part overlaps the visible area. A zero height always hides the view.
    const bool shown = height > 0 && top < visible.bottom() && top + height > visible.top();
    if (shown) {
        const QRect geometry = pixelRect(QRectF(0, top - contentOffset().y(), viewportSize().width(), height));
        if (view->geometry() != geometry)
            view->setGeometry(geometry);
    }
    // setVisible is called only on a change, avoiding redundant show and hide.
    if (view->isVisibleTo(viewport()) != shown)
        view->setVisible(shown);
}

void TableView::recycleVisible(const IndexPath& indexPath)
{
    auto it = m_visible.find(indexPath);
    if (it == m_visible.end())
        return;
    // A guarded copy, since the delegate callback may delete the cell; it is checked again before
    // it goes back to the pool.
    QPointer<TableViewCell> cell = it->second;
    m_visible.erase(it);
    if (!cell)
        return;
    // A highlight must not survive into the cell's next use.
    cell->setHighlighted(false);
    if (m_delegate)
        m_delegate->didEndDisplayingCell(this, cell, indexPath);
    if (cell)
        m_pool.recycle(cell);
}

QRectF TableView::rectForRow(const IndexPath& indexPath) const
{
    // Geometry is built on demand. const_cast is used because prepareContent fills the caches.
    const_cast<TableView*>(this)->prepareContent();
    if (!isValid(indexPath) || indexPath.section >= m_sections.size())
        return QRectF();
    const SectionGeometry& geometry = m_sections[indexPath.section];
    return QRectF(0, geometry.rowTops[indexPath.row()], viewportSize().width(), geometry.rowHeights[indexPath.row()]);
}

QRectF TableView::rectForHeaderInSection(int section) const
{
    const_cast<TableView*>(this)->prepareContent();
    if (section < 0 || section >= m_sections.size())
        return QRectF();
    return QRectF(0, m_sections[section].top, viewportSize().width(), m_sections[section].headerHeight);
}

QRectF TableView::rectForFooterInSection(int section) const
{
    const_cast<TableView*>(this)->prepareContent();
    if (section < 0 || section >= m_sections.size())
        return QRectF();
    return QRectF(0, m_sections[section].footerTop, viewportSize().width(), m_sections[section].footerHeight);
}

QRectF TableView::rectForSection(int section) const
{
    const_cast<TableView*>(this)->prepareContent();
    if (section < 0 || section >= m_sections.size())
        return QRectF();
    const SectionGeometry& geometry = m_sections[section];
    return QRectF(0, geometry.top, viewportSize().width(), geometry.bottom - geometry.top);
}

std::optional<IndexPath> TableView::indexPathForRowAt(const QPointF& point) const
{
    const_cast<TableView*>(this)->prepareContent();
    if (point.x() < 0 || point.x() >= viewportSize().width())
        return std::nullopt;
    for (int section = 0; section < m_sections.size(); ++section) {
        const SectionGeometry& geometry = m_sections[section];
        // Points outside the rows, in a header or a footer, match no section. A section without
        // rows is skipped.
        if (geometry.rowTops.isEmpty() || point.y() < geometry.rowTops.first() || point.y() >= geometry.footerTop)
            continue;
        const auto& tops = geometry.rowTops;
        // With tops [20,20] and heights [44,0], y=30 gives row 1. That row has zero height, so the
        // loop below steps back to row 0, and 30 < 64 returns row 0.
        int row = int(std::upper_bound(tops.begin(), tops.end(), point.y()) - tops.begin()) - 1;
        // Skip back over rows of zero height that share the top.
        while (row >= 0 && geometry.rowHeights[row] <= 0)
            --row;
        if (row >= 0 && point.y() < tops[row] + geometry.rowHeights[row])
            return IndexPath::forRow(row, section);
        // Only this section's rows can contain the point, so no later section is tried.
        return std::nullopt;
    }
    return std::nullopt;
}

QList<TableViewCell*> TableView::visibleCells() const
{
    // Any pending layout runs first, so the answer reflects the latest data and offset.
    const_cast<TableView*>(this)->layoutIfNeeded();
    QList<TableViewCell*> cells;
    for (const auto& [indexPath, cell] : m_visible)
        if (cell)
            cells.append(cell);
    return cells;
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const
{
    const_cast<TableView*>(this)->layoutIfNeeded();
    QList<IndexPath> indexPaths;
    for (const auto& [indexPath, cell] : m_visible)
        if (cell)
            indexPaths.append(indexPath);
    return indexPaths;
}

TableViewCell* TableView::cellForRowAt(const IndexPath& indexPath) const
{
    const_cast<TableView*>(this)->layoutIfNeeded();
    const auto it = m_visible.find(indexPath);
    return it == m_visible.end() ? nullptr : it->second.data();
}

// A linear search over the visible cells, without laying out first.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const
{
    if (!cell)
        return std::nullopt;
    for (const auto& [indexPath, visible] : m_visible)
        if (visible == cell)
            return indexPath;
    return std::nullopt;
}

QWidget* TableView::headerView(int section) const
{
    const_cast<TableView*>(this)->prepareContent();
    return m_headerViews.value(section);
}

QWidget* TableView::footerView(int section) const
{
    const_cast<TableView*>(this)->prepareContent();
    return m_footerViews.value(section);
}

void TableView::scrollToRow(const IndexPath& indexPath, ScrollPosition position, bool animated)
{
    const QRectF rect = rectForRow(indexPath);
    // An invalid index path gives a null rect, and nothing scrolls.
    if (rect.isNull())
        return;
    scrollRectToVisible(rect, position, animated);
}

void TableView::setAllowsSelection(bool allows)
{
    m_allowsSelection = allows;
    // Disabling selection drops the current selection without a delegate callback.
    if (!allows && m_selected)
        deselectRow(*m_selected, false);
}

// Programmatic selection: unlike userSelect, neither the old nor the new row is reported to the
// delegate. An off-screen row is marked when its cell appears.
void TableView::selectRow(const IndexPath& indexPath, bool animated, ScrollPosition position)
{
    if (!m_allowsSelection || !isValid(indexPath))
        return;
    if (m_selected && *m_selected != indexPath)
        deselectRow(*m_selected, false);
    m_selected = indexPath;
    if (TableViewCell* cell = cellForRowAt(indexPath))
        cell->setSelected(true);
    if (position != ScrollPosition::None)
        scrollToRow(indexPath, position, animated);
}

void TableView::deselectRow(const IndexPath& indexPath, bool animated)
{
    Q_UNUSED(animated);
    // Only the currently selected path has any effect; animated is ignored.
    if (m_selected != indexPath)
        return;
    m_selected.reset();
    const auto it = m_visible.find(indexPath);
    if (it != m_visible.end() && it->second)
        it->second->setSelected(false);
}

void TableView::setRowHighlighted(const IndexPath& indexPath, bool highlighted)
{
    const auto it = m_visible.find(indexPath);
    if (it != m_visible.end() && it->second)
        it->second->setHighlighted(highlighted);
    if (!m_delegate)
        return;
    if (highlighted)
        m_delegate->didHighlightRowAt(this, indexPath);
    else
        m_delegate->didUnhighlightRowAt(this, indexPath);
}

// Touch positions are in viewport coordinates, so the offset is added to find the row. The
// delegate may refuse the highlight, and a refused row is never pressed.
void TableView::touchBegan(const QPointF& position)
{
    m_pressedRow.reset();
    if (!m_allowsSelection)
        return;
    const std::optional<IndexPath> indexPath = indexPathForRowAt(position + contentOffset());
    if (!indexPath)
        return;
    if (m_delegate && !m_delegate->shouldHighlightRowAt(this, *indexPath))
        return;
    m_pressedRow = indexPath;
    setRowHighlighted(*indexPath, true);
}

void TableView::touchEnded(const QPointF& position)
{
    if (!m_pressedRow)
        return;
    const IndexPath pressed = *m_pressedRow;
    m_pressedRow.reset();
    setRowHighlighted(pressed, false);
    // Selects only when the release lands on the row that was pressed; sliding off just removes
    // the highlight.
    if (indexPathForRowAt(position + contentOffset()) == pressed)
        userSelect(pressed);
}

void TableView::touchCancelled()
{
    if (!m_pressedRow)
        return;
    const IndexPath pressed = *m_pressedRow;
    m_pressedRow.reset();
    setRowHighlighted(pressed, false);
}

// User selection reports the deselection of the previous row and then the selection. Tapping the
// selected row again reports didSelectRowAt again, with no deselection.
void TableView::userSelect(const IndexPath& indexPath)
{
    if (!m_allowsSelection || !isValid(indexPath))
        return;
    if (m_selected && *m_selected != indexPath) {
        const IndexPath previous = *m_selected;
        deselectRow(previous, false);
        if (m_delegate)
            m_delegate->didDeselectRowAt(this, previous);
    }
    m_selected = indexPath;
    const auto it = m_visible.find(indexPath);
    if (it != m_visible.end() && it->second)
        it->second->setSelected(true);
    if (m_delegate)
        m_delegate->didSelectRowAt(this, indexPath);
}
