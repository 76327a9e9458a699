/*
 * Scrolls its content by an offset of its own, with touch-style motion: finger drags with rubber
 * banding past the edges, flick deceleration, spring back, paging snaps, animated scrolls, and
 * wheel and trackpad input, with fading indicator bars on top. One application-wide
 * ScrollTouchRouter event filter watches left-button gestures and drives the router methods of the
 * areas under a press, choosing the one that owns a drag. Plain taps reach an area through its own
 * mouse handlers. Motion runs separately on m_axisX and m_axisY, which onTick advances on a
 * repeating timer until both are idle. Delayed jobs carry generation numbers so that a newer
 * request voids older ones.
 */
#include "platform/lists/KineticScrollArea.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/base/MainQueue.h"

namespace {

// Motion tuning, in points and milliseconds.
constexpr double kFrameInterval = 1.0 / 60.0;  // seconds between motion steps
constexpr double kRubberBandFactor = 0.55;     // pull resistance beyond an edge
constexpr double kSpringOmega = 0.02;          // 1/ms, edge bounce and spring back
constexpr double kRestDistance = 0.5;          // motion ends this close to its goal
constexpr double kRestVelocity = 0.05;         // ... moving slower than this
constexpr double kMinimumFlickVelocity = 0.02; // slower releases do not decelerate
constexpr double kPagingVelocity = 0.3;        // a flick this fast turns the page
constexpr double kSettleMinimum = 250;         // ms, snapping to a resting point
constexpr double kSettleMaximum = 450;
constexpr double kSettleStill = 350;        // ms, snapping after a still release
constexpr double kVelocityWindow = 100;     // ms of finger history used for a flick
constexpr double kWheelStep = 60;           // points per wheel notch (120 units)
constexpr double kWheelDuration = 150;      // ms
constexpr double kWheelFlickVelocity = 1.0; // a notch counts as a flick for snapping
constexpr double kWheelSettleDelay = 0.15;  // s of trackpad silence before snapping
constexpr double kIndicatorHideDelay = 0.5; // s after the content came to rest
constexpr double kIndicatorThickness = 3;
constexpr double kIndicatorInset = 3;
constexpr double kIndicatorMinimumLength = 36;
const QColor kIndicatorColor(0, 0, 0, 90);

// Milliseconds as a double. The main queue's manual clock is used when one is set; otherwise a
// monotonic timer starts on the first call.
double nowMs()
{
    if (ManualClock* clock = MainQueue::manualClock())
        return clock->elapsed() * 1000.0;
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return double(timer.nsecsElapsed()) / 1.0e6;
}

double rubberBand(double overshoot, double dimension)
{
    if (dimension <= 0)
        return 0;
    // The pull grows ever more slowly and never reaches dimension. An overshoot of 100 in a
    // 600-point view gives 100 * 0.55 / 600 = 0.0917, then (1 - 1 / 1.0917) * 600, which is about
    // 50.4 points shown.
    return (1.0 - 1.0 / (overshoot * kRubberBandFactor / dimension + 1.0)) * dimension;
}

double inverseRubberBand(double banded, double dimension)
{
    if (dimension <= 0)
        return banded;
    // Exact inverse of rubberBand: 50.4 in 600 gives back about 100. The ratio is capped at 0.999
    // so the division can never be by zero.
    const double ratio = std::min(banded / dimension, 0.999);
    return dimension / kRubberBandFactor * (1.0 / (1.0 - ratio) - 1.0);
}

double sign(double value)
{
    // Zero counts as positive.
    return value < 0 ? -1.0 : 1.0;
}

bool nearlyEqual(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

// Presses and releases of the left button are the scroll area's; any other
// button travels on to the parents. True for the left button.
bool acceptLeftButton(QMouseEvent* event)
{
    // Ignoring the event lets Qt pass it to the parent widgets.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return false;
    }
    event->accept();
    return true;
}

} // namespace

// Thin bars along the right and bottom edges that show where the visible part
// sits in the content while it moves.
class ScrollIndicatorOverlay : public QWidget {
public:
    explicit ScrollIndicatorOverlay(KineticScrollArea* area)
        : QWidget(area)
        , m_area(area)
    {
        // The overlay covers the viewport but lets every mouse event through to it, and it starts
        // hidden.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kIndicatorColor);
        const QSizeF content = m_area->contentSize();
        const QSizeF view = m_area->viewportSize();
        const QPointF offset = m_area->contentOffset();
        if (m_area->showsVerticalScrollIndicator() && content.height() > view.height())
            paintBar(painter, Qt::Vertical, offset.y(), content.height(), view.height());
        if (m_area->showsHorizontalScrollIndicator() && content.width() > view.width())
            paintBar(painter, Qt::Horizontal, offset.x(), content.width(), view.width());
    }

private:
    void paintBar(QPainter& painter, Qt::Orientation orientation, double offset, double content, double view)
    {
        // With a 600-point view over 1800 points of content: track 594, length max(36, 594 * 600 /
        // 1800) = 198, maximum 1200. At offset 600 the progress is 0.5, so the bar starts at 3 +
        // (594 - 198) * 0.5 = 201.
        const double track = view - 2 * kIndicatorInset;
        double length = std::max(kIndicatorMinimumLength, track * view / content);
        const double maximum = content - view;
        // Shrink the bar while the content is pulled past an edge.
        if (offset < 0)
            length = std::max(kIndicatorThickness * 2, length + offset);
        else if (offset > maximum)
            length = std::max(kIndicatorThickness * 2, length - (offset - maximum));
        // Clamping keeps an overscrolled bar pinned to the end of its track.
        const double progress = maximum > 0 ? std::clamp(offset / maximum, 0.0, 1.0) : 0.0;
        const double start = kIndicatorInset + (track - length) * progress;
        QRectF bar = orientation == Qt::Vertical
            ? QRectF(width() - kIndicatorInset - kIndicatorThickness, start, kIndicatorThickness, length)
            : QRectF(start, height() - kIndicatorInset - kIndicatorThickness, length, kIndicatorThickness);
        painter.drawRoundedRect(bar, kIndicatorThickness / 2, kIndicatorThickness / 2);
    }

    KineticScrollArea* m_area;
};

// Sees every left-button press, move and release of the application before
// the widgets do, and decides which scroll area (if any) a press turns into a
// drag. Buttons and other children inside the content keep working for taps;
// once a drag starts they receive a release far away (so they do not click)
// and the rest of the gesture belongs to the scroll area.
class ScrollTouchRouter : public QObject {
public:
    static void ensureInstalled()
    {
        // A single router serves the whole application. The QPointer lets a new router be created
        // if the old one was deleted; without a QApplication nothing is installed and the next
        // area tries again.
        static QPointer<ScrollTouchRouter> router;
        if (router || !qApp)
            return;
        router = new ScrollTouchRouter(qApp);
        qApp->installEventFilter(router);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return false;
        // The synthetic release sent by cancelPressTarget must reach its widget unfiltered.
        if (m_sendingCancel || !watched->isWidgetType())
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        // An ignored event travels on to the parents (as a copy): it has been
        // seen already.
        if (type == m_lastType && mouse->globalPosition() == m_lastGlobal && m_lastWidget
            && widget->isAncestorOf(m_lastWidget))
            return false;
        m_lastWidget = widget;
        m_lastType = type;
        m_lastGlobal = mouse->globalPosition();

        switch (type) {
        case QEvent::MouseButtonPress:
            return press(widget, mouse);
        case QEvent::MouseMove:
            return move(mouse);
        default:
            return release(mouse);
        }
    }

private:
    explicit ScrollTouchRouter(QObject* parent)
        : QObject(parent)
    {
    }

    bool press(QWidget* target, QMouseEvent* mouse)
    {
        // Only a press of the left button alone starts a gesture; presses with other buttons held
        // are left alone.
        if (mouse->button() != Qt::LeftButton || mouse->buttons() != Qt::LeftButton)
            return false;
        reset();
        // Walks from the pressed widget up to its window and collects, innermost first, every
        // scroll area whose viewport holds the target. A press on an area's own frame is not
        // collected.
        for (QWidget* widget = target; widget; widget = widget->parentWidget()) {
            if (auto* area = qobject_cast<KineticScrollArea*>(widget)) {
                if (area->viewport() == target || area->viewport()->isAncestorOf(target))
                    m_chain.append(area);
            }
            if (widget->isWindow())
                break;
        }
        if (m_chain.isEmpty())
            return false;
        m_pressTarget = target;
        m_pressGlobal = mouse->globalPosition();
        for (const QPointer<KineticScrollArea>& area : m_chain)
            if (area)
                area->routerPress();
        // Returning false lets the press go on to the target, so buttons in the content still work
        // for taps.
        return false;
    }

    bool move(QMouseEvent* mouse)
    {
        if (m_chain.isEmpty() || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPointF global = mouse->globalPosition();
        // Once an area owns the drag, every later move goes to it and is swallowed.
        if (m_dragArea) {
            m_dragArea->routerDragTo(global);
            return true;
        }
        if (m_gaveUp)
            return false;
        const QPointF delta = global - m_pressGlobal;
        if (std::hypot(delta.x(), delta.y()) < KineticScrollArea::DragStartDistance)
            return false;
        // The dominant axis picks the orientation: a travel of (12, 5) counts as horizontal. The
        // innermost area that scrolls that way wins, so a sideways strip inside a vertical list
        // takes sideways drags and the list takes vertical ones.
        const Qt::Orientation orientation = std::abs(delta.x()) > std::abs(delta.y()) ? Qt::Horizontal : Qt::Vertical;
        for (const QPointer<KineticScrollArea>& area : m_chain) {
            if (area && area->canDragAlong(orientation)) {
                m_dragArea = area;
                break;
            }
        }
        if (!m_dragArea) {
            // Nothing here scrolls that way: the press stays with the content.
            m_gaveUp = true;
            return false;
        }
        // Every area in the chain ends its tap, and the pressed widget is sent a release far away,
        // before the drag begins.
        for (const QPointer<KineticScrollArea>& area : m_chain)
            if (area)
                area->routerCancelTouch();
        cancelPressTarget();
        m_dragArea->routerBeginDrag(global);
        return true;
    }

    bool release(QMouseEvent* mouse)
    {
        if (m_chain.isEmpty() || mouse->button() != Qt::LeftButton)
            return false;
        // The chain and the owner are copied and the state reset before any area is called, so
        // callbacks made from routerEndDrag find no gesture in progress. Only the release of a
        // drag is swallowed; the release of a tap reaches the content.
        const bool consumed = !m_dragArea.isNull();
        const QList<QPointer<KineticScrollArea>> chain = m_chain;
        const QPointer<KineticScrollArea> dragArea = m_dragArea;
        reset();
        for (const QPointer<KineticScrollArea>& area : chain) {
            if (!area)
                continue;
            if (area == dragArea)
                area->routerEndDrag(mouse->globalPosition());
            else
                area->routerRelease();
        }
        return consumed;
    }

    void cancelPressTarget()
    {
        QWidget* target = m_pressTarget;
        if (!target)
            return;
        // When the press landed on an area's viewport itself, routerCancelTouch has already ended
        // the tap there.
        for (const QPointer<KineticScrollArea>& area : m_chain)
            if (area && area->viewport() == target)
                return;
        // A release at -QWIDGETSIZE_MAX lies outside every widget, so a pressed button lets go
        // without clicking. m_sendingCancel keeps the filter from routing this event.
        const QPointF farAway(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX);
        QMouseEvent cancel(QEvent::MouseButtonRelease, farAway, farAway, farAway, Qt::LeftButton, Qt::NoButton,
                           Qt::NoModifier);
        m_sendingCancel = true;
        QCoreApplication::sendEvent(target, &cancel);
        m_sendingCancel = false;
    }

    void reset()
    {
        m_chain.clear();
        m_dragArea.clear();
        m_pressTarget.clear();
        m_gaveUp = false;
    }

    QList<QPointer<KineticScrollArea>> m_chain; // innermost first
    QPointer<KineticScrollArea> m_dragArea;
    QPointer<QWidget> m_pressTarget;
    QPointF m_pressGlobal;
    bool m_gaveUp = false;
    bool m_sendingCancel = false;
    QPointer<QWidget> m_lastWidget;
    QEvent::Type m_lastType = QEvent::None;
    QPointF m_lastGlobal;
};

KineticScrollArea::KineticScrollArea(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_ticker(new RepeatingTimer(this))
    , m_indicators(new ScrollIndicatorOverlay(this))
{
    // Installing the router on construction means any area works without setup; the platform
    // scroll bars stay off because the overlay draws the indicators.
    ScrollTouchRouter::ensureInstalled();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // What the area holds inherits the viewport's role; the scroll area's own
    // (the text-field role) would draw every label in it with the text-field
    // colour, black, whatever colour the label was given.
    viewport()->setBackgroundRole(QPalette::Window);
    setAutoFillBackground(false);
}

KineticScrollArea::~KineticScrollArea()
{
    // Nothing may call back into a delegate that is being destroyed with us.
    m_scrollDelegate = nullptr;
    // The ticker is stopped so no further motion step runs.
    m_ticker->stop();
}

void KineticScrollArea::setContentOffset(const QPointF& offset, bool animated)
{
    // Content is prepared first so that the clamp uses the current content size.
    prepareContent();
    const QPointF target = clampedContentOffset(offset);
    if (!animated) {
        if (m_motion != Motion::None)
            finishMotion(false);
        if (m_dragging)
            m_dragOriginOffset += target - m_offset;
        applyContentOffset(target);
        return;
    }
    // ScrollAnimationDuration is in seconds and glides take milliseconds.
    startGlide(target, AxisMotion::Kind::Ease, ScrollAnimationDuration * 1000.0, Motion::Animation);
}

QSizeF KineticScrollArea::contentSize() const
{
    // Any size query brings the content up to date first, even from const code.
    const_cast<KineticScrollArea*>(this)->prepareContent();
    return m_contentSize;
}

void KineticScrollArea::setContentSize(const QSizeF& size)
{
    // Only the indicators are repainted; the offset is not clamped here.
    if (size == m_contentSize)
        return;
    m_contentSize = size;
    updateIndicators();
}

QPointF KineticScrollArea::maximumContentOffset() const
{
    const QSizeF content = contentSize();
    const QSizeF view = viewportSize();
    // Zero on an axis where the content fits: 1800 points of content in a 600-point view give a
    // maximum of 1200.
    return QPointF(std::max(0.0, content.width() - view.width()), std::max(0.0, content.height() - view.height()));
}

QPointF KineticScrollArea::clampedContentOffset(const QPointF& offset) const
{
    const QPointF maximum = maximumContentOffset();
    return QPointF(std::clamp(offset.x(), 0.0, maximum.x()), std::clamp(offset.y(), 0.0, maximum.y()));
}

QSizeF KineticScrollArea::viewportSize() const
{
    return QSizeF(viewport()->size());
}

QPointF KineticScrollArea::contentOffsetToShow(const QRectF& rect, ScrollPosition position) const
{
    const QSizeF content = contentSize();
    const QSizeF view = viewportSize();
    auto along = [&](double start, double length, double current, double viewLength) {
        switch (position) {
        case ScrollPosition::Start:
            return start;
        case ScrollPosition::Center:
            return start + length / 2 - viewLength / 2;
        case ScrollPosition::End:
            return start + length - viewLength;
        case ScrollPosition::None:
            break;
        }
        // ScrollPosition::None moves as little as possible. In a 600-point view at offset 0, a
        // rect from 700 to 800 ends past 600, so the offset becomes 200. A rect longer than the
        // view is aligned by its start.
        if (start < current)
            return start;
        if (start + length > current + viewLength)
            return length > viewLength ? start : start + length - viewLength;
        return current;
    };
    QPointF offset = m_offset;
    // An axis whose content fits keeps its offset, whatever the position asked for.
    if (content.width() > view.width())
        offset.setX(along(rect.left(), rect.width(), m_offset.x(), view.width()));
    if (content.height() > view.height())
        offset.setY(along(rect.top(), rect.height(), m_offset.y(), view.height()));
    return clampedContentOffset(offset);
}

void KineticScrollArea::scrollRectToVisible(const QRectF& rect, ScrollPosition position, bool animated)
{
    setContentOffset(contentOffsetToShow(rect, position), animated);
}

void KineticScrollArea::stopScrolling()
{
    if (m_motion != Motion::None)
        finishMotion(false);
}

void KineticScrollArea::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
}

void KineticScrollArea::setDecelerationRate(double rate)
{
    // The rate is the share of velocity kept per millisecond, and decay is -ln(rate). At 0.998 the
    // decay is about 0.002 per ms, so a 2 points/ms flick coasts about 1000 points.
    m_decelerationRate = std::clamp(rate, 0.5, 0.9999);
}

void KineticScrollArea::setShowsHorizontalScrollIndicator(bool shows)
{
    m_showsHorizontalIndicator = shows;
    m_indicators->update();
}

void KineticScrollArea::setShowsVerticalScrollIndicator(bool shows)
{
    m_showsVerticalIndicator = shows;
    m_indicators->update();
}

bool KineticScrollArea::scrollIndicatorsVisible() const
{
    return m_indicators->isVisible() && (m_showsHorizontalIndicator || m_showsVerticalIndicator);
}

void KineticScrollArea::setBackgroundColor(const QColor& color)
{
    if (!color.isValid()) {
        viewport()->setAutoFillBackground(false);
        return;
    }
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    viewport()->setPalette(palette);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
}

bool KineticScrollArea::canScrollHorizontally() const
{
    // The half point absorbs rounding. Always-bounce lets the content be dragged and rubber-banded
    // even when it fits.
    return m_scrollEnabled && (m_alwaysBounceHorizontal || contentSize().width() > viewportSize().width() + 0.5);
}

bool KineticScrollArea::canScrollVertically() const
{
    return m_scrollEnabled && (m_alwaysBounceVertical || contentSize().height() > viewportSize().height() + 0.5);
}

QPointF KineticScrollArea::targetContentOffsetForDragEnd(const QPointF& proposed, const QPointF& velocity) const
{
    if (!m_pagingEnabled)
        return proposed;
    const QSizeF page = viewportSize();
    auto pageFor = [&](double current, double startOffset, double pageLength, double v) {
        if (pageLength <= 0)
            return current;
        const double position = current / pageLength;
        // Paging is limited to one page either side of the page the drag started on. With
        // 600-point pages and a start at 600: at 850 with velocity 0.5 the position is 1.42 and
        // the target is page 2 (1200); still, it rounds to page 1 (600); dragged to 1900 it rounds
        // to 3 and is clamped to 2.
        const double startPage = std::round(startOffset / pageLength);
        double target;
        if (v > kPagingVelocity)
            target = std::floor(position) + 1;
        else if (v < -kPagingVelocity)
            target = std::ceil(position) - 1;
        else
            target = std::round(position);
        return std::clamp(target, startPage - 1, startPage + 1) * pageLength;
    };
    QPointF target = proposed;
    if (canScrollHorizontally())
        target.setX(pageFor(m_offset.x(), m_dragStartPageOffset.x(), page.width(), velocity.x()));
    if (canScrollVertically())
        target.setY(pageFor(m_offset.y(), m_dragStartPageOffset.y(), page.height(), velocity.y()));
    return clampedContentOffset(target);
}

bool KineticScrollArea::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        m_indicators->setGeometry(viewport()->geometry());
        // When idle, a resize that shrinks the scrollable range pulls the offset back inside it; a
        // drag or motion in progress keeps its own course.
        if (!m_dragging && m_motion == Motion::None) {
            const QPointF clamped = clampedContentOffset(m_offset);
            if (!nearlyEqual(clamped, m_offset))
                applyContentOffset(clamped);
        }
        viewportSizeDidChange();
        updateIndicators();
        return false;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void KineticScrollArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_indicators->setGeometry(viewport()->geometry());
    // Raising keeps the overlay above the viewport after a resize.
    m_indicators->raise();
}

void KineticScrollArea::mousePressEvent(QMouseEvent* event)
{
    if (!acceptLeftButton(event))
        return;
    // A press that caught moving content never becomes a tap. The router's filter runs routerPress
    // before this handler, so the flag is already set.
    if (m_touchStoppedMotion)
        return;
    m_tapActive = true;
    touchBegan(event->position());
}

void KineticScrollArea::mouseMoveEvent(QMouseEvent* event)
{
    // Accepting keeps moves from travelling on to the parents.
    event->accept();
}

void KineticScrollArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (!acceptLeftButton(event))
        return;
    if (!m_tapActive)
        return;
    m_tapActive = false;
    touchEnded(event->position());
}

void KineticScrollArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click already arrived as a press.
    event->accept();
}

void KineticScrollArea::wheelEvent(QWheelEvent* event)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const bool usePixels = !pixels.isNull();
    // Pixel deltas come from trackpads and are used as they are. Angle deltas come in 120 units
    // per notch, at 60 points each: 240 units give 120 points.
    QPointF delta = usePixels ? QPointF(pixels) : QPointF(angle) / 120.0 * kWheelStep;
    bool vertical = std::abs(delta.y()) >= std::abs(delta.x());
    // Where the content moves sideways, Shift turns the wheel sideways, and
    // a row that moves only sideways takes the wheel so, as desktop lists
    // do (a system that turns Shift + wheel itself reports it sideways).
    if (vertical && delta.y() != 0 && canScrollHorizontally()
        && ((event->modifiers() & Qt::ShiftModifier) || !canScrollVertically())) {
        delta = QPointF(delta.y(), 0);
        vertical = false;
    }
    if (delta.isNull() || (vertical ? !canScrollVertically() : !canScrollHorizontally())) {
        // Ignored so an outer scroll area can take the wheel.
        event->ignore();
        return;
    }
    // Wheel up or left shows earlier content: the offset shrinks.
    const QPointF step = vertical ? QPointF(0, -delta.y()) : QPointF(-delta.x(), 0);
    // Notches that arrive while a wheel glide runs add to its target rather than to the current
    // offset, so a fast spin loses no distance.
    const QPointF base = !usePixels && m_motion == Motion::Wheel ? m_wheelTarget : m_offset;
    const QPointF proposed = clampedContentOffset(base + step);
    // At its end a list leaves the wheel to the list that holds it, so a
    // page of rows still scrolls under the pointer.
    if (!m_dragging && nearlyEqual(proposed, base)) {
        event->ignore();
        return;
    }
    event->accept();
    // While a finger drags, the wheel is accepted but has no effect.
    if (m_dragging)
        return;
    showIndicators();
    // Trackpad deltas move the content at once; paging snaps only after the input has been still
    // for kWheelSettleDelay.
    if (usePixels) {
        if (m_motion != Motion::None)
            finishMotion(false);
        applyContentOffset(proposed);
        scheduleWheelSettle();
        return;
    }
    // A notch counts as a flick of 1 point/ms in its direction, above kPagingVelocity, so with
    // paging each notch turns one page from the current offset.
    const QPointF velocity = vertical ? QPointF(0, sign(step.y()) * kWheelFlickVelocity)
                                      : QPointF(sign(step.x()) * kWheelFlickVelocity, 0);
    m_dragStartPageOffset = m_offset;
    const QPointF target = clampedContentOffset(targetContentOffsetForDragEnd(proposed, velocity));
    m_wheelTarget = target;
    startGlide(target, AxisMotion::Kind::Settle, kWheelDuration, Motion::Wheel);
}

// Each offset change made by these methods comes through here. The subclass hears of it first,
// then the indicators, the signal and the scroll delegate; a change smaller than 1e-6 on both axes
// is dropped.
void KineticScrollArea::applyContentOffset(const QPointF& offset)
{
    if (nearlyEqual(offset, m_offset))
        return;
    m_offset = offset;
    contentOffsetDidChange();
    updateIndicators();
    emit contentOffsetChanged(m_offset);
    if (m_scrollDelegate)
        m_scrollDelegate->scrollViewDidScroll(this);
}

// --- Touch routing -------------------------------------------------------

void KineticScrollArea::routerPress()
{
    m_tracking = true;
    m_tapActive = false;
    // Each area in the chain hears of every press, before the tap handler runs. Motion it catches
    // stops without delegate calls.
    m_touchStoppedMotion = m_motion != Motion::None;
    // A finger on moving content catches it where it is.
    if (m_touchStoppedMotion)
        finishMotion(false);
}

bool KineticScrollArea::canDragAlong(Qt::Orientation orientation) const
{
    return orientation == Qt::Horizontal ? canScrollHorizontally() : canScrollVertically();
}

void KineticScrollArea::routerBeginDrag(const QPointF& globalPosition)
{
    if (m_motion != Motion::None)
        finishMotion(false);
    m_dragging = true;
    m_tracking = true;
    m_dragOriginGlobal = globalPosition;
    // The origin is stored in unbanded terms, so a drag that starts on rubber-banded content
    // carries on without a jump; routerDragTo bands it again.
    m_dragOriginOffset = unbanded(m_offset);
    m_dragStartPageOffset = clampedContentOffset(m_offset);
    m_samples.clear();
    m_samples.append(Sample{nowMs(), globalPosition});
    showIndicators();
    if (m_scrollDelegate)
        m_scrollDelegate->scrollViewWillBeginDragging(this);
}

void KineticScrollArea::routerDragTo(const QPointF& globalPosition)
{
    if (!m_dragging)
        return;
    const double now = nowMs();
    m_samples.append(Sample{now, globalPosition});
    // Samples older than kVelocityWindow are dropped, but at least two are kept for the velocity.
    while (m_samples.size() > 2 && now - m_samples.first().time > kVelocityWindow)
        m_samples.removeFirst();
    const QPointF travel = globalPosition - m_dragOriginGlobal;
    // The offset moves opposite to the finger, and only on the axes that can scroll.
    QPointF raw = m_offset;
    if (canScrollHorizontally())
        raw.setX(m_dragOriginOffset.x() - travel.x());
    if (canScrollVertically())
        raw.setY(m_dragOriginOffset.y() - travel.y());
    applyContentOffset(rubberBanded(raw));
}

void KineticScrollArea::routerEndDrag(const QPointF& globalPosition)
{
    if (!m_dragging) {
        routerRelease();
        return;
    }
    // The release position counts as the last move. The delegate may then change the target, which
    // is clamped again.
    routerDragTo(globalPosition);
    m_tracking = false;
    const QPointF velocity = dragVelocity();
    const QPointF proposed = clampedContentOffset(decelerationEnd(m_offset, velocity));
    QPointF target = clampedContentOffset(targetContentOffsetForDragEnd(proposed, velocity));
    if (m_scrollDelegate) {
        m_scrollDelegate->scrollViewWillEndDragging(this, velocity, &target);
        target = clampedContentOffset(target);
    }
    m_dragging = false;

    // An untouched target without paging coasts freely, springing back at the edges; any other
    // target is reached with a settle curve.
    if (nearlyEqual(target, proposed) && !m_pagingEnabled)
        startDeceleration(velocity);
    else
        startSettle(target, velocity, Motion::Deceleration);
    // The delegate hears didEndDragging with whether motion follows, then willBeginDecelerating;
    // if nothing moves, the indicators fade instead.
    const bool willDecelerate = m_motion != Motion::None;
    if (m_scrollDelegate)
        m_scrollDelegate->scrollViewDidEndDragging(this, willDecelerate);
    if (willDecelerate) {
        if (m_scrollDelegate)
            m_scrollDelegate->scrollViewWillBeginDecelerating(this);
    } else {
        scheduleIndicatorHide();
    }
}

void KineticScrollArea::routerRelease()
{
    m_tracking = false;
    // Caught while bouncing back: finish the way back to the edge.
    if (!m_dragging && m_motion == Motion::None && isOutOfRange(m_offset))
        startSpringBack();
}

void KineticScrollArea::routerCancelTouch()
{
    if (!m_tapActive)
        return;
    m_tapActive = false;
    touchCancelled();
}

QPointF KineticScrollArea::dragVelocity() const
{
    // Uses the oldest sample within kVelocityWindow of the last one. A finger moving from y 500 to
    // y 300 over 100 ms gives +2 points/ms, scrolling the content down. Under 1 ms of history
    // gives zero.
    if (m_samples.size() < 2)
        return {};
    const Sample& last = m_samples.last();
    const Sample* first = &m_samples.first();
    for (const Sample& sample : m_samples) {
        if (last.time - sample.time <= kVelocityWindow) {
            first = &sample;
            break;
        }
    }
    const double elapsed = last.time - first->time;
    if (elapsed < 1.0)
        return {};
    // The content moves against the finger.
    QPointF velocity = -(last.position - first->position) / elapsed;
    if (!canScrollHorizontally())
        velocity.setX(0);
    if (!canScrollVertically())
        velocity.setY(0);
    return velocity;
}

QPointF KineticScrollArea::decelerationEnd(const QPointF& from, const QPointF& velocity) const
{
    const double decay = -std::log(m_decelerationRate);
    // The integral of v * exp(-decay * t) over all time is v / decay.
    return from + velocity / decay;
}

QPointF KineticScrollArea::rubberBanded(const QPointF& raw) const
{
    const QPointF maximum = maximumContentOffset();
    const QSizeF view = viewportSize();
    auto band = [&](double value, double upper, double dimension) {
        // Without bouncing, an offset past an edge is held at the edge.
        if (value < 0)
            return m_bounces ? -rubberBand(-value, dimension) : 0.0;
        if (value > upper)
            return m_bounces ? upper + rubberBand(value - upper, dimension) : upper;
        return value;
    };
    return QPointF(band(raw.x(), maximum.x(), view.width()), band(raw.y(), maximum.y(), view.height()));
}

QPointF KineticScrollArea::unbanded(const QPointF& offset) const
{
    const QPointF maximum = maximumContentOffset();
    const QSizeF view = viewportSize();
    auto unband = [&](double value, double upper, double dimension) {
        if (value < 0)
            return -inverseRubberBand(-value, dimension);
        if (value > upper)
            return upper + inverseRubberBand(value - upper, dimension);
        return value;
    };
    return QPointF(unband(offset.x(), maximum.x(), view.width()), unband(offset.y(), maximum.y(), view.height()));
}

bool KineticScrollArea::isOutOfRange(const QPointF& offset) const
{
    return !nearlyEqual(clampedContentOffset(offset), offset);
}

// --- Motion ----------------------------------------------------------------

void KineticScrollArea::startMotion(Motion motion)
{
    // If both axes are idle, no motion starts and the ticker is left as it is.
    if (m_axisX.kind == AxisMotion::Kind::Idle && m_axisY.kind == AxisMotion::Kind::Idle) {
        m_motion = Motion::None;
        return;
    }
    m_motion = motion;
    showIndicators();
    if (!m_ticker->isActive())
        m_ticker->start(kFrameInterval, [this] { onTick(); });
}

void KineticScrollArea::startGlide(const QPointF& target, AxisMotion::Kind kind, double duration, Motion motion)
{
    if (nearlyEqual(target, m_offset))
        return;
    const double now = nowMs();
    // Both axes are reset first; an axis with nothing to travel stays idle.
    for (auto [axis, from, to] :
         {std::tuple{&m_axisX, m_offset.x(), target.x()}, std::tuple{&m_axisY, m_offset.y(), target.y()}}) {
        *axis = AxisMotion{};
        if (std::abs(to - from) < 1e-6)
            continue;
        axis->kind = kind;
        axis->startTime = now;
        axis->from = from;
        axis->to = to;
        axis->duration = duration;
    }
    startMotion(motion);
}

void KineticScrollArea::startDeceleration(const QPointF& velocity)
{
    const double now = nowMs();
    const QPointF maximum = maximumContentOffset();
    const double decay = -std::log(m_decelerationRate);
    for (auto [axis, position, v, upper] : {std::tuple{&m_axisX, m_offset.x(), velocity.x(), maximum.x()},
                                            std::tuple{&m_axisY, m_offset.y(), velocity.y(), maximum.y()}}) {
        *axis = AxisMotion{};
        axis->startTime = now;
        axis->from = position;
        axis->velocity = v;
        // An axis already past an edge springs back to the nearer edge with the flick's velocity;
        // an axis in range decays when fast enough and otherwise stays idle where it is.
        if (position < 0 || position > upper) {
            axis->kind = AxisMotion::Kind::Spring;
            axis->to = position < 0 ? 0 : upper;
        } else if (std::abs(v) >= kMinimumFlickVelocity) {
            axis->kind = AxisMotion::Kind::Decay;
            axis->decay = decay;
        }
    }
    startMotion(Motion::Deceleration);
}

void KineticScrollArea::startSettle(const QPointF& target, const QPointF& velocity, Motion motion)
{
    const double now = nowMs();
    for (auto [axis, position, v, to] : {std::tuple{&m_axisX, m_offset.x(), velocity.x(), target.x()},
                                         std::tuple{&m_axisY, m_offset.y(), velocity.y(), target.y()}}) {
        *axis = AxisMotion{};
        const double distance = to - position;
        if (std::abs(distance) <= 1e-9)
            continue;
        axis->kind = AxisMotion::Kind::Settle;
        axis->startTime = now;
        axis->from = position;
        axis->to = to;
        if (std::abs(distance) < kRestDistance) {
            // Too close to animate: finish the last fraction of a point now.
            axis->duration = 1;
            continue;
        }
        // Keep the finger's speed where it points at the target, but never
        // so fast that the curve would overshoot it.
        const bool towards = v * distance > 0 && std::abs(v) >= kMinimumFlickVelocity;
        // A cubic that leaves at speed v overshoots its target once v * duration exceeds 3 *
        // distance. Over 300 points at 2 points/ms: 450 ms and velocity 2. Over 100 points at 2:
        // 150 ms is raised to 250, so the velocity drops to 300 / 250 = 1.2.
        axis->duration = towards ? std::clamp(3 * std::abs(distance) / std::abs(v), kSettleMinimum, kSettleMaximum)
                                 : kSettleStill;
        axis->velocity = towards ? sign(v) * std::min(std::abs(v), 3 * std::abs(distance) / axis->duration) : 0.0;
    }
    startMotion(motion);
}

void KineticScrollArea::startSpringBack()
{
    // Zero velocity, so only axes outside the range move.
    startDeceleration(QPointF());
}

void KineticScrollArea::advanceAxis(AxisMotion& axis, double now, double& position, double minimum, double maximum)
{
    const double elapsed = std::max(0.0, now - axis.startTime);
    auto arrive = [&] {
        position = axis.to;
        axis.kind = AxisMotion::Kind::Idle;
    };
    switch (axis.kind) {
    case AxisMotion::Kind::Idle:
        return;
    case AxisMotion::Kind::Decay: {
        const double fade = std::exp(-axis.decay * elapsed);
        const double remaining = axis.velocity / axis.decay * fade;
        // The closed form of exponential decay: from + v / decay * (1 - exp(-decay * t)).
        position = axis.from + axis.velocity / axis.decay - remaining;
        const double velocity = axis.velocity * fade;
        if (position < minimum || position > maximum) {
            const double edge = position < minimum ? minimum : maximum;
            if (!m_bounces) {
                position = edge;
                axis.kind = AxisMotion::Kind::Idle;
                return;
            }
            // Run into the edge and spring back from it.
            axis.kind = AxisMotion::Kind::Spring;
            axis.startTime = now;
            axis.from = position;
            axis.velocity = velocity;
            axis.to = edge;
            return;
        }
        // Under half a point of travel left, the axis jumps to its final position.
        if (std::abs(remaining) < kRestDistance) {
            position = axis.from + axis.velocity / axis.decay;
            axis.kind = AxisMotion::Kind::Idle;
        }
        return;
    }
    case AxisMotion::Kind::Spring: {
        const double a = axis.from - axis.to;
        const double b = axis.velocity + kSpringOmega * a;
        const double fade = std::exp(-kSpringOmega * elapsed);
        // A critically damped spring: (a + b t) exp(-omega t), with b chosen so the starting speed
        // matches axis.velocity.
        const double displacement = (a + b * elapsed) * fade;
        const double velocity = (b - kSpringOmega * (a + b * elapsed)) * fade;
        position = axis.to + displacement;
        if (!m_bounces)
            position = std::clamp(position, minimum, maximum);
        if (std::abs(displacement) < kRestDistance && std::abs(velocity) < kRestVelocity)
            arrive();
        return;
    }
    case AxisMotion::Kind::Settle:
    case AxisMotion::Kind::Ease: {
        const double s = std::min(1.0, elapsed / axis.duration);
        if (axis.kind == AxisMotion::Kind::Settle) {
            // A cubic from `from` to `to` that leaves with the axis's velocity.
            const double s2 = s * s;
            const double s3 = s2 * s;
            // Hermite form with start tangent duration * velocity and end tangent zero; s = 1
            // lands exactly on `to`.
            position = (2 * s3 - 3 * s2 + 1) * axis.from + (s3 - 2 * s2 + s) * axis.duration * axis.velocity
                + (-2 * s3 + 3 * s2) * axis.to;
        } else {
            // Quadratic ease in and out, symmetric about the midpoint.
            const double eased = s < 0.5 ? 2 * s * s : 1 - std::pow(-2 * s + 2, 2) / 2;
            position = axis.from + (axis.to - axis.from) * eased;
        }
        if (s >= 1.0)
            arrive();
        return;
    }
    }
}

void KineticScrollArea::onTick()
{
    if (m_motion == Motion::None) {
        m_ticker->stop();
        return;
    }
    const double now = nowMs();
    const QPointF maximum = maximumContentOffset();
    double x = m_offset.x();
    double y = m_offset.y();
    advanceAxis(m_axisX, now, x, 0, maximum.x());
    advanceAxis(m_axisY, now, y, 0, maximum.y());
    // The motion is remembered so that a change made by a callback during applyContentOffset can
    // be detected.
    const Motion motion = m_motion;
    applyContentOffset(QPointF(x, y));
    // A scroll callback may have started, replaced or stopped the motion.
    if (m_motion != motion)
        return;
    if (m_axisX.kind == AxisMotion::Kind::Idle && m_axisY.kind == AxisMotion::Kind::Idle)
        finishMotion(true);
}

void KineticScrollArea::finishMotion(bool notify)
{
    // Callers that interrupt motion pass false, so the delegate hears only of motions that ran to
    // the end. Animations report didEndScrollingAnimation, while deceleration and wheel report
    // didEndDecelerating.
    const Motion motion = m_motion;
    m_motion = Motion::None;
    m_axisX = AxisMotion{};
    m_axisY = AxisMotion{};
    m_ticker->stop();
    if (!m_dragging)
        scheduleIndicatorHide();
    if (!notify || !m_scrollDelegate)
        return;
    if (motion == Motion::Animation)
        m_scrollDelegate->scrollViewDidEndScrollingAnimation(this);
    else if (motion == Motion::Deceleration || motion == Motion::Wheel)
        m_scrollDelegate->scrollViewDidEndDecelerating(this);
}

void KineticScrollArea::scheduleWheelSettle()
{
    // Each trackpad event raises the generation, so only the last one, after kWheelSettleDelay of
    // silence, snaps to a paging target or reports that scrolling ended.
    const quint64 generation = ++m_wheelGeneration;
    MainQueue::asyncAfter(kWheelSettleDelay, this, [this, generation] {
        if (generation != m_wheelGeneration || m_dragging || m_motion != Motion::None)
            return;
        m_dragStartPageOffset = m_offset;
        const QPointF target = clampedContentOffset(targetContentOffsetForDragEnd(m_offset, QPointF()));
        if (!nearlyEqual(target, m_offset)) {
            startSettle(target, QPointF(), Motion::Wheel);
            return;
        }
        scheduleIndicatorHide();
        if (m_scrollDelegate)
            m_scrollDelegate->scrollViewDidEndDecelerating(this);
    });
}

// --- Indicators ------------------------------------------------------------

void KineticScrollArea::showIndicators()
{
    // Raising the generation voids any pending hide.
    ++m_indicatorGeneration;
    if (!m_showsHorizontalIndicator && !m_showsVerticalIndicator)
        return;
    m_indicators->setGeometry(viewport()->geometry());
    m_indicators->raise();
    m_indicators->show();
    m_indicators->update();
}

void KineticScrollArea::scheduleIndicatorHide()
{
    const quint64 generation = ++m_indicatorGeneration;
    // Hides only if nothing has shown the indicators since, and no drag or motion is running.
    MainQueue::asyncAfter(kIndicatorHideDelay, this, [this, generation] {
        if (generation == m_indicatorGeneration && !m_dragging && m_motion == Motion::None)
            m_indicators->hide();
    });
}

void KineticScrollArea::updateIndicators()
{
    // A hidden overlay is not repainted; showIndicators repaints it when it appears.
    if (m_indicators->isVisible())
        m_indicators->update();
}
