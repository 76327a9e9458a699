#pragma once

#include <QAbstractScrollArea>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVector>

class KineticScrollArea;
class RepeatingTimer;
class ScrollIndicatorOverlay;

// Where an item or rectangle ends up when scrolled to: its leading edge
// (left or top) at the start of the visible area, centred, at the end, or
// (None) moved the least distance that makes it fully visible.
enum class ScrollPosition { None, Start, Center, End };

// Scroll events. Every operation is optional. Velocities are in points per
// millisecond, signed like the content offset (positive: the offset grows,
// i.e. the finger moves left or up).
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(KineticScrollArea* scrollView) {}
    virtual void scrollViewWillBeginDragging(KineticScrollArea* scrollView) {}
    // The finger lifted; *targetContentOffset is where scrolling will come to
    // rest and may be changed.
    virtual void scrollViewWillEndDragging(KineticScrollArea* scrollView, const QPointF& velocity,
                                           QPointF* targetContentOffset)
    {
    }
    virtual void scrollViewDidEndDragging(KineticScrollArea* scrollView, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(KineticScrollArea* scrollView) {}
    virtual void scrollViewDidEndDecelerating(KineticScrollArea* scrollView) {}
    // A setContentOffset(..., animated = true) reached its end.
    virtual void scrollViewDidEndScrollingAnimation(KineticScrollArea* scrollView) {}
};

// A touch-style scroll view: the content moves by a content offset, follows a
// dragging finger (left mouse button or touch, which Qt turns into mouse
// events), rubber-bands at the edges when bouncing, decelerates after a flick,
// snaps when paging or when a subclass chooses the resting point, and scrolls
// by the wheel. Scroll areas nested inside each other share a drag: the
// innermost one that can move along the drag's main direction takes it.
//
// All motion is driven by the main queue's clock, so tests advance it with a
// ManualClock instead of waiting.
class KineticScrollArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Per-millisecond velocity kept while decelerating.
    static constexpr double DecelerationRateNormal = 0.998;
    static constexpr double DecelerationRateFast = 0.99;
    // Length of setContentOffset(..., animated = true), seconds.
    static constexpr double ScrollAnimationDuration = 0.3;
    // Finger travel (points) before a press becomes a drag.
    static constexpr double DragStartDistance = 10.0;

    explicit KineticScrollArea(QWidget* parent = nullptr);
    ~KineticScrollArea() override;

    void setScrollDelegate(ScrollViewDelegate* delegate) { m_scrollDelegate = delegate; }
    ScrollViewDelegate* scrollDelegate() const { return m_scrollDelegate; }

    // The content point shown at the top-left corner of the viewport.
    QPointF contentOffset() const { return m_offset; }
    // Programmatic offsets are kept within [0, maximumContentOffset()]. A
    // non-animated call stops any deceleration or animation; an animated one
    // ends with scrollViewDidEndScrollingAnimation.
    void setContentOffset(const QPointF& offset, bool animated = false);

    QSizeF contentSize() const;
    void setContentSize(const QSizeF& size);
    QPointF maximumContentOffset() const;
    QPointF clampedContentOffset(const QPointF& offset) const;

    QSizeF viewportSize() const;
    // The visible part of the content: (contentOffset, viewportSize).
    QRectF bounds() const { return QRectF(m_offset, viewportSize()); }

    // The clamped offset that shows `rect` (content coordinates) at
    // `position`, on every axis along which the content can scroll.
    QPointF contentOffsetToShow(const QRectF& rect, ScrollPosition position) const;
    void scrollRectToVisible(const QRectF& rect, ScrollPosition position, bool animated);

    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_motion == Motion::Deceleration || m_motion == Motion::Wheel; }
    bool isScrollAnimating() const { return m_motion == Motion::Animation; }
    // Ends any deceleration or animation where it is, without callbacks.
    void stopScrolling();

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool value) { m_alwaysBounceHorizontal = value; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool value) { m_alwaysBounceVertical = value; }
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    double decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(double rate);
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows);
    bool showsVerticalScrollIndicator() const { return m_showsVerticalIndicator; }
    void setShowsVerticalScrollIndicator(bool shows);
    bool scrollIndicatorsVisible() const;

    // Fills the viewport behind the content; an invalid colour (the default)
    // leaves it transparent.
    void setBackgroundColor(const QColor& color);

    // Whether the content moves along that axis under a drag.
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

signals:
    void contentOffsetChanged(const QPointF& offset);

protected:
    // Brings the content size up to date before it is read (a collection view
    // prepares its layout here).
    virtual void prepareContent() {}
    // The offset changed (any cause); lay the content out for it.
    virtual void contentOffsetDidChange() {}
    virtual void viewportSizeDidChange() {}
    // Where a drag that ends with `velocity` comes to rest. `proposed` is
    // where free deceleration would stop. The default pages when paging is on.
    virtual QPointF targetContentOffsetForDragEnd(const QPointF& proposed, const QPointF& velocity) const;

    // A press that did not stop a moving scroll reached the viewport itself
    // (no child took it); it ends as a tap, or is cancelled when it becomes a
    // drag here or in an enclosing scroll area. Viewport coordinates.
    virtual void touchBegan(const QPointF& position) {}
    virtual void touchEnded(const QPointF& position) {}
    virtual void touchCancelled() {}

    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int, int) override {}

    // Moves the content without touching motion state; every offset change
    // goes through here.
    void applyContentOffset(const QPointF& offset);

private:
    friend class ScrollTouchRouter;

    enum class Motion { None, Deceleration, Animation, Wheel };
    struct AxisMotion {
        enum class Kind { Idle, Decay, Spring, Settle, Ease };
        Kind kind = Kind::Idle;
        double startTime = 0;
        double from = 0;
        double velocity = 0;
        double to = 0;
        double duration = 0;
        double decay = 0;
    };
    struct Sample {
        double time;
        QPointF position;
    };

    // Router entry points (global coordinates).
    void routerPress();
    bool canDragAlong(Qt::Orientation orientation) const;
    void routerBeginDrag(const QPointF& globalPosition);
    void routerDragTo(const QPointF& globalPosition);
    void routerEndDrag(const QPointF& globalPosition);
    void routerRelease();
    void routerCancelTouch();

    QPointF dragVelocity() const;
    QPointF decelerationEnd(const QPointF& from, const QPointF& velocity) const;
    QPointF rubberBanded(const QPointF& raw) const;
    QPointF unbanded(const QPointF& offset) const;
    bool isOutOfRange(const QPointF& offset) const;

    void startMotion(Motion motion);
    // Moves each axis that is off `target` there along a timed curve of
    // `kind` (Ease or Settle) lasting `duration` ms; nothing when already there.
    void startGlide(const QPointF& target, AxisMotion::Kind kind, double duration, Motion motion);
    void startDeceleration(const QPointF& velocity);
    void startSettle(const QPointF& target, const QPointF& velocity, Motion motion);
    void startSpringBack();
    void onTick();
    void finishMotion(bool notify);
    void advanceAxis(AxisMotion& axis, double now, double& position, double minimum, double maximum);

    void scheduleWheelSettle();
    void showIndicators();
    void scheduleIndicatorHide();
    void updateIndicators();

    ScrollViewDelegate* m_scrollDelegate = nullptr;
    QPointF m_offset;
    QSizeF m_contentSize;

    bool m_scrollEnabled = true;
    bool m_bounces = true;
    bool m_alwaysBounceHorizontal = false;
    bool m_alwaysBounceVertical = false;
    bool m_pagingEnabled = false;
    double m_decelerationRate = DecelerationRateNormal;
    bool m_showsHorizontalIndicator = true;
    bool m_showsVerticalIndicator = true;

    bool m_tracking = false;
    bool m_dragging = false;
    bool m_touchStoppedMotion = false;
    bool m_tapActive = false;
    QPointF m_dragOriginGlobal;
    QPointF m_dragOriginOffset;
    QPointF m_dragStartPageOffset;
    QVector<Sample> m_samples;

    Motion m_motion = Motion::None;
    AxisMotion m_axisX;
    AxisMotion m_axisY;
    RepeatingTimer* m_ticker = nullptr;
    quint64 m_wheelGeneration = 0;
    QPointF m_wheelTarget;

    ScrollIndicatorOverlay* m_indicators = nullptr;
    quint64 m_indicatorGeneration = 0;
};
