/*
 * Shared setup for the carousel tests: a fixture that puts a CarouselView inside a host window, a
 * data source that doubles as delegate and logs each callback, and a Finger that drives the view
 * with mouse events. A test adjusts the fixture's pager and `source`, then calls show(), which
 * hooks the source up, shows the host and runs the first layout. After that it acts through the
 * pager, the Finger or the clock, and reads back offsets, indices and the event log. Finger moves
 * stay in step with the test's ManualClock because each move advances that clock first.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>
#include <memory>
#include <ostream>

#include "components/carousel/CarouselView.h"
#include "platform/base/MainQueue.h"

// Lets GoogleTest print an IndexPath as section and item when an expectation on one fails.
inline void PrintTo(const IndexPath& indexPath, std::ostream* os)
{
    *os << "(section " << indexPath.section << ", item " << indexPath.item << ")";
}

// Items of a fixed count shown as plain carousel cells; every delegate event
// written to `events`.
class RecordingCarouselSource : public CarouselViewDataSource, public CarouselViewDelegate {
public:
    // Read each time the pager asks for its item count, so a test can change it and then call
    // reloadData.
    int count = 5;
    QStringList events;
    // Run after the "select" entry is logged. The view tests use it to scroll from inside the tap
    // callback.
    std::function<void(CarouselView*, int)> onSelect;

    int numberOfItemsInPagerView(CarouselView*) override { return count; }
    CarouselViewCell* pagerViewCellForItemAtIndex(CarouselView* pager, int index) override
    {
        // Dequeues the "cell" class that SetUp registers. Any other identifier has to be
        // registered by the test itself.
        return pager->dequeueReusableCell(QStringLiteral("cell"), index);
    }

    void pagerViewDidHighlightItemAtIndex(CarouselView*, int index) override
    {
        events << QStringLiteral("highlight %1").arg(index);
    }
    void pagerViewDidSelectItemAtIndex(CarouselView* pager, int index) override
    {
        events << QStringLiteral("select %1").arg(index);
        if (onSelect)
            onSelect(pager, index);
    }
    void pagerViewWillBeginDragging(CarouselView*) override { events << QStringLiteral("willBeginDragging"); }
    void pagerViewWillEndDragging(CarouselView*, int targetIndex) override
    {
        events << QStringLiteral("willEndDragging %1").arg(targetIndex);
    }
    void pagerViewDidEndScrollAnimation(CarouselView*) override { events << QStringLiteral("didEndScrollAnimation"); }
    void pagerViewDidEndDecelerating(CarouselView*) override { events << QStringLiteral("didEndDecelerating"); }
};

// A carousel on screen inside a host window, laid out and ready.
class CarouselFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pager is created as a child of the host, so destroying the host also destroys the
        // pager.
        host = std::make_unique<QWidget>();
        host->resize(windowSize);
        pager = new CarouselView(host.get());
        pager->registerClass<CarouselViewCell>(QStringLiteral("cell"));
        // Sized from pagerSize only here. A test that changes pagerSize later must set the
        // geometry again itself.
        pager->setGeometry(QRect(QPoint(0, 0), pagerSize));
    }

    // Gives the carousel its data and shows it; runs the first layout pass.
    void show()
    {
        // The same object serves as data source and delegate, so every delegate callback lands in
        // `events`.
        pager->setDataSource(&source);
        pager->setDelegate(&source);
        host->show();
        layout();
    }

    void layout() { pager->collectionView()->layoutIfNeeded(); }
    CarouselViewLayout* carouselLayout() const { return pager->collectionViewLayout(); }
    QPointF offset() const { return pager->collectionView()->contentOffset(); }

    // Members are destroyed in reverse order, so host and its pager go before `source` and
    // `clock`, which the pager may still point at.
    ManualClock clock;
    QSize windowSize{375, 400};
    QSize pagerSize{375, 200};
    RecordingCarouselSource source;
    std::unique_ptr<QWidget> host;
    CarouselView* pager = nullptr;
};

// One finger (the left mouse button) on a widget, moved on the manual clock.
class Finger {
public:
    Finger(QWidget* widget, ManualClock& clock)
        : m_widget(widget)
        , m_clock(clock)
    {
    }
    void press(const QPointF& position)
    {
        m_position = position;
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    }
    void moveBy(const QPointF& delta, int steps, double secondsPerStep)
    {
        const QPointF start = m_position;
        for (int step = 1; step <= steps; ++step) {
            m_clock.advance(secondsPerStep);
            // Each position is worked out from the start point, so the last step lands exactly on
            // start + delta. For example, −150 in 10 steps moves 15 px per step.
            m_position = start + delta * (double(step) / steps);
            send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        }
    }
    void release() { send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); }
    void tap(const QPointF& position)
    {
        press(position);
        release();
    }

private:
    // Coordinates are mapped to the top-level window and to the screen, and the event goes to that
    // window's QWindow. The host must therefore be shown before a Finger is used.
    void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* top = m_widget->window();
        const QPointF inWindow = m_widget->mapTo(top, m_position);
        QMouseEvent event(type, inWindow, inWindow, m_widget->mapToGlobal(m_position), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(top->windowHandle(), &event);
    }

    QWidget* m_widget;
    ManualClock& m_clock;
    QPointF m_position;
};
