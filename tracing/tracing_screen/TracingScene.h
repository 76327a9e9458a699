#pragma once

#include <QGraphicsObject>
#include <QGraphicsView>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <functional>
#include <optional>

#include "tracing/tracing_screen/TraceTransform.h"

#include "platform/media/CameraSource.h"

// Paints what the camera area shows: the newest frame filling `target`
// (aspect-fill), black before the first frame, or a "no camera" notice when
// the source has no camera. The source is asked for frames already scaled to
// `target` in device pixels (its preview size), so drawing one is a copy.
// With `lastFrame`, the frame painted is kept there and painted again while
// there is no newer one.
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
    // Every pixel of the rectangle is painted opaque (frame, black or the
    // notice), so the view need not fill what lies beneath.
    QPainterPath opaqueArea() const override;

private:
    QPointer<CameraSource> m_source;
    QImage m_lastFrame;
    int m_paintCount = 0;
};

// The overlay picture, drawn whole (aspect-fit) in its box.
//
// The camera repaints the screen many times a second while the picture
// mostly stands still, so the picture is kept as a layer already placed,
// turned and faded in screen pixels; a camera frame only copies it over.
// The layer is made once the picture has been painted twice in the same
// place (with the same opacity and sampling); while it keeps moving, as
// under a finger, it is drawn straight onto the screen instead.
class TracePictureItem : public TraceItem {
    Q_OBJECT
public:
    explicit TracePictureItem(QGraphicsItem* parent = nullptr);

    void setImage(const QImage& image);
    QImage image() const { return m_image; }
    // Where the picture is drawn inside the item.
    QRectF imageRect() const;
    // How many times the layer was made (for tests and measurements).
    int layerRenderCount() const { return m_layerRenders; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    // Where and how the picture lands on the screen.
    struct Placement {
        QRect deviceRect;
        QTransform deviceTransform;
        QRectF target;
        qreal opacity = 1;
        bool smooth = true;
        bool operator==(const Placement& other) const = default;
    };

    // The original in a format drawn without conversion, made when the
    // picture is first enlarged past its box's copy.
    const QImage& originalForDrawing();

    QImage m_image;
    QImage m_original;
    QImage m_scaled;
    QSizeF m_scaledFor;
    QImage m_layer;
    std::optional<Placement> m_layerPlacement;
    std::optional<Placement> m_lastPlacement;
    int m_layerRenders = 0;
};

// The tracing screen's scene: "all" holds the camera image and the
// picture's box, the box holds the picture.
struct TraceSceneItems {
    TraceItem* all = nullptr;
    TraceCameraItem* camera = nullptr;
    TraceItem* pictureBox = nullptr;
    TracePictureItem* picture = nullptr;

    // The camera fills `bounds`; the picture sits in `box`.
    void layout(const QRectF& bounds, const QRectF& box) const;
};
TraceSceneItems buildTraceScene(QGraphicsScene* scene);

// The view of the tracing scene. It reads the user's hands and reports
// drags, pinches and turns; touch and mouse both work:
// - one finger, or the left mouse button: drag;
// - two fingers: drag by their midpoint, pinch by their distance, turn by
//   their angle;
// - Ctrl + wheel: pinch; Shift + wheel: turn.
// A gesture only starts where gestureArea answers true.
//
// While fingers (or the mouse button) are down the scene is drawn with
// nearest-pixel sampling, so the picture can follow the hand at full camera
// rate; the moment they lift it is drawn smooth again.
class TracingGestureView : public QGraphicsView {
    Q_OBJECT
public:
    explicit TracingGestureView(QGraphicsScene* scene, QWidget* parent = nullptr);

    // Where a gesture may start (view coordinates); everywhere when unset.
    void setGestureArea(std::function<bool(const QPointF&)> area) { m_gestureArea = std::move(area); }
    // True while a drag, pinch or turn by hand is under way.
    bool isGestureActive() const { return m_mousePanning || m_touchActive; }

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
    // Fills only where no opaque item (the camera image) covers the area.
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    bool inGestureArea(const QPointF& point) const;
    void gestureActivityChanged();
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
