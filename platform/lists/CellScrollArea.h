#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QVector>
#include <map>
#include <optional>

#include "platform/base/Console.h"
#include "platform/lists/IndexPath.h"
#include "platform/lists/KineticScrollArea.h"
#include "platform/lists/ReusableCell.h"

// What CollectionView and TableView have in common: a scroll area whose
// content is reusable cells keyed by index path. It keeps the item counts of
// the data source, the cell pool, the cells on screen, the queued layout
// pass, the background view and the press that highlights a cell and selects
// it on release.
//
// A subclass computes the content (rebuildContent), says which items the
// visible rectangle shows and where (layoutVisibleContent, through
// showCells), places one cell (placeCell) and answers for its data source
// and delegate.
class CellScrollArea : public KineticScrollArea {
    Q_OBJECT
public:
    ~CellScrollArea() override;

    bool isCellRegistered(const QString& reuseIdentifier) const { return m_pool.isRegistered(reuseIdentifier); }
    // Cells made so far by this view's pool (each cell is made once, then reused).
    int createdCellCount() const { return m_pool.createdCount(); }

    // Runs a pending layout pass now.
    void layoutIfNeeded();
    int numberOfSections() const;

    bool allowsSelection() const { return m_allowsSelection; }
    virtual void setAllowsSelection(bool allows) { m_allowsSelection = allows; }

    // A view behind every cell, filling the viewport and staying put while
    // the content scrolls (the empty-state view). The view is owned from now
    // on; a previous one is deleted; nullptr removes it.
    void setBackgroundView(QWidget* view);
    QWidget* backgroundView() const { return m_backgroundView; }

protected:
    using VisibleCells = std::map<IndexPath, QPointer<ReusableCell>>;

    // The pool hands out cells of `cellClass`; `fallbackIdentifier` names
    // the plain cell shown when the data source gives none.
    CellScrollArea(const QMetaObject* cellClass, const QString& fallbackIdentifier,
                   CellReusePool::Factory makeFallbackCell, QWidget* parent);

    // --- answers of the subclass's data source and delegate ---
    virtual bool hasDataSource() const = 0;
    virtual int sectionCountFromDataSource() = 0;
    virtual int itemCountFromDataSource(int section) = 0;
    // The data source's cell; nullptr shows a plain cell.
    virtual ReusableCell* cellFromDataSource(const IndexPath& indexPath) = 0;
    virtual void cellWillDisplay(ReusableCell* cell, const IndexPath& indexPath) = 0;
    virtual void cellDidEndDisplaying(ReusableCell* cell, const IndexPath& indexPath) = 0;
    virtual bool shouldHighlightCell(const IndexPath& indexPath) = 0;
    // After the cell's own highlighted state changed.
    virtual void cellHighlightDidChange(const IndexPath& indexPath, bool highlighted) = 0;
    virtual bool isCellSelected(const IndexPath& indexPath) const = 0;
    // A tap released on the cell it pressed.
    virtual void userSelect(const IndexPath& indexPath) = 0;

    // --- layout of the subclass ---
    // Recomputes the content (its size included); runs when it went stale.
    virtual void rebuildContent() = 0;
    // One layout pass over the visible rectangle: calls showCells.
    virtual void layoutVisibleContent() = 0;
    // Puts a cell on screen where the placement showCells kept for it says.
    virtual void placeCell(ReusableCell* cell, const IndexPath& indexPath) = 0;
    // The item under a content point.
    virtual std::optional<IndexPath> indexPathAtContentPoint(const QPointF& point) const = 0;

    void prepareContent() override;
    void contentOffsetDidChange() override;
    void viewportSizeDidChange() override;
    void touchBegan(const QPointF& position) override;
    void touchEnded(const QPointF& position) override;
    void touchCancelled() override;

    // The content must be computed again before the next pass.
    void markContentStale() { m_contentStale = true; }
    // Marks the content stale and queues a layout pass.
    void invalidateContent();
    // Prepares the content and shows the cells for the current offset, in as
    // many passes (at most four) as it takes to settle.
    void layoutCells();

    int itemCount(int section) const;
    bool isValid(const IndexPath& indexPath) const;

    // Asks the data source again for everything at the next layout pass.
    void reloadAllCells();
    void reloadCells(const QList<IndexPath>& indexPaths);

    // Brings the cells on screen in line with `wanted` (each item with where
    // it goes): cells that left (or are being reloaded) go back to the pool
    // first, so the ones coming in can be the same widgets; then every cell on
    // screen is placed. `shown` holds the placement of exactly the items on
    // screen, changed together with the cells.
    template <class Placement>
    void showCells(const std::map<IndexPath, Placement>& wanted, std::map<IndexPath, Placement>& shown);
    const VisibleCells& visibleCellMap() const { return m_visible; }

    template <class Cell>
    QList<Cell*> visibleCellsAs() const;
    QList<IndexPath> visibleIndexPaths() const;
    ReusableCell* visibleCell(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathOfVisibleCell(const ReusableCell* cell) const;
    void setVisibleCellSelected(const IndexPath& indexPath, bool selected);

    template <class T>
    void registerCellClass(const QString& reuseIdentifier);
    // A pooled or new cell for that identifier; an unknown identifier writes
    // "cell not exist" and gives an empty plain cell.
    ReusableCell* dequeueOrFallback(const QString& reuseIdentifier);
    // Registers T under its class name on first use and dequeues it; nullptr
    // (and "cell not exist") when the name was registered for another class.
    template <class T>
    T* dequeueCellOfClass();
    void recycleUnusedCell(ReusableCell* cell);

    // Rounds the edges, not the size, so neighbouring cells neither overlap nor gap.
    static QRect pixelRect(const QRectF& rect);

private:
    void setNeedsLayout();
    void ensureCounts() const;
    ReusableCell* fallbackCell();
    // The steps of showCells: a cell that leaves, a new cell for an item
    // coming in, its first states, and the placing of all.
    void recycleVisible(const IndexPath& indexPath);
    ReusableCell* makeCell(const IndexPath& indexPath);
    void cellDidEnter(ReusableCell* cell, const IndexPath& indexPath);
    void placeVisibleCells();
    void setCellHighlighted(const IndexPath& indexPath, bool highlighted);

    CellReusePool m_pool;
    QString m_fallbackIdentifier;
    VisibleCells m_visible;

    mutable QVector<int> m_itemCounts;
    mutable bool m_countsValid = false;
    bool m_contentStale = true;
    bool m_needsLayout = true;
    bool m_layoutQueued = false;
    bool m_inLayout = false;
    bool m_layoutAgain = false;
    bool m_reloadAll = false;
    QSet<IndexPath> m_reloadCells;

    bool m_allowsSelection = true;
    std::optional<IndexPath> m_pressed;

    QPointer<QWidget> m_backgroundView;
};

template <class Placement>
void CellScrollArea::showCells(const std::map<IndexPath, Placement>& wanted, std::map<IndexPath, Placement>& shown)
{
    QList<IndexPath> leaving;
    for (const auto& [indexPath, cell] : m_visible) {
        if (m_reloadAll || m_reloadCells.contains(indexPath) || !wanted.count(indexPath) || !cell)
            leaving.append(indexPath);
    }
    m_reloadAll = false;
    m_reloadCells.clear();
    for (const IndexPath& indexPath : leaving) {
        shown.erase(indexPath);
        recycleVisible(indexPath);
    }
    for (const auto& [indexPath, placement] : wanted) {
        if (m_visible.count(indexPath)) {
            shown.insert_or_assign(indexPath, placement);
            continue;
        }
        ReusableCell* cell = makeCell(indexPath);
        m_visible[indexPath] = cell;
        shown.insert_or_assign(indexPath, placement);
        cellDidEnter(cell, indexPath);
    }
    placeVisibleCells();
}

template <class Cell>
QList<Cell*> CellScrollArea::visibleCellsAs() const
{
    const_cast<CellScrollArea*>(this)->layoutIfNeeded();
    QList<Cell*> cells;
    for (const auto& [indexPath, cell] : m_visible)
        if (cell)
            cells.append(static_cast<Cell*>(cell.data()));
    return cells;
}

template <class T>
void CellScrollArea::registerCellClass(const QString& reuseIdentifier)
{
    m_pool.registerClass(reuseIdentifier, &T::staticMetaObject, [] { return new T(); });
}

template <class T>
T* CellScrollArea::dequeueCellOfClass()
{
    const QString identifier = QString::fromLatin1(T::staticMetaObject.className());
    if (!m_pool.isRegistered(identifier))
        registerCellClass<T>(identifier);
    ReusableCell* cell = dequeueOrFallback(identifier);
    if (T* typed = qobject_cast<T*>(cell))
        return typed;
    Console::log(QStringLiteral("cell not exist"));
    recycleUnusedCell(cell);
    return nullptr;
}
