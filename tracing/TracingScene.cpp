/*
 * Draws the tracing scene's layers and turns touch, mouse and wheel input into pan, pinch and
 * rotation signals. Each TraceItem rebuilds its graphics transform about its rectangle's centre
 * when the rectangle or TraceTransform changes. The camera item repaints on each new frame through
 * paintCameraArea, which keeps the last frame painted; the picture item caches one scaled pixmap.
 * In TracingGestureView a touch, press or wheel step must start inside the gesture area, and open
 * gestures finish when the fingers lift, the touch is cancelled or the button is released.
 */
#include "tracing/TracingScene.h"

#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>

#include "components/ImageView.h"
#include "platform/Assets.h"
#include "platform/CameraSource.h"

namespace {
const QColor kNoCameraBackground(0x17, 0x14, 0x22);
const QColor kNoCameraTextColor(255, 255, 255, 170);
constexpr double kNoCameraIconSide = 44;

double angleBetween(const QPointF& from, const QPointF& to)
{
    return std::atan2(to.y() - from.y(), to.x() - from.x());
}

// The smallest turn from one angle to another, so a pair of fingers crossing
// the ±π line does not spin the picture round.
double angleDelta(double from, double to)
{
    // From 3.0 to -3.0 the raw delta is -6.0, below -π, so 2π is added, giving about 0.28 radians
    // rather than almost a full turn back.
    double delta = to - from;
    while (delta > M_PI)
        delta -= 2 * M_PI;
    while (delta < -M_PI)
        delta += 2 * M_PI;
    return delta;
}
} // namespace

void paintCameraArea(QPainter& painter, const QRectF& target, CameraSource* source, QImage* lastFrame)
{
    // A source without a camera gets the notice and leaves lastFrame untouched; a null source
    // falls through to the frame path and shows the kept frame or black.
    if (source && !source->available()) {
        painter.fillRect(target, kNoCameraBackground);
        const QPointF centre = target.center();
        const QPixmap icon = Assets::image(QStringLiteral("Camera"), QSizeF(kNoCameraIconSide, kNoCameraIconSide), kNoCameraTextColor);
        // The icon's bottom sits 8 above the centre and the text's top 4 below it: with centre y
        // 300 the icon spans 248 to 292 and the text starts at 304.
        if (!icon.isNull())
            painter.drawPixmap(QRectF(centre.x() - kNoCameraIconSide / 2, centre.y() - kNoCameraIconSide - 8,
                                      kNoCameraIconSide, kNoCameraIconSide),
                               icon, QRectF(QPointF(0, 0), QSizeF(icon.size())));
        painter.setPen(kNoCameraTextColor);
        painter.setFont(Assets::font(QStringLiteral("Inter-Medium"), 16));
        painter.drawText(QRectF(target.left(), centre.y() + 4, target.width(), 24), Qt::AlignHCenter | Qt::AlignTop,
                         QString::fromLatin1(kNoCameraText));
        return;
    }
    QImage frame = source ? source->latestFrame() : QImage();
    // While one session replaces another the last picture stays up, rather
    // than a black flash.
    if (lastFrame) {
        if (frame.isNull())
            frame = *lastFrame;
        else
            *lastFrame = frame;
    }
    if (frame.isNull()) {
        painter.fillRect(target, Qt::black);
        return;
    }
    painter.save();
    painter.setClipRect(target);
    CameraSource::paintAspectFill(painter, target, frame);
    painter.restore();
}

// ---- TraceItem ---------------------------------------------------------------

TraceItem::TraceItem(QGraphicsItem* parent)
    : QGraphicsObject(parent)
{
}

void TraceItem::setRect(const QRectF& rect)
{
    if (rect == m_rect)
        return;
    // prepareGeometryChange must run before m_rect changes, because boundingRect returns m_rect
    // and the scene needs the old bounds first.
    prepareGeometryChange();
    m_rect = rect;
    setTransform(m_traceTransform.aboutCentre(m_rect.center()));
}

void TraceItem::setTraceTransform(const TraceTransform& transform)
{
    m_traceTransform = transform;
    setTransform(m_traceTransform.aboutCentre(m_rect.center()));
}

void TraceItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*)
{
}

// ---- TraceCameraItem ---------------------------------------------------------

TraceCameraItem::TraceCameraItem(QGraphicsItem* parent)
    : TraceItem(parent)
{
}

void TraceCameraItem::setSource(CameraSource* source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source)
        connect(source, &CameraSource::frameAvailable, this, [this] { update(); });
    update();
}

void TraceCameraItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    ++m_paintCount;
    // m_lastFrame survives source changes, so a new source shows the previous source's last frame
    // until its own first frame arrives.
    paintCameraArea(*painter, rect(), m_source, &m_lastFrame);
}

// ---- TracePictureItem --------------------------------------------------------

TracePictureItem::TracePictureItem(QGraphicsItem* parent)
    : TraceItem(parent)
{
}

void TracePictureItem::setImage(const QImage& image)
{
    m_image = image;
    m_scaled = QPixmap();
    update();
}

QRectF TracePictureItem::imageRect() const
{
    if (m_image.isNull())
        return QRectF();
    return aspectFitRect(QSizeF(m_image.size()), rect());
}

void TracePictureItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (m_image.isNull())
        return;
    const QRectF target = imageRect();
    // Scaling a large picture on every frame of the camera is the costly
    // part of a paint, so the scaled copy is kept until the box changes.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSizeF pixels = target.size() * ratio;
    if (m_scaled.isNull() || m_scaledFor != pixels) {
        m_scaled = QPixmap::fromImage(m_image.scaled(pixels.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
        m_scaledFor = pixels;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(target, m_scaled, QRectF(QPointF(0, 0), QSizeF(m_scaled.size())));
}

// ---- TracingGestureView ------------------------------------------------------

TracingGestureView::TracingGestureView(QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Top-left alignment with no anchors keeps scene coordinates equal to viewport coordinates,
    // matching the scene rectangle set in resizeEvent.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setBackgroundBrush(Qt::black);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setOptimizationFlags(QGraphicsView::DontSavePainterState | QGraphicsView::DontAdjustForAntialiasing);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
}

void TracingGestureView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // The scene rectangle starts at (0,0) and follows the viewport size, so scene units are
    // viewport pixels.
    setSceneRect(QRectF(QPointF(0, 0), QSizeF(viewport()->size())));
}

bool TracingGestureView::inGestureArea(const QPointF& point) const
{
    return !m_gestureArea || m_gestureArea(point);
}

bool TracingGestureView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return handleTouch(static_cast<QTouchEvent*>(event));
    default:
        return QGraphicsView::viewportEvent(event);
    }
}

bool TracingGestureView::handleTouch(QTouchEvent* event)
{
    if (event->type() == QEvent::TouchBegin) {
        const QList<QEventPoint>& points = event->points();
        // Only the first point decides where a touch starts; outside the area the event is ignored
        // and m_touchActive stays false, so later events of that sequence return false.
        if (points.isEmpty() || !inGestureArea(viewport()->mapFromGlobal(points.first().globalPosition()))) {
            event->ignore();
            return false;
        }
        m_touchActive = true;
    }
    if (!m_touchActive)
        return false;
    event->accept();

    if (event->type() == QEvent::TouchCancel) {
        endTouchGestures();
        return true;
    }

    // Positions from the global ones: the same for every event, however it
    // was delivered.
    QList<QPointF> down;
    // Released points are left out, so a finger lifting in this event no longer counts toward the
    // midpoint or the pinch.
    for (const QEventPoint& point : event->points())
        if (point.state() != QEventPoint::Released)
            down.append(viewport()->mapFromGlobal(point.globalPosition()));

    if (down.isEmpty()) {
        endTouchGestures();
        return true;
    }

    QPointF centroid = down.first();
    if (down.size() >= 2)
        centroid = (down[0] + down[1]) / 2;

    // Drag by the fingers' midpoint, for one finger or two. The midpoint
    // jumps when a finger lands or lifts; that is no drag.
    const int fingers = std::min<int>(int(down.size()), 2);
    // One finger at (100,100) and a second landing at (200,100) move the midpoint to (150,100);
    // the count went from 1 to 2, so no update is sent and the next one measures from (150,100).
    if (!m_touchPanning) {
        m_touchPanning = true;
        emit panGesture(Qt::GestureStarted, QPointF());
    } else if (fingers == m_touchFingers && centroid != m_lastCentroid) {
        emit panGesture(Qt::GestureUpdated, centroid - m_lastCentroid);
    }
    m_lastCentroid = centroid;
    m_touchFingers = fingers;

    if (fingers == 2) {
        const double distance = std::hypot(down[1].x() - down[0].x(), down[1].y() - down[0].y());
        const double angle = angleBetween(down[0], down[1]);
        if (!m_touchPinching) {
            m_touchPinching = true;
            // The start distance is floored at 1 so the scale never divides by zero; fingers 100
            // apart spreading to 150 report 1.5 since the pinch began.
            m_pinchStartDistance = std::max(distance, 1.0);
            m_lastPinchScale = 1.0;
            m_lastAngle = angle;
            emit pinchGesture(Qt::GestureStarted, 1.0);
            emit rotationGesture(Qt::GestureStarted, 0.0);
        } else {
            m_lastPinchScale = std::max(distance, 1.0) / m_pinchStartDistance;
            emit pinchGesture(Qt::GestureUpdated, m_lastPinchScale);
            // Rotation reports the step since the previous event, unlike pinch, which reports the
            // total scale.
            const double turn = angleDelta(m_lastAngle, angle);
            m_lastAngle = angle;
            emit rotationGesture(Qt::GestureUpdated, turn);
        }
    } else if (m_touchPinching) {
        // Going from two fingers to one ends pinch and rotation but keeps the pan; a later second
        // finger starts a new pinch at scale 1.
        m_touchPinching = false;
        emit pinchGesture(Qt::GestureFinished, m_lastPinchScale);
        emit rotationGesture(Qt::GestureFinished, 0.0);
    }
    return true;
}

void TracingGestureView::endTouchGestures()
{
    if (m_touchPinching) {
        m_touchPinching = false;
        emit pinchGesture(Qt::GestureFinished, m_lastPinchScale);
        emit rotationGesture(Qt::GestureFinished, 0.0);
    }
    // Pinch and rotation finish before pan; zeroing m_touchFingers leaves the next touch no count
    // to compare with.
    m_touchFingers = 0;
    if (m_touchPanning) {
        m_touchPanning = false;
        emit panGesture(Qt::GestureFinished, QPointF());
    }
    m_touchActive = false;
}

void TracingGestureView::mousePressEvent(QMouseEvent* event)
{
    // Only a left press inside the area starts a drag; other presses are ignored and pass to the
    // parent widget.
    if (event->button() != Qt::LeftButton || !inGestureArea(event->position())) {
        event->ignore();
        return;
    }
    m_mousePanning = true;
    m_lastMouse = event->position();
    emit panGesture(Qt::GestureStarted, QPointF());
}

void TracingGestureView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_mousePanning)
        return;
    const QPointF delta = event->position() - m_lastMouse;
    m_lastMouse = event->position();
    if (!delta.isNull())
        emit panGesture(Qt::GestureUpdated, delta);
}

void TracingGestureView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_mousePanning || event->button() != Qt::LeftButton)
        return;
    m_mousePanning = false;
    emit panGesture(Qt::GestureFinished, QPointF());
}

void TracingGestureView::wheelEvent(QWheelEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // With Ctrl and Shift both held, the pinch branch is taken.
    const bool pinch = modifiers & Qt::ControlModifier;
    const bool turn = modifiers & Qt::ShiftModifier;
    if ((!pinch && !turn) || !inGestureArea(event->position())) {
        event->ignore();
        return;
    }
    // Some systems turn a Shift + wheel into a sideways scroll.
    const QPoint angle = event->angleDelta();
    // 120 angle units make one notch: a Ctrl step of 120 scales by 1.1, and -240 by 1.1^-2, about
    // 0.83.
    const double notches = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
    if (notches == 0) {
        event->accept();
        return;
    }
    if (pinch) {
        const double scale = std::pow(kWheelScalePerNotch, notches);
        // Each wheel step is a whole pinch of its own: started, one update and finished, with the
        // same scale.
        emit pinchGesture(Qt::GestureStarted, 1.0);
        emit pinchGesture(Qt::GestureUpdated, scale);
        emit pinchGesture(Qt::GestureFinished, scale);
    } else {
        // Turning sends only an update, with no start or finish; one notch is 5 degrees, about
        // 0.087 radians.
        emit rotationGesture(Qt::GestureUpdated, notches * kWheelTurnPerNotchDegrees * M_PI / 180.0);
    }
    event->accept();
}
