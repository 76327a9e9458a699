/*
 * Lays a table out as a single column at viewport width: optional table header, then per section a
 * header view, its rows and a footer view, then optional table footer. rebuildContent turns
 * delegate answers, default heights and the views' own sizes into running y positions kept in
 * m_sections and sets the content size from the total. layoutVisibleContent then reads those
 * positions to pick the rows that meet the visible bounds, hands them to the base's showCells, and
 * shows, moves or hides every header and footer view. Section views are fetched from the delegate
 * again only after reloadData or a new delegate marks them stale. One selected row at most is held
 * in m_selected.
 */
#include "platform/lists/TableView.h"

#include <algorithm>

namespace {

// Passed to the base together with a factory for a plain TableViewCell.
const QString kFallbackIdentifier = QStringLiteral("TableView.emptyCell");

// The height a header, footer or table header view asks for: a fixed height,
// else the height it was given, else its size hint.
double viewHeight(const QWidget* view)
{
    if (!view)
        return 0;
    // A fixed height wins even over the current size: after setFixedHeight(44) the answer is 44.
    if (view->minimumHeight() == view->maximumHeight())
        return view->minimumHeight();
    if (view->testAttribute(Qt::WA_Resized))
        return view->height();
    // An invalid size hint (negative height) is treated as zero.
    return std::max(0, view->sizeHint().height());
}

} // namespace

TableView::TableView(QWidget* parent)
    : CellScrollArea(
        &TableViewCell::staticMetaObject, kFallbackIdentifier, [] { return new TableViewCell(); }, parent)
{
    // Tables start without rubber-banding, unlike the scroll area's own default.
    setBounces(false);
}

TableView::~TableView()
{
    m_dataSource = nullptr;
    m_delegate = nullptr;
}

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    reloadData();
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    m_delegate = delegate;
    // The same object receives scroll events, and since it also supplies section views and
    // heights, both are redone.
    setScrollDelegate(delegate);
    m_sectionViewsStale = true;
    invalidateContent();
}

TableViewCell* TableView::dequeueReusableCell(const QString& reuseIdentifier)
{
    // The cast relies on the base having been built with TableViewCell's meta-object.
    return static_cast<TableViewCell*>(dequeueOrFallback(reuseIdentifier));
}

TableViewCell* TableView::dequeueReusableCell(const QString& reuseIdentifier, const IndexPath& indexPath)
{
    Q_UNUSED(indexPath);
    return dequeueReusableCell(reuseIdentifier);
}

void TableView::setRowHeight(double height)
{
    m_rowHeight = height;
    invalidateContent();
}

void TableView::setSectionHeaderHeight(double height)
{
    m_sectionHeaderHeight = height;
    invalidateContent();
}

void TableView::setSectionFooterHeight(double height)
{
    m_sectionFooterHeight = height;
    invalidateContent();
}

void TableView::adopt(QWidget* view)
{
    // A newly adopted view starts hidden; placeView shows it once it meets the visible area.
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
    view->deleteLater();
}

void TableView::setTableHeaderView(QWidget* view)
{
    // Returning early matters: discard would otherwise delete the very view being set.
    if (view == m_tableHeaderView)
        return;
    discard(m_tableHeaderView);
    m_tableHeaderView = view;
    adopt(view);
    invalidateContent();
}

void TableView::setTableFooterView(QWidget* view)
{
    if (view == m_tableFooterView)
        return;
    discard(m_tableFooterView);
    m_tableFooterView = view;
    adopt(view);
    invalidateContent();
}

void TableView::reloadData()
{
    // Selection is dropped because old index paths may no longer name the same rows.
    m_sectionViewsStale = true;
    m_selected.reset();
    reloadAllCells();
}

void TableView::reloadRows(const QList<IndexPath>& indexPaths)
{
    reloadCells(indexPaths);
}

void TableView::beginUpdates()
{
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    // Extra endUpdates calls cannot drive the depth negative. With begin, begin, end the depth is
    // 1 and nothing happens; the next end reaches 0 and lays out.
    if (m_updateDepth > 0)
        --m_updateDepth;
    if (m_updateDepth > 0)
        return;
    markContentStale();
    layoutCells();
}

int TableView::sectionCountFromDataSource()
{
    return m_dataSource->numberOfSections(this);
}

int TableView::itemCountFromDataSource(int section)
{
    return m_dataSource->numberOfRowsInSection(this, section);
}

void TableView::refreshSectionViews()
{
    m_sectionViewsStale = false;
    const int sections = numberOfSections();
    QVector<QPointer<QWidget>> headers(sections);
    QVector<QPointer<QWidget>> footers(sections);
    QSet<QWidget*> kept;
    // With no delegate the loop never runs, every slot stays null and every old view is discarded
    // below.
    for (int section = 0; section < sections && m_delegate; ++section) {
        headers[section] = m_delegate->viewForHeaderInSection(this, section);
        footers[section] = m_delegate->viewForFooterInSection(this, section);
        // A view the delegate returns again is recorded in kept so the sweep below leaves it
        // alone.
        for (QWidget* view : {headers[section].data(), footers[section].data()}) {
            adopt(view);
            kept.insert(view);
        }
    }
    // Old views the delegate did not return this time are hidden and deleted.
    for (const QVector<QPointer<QWidget>>* old : {&m_headerViews, &m_footerViews})
        for (const QPointer<QWidget>& view : *old)
            if (view && !kept.contains(view))
                discard(view);
    m_headerViews = headers;
    m_footerViews = footers;
}

void TableView::rebuildContent()
{
    if (m_sectionViewsStale)
        refreshSectionViews();

    // Precedence: the delegate's answer clamped at zero, then a measured view when the property is
    // AutomaticDimension (zero when there is no view), then the property clamped at zero.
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
        geometry.headerHeight = sectionViewHeight(m_delegate ? m_delegate->heightForHeaderInSection(this, section)
                                                             : std::nullopt,
                                                  m_sectionHeaderHeight, m_headerViews.value(section));
        y += geometry.headerHeight;
        const int rows = numberOfRows(section);
        geometry.rowTops.resize(rows);
        geometry.rowHeights.resize(rows);
        for (int row = 0; row < rows; ++row) {
            const IndexPath indexPath = IndexPath::forRow(row, section);
            // A row's height is the delegate's answer, else the default row height; negatives
            // become 0. With no table header, a 20-point header, rows of 44 and 44 and no footer
            // give top 0, rowTops 20 and 64, footerTop 108 and bottom 108.
            const double height = std::max(
                0.0, (m_delegate ? m_delegate->heightForRowAt(this, indexPath) : std::nullopt).value_or(m_rowHeight));
            geometry.rowTops[row] = y;
            geometry.rowHeights[row] = height;
            y += height;
        }
        geometry.footerTop = y;
        geometry.footerHeight = sectionViewHeight(m_delegate ? m_delegate->heightForFooterInSection(this, section)
                                                             : std::nullopt,
                                                  m_sectionFooterHeight, m_footerViews.value(section));
        y += geometry.footerHeight;
        geometry.bottom = y;
    }
    m_tableFooterTop = y;
    m_tableFooterHeight = viewHeight(m_tableFooterView);
    y += m_tableFooterHeight;
    // The content width follows the viewport, so only the height comes from the rows.
    setContentSize(QSizeF(viewportSize().width(), y));
}

void TableView::viewportSizeDidChange()
{
    // Every rect carries the viewport width, so geometry is rebuilt on any resize.
    markContentStale();
    CellScrollArea::viewportSizeDidChange();
}

void TableView::layoutVisibleContent()
{
    const QRectF visible = bounds();
    const double width = viewportSize().width();
    std::map<IndexPath, QRectF> wanted;
    if (m_dataSource && !visible.isEmpty()) {
        for (int section = 0; section < m_sections.size(); ++section) {
            const SectionGeometry& geometry = m_sections[section];
            if (geometry.bottom <= visible.top() || geometry.top >= visible.bottom())
                continue;
            const auto& tops = geometry.rowTops;
            // upper_bound finds the first row starting below the visible top; one before it is the
            // row that may be partly scrolled off. With tops 20, 64, 108 and a visible top of 70
            // this gives row 1; a top above the first row gives -1, clamped to 0.
            int row = int(std::upper_bound(tops.begin(), tops.end(), visible.top()) - tops.begin()) - 1;
            for (row = std::max(row, 0); row < tops.size() && tops[row] < visible.bottom(); ++row) {
                const double height = geometry.rowHeights[row];
                // Zero-height rows never get a cell, and a row ending exactly at the visible top
                // is left out.
                if (height > 0 && tops[row] + height > visible.top())
                    wanted.emplace(IndexPath::forRow(row, section), QRectF(0, tops[row], width, height));
            }
        }
    }
    // placeCell later reads m_visibleRowRects by index path, so the rects wanted here are what it
    // positions.
    showCells(wanted, m_visibleRowRects);

    placeView(m_tableHeaderView, 0, m_tableHeaderHeight, visible);
    for (int section = 0; section < m_sections.size(); ++section) {
        const SectionGeometry& geometry = m_sections[section];
        placeView(m_headerViews.value(section), geometry.top, geometry.headerHeight, visible);
        placeView(m_footerViews.value(section), geometry.footerTop, geometry.footerHeight, visible);
    }
    placeView(m_tableFooterView, m_tableFooterTop, m_tableFooterHeight, visible);
}

ReusableCell* TableView::cellFromDataSource(const IndexPath& indexPath)
{
    return m_dataSource ? m_dataSource->cellForRowAt(this, indexPath) : nullptr;
}

void TableView::cellWillDisplay(ReusableCell* cell, const IndexPath& indexPath)
{
    if (m_delegate)
        m_delegate->willDisplayCell(this, static_cast<TableViewCell*>(cell), indexPath);
}

void TableView::cellDidEndDisplaying(ReusableCell* cell, const IndexPath& indexPath)
{
    if (m_delegate)
        m_delegate->didEndDisplayingCell(this, static_cast<TableViewCell*>(cell), indexPath);
}

void TableView::placeCell(ReusableCell* cell, const IndexPath& indexPath)
{
    // Rects are kept in content coordinates; subtracting the offset gives viewport coordinates.
    // at() requires the index path to be among the rows laid out in this pass.
    const QRect geometry = pixelRect(m_visibleRowRects.at(indexPath).translated(-contentOffset()));
    // Geometry and visibility are set only on change, which spares the cell resize and show events
    // each tick.
    if (cell->geometry() != geometry)
        cell->setGeometry(geometry);
    if (cell->isHidden())
        cell->show();
}

void TableView::placeView(QWidget* view, double top, double height, const QRectF& visible)
{
    if (!view)
        return;
    // Header and footer views scroll with the content: a view at 100 with height 20 is shown while
    // the visible range starts before 120.
    const bool shown = height > 0 && top < visible.bottom() && top + height > visible.top();
    if (shown) {
        const QRect geometry = pixelRect(QRectF(0, top - contentOffset().y(), viewportSize().width(), height));
        if (view->geometry() != geometry)
            view->setGeometry(geometry);
    }
    if (view->isVisibleTo(viewport()) != shown)
        view->setVisible(shown);
}

QRectF TableView::rectForRow(const IndexPath& indexPath) const
{
    // Geometry queries first bring pending content up to date; preparing writes caches, hence the
    // const_cast.
    const_cast<TableView*>(this)->prepareContent();
    // The extra bound check keeps the section index inside the geometry actually built.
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
        // A section's rows occupy [first row top, footerTop); points in its header or footer hit
        // no row.
        if (geometry.rowTops.isEmpty() || point.y() < geometry.rowTops.first() || point.y() >= geometry.footerTop)
            continue;
        const auto& tops = geometry.rowTops;
        // With tops 20, 64, 64, heights 44, 0, 0 and y = 70, upper_bound gives row 2; rows 2 and 1
        // have no height, so row 0 is tried and 70 is not below 64, giving nothing.
        int row = int(std::upper_bound(tops.begin(), tops.end(), point.y()) - tops.begin()) - 1;
        // Skip back over rows of zero height that share the top.
        while (row >= 0 && geometry.rowHeights[row] <= 0)
            --row;
        if (row >= 0 && point.y() < tops[row] + geometry.rowHeights[row])
            return IndexPath::forRow(row, section);
        // Sections do not overlap, so a point inside this section's row range that misses every
        // row ends the search.
        return std::nullopt;
    }
    return std::nullopt;
}

QList<TableViewCell*> TableView::visibleCells() const
{
    return visibleCellsAs<TableViewCell>();
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const
{
    return visibleIndexPaths();
}

TableViewCell* TableView::cellForRowAt(const IndexPath& indexPath) const
{
    return static_cast<TableViewCell*>(visibleCell(indexPath));
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const
{
    return indexPathOfVisibleCell(cell);
}

QWidget* TableView::headerView(int section) const
{
    const_cast<TableView*>(this)->prepareContent();
    // value() returns null for a section out of range.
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
    // A null rect means the index path named no row.
    if (rect.isNull())
        return;
    scrollRectToVisible(rect, position, animated);
}

void TableView::setAllowsSelection(bool allows)
{
    CellScrollArea::setAllowsSelection(allows);
    // Turning selection off drops the current selection without telling the delegate.
    if (!allows && m_selected)
        deselectRow(*m_selected, false);
}

void TableView::selectRow(const IndexPath& indexPath, bool animated, ScrollPosition position)
{
    if (!allowsSelection() || !isValid(indexPath))
        return;
    // Only one row stays selected; the previous one is deselected quietly, with no delegate
    // callback.
    if (m_selected && *m_selected != indexPath)
        deselectRow(*m_selected, false);
    m_selected = indexPath;
    // Only a cell on screen needs its state changed now.
    if (TableViewCell* cell = cellForRowAt(indexPath))
        cell->setSelected(true);
    if (position != ScrollPosition::None)
        scrollToRow(indexPath, position, animated);
}

void TableView::deselectRow(const IndexPath& indexPath, bool animated)
{
    Q_UNUSED(animated);
    // Any index path other than the selected one, or a call with nothing selected, is ignored.
    if (m_selected != indexPath)
        return;
    m_selected.reset();
    setVisibleCellSelected(indexPath, false);
}

bool TableView::shouldHighlightCell(const IndexPath& indexPath)
{
    // Without a delegate every row highlights.
    return !m_delegate || m_delegate->shouldHighlightRowAt(this, indexPath);
}

void TableView::cellHighlightDidChange(const IndexPath& indexPath, bool highlighted)
{
    if (!m_delegate)
        return;
    if (highlighted)
        m_delegate->didHighlightRowAt(this, indexPath);
    else
        m_delegate->didUnhighlightRowAt(this, indexPath);
}

// The user path tells the delegate about the replaced row's deselection before the new selection.
// Tapping the already selected row sends didSelectRowAt again without any deselection.
void TableView::userSelect(const IndexPath& indexPath)
{
    if (!allowsSelection() || !isValid(indexPath))
        return;
    if (m_selected && *m_selected != indexPath) {
        const IndexPath previous = *m_selected;
        deselectRow(previous, false);
        if (m_delegate)
            m_delegate->didDeselectRowAt(this, previous);
    }
    m_selected = indexPath;
    setVisibleCellSelected(indexPath, true);
    if (m_delegate)
        m_delegate->didSelectRowAt(this, indexPath);
}
