#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <map>
#include <optional>
#include <type_traits>

#include "platform/lists/CellScrollArea.h"
#include "platform/lists/CollectionViewLayout.h"

class CollectionView;

// Supplies the items. numberOfSections defaults to one section.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView* collectionView) { return 1; }
    virtual int numberOfItemsInSection(CollectionView* collectionView, int section) = 0;
    // Normally a cell from dequeueCell / dequeueReusableCell. A null cell is
    // shown as an empty plain cell.
    virtual CollectionViewCell* cellForItemAt(CollectionView* collectionView, const IndexPath& indexPath) = 0;
};

// Item events, plus the scroll events of ScrollViewDelegate. All optional;
// the defaults answer as the platform does (highlight and select allowed).
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldHighlightItemAt(CollectionView* collectionView, const IndexPath& indexPath) { return true; }
    virtual void didHighlightItemAt(CollectionView* collectionView, const IndexPath& indexPath) {}
    virtual void didUnhighlightItemAt(CollectionView* collectionView, const IndexPath& indexPath) {}
    virtual bool shouldSelectItemAt(CollectionView* collectionView, const IndexPath& indexPath) { return true; }
    virtual void didSelectItemAt(CollectionView* collectionView, const IndexPath& indexPath) {}
    virtual void didDeselectItemAt(CollectionView* collectionView, const IndexPath& indexPath) {}
    virtual void willDisplayCell(CollectionView* collectionView, CollectionViewCell* cell, const IndexPath& indexPath)
    {
    }
    virtual void didEndDisplayingCell(CollectionView* collectionView, CollectionViewCell* cell,
                                      const IndexPath& indexPath)
    {
    }
};

// Sizes for a FlowLayout; an operation left unanswered (nullopt) falls back to
// the layout's property.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
public:
    virtual std::optional<QSizeF> sizeForItemAt(CollectionView* collectionView, FlowLayout* layout,
                                                const IndexPath& indexPath)
    {
        return std::nullopt;
    }
    virtual std::optional<QMarginsF> insetForSectionAt(CollectionView* collectionView, FlowLayout* layout, int section)
    {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSectionAt(CollectionView* collectionView, FlowLayout* layout,
                                                                 int section)
    {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAt(CollectionView* collectionView,
                                                                      FlowLayout* layout, int section)
    {
        return std::nullopt;
    }
};

// A scrolling grid, strip or list of reusable cells placed by a layout. Only
// the cells of the visible rectangle exist; a cell that scrolls out goes back
// to the pool of its reuse identifier and comes out again (after
// prepareForReuse) for the next item that scrolls in.
//
// Points are content coordinates unless a name says otherwise: a viewport
// point plus contentOffset().
class CollectionView : public CellScrollArea {
    Q_OBJECT
public:
    // With a FlowLayout.
    explicit CollectionView(QWidget* parent = nullptr);
    // Takes ownership of the layout.
    explicit CollectionView(CollectionViewLayout* layout, QWidget* parent = nullptr);
    ~CollectionView() override;

    CollectionViewLayout* collectionViewLayout() const { return m_layout; }
    // Takes ownership of the new layout and deletes the old one.
    void setCollectionViewLayout(CollectionViewLayout* layout);
    // The layout as a FlowLayout, or nullptr.
    FlowLayout* flowLayout() const;

    CollectionViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(CollectionViewDataSource* dataSource);
    CollectionViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CollectionViewDelegate* delegate);

    // Cell classes need a constructor callable without arguments.
    template <class T>
    void registerCell(const QString& reuseIdentifier);
    template <class T>
    void registerCell()
    {
        registerCell<T>(QString::fromLatin1(T::staticMetaObject.className()));
    }
    // A pooled or new cell for that identifier. An identifier that was never
    // registered (and is not the name of a known cell class) writes
    // "cell not exist" and gives an empty plain cell.
    CollectionViewCell* dequeueReusableCell(const QString& reuseIdentifier, const IndexPath& indexPath);
    // Registers T under its class name on first use and dequeues it. When the
    // class name was registered for another class, writes "cell not exist"
    // and gives nullptr.
    template <class T>
    T* dequeueCell(const IndexPath& indexPath);

    // Asks the data source again for everything at the next layout pass;
    // clears the selection.
    void reloadData();
    void reloadItems(const QList<IndexPath>& indexPaths);

    int numberOfItemsInSection(int section) const { return itemCount(section); }

    // Visible cells in index path order.
    QList<CollectionViewCell*> visibleCells() const;
    QList<IndexPath> indexPathsForVisibleItems() const;
    CollectionViewCell* cellForItemAt(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    // The topmost item (by zIndex) under a content point, transforms included.
    std::optional<IndexPath> indexPathForItemAt(const QPointF& point) const;
    std::optional<LayoutAttributes> layoutAttributesForItemAt(const IndexPath& indexPath) const;

    // Brings the item to `position` along every axis the content scrolls on
    // (ScrollPosition::None: the least movement that shows it), clamped to
    // the content.
    void scrollToItem(const IndexPath& indexPath, ScrollPosition position, bool animated);

    void setAllowsSelection(bool allows) override;
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows);
    // Programmatic selection: no delegate calls, as on the platform.
    void selectItem(const IndexPath& indexPath, bool animated, ScrollPosition position = ScrollPosition::None);
    void deselectItem(const IndexPath& indexPath, bool animated);
    QList<IndexPath> indexPathsForSelectedItems() const;

protected:
    void prepareContent() override;
    void contentOffsetDidChange() override;
    void viewportSizeDidChange() override;
    QPointF targetContentOffsetForDragEnd(const QPointF& proposed, const QPointF& velocity) const override;

    bool hasDataSource() const override { return m_dataSource != nullptr; }
    int sectionCountFromDataSource() override;
    int itemCountFromDataSource(int section) override;
    ReusableCell* cellFromDataSource(const IndexPath& indexPath) override;
    void cellWillDisplay(ReusableCell* cell, const IndexPath& indexPath) override;
    void cellDidEndDisplaying(ReusableCell* cell, const IndexPath& indexPath) override;
    bool shouldHighlightCell(const IndexPath& indexPath) override;
    void cellHighlightDidChange(const IndexPath& indexPath, bool highlighted) override;
    bool isCellSelected(const IndexPath& indexPath) const override { return m_selected.contains(indexPath); }
    void userSelect(const IndexPath& indexPath) override;
    void rebuildContent() override;
    void layoutVisibleContent() override;
    void placeCell(ReusableCell* cell, const IndexPath& indexPath) override;
    std::optional<IndexPath> indexPathAtContentPoint(const QPointF& point) const override
    {
        return indexPathForItemAt(point);
    }

private:
    friend class CollectionViewLayout;

    void adoptLayout(CollectionViewLayout* layout);
    void layoutDidInvalidate();
    // Marks the layout for a new prepare() when it asks to be told about
    // the new bounds.
    void checkBoundsChange();
    void applyAttributes(ReusableCell* cell, const LayoutAttributes& attributes);
    void restackByZIndex();
    void userDeselect(const IndexPath& indexPath);

    QPointer<CollectionViewLayout> m_layout;
    CollectionViewDataSource* m_dataSource = nullptr;
    CollectionViewDelegate* m_delegate = nullptr;
    bool m_preparing = false;
    // The attributes of every item on screen.
    std::map<IndexPath, LayoutAttributes> m_visibleAttributes;

    bool m_allowsMultipleSelection = false;
    QSet<IndexPath> m_selected;
};

template <class T>
void CollectionView::registerCell(const QString& reuseIdentifier)
{
    static_assert(std::is_base_of_v<CollectionViewCell, T>, "collection view cells derive from CollectionViewCell");
    registerCellClass<T>(reuseIdentifier);
}

template <class T>
T* CollectionView::dequeueCell(const IndexPath& indexPath)
{
    static_assert(std::is_base_of_v<CollectionViewCell, T>, "collection view cells derive from CollectionViewCell");
    Q_UNUSED(indexPath);
    return dequeueCellOfClass<T>();
}
