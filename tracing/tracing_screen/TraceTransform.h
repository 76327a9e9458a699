#pragma once

#include <QPointF>
#include <QTransform>

// The transform of one view on the tracing screen: six numbers a, b, c, d,
// tx, ty, mapping (x, y) to (a·x + c·y + tx, b·x + d·y + ty), applied about
// the view's centre. The operations are those of an affine transform
// concatenated on the view's side: a move, a scale or a turn happens in the
// view's own (already scaled and turned) frame.
struct TraceTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static TraceTransform identity() { return {}; }
    bool isIdentity() const;

    TraceTransform translated(double x, double y) const;
    TraceTransform scaled(double s) const;
    TraceTransform rotated(double radians) const;

    QPointF map(const QPointF& point) const;
    // As the view draws itself: about `centre`, in its parent's coordinates.
    QTransform aboutCentre(const QPointF& centre) const;

    // The turn and the (uniform) scale the transform carries.
    double rotationAngle() const;
    double scaleFactor() const;

    bool fuzzyEquals(const TraceTransform& other, double tolerance = 1e-9) const;
    bool operator==(const TraceTransform& other) const = default;
};

// What the gestures act on: the values are the zoom panel buttons' tags.
enum class TraceTarget { All = 0, Camera = 1, Picture = 2 };

// The gesture arithmetic of the tracing screen, kept apart from widgets: the
// transforms of the three targets and which one the gestures act on.
//
// A pinch scales step by step (by the change since its previous report), so
// a turn or a drag made while the fingers are down stays; restarting from
// the transform captured when the pinch began would throw them away.
class TraceTransformModel {
public:
    TraceTarget target() const { return m_target; }
    // Changing the target keeps every transform.
    void setTarget(TraceTarget target) { m_target = target; }

    const TraceTransform& transform(TraceTarget target) const;
    void setTransform(TraceTarget target, const TraceTransform& transform);
    const TraceTransform& current() const { return transform(m_target); }

    // A drag: the finger's movement since the previous report, in screen
    // points; the target moves by it in its own frame.
    void pan(const QPointF& delta);

    // Pinch reports carry the scale since the pinch began.
    void pinchBegan();
    void pinchChanged(double scaleSinceBegan);
    void pinchEnded(double scaleSinceBegan);
    bool isPinching() const { return m_pinching; }
    // The target's transform when the current (or last) pinch began.
    const TraceTransform& pinchStartTransform() const { return m_identity; }

    // A turn since the previous report, in radians.
    void rotate(double radians);

private:
    TraceTransform& mutableCurrent();

    TraceTarget m_target = TraceTarget::Picture;
    TraceTransform m_all;
    TraceTransform m_camera;
    TraceTransform m_picture;
    TraceTransform m_identity;
    double m_lastPinchScale = 1.0;
    bool m_pinching = false;
};
