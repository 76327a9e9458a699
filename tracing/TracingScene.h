#pragma once

#include <QGraphicsObject>
#include <QGraphicsView>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <functional>

#include "tracing/TraceTransform.h"

#include "platform/CameraSource.h"

// Paints what the camera area shows: the newest frame filling `target`
// (aspect-fill), black before the first frame, or a "no camera" notice when
// the source has no camera. With `lastFrame`, the frame painted is kept
// there and painted again while there is no newer one.
void paintCameraArea(QPainter& painter, const QRectF& target, CameraSource* source, QImage* lastFrame = nullptr);

// The text the camera area shows without a camera.
inline constexpr const char* kNoCameraText = "No camera found";

// One rectangle of the tracing scene. Its transform is a TraceTransform
// applied about the centre of its rectangle, as a view applies its own.
class TraceItem : public QGraphicsObject {
    Q_OBJECT
public:
    explicit TraceItem(QGraphicsItem* parent = nullptr);

    void setRect(const QRectF& rect);
    QRectF rect() const { return m_rect; }

    void setTraceTransform(const TraceTransform& transform);
    const TraceTransform& traceTransform() const { return m_traceTransform; }

    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF m_rect;
    TraceTransform m_traceTransform;
};

// The camera image: repaints whenever the camera has a new frame and reads
// only the newest one (the mailbox), so a slow paint skips frames.
class TraceCameraItem : public TraceItem {
    Q_OBJECT
public:
    explicit TraceCameraItem(QGraphicsItem* parent = nullptr);

    void setSource(CameraSource* source);
    CameraSource* source() const { return m_source; }
    int paintCount() const { return m_paintCount; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPointer<CameraSource> m_source;
    QImage m_lastFrame;
    int m_paintCount = 0;
};

// The overlay picture, drawn whole (aspect-fit) in its box.
class TracePictureItem : public TraceItem {
    Q_OBJECT
public:
    explicit TracePictureItem(QGraphicsItem* parent = nullptr);

    void setImage(const QImage& image);
    QImage image() const { return m_image; }
    // Where the picture is drawn inside the item.
    QRectF imageRect() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QImage m_image;
    QPixmap m_scaled;
    QSizeF m_scaledFor;
};

// The view of the tracing scene. It reads the user's hands and reports
// drags, pinches and turns; touch and mouse both work:
// - one finger, or the left mouse button: drag;
// - two fingers: drag by their midpoint, pinch by their distance, turn by
//   their angle;
// - Ctrl + wheel: pinch; Shift + wheel: turn.
// A gesture only starts where gestureArea answers true.
class TracingGestureView : public QGraphicsView {
    Q_OBJECT
public:
    explicit TracingGestureView(QGraphicsScene* scene, QWidget* parent = nullptr);

    // Where a gesture may start (view coordinates); everywhere when unset.
    void setGestureArea(std::function<bool(const QPointF&)> area) { m_gestureArea = std::move(area); }

    // The wheel steps: one notch (120 units) scales by this, or turns by this.
    static constexpr double kWheelScalePerNotch = 1.1;
    static constexpr double kWheelTurnPerNotchDegrees = 5.0;

signals:
    // The movement since the previous report (Began and Ended carry none).
    void panGesture(Qt::GestureState state, QPointF translation);
    // The scale since the pinch began.
    void pinchGesture(Qt::GestureState state, double scale);
    // The turn since the previous report, in radians (clockwise positive).
    void rotationGesture(Qt::GestureState state, double radians);

protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool inGestureArea(const QPointF& point) const;
    bool handleTouch(class QTouchEvent* event);
    void endTouchGestures();

    std::function<bool(const QPointF&)> m_gestureArea;

    bool m_mousePanning = false;
    QPointF m_lastMouse;

    // Touch: the fingers down, by id, and the reference of the gestures.
    bool m_touchActive = false;
    bool m_touchPanning = false;
    bool m_touchPinching = false;
    int m_touchFingers = 0;
    QPointF m_lastCentroid;
    double m_pinchStartDistance = 0;
    double m_lastPinchScale = 1.0;
    double m_lastAngle = 0;
};
