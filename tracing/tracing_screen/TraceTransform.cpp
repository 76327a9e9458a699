/*
 * Implements a six-number affine value and a model that turns gesture reports into edits of one of
 * three stored transforms. The move, scale and turn operations each return a new value that has
 * the operation applied on the view's side. Through mutableCurrent, the model's target decides
 * which stored transform pan, pinch and rotate change in place. A pinch expects pinchBegan, then
 * pinchChanged calls, then pinchEnded; reports that arrive outside that order are dropped.
 */
#include "tracing/tracing_screen/TraceTransform.h"

#include <cmath>

bool TraceTransform::isIdentity() const
{
    // The comparison is exact through the defaulted ==, so a transform turned away and back with
    // rounding error is not the identity; fuzzyEquals allows for that.
    return *this == TraceTransform::identity();
}

TraceTransform TraceTransform::translated(double x, double y) const
{
    TraceTransform t = *this;
    // The move goes through the linear part, so it happens in the view's frame. After scaled(2),
    // translated(10, 0) adds 20 to tx.
    t.tx = tx + x * a + y * c;
    t.ty = ty + x * b + y * d;
    return t;
}

TraceTransform TraceTransform::scaled(double s) const
{
    TraceTransform t = *this;
    // Only the linear part is scaled; tx and ty stay, so an earlier move is not scaled.
    t.a = a * s;
    t.b = b * s;
    t.c = c * s;
    t.d = d * s;
    return t;
}

TraceTransform TraceTransform::rotated(double radians) const
{
    const double cosR = std::cos(radians);
    const double sinR = std::sin(radians);
    TraceTransform t = *this;
    // The identity turned by π/2 gives a = 0, b = 1, c = −1, d = 0, which maps (1, 0) to (0, 1).
    t.a = a * cosR + c * sinR;
    t.b = b * cosR + d * sinR;
    t.c = c * cosR - a * sinR;
    t.d = d * cosR - b * sinR;
    return t;
}

QPointF TraceTransform::map(const QPointF& point) const
{
    return QPointF(a * point.x() + c * point.y() + tx, b * point.x() + d * point.y() + ty);
}

QTransform TraceTransform::aboutCentre(const QPointF& centre) const
{
    // Qt composes left to right: move the centre to the origin, apply, move back.
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform(a, b, c, d, tx, ty)
        * QTransform::fromTranslate(centre.x(), centre.y());
}

double TraceTransform::rotationAngle() const
{
    // The angle of the first column, in −π to π; for the π/2 example above it is π/2.
    return std::atan2(b, a);
}

double TraceTransform::scaleFactor() const
{
    // The length of the first column. It equals the scale only while scaling stays uniform, as the
    // operations here keep it.
    return std::sqrt(a * a + b * b);
}

bool TraceTransform::fuzzyEquals(const TraceTransform& other, double tolerance) const
{
    // All six components must each lie within the tolerance; the bound is inclusive.
    return std::abs(a - other.a) <= tolerance && std::abs(b - other.b) <= tolerance
        && std::abs(c - other.c) <= tolerance && std::abs(d - other.d) <= tolerance
        && std::abs(tx - other.tx) <= tolerance && std::abs(ty - other.ty) <= tolerance;
}

const TraceTransform& TraceTransformModel::transform(TraceTarget target) const
{
    switch (target) {
    case TraceTarget::All:
        return m_all;
    case TraceTarget::Camera:
        return m_camera;
    case TraceTarget::Picture:
        // Picture, and any value outside the enum, falls through to m_picture, so every path
        // returns a reference.
        break;
    }
    return m_picture;
}

void TraceTransformModel::setTransform(TraceTarget target, const TraceTransform& transform)
{
    switch (target) {
    case TraceTarget::All:
        m_all = transform;
        return;
    case TraceTarget::Camera:
        m_camera = transform;
        return;
    case TraceTarget::Picture:
        m_picture = transform;
        return;
    }
}

TraceTransform& TraceTransformModel::mutableCurrent()
{
    // The same fall-through as transform(): a target outside the enum edits m_picture.
    switch (m_target) {
    case TraceTarget::All:
        return m_all;
    case TraceTarget::Camera:
        return m_camera;
    case TraceTarget::Picture:
        break;
    }
    return m_picture;
}

void TraceTransformModel::pan(const QPointF& delta)
{
    TraceTransform& t = mutableCurrent();
    t = t.translated(delta.x(), delta.y());
}

void TraceTransformModel::pinchBegan()
{
    // The starting transform is kept only for pinchStartTransform; scaling never restarts from it.
    m_identity = current();
    m_lastPinchScale = 1.0;
    m_pinching = true;
}

void TraceTransformModel::pinchChanged(double scaleSinceBegan)
{
    // A report of no size (fingers on one spot) would collapse the picture
    // for good; it is skipped.
    if (!m_pinching || !std::isfinite(scaleSinceBegan) || scaleSinceBegan <= 0)
        return;
    TraceTransform& t = mutableCurrent();
    // The scale is applied as a ratio to the previous report. Reports of 1.2 then 1.5 scale by
    // 1.2, then by 1.5 / 1.2 = 1.25, for 1.5 in total.
    t = t.scaled(scaleSinceBegan / m_lastPinchScale);
    m_lastPinchScale = scaleSinceBegan;
}

void TraceTransformModel::pinchEnded(double scaleSinceBegan)
{
    // The final report is applied first; if it repeats the last one, the ratio is 1 and nothing
    // changes.
    pinchChanged(scaleSinceBegan);
    m_pinching = false;
}

void TraceTransformModel::rotate(double radians)
{
    // A non-finite turn would spread NaN into all four linear numbers for good, so it is skipped.
    if (!std::isfinite(radians))
        return;
    TraceTransform& t = mutableCurrent();
    t = t.rotated(radians);
}
