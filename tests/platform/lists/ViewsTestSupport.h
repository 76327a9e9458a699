/*
 * Shared helpers for the list tests: gtest printers, cell classes, and data sources that double as
 * delegates and write each callback into an ordered event list. Mouse input is routed through the
 * top-level window so hit testing and press grabs happen as on screen. Fixtures build a shown,
 * laid-out view before every test, with the source declared ahead of the view so the view is
 * destroyed first. Tests drive input through Finger, whose timing comes from the ManualClock it is
 * given, then compare the view's state and the recorded events.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <functional>
#include <map>
#include <ostream>

#include "platform/base/MainQueue.h"
#include "platform/lists/CollectionView.h"
#include "platform/lists/TableView.h"
#include "support/MouseFinger.h"

// Lets gtest print index paths as (section, item) in failure messages.
inline void PrintTo(const IndexPath& indexPath, std::ostream* os)
{
    *os << "(" << indexPath.section << ", " << indexPath.item << ")";
}

// Lets gtest print QString values quoted, as plain text, in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Gives "section,item", the form used in recorded event strings such as "select 0,2".
inline QString describe(const IndexPath& indexPath)
{
    return QStringLiteral("%1,%2").arg(indexPath.section).arg(indexPath.item);
}

// A cell that fills itself with a colour and counts its life.
class ColorCell : public CollectionViewCell {
    Q_OBJECT
public:
    // Q_INVOKABLE makes the constructor callable through the meta-object system. Each construction
    // adds to the static count, which ListFixture resets before every test.
    Q_INVOKABLE explicit ColorCell(QWidget* parent = nullptr)
        : CollectionViewCell(parent)
    {
        ++constructed;
    }

    // Calls the base first, then counts the reuse both for this cell and across all cells. It
    // resets shownItem to {-1, -1}, so a cell waiting for reuse shows no item until cellForItemAt
    // sets it again.
    void prepareForReuse() override
    {
        CollectionViewCell::prepareForReuse();
        ++prepareCount;
        ++prepared;
        shownItem = IndexPath{-1, -1};
    }

    // Painted by paintEvent. cellForItemAt overwrites it from colorFor when colorFor is set.
    QColor color = Qt::darkCyan;
    IndexPath shownItem{-1, -1};
    int prepareCount = 0;
    static inline int constructed = 0;
    static inline int prepared = 0;

protected:
    // Fills the whole cell with color.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), color);
    }
};

class OtherCell : public CollectionViewCell {
    Q_OBJECT
public:
    // A second cell class with no behaviour of its own, constructible through the meta-object like
    // ColorCell.
    Q_INVOKABLE explicit OtherCell(QWidget* parent = nullptr)
        : CollectionViewCell(parent)
    {
    }
};

// Data source and delegate of a collection view: sections of items shown as
// ColorCells, every event written to `events` in order.
class RecordingSource : public CollectionViewDataSource, public CollectionViewDelegateFlowLayout {
public:
    // One entry per section, each holding that section's item count; the default is one section of
    // 100. counts.value gives 0 for a section past the end.
    QVector<int> counts{100};
    std::function<QColor(const IndexPath&)> colorFor;
    // When set, makeCell replaces the built-in ColorCell path entirely, so shownItem and colorFor
    // are not applied.
    std::function<CollectionViewCell*(CollectionView*, const IndexPath&)> makeCell;
    // sizeFor and the three maps answer the flow-layout questions. An unset function or a missing
    // section key gives nullopt.
    std::function<std::optional<QSizeF>(const IndexPath&)> sizeFor;
    std::map<int, QMarginsF> insets;
    std::map<int, double> lineSpacings;
    std::map<int, double> itemSpacings;
    // Returned by shouldHighlightItemAt and shouldSelectItemAt for every item alike.
    bool highlightAllowed = true;
    bool selectAllowed = true;
    QStringList events;
    // Scrolling is counted instead of recorded, so events never holds scroll steps. This is why
    // eventsExceptScrolling can return events unchanged.
    int scrollCount = 0;
    // Set in scrollViewWillEndDragging: the velocity passed in, and the target as it stands after
    // adjustTarget.
    QPointF endDragVelocity;
    QPointF endDragTarget;
    // Receives the target pointer before the target is recorded, so it can move where a flick
    // comes to rest.
    std::function<void(QPointF*)> adjustTarget;

    int numberOfSections(CollectionView*) override { return int(counts.size()); }
    int numberOfItemsInSection(CollectionView*, int section) override { return counts.value(section); }
    CollectionViewCell* cellForItemAt(CollectionView* view, const IndexPath& indexPath) override
    {
        if (makeCell)
            return makeCell(view, indexPath);
        ColorCell* cell = view->dequeueCell<ColorCell>(indexPath);
        // The dequeued cell is checked before use, and a null one is returned as is.
        if (cell) {
            cell->shownItem = indexPath;
            if (colorFor)
                cell->color = colorFor(indexPath);
        }
        return cell;
    }

    std::optional<QSizeF> sizeForItemAt(CollectionView*, FlowLayout*, const IndexPath& indexPath) override
    {
        return sizeFor ? sizeFor(indexPath) : std::nullopt;
    }
    std::optional<QMarginsF> insetForSectionAt(CollectionView*, FlowLayout*, int section) override
    {
        const auto it = insets.find(section);
        return it == insets.end() ? std::nullopt : std::optional<QMarginsF>(it->second);
    }
    std::optional<double> minimumLineSpacingForSectionAt(CollectionView*, FlowLayout*, int section) override
    {
        const auto it = lineSpacings.find(section);
        return it == lineSpacings.end() ? std::nullopt : std::optional<double>(it->second);
    }
    std::optional<double> minimumInteritemSpacingForSectionAt(CollectionView*, FlowLayout*, int section) override
    {
        const auto it = itemSpacings.find(section);
        return it == itemSpacings.end() ? std::nullopt : std::optional<double>(it->second);
    }

    bool shouldHighlightItemAt(CollectionView*, const IndexPath&) override { return highlightAllowed; }
    void didHighlightItemAt(CollectionView*, const IndexPath& p) override { events << "highlight " + describe(p); }
    void didUnhighlightItemAt(CollectionView*, const IndexPath& p) override { events << "unhighlight " + describe(p); }
    bool shouldSelectItemAt(CollectionView*, const IndexPath&) override { return selectAllowed; }
    void didSelectItemAt(CollectionView*, const IndexPath& p) override { events << "select " + describe(p); }
    void didDeselectItemAt(CollectionView*, const IndexPath& p) override { events << "deselect " + describe(p); }

    void scrollViewDidScroll(KineticScrollArea*) override { ++scrollCount; }
    void scrollViewWillBeginDragging(KineticScrollArea*) override { events << "willBeginDragging"; }
    void scrollViewWillEndDragging(KineticScrollArea*, const QPointF& velocity, QPointF* target) override
    {
        events << "willEndDragging";
        endDragVelocity = velocity;
        if (adjustTarget)
            adjustTarget(target);
        // Read after adjustTarget, so the recorded target is the one left in place for the view.
        endDragTarget = *target;
    }
    void scrollViewDidEndDragging(KineticScrollArea*, bool willDecelerate) override
    {
        events << QStringLiteral("didEndDragging %1").arg(willDecelerate ? "decelerating" : "still");
    }
    void scrollViewDidEndDecelerating(KineticScrollArea*) override { events << "didEndDecelerating"; }
    void scrollViewDidEndScrollingAnimation(KineticScrollArea*) override { events << "didEndScrollingAnimation"; }

    QStringList eventsExceptScrolling() const { return events; }
};

// Mouse input the way the window system delivers it: to the top-level window,
// which finds the widget under the point and keeps sending to it until release.
inline void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& position, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    // The window has a handle only once it has been shown, which is why the fixtures call show()
    // before sending input. The point is mapped into window coordinates because the window, not
    // the widget, receives the event.
    QWidget* top = widget->window();
    const QPointF inWindow = widget->mapTo(top, position);
    const QPointF global = widget->mapToGlobal(position);
    QMouseEvent event(type, inWindow, inWindow, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(top->windowHandle(), &event);
}

// One finger (the left mouse button) on a widget; time passes on the manual clock.
class Finger : public MouseFinger {
public:
    // Binds the shared mouse finger to sendMouse, so every press, move and release goes through
    // the window.
    Finger(QWidget* widget, ManualClock& clock)
        : MouseFinger(widget, clock, &sendMouse)
    {
    }
};

// A vertical list view on screen: items 300 x 50 without gaps in a 300 x 400
// viewport, so eight rows fill it.
class ListFixture : public ::testing::Test {
protected:
    // The counters are static and are reset here so counts from one test do not carry into the
    // next. With no spacing, item n spans y 50n to 50n + 50, so item 6 starts at 300.
    void SetUp() override
    {
        ColorCell::constructed = 0;
        ColorCell::prepared = 0;
        view = std::make_unique<CollectionView>();
        FlowLayout* layout = view->flowLayout();
        layout->setItemSize(QSizeF(300, 50));
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
        source.counts = {1000};
        view->setDataSource(&source);
        view->setDelegate(&source);
        view->resize(300, 400);
        view->show();
        view->layoutIfNeeded();
    }

    ManualClock clock;
    RecordingSource source;
    // Declared after source, so the view is destroyed first while the data source and delegate it
    // points at are still alive.
    std::unique_ptr<CollectionView> view;
};

// A table row holding a horizontal strip of 10 items 80 x 80, 10 apart: the
// catalogue's row shape, for nested scrolling.
class StripCell : public TableViewCell {
    Q_OBJECT
public:
    // The strip is created as a child of contentView, and the base widget would delete it only
    // after the source member is already gone. The explicit delete in the destructor removes it
    // first.
    Q_INVOKABLE explicit StripCell(QWidget* parent = nullptr)
        : TableViewCell(parent)
        , strip(new CollectionView(contentView()))
    {
        FlowLayout* layout = strip->flowLayout();
        layout->setScrollDirection(FlowLayout::ScrollDirection::Horizontal);
        layout->setItemSize(QSizeF(80, 80));
        // In a horizontal flow this spacing is the gap between items along the row, which gives
        // the 890 point content width the nested tests check.
        layout->setMinimumLineSpacing(10);
        source.counts = {10};
        strip->setDataSource(&source);
        strip->setDelegate(&source);
    }
    // The strip goes before the source it points at.
    ~StripCell() override { delete strip; }

    RecordingSource source;
    CollectionView* strip;

protected:
    // The strip always fills the cell, so its height follows the height of the row it is placed
    // in.
    void resizeEvent(QResizeEvent* event) override
    {
        TableViewCell::resizeEvent(event);
        strip->setGeometry(rect());
    }
};

// Rows of a fixed kind, every event written to `events`.
class RecordingTableSource : public TableViewDataSource, public TableViewDelegate {
public:
    // Ten rows in one section by default; counts.value gives 0 rows for a section past the end.
    QVector<int> counts{10};
    // When unset, every row gets a plain TableViewCell from dequeueCell.
    std::function<TableViewCell*(TableView*, const IndexPath&)> makeCell;
    // The height maps give nullopt for keys that are not present. rowHeights is keyed by the full
    // index path.
    std::map<IndexPath, double> rowHeights;
    std::map<int, double> headerHeights;
    std::map<int, double> footerHeights;
    // Looked up by section; a section with no entry gives nullptr.
    std::map<int, QWidget*> headerViews;
    QStringList events;

    int numberOfSections(TableView*) override { return int(counts.size()); }
    int numberOfRowsInSection(TableView*, int section) override { return counts.value(section); }
    TableViewCell* cellForRowAt(TableView* table, const IndexPath& indexPath) override
    {
        return makeCell ? makeCell(table, indexPath) : table->dequeueCell<TableViewCell>();
    }
    std::optional<double> heightForRowAt(TableView*, const IndexPath& indexPath) override
    {
        const auto it = rowHeights.find(indexPath);
        return it == rowHeights.end() ? std::nullopt : std::optional<double>(it->second);
    }
    std::optional<double> heightForHeaderInSection(TableView*, int section) override
    {
        const auto it = headerHeights.find(section);
        return it == headerHeights.end() ? std::nullopt : std::optional<double>(it->second);
    }
    std::optional<double> heightForFooterInSection(TableView*, int section) override
    {
        const auto it = footerHeights.find(section);
        return it == footerHeights.end() ? std::nullopt : std::optional<double>(it->second);
    }
    QWidget* viewForHeaderInSection(TableView*, int section) override
    {
        const auto it = headerViews.find(section);
        return it == headerViews.end() ? nullptr : it->second;
    }
    void didHighlightRowAt(TableView*, const IndexPath& p) override { events << "highlight " + describe(p); }
    void didUnhighlightRowAt(TableView*, const IndexPath& p) override { events << "unhighlight " + describe(p); }
    void didSelectRowAt(TableView*, const IndexPath& p) override { events << "select " + describe(p); }
    void didDeselectRowAt(TableView*, const IndexPath& p) override { events << "deselect " + describe(p); }
    // Only the start and end of a drag are recorded, not willEndDragging or the end of
    // deceleration.
    void scrollViewWillBeginDragging(KineticScrollArea*) override { events << "willBeginDragging"; }
    void scrollViewDidEndDragging(KineticScrollArea*, bool willDecelerate) override
    {
        events << QStringLiteral("didEndDragging %1").arg(willDecelerate ? "decelerating" : "still");
    }
};
