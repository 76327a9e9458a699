#include "tracing/tracing_screen/TracingScene.h"

#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>

#include "components/pictures/ImageView.h"
#include "platform/base/Assets.h"
#include "platform/media/CameraSource.h"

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
    if (source && !source->available()) {
        painter.fillRect(target, kNoCameraBackground);
        const QPointF centre = target.center();
        const QPixmap icon = Assets::image(QStringLiteral("Camera"), QSizeF(kNoCameraIconSide, kNoCameraIconSide),
                                           kNoCameraTextColor);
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
    // Lying square on the screen (the usual case), the camera scales each
    // frame to the area's size in device pixels as it arrives, off this
    // thread, and drawing it is a copy. Turned or pinched, the painter has
    // to resample anyway, so it takes the full frame (sharper, and no
    // scaling on the camera's side for nothing).
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (target.size() * ratio).toSize();
    const QTransform toScreen = painter.deviceTransform();
    const QPointF corner = toScreen.map(target.topLeft());
    const QPoint pixelCorner = corner.toPoint();
    const bool lyingSquare = toScreen.type() <= QTransform::TxScale && qFuzzyCompare(toScreen.m11(), ratio)
        && qFuzzyCompare(toScreen.m22(), ratio) && (corner - pixelCorner).manhattanLength() < 0.01;
    QImage frame;
    if (source) {
        const QSize wanted = lyingSquare ? pixels : QSize();
        if (source->previewSize() != wanted)
            source->setPreviewSize(wanted);
        if (lyingSquare)
            frame = source->latestPreviewFrame();
        if (frame.isNull())
            frame = source->latestFrame();
    }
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
    if (!lyingSquare || frame.size() != pixels) {
        CameraSource::paintAspectFill(painter, target, frame);
        return;
    }
    // Pixel for pixel: draw in screen pixels with no transform at all.
    painter.save();
    painter.resetTransform();
    painter.setWorldTransform(painter.deviceTransform().inverted());
    painter.drawImage(pixelCorner, frame);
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
    paintCameraArea(*painter, rect(), m_source, &m_lastFrame);
}

QPainterPath TraceCameraItem::opaqueArea() const
{
    QPainterPath area;
    area.addRect(rect());
    return area;
}

// ---- TracePictureItem --------------------------------------------------------

TracePictureItem::TracePictureItem(QGraphicsItem* parent)
    : TraceItem(parent)
{
}

void TracePictureItem::setImage(const QImage& image)
{
    m_image = image;
    m_original = QImage();
    m_scaled = QImage();
    m_layerPlacement.reset();
    m_lastPlacement.reset();
    update();
}

const QImage& TracePictureItem::originalForDrawing()
{
    if (m_original.isNull())
        m_original = m_image.format() == QImage::Format_ARGB32_Premultiplied || m_image.format() == QImage::Format_RGB32
            ? m_image
            : m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return m_original;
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
    if (target.isEmpty() || !painter->device())
        return;

    // Scaling a large picture is costly, so a copy at the box's size in
    // pixels is kept until the box changes; pinches scale that copy.
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QSizeF pixels = target.size() * ratio;
    if (m_scaled.isNull() || m_scaledFor != pixels) {
        m_scaled = smoothlyScaled(m_image, pixels.toSize().expandedTo(QSize(1, 1)))
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_scaledFor = pixels;
        m_layerPlacement.reset();
        m_lastPlacement.reset();
    }

    // Screen pixels: `toScreen` maps the item there; `screenBase` is where
    // the painter stands with no transform of its own (the pixel ratio and
    // the widget's place in its window).
    const QTransform toScreen = painter->deviceTransform();
    const QTransform world = painter->worldTransform();
    painter->resetTransform();
    const QTransform screenBase = painter->deviceTransform();
    painter->setWorldTransform(world);
    const QRect screenArea = screenBase.mapRect(QRectF(0, 0, painter->device()->width(), painter->device()->height()))
                                 .toAlignedRect();
    const qreal opacity = painter->opacity();
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);

    const QRect deviceRect = toScreen.mapRect(target).toAlignedRect() & screenArea;
    if (deviceRect.isEmpty() || opacity <= 0)
        return;
    const Placement placement{deviceRect, toScreen, target, opacity, smooth};
    const bool standsStill = m_lastPlacement == placement;
    m_lastPlacement = placement;
    if (m_layerPlacement != placement && !standsStill) {
        // Moving: straight onto the screen.
        painter->drawImage(target, m_scaled, QRectF(QPointF(0, 0), QSizeF(m_scaled.size())));
        return;
    }
    if (m_layerPlacement != placement) {
        // The layer's memory is reused while its size stays.
        if (m_layer.size() != deviceRect.size())
            m_layer = QImage(deviceRect.size(), QImage::Format_ARGB32_Premultiplied);
        m_layer.fill(Qt::transparent);
        QPainter layerPainter(&m_layer);
        layerPainter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        layerPainter.setOpacity(opacity);
        layerPainter.setTransform(toScreen * QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y()));
        // Enlarged past the copy's own pixels, the picture at rest is drawn
        // from the original, so its edges stay as sharp as the original
        // allows (text made for tracing is made finer than the screen).
        const qreal onScreenWidth = std::sqrt(std::abs(toScreen.determinant())) * target.width();
        const bool enlarged = onScreenWidth > m_scaled.width() * 1.01 && m_image.width() > m_scaled.width();
        const QImage& source = enlarged ? originalForDrawing() : m_scaled;
        layerPainter.drawImage(target, source, QRectF(QPointF(0, 0), QSizeF(source.size())));
        layerPainter.end();
        m_layerPlacement = placement;
        ++m_layerRenders;
    }

    // The layer carries the opacity already; copy it pixel for pixel. Qt
    // hands a blend of more than about a hundred rows to its thread pool,
    // and for a plain blend the hand-over costs more CPU than it saves, so
    // the layer goes over in bands below that.
    painter->save();
    painter->setOpacity(1.0);
    painter->setWorldTransform(screenBase.inverted());
    constexpr int bandRows = 64;
    for (int top = 0; top < m_layer.height(); top += bandRows)
        painter->drawImage(deviceRect.topLeft() + QPoint(0, top), m_layer,
                           QRect(0, top, m_layer.width(), std::min(bandRows, m_layer.height() - top)));
    painter->restore();
}

// ---- The scene -----------------------------------------------------------------

TraceSceneItems buildTraceScene(QGraphicsScene* scene)
{
    TraceSceneItems items;
    items.all = new TraceItem;
    scene->addItem(items.all);
    items.camera = new TraceCameraItem(items.all);
    // The picture never leaves its box (it has the box's rectangle and no
    // transform of its own), so the box needs no clip; a clip turned with
    // the box would cost a masked draw on every frame.
    items.pictureBox = new TraceItem(items.all);
    items.picture = new TracePictureItem(items.pictureBox);
    return items;
}

void TraceSceneItems::layout(const QRectF& bounds, const QRectF& box) const
{
    all->setRect(bounds);
    camera->setRect(bounds);
    pictureBox->setRect(box);
    picture->setRect(box);
}

// ---- TracingGestureView ------------------------------------------------------

TracingGestureView::TracingGestureView(QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setBackgroundBrush(Qt::black);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setOptimizationFlags(QGraphicsView::DontSavePainterState | QGraphicsView::DontAdjustForAntialiasing);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    // The scene paints every pixel (see drawBackground): the viewport's own
    // fill would be a wasted pass over the screen on every camera frame.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void TracingGestureView::drawBackground(QPainter* painter, const QRectF& rect)
{
    // The camera image normally covers the whole view; the fill is only
    // needed once it has been moved or shrunk away from a part. A turned
    // image always leaves corners bare, so only upright ones are looked at
    // (opaque areas here are rectangles).
    const QList<QGraphicsItem*> covering = items(mapFromScene(rect).boundingRect(), Qt::IntersectsItemBoundingRect);
    for (const QGraphicsItem* item : covering) {
        const QTransform toScene = item->sceneTransform();
        if (!item->isVisible() || item->effectiveOpacity() < 1.0 || toScene.type() > QTransform::TxScale)
            continue;
        const QPainterPath opaque = item->opaqueArea();
        if (!opaque.isEmpty() && toScene.mapRect(opaque.boundingRect()).contains(rect))
            return;
    }
    QGraphicsView::drawBackground(painter, rect);
}

void TracingGestureView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    setSceneRect(QRectF(QPointF(0, 0), QSizeF(viewport()->size())));
}

bool TracingGestureView::inGestureArea(const QPointF& point) const
{
    return !m_gestureArea || m_gestureArea(point);
}

void TracingGestureView::gestureActivityChanged()
{
    const bool smooth = !isGestureActive();
    if (renderHints().testFlag(QPainter::SmoothPixmapTransform) == smooth)
        return;
    setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    viewport()->update();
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
        if (points.isEmpty() || !inGestureArea(viewport()->mapFromGlobal(points.first().globalPosition()))) {
            event->ignore();
            return false;
        }
        m_touchActive = true;
        gestureActivityChanged();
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
            m_pinchStartDistance = std::max(distance, 1.0);
            m_lastPinchScale = 1.0;
            m_lastAngle = angle;
            emit pinchGesture(Qt::GestureStarted, 1.0);
            emit rotationGesture(Qt::GestureStarted, 0.0);
        } else {
            m_lastPinchScale = std::max(distance, 1.0) / m_pinchStartDistance;
            emit pinchGesture(Qt::GestureUpdated, m_lastPinchScale);
            const double turn = angleDelta(m_lastAngle, angle);
            m_lastAngle = angle;
            emit rotationGesture(Qt::GestureUpdated, turn);
        }
    } else if (m_touchPinching) {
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
    m_touchFingers = 0;
    if (m_touchPanning) {
        m_touchPanning = false;
        emit panGesture(Qt::GestureFinished, QPointF());
    }
    m_touchActive = false;
    gestureActivityChanged();
}

void TracingGestureView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !inGestureArea(event->position())) {
        event->ignore();
        return;
    }
    m_mousePanning = true;
    m_lastMouse = event->position();
    gestureActivityChanged();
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
    gestureActivityChanged();
    emit panGesture(Qt::GestureFinished, QPointF());
}

void TracingGestureView::wheelEvent(QWheelEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool pinch = modifiers & Qt::ControlModifier;
    const bool turn = modifiers & Qt::ShiftModifier;
    if ((!pinch && !turn) || !inGestureArea(event->position())) {
        event->ignore();
        return;
    }
    // Some systems turn a Shift + wheel into a sideways scroll.
    const QPoint angle = event->angleDelta();
    const double notches = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
    if (notches == 0) {
        event->accept();
        return;
    }
    if (pinch) {
        const double scale = std::pow(kWheelScalePerNotch, notches);
        emit pinchGesture(Qt::GestureStarted, 1.0);
        emit pinchGesture(Qt::GestureUpdated, scale);
        emit pinchGesture(Qt::GestureFinished, scale);
    } else {
        emit rotationGesture(Qt::GestureUpdated, notches * kWheelTurnPerNotchDegrees * M_PI / 180.0);
    }
    event->accept();
}
