#pragma once

#include <QPointer>
#include <QSet>
#include <QVector>
#include <map>
#include <optional>
#include <type_traits>

#include "platform/lists/CellScrollArea.h"

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView* tableView) { return 1; }
    virtual int numberOfRowsInSection(TableView* tableView, int section) = 0;
    // Normally a cell from dequeueCell / dequeueReusableCell. A null cell is
    // shown as an empty plain cell.
    virtual TableViewCell* cellForRowAt(TableView* tableView, const IndexPath& indexPath) = 0;
};

// Row sizes, section headers and footers, row events, plus the scroll events
// of ScrollViewDelegate. All optional: an unanswered height (nullopt) uses the
// table's rowHeight / sectionHeaderHeight / sectionFooterHeight.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAt(TableView* tableView, const IndexPath& indexPath)
    {
        return std::nullopt;
    }
    virtual std::optional<double> heightForHeaderInSection(TableView* tableView, int section) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView* tableView, int section) { return std::nullopt; }
    // Asked once per section at every reloadData; the table owns the view.
    virtual QWidget* viewForHeaderInSection(TableView* tableView, int section) { return nullptr; }
    virtual QWidget* viewForFooterInSection(TableView* tableView, int section) { return nullptr; }
    virtual bool shouldHighlightRowAt(TableView* tableView, const IndexPath& indexPath) { return true; }
    virtual void didHighlightRowAt(TableView* tableView, const IndexPath& indexPath) {}
    virtual void didUnhighlightRowAt(TableView* tableView, const IndexPath& indexPath) {}
    virtual void didSelectRowAt(TableView* tableView, const IndexPath& indexPath) {}
    virtual void didDeselectRowAt(TableView* tableView, const IndexPath& indexPath) {}
    virtual void willDisplayCell(TableView* tableView, TableViewCell* cell, const IndexPath& indexPath) {}
    virtual void didEndDisplayingCell(TableView* tableView, TableViewCell* cell, const IndexPath& indexPath) {}
};

// A vertical list of rows in sections, each section with an optional header
// and footer view, the whole list with an optional table header and footer
// view. Rows are reusable cells dequeued by class name, as in CollectionView.
// The app's look is the default: no separators (none are ever drawn), no
// bouncing, and cells whose selection shows nothing.
//
// Content layout from the top: table header view, then per section its
// header, its rows and its footer, then the table footer view. Every element
// spans the table's width.
class TableView : public CellScrollArea {
    Q_OBJECT
public:
    // For sectionHeaderHeight / sectionFooterHeight: the height of the
    // section's view (0 without one).
    static constexpr double AutomaticDimension = -1;

    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    TableViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TableViewDelegate* delegate);

    template <class T>
    void registerCell(const QString& reuseIdentifier);
    template <class T>
    void registerCell()
    {
        registerCell<T>(QString::fromLatin1(T::staticMetaObject.className()));
    }
    // A pooled or new cell for that identifier; an unknown identifier writes
    // "cell not exist" and gives an empty plain cell.
    TableViewCell* dequeueReusableCell(const QString& reuseIdentifier);
    TableViewCell* dequeueReusableCell(const QString& reuseIdentifier, const IndexPath& indexPath);
    // Registers T under its class name on first use and dequeues it; nullptr
    // (and "cell not exist") when the name was registered for another class.
    template <class T>
    T* dequeueCell();
    template <class T>
    T* dequeueCell(const IndexPath& indexPath)
    {
        return dequeueCell<T>();
    }

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height);

    // Scrolls with the rows; its height is its fixed height, else the height
    // it was given (resize), else its size hint. Owned; a previous one is deleted.
    void setTableHeaderView(QWidget* view);
    QWidget* tableHeaderView() const { return m_tableHeaderView; }
    void setTableFooterView(QWidget* view);
    QWidget* tableFooterView() const { return m_tableFooterView; }

    void reloadData();
    void reloadRows(const QList<IndexPath>& indexPaths);
    // Row heights may have changed; no animation, the rows move at endUpdates().
    void beginUpdates();
    void endUpdates();

    int numberOfRows(int section) const { return itemCount(section); }

    // Content coordinates.
    QRectF rectForRow(const IndexPath& indexPath) const;
    QRectF rectForHeaderInSection(int section) const;
    QRectF rectForFooterInSection(int section) const;
    QRectF rectForSection(int section) const;
    std::optional<IndexPath> indexPathForRowAt(const QPointF& point) const;

    QList<TableViewCell*> visibleCells() const;
    QList<IndexPath> indexPathsForVisibleRows() const;
    TableViewCell* cellForRowAt(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    QWidget* headerView(int section) const;
    QWidget* footerView(int section) const;

    void scrollToRow(const IndexPath& indexPath, ScrollPosition position, bool animated);

    void setAllowsSelection(bool allows) override;
    // Programmatic selection: no delegate calls.
    void selectRow(const IndexPath& indexPath, bool animated, ScrollPosition position = ScrollPosition::None);
    void deselectRow(const IndexPath& indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }

protected:
    void viewportSizeDidChange() override;

    bool hasDataSource() const override { return m_dataSource != nullptr; }
    int sectionCountFromDataSource() override;
    int itemCountFromDataSource(int section) override;
    ReusableCell* cellFromDataSource(const IndexPath& indexPath) override;
    void cellWillDisplay(ReusableCell* cell, const IndexPath& indexPath) override;
    void cellDidEndDisplaying(ReusableCell* cell, const IndexPath& indexPath) override;
    bool shouldHighlightCell(const IndexPath& indexPath) override;
    void cellHighlightDidChange(const IndexPath& indexPath, bool highlighted) override;
    bool isCellSelected(const IndexPath& indexPath) const override { return m_selected == indexPath; }
    void userSelect(const IndexPath& indexPath) override;
    void rebuildContent() override;
    void layoutVisibleContent() override;
    void placeCell(ReusableCell* cell, const IndexPath& indexPath) override;
    std::optional<IndexPath> indexPathAtContentPoint(const QPointF& point) const override
    {
        return indexPathForRowAt(point);
    }

private:
    struct SectionGeometry {
        double top = 0;
        double headerHeight = 0;
        QVector<double> rowTops;
        QVector<double> rowHeights;
        double footerTop = 0;
        double footerHeight = 0;
        double bottom = 0;
    };

    void refreshSectionViews();
    void placeView(QWidget* view, double top, double height, const QRectF& visible);
    void adopt(QWidget* view);
    void discard(QWidget* view);

    TableViewDataSource* m_dataSource = nullptr;
    TableViewDelegate* m_delegate = nullptr;

    double m_rowHeight = 44;
    double m_sectionHeaderHeight = AutomaticDimension;
    double m_sectionFooterHeight = AutomaticDimension;

    QPointer<QWidget> m_tableHeaderView;
    QPointer<QWidget> m_tableFooterView;
    double m_tableHeaderHeight = 0;
    double m_tableFooterTop = 0;
    double m_tableFooterHeight = 0;

    QVector<SectionGeometry> m_sections;
    QVector<QPointer<QWidget>> m_headerViews;
    QVector<QPointer<QWidget>> m_footerViews;
    bool m_sectionViewsStale = true;
    int m_updateDepth = 0;
    // The content rectangle of every row on screen.
    std::map<IndexPath, QRectF> m_visibleRowRects;

    std::optional<IndexPath> m_selected;
};

template <class T>
void TableView::registerCell(const QString& reuseIdentifier)
{
    static_assert(std::is_base_of_v<TableViewCell, T>, "table view cells derive from TableViewCell");
    registerCellClass<T>(reuseIdentifier);
}

template <class T>
T* TableView::dequeueCell()
{
    static_assert(std::is_base_of_v<TableViewCell, T>, "table view cells derive from TableViewCell");
    return dequeueCellOfClass<T>();
}
