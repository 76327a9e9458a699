/*
 * Maps a carousel item's position, its signed distance from the centre in item pitches, to alpha,
 * zIndex and a 2-D transform; two looks also produce a 3-D transform. The constructor fixes the
 * look and, for two looks, the minimum scale. The pager is attached later through setPagerView,
 * and until then transformAttributes does nothing and preferredInteritemSpacing returns 0. The
 * layout's prepare and transformAttributes both add preferredInteritemSpacing to the item's
 * extent, so the pitch rebuilt here matches the layout's. 3-D looks start from perspectiveIdentity
 * and are flattened by project into the QTransform used for painting.
 */
#include "components/carousel/CarouselViewTransformer.h"

#include <QtMath>
#include <cmath>
#include <limits>

#include "components/carousel/CarouselView.h"

namespace {

// The constructor copies this into m_minimumScale for shrinkAndFade.
constexpr double kShrinkAndFadeMinimumScale = 0.85;
// The constructor copies this into m_minimumScale for stackBehind.
constexpr double kStackBehindMinimumScale = 0.5;
// Multiplied by the item width and the minimum scale: width 200 and scale 0.65 give -78.
constexpr double kOverlappingRowSpacingFactor = -0.6;
// With the same width and scale, tightRow asks for -26.
constexpr double kTightRowSpacingFactor = -0.2;
// Pulls neighbours in so the turned covers overlap by the width they lose.
constexpr double kAngledCoverSpacingFactor = -0.5555702330196022;
// Width 200 gives -30 for both arc looks.
constexpr double kArcSpacingFactor = -0.15;
// Fourteen items make a full circle.
constexpr double kArcItemsPerTurn = 14;
// Arc items farther than this many pitches from the centre keep the identity transform.
constexpr double kArcReach = 5;

double wholePart(double value)
{
    return std::trunc(value);
}

// Converting a NaN or infinite double to an integer is undefined behaviour, so those values give
// 0.
qint64 wholeZIndex(double value)
{
    if (!std::isfinite(value))
        return 0;
    return qint64(std::trunc(value));
}

} // namespace

std::optional<CarouselViewTransformerType> carouselViewTransformerTypeFromRaw(int raw)
{
    if (raw < 0 || raw > 8)
        return std::nullopt;
    return CarouselViewTransformerType(raw);
}

QString carouselViewTransformerTypeName(CarouselViewTransformerType type)
{
    switch (type) {
    case CarouselViewTransformerType::fadeInPlace:
        return QStringLiteral("fadeInPlace");
    case CarouselViewTransformerType::shrinkAndFade:
        return QStringLiteral("shrinkAndFade");
    case CarouselViewTransformerType::stackBehind:
        return QStringLiteral("stackBehind");
    case CarouselViewTransformerType::overlappingRow:
        return QStringLiteral("overlappingRow");
    case CarouselViewTransformerType::tightRow:
        return QStringLiteral("tightRow");
    case CarouselViewTransformerType::angledCover:
        return QStringLiteral("angledCover");
    case CarouselViewTransformerType::arcDown:
        return QStringLiteral("arcDown");
    case CarouselViewTransformerType::arcUp:
        return QStringLiteral("arcUp");
    case CarouselViewTransformerType::cubeTurn:
        return QStringLiteral("cubeTurn");
    }
    // Reached only for a value outside the enumerators, which yields an empty name.
    return QString();
}

// Other looks keep the default minimum scale; setMinimumScale can still change it afterwards.
CarouselViewTransformer::CarouselViewTransformer(CarouselViewTransformerType type, QObject* parent)
    : QObject(parent)
    , m_type(type)
{
    if (type == CarouselViewTransformerType::shrinkAndFade)
        m_minimumScale = kShrinkAndFadeMinimumScale;
    else if (type == CarouselViewTransformerType::stackBehind)
        m_minimumScale = kStackBehindMinimumScale;
}

QMatrix4x4 CarouselViewTransformer::perspectiveIdentity()
{
    QMatrix4x4 matrix;
    // w picks up z: nearer points (positive z) grow, farther ones shrink.
    matrix(3, 2) = float(kPerspective);
    return matrix;
}

// QTransform multiplies row vectors while QMatrix4x4 multiplies column vectors, so the x, y and w
// rows and columns are transposed into Qt's m11 to m33 order.
QTransform CarouselViewTransformer::project(const QMatrix4x4& m)
{
    // Points of the item have z = 0, so the z column drops out; the z row is
    // not needed once w is known.
    return QTransform(m(0, 0), m(1, 0), m(3, 0), m(0, 1), m(1, 1), m(3, 1), m(0, 3), m(1, 3), m(3, 3));
}

double CarouselViewTransformer::preferredInteritemSpacing() const
{
    if (!m_pagerView)
        return 0;
    const CarouselView* pager = m_pagerView;
    const bool horizontal = pager->scrollDirection() == CarouselView::ScrollDirection::horizontal;
    // The width is the pager's itemSize, not the laid-out size, and the row and arc looks want no
    // extra spacing when scrolling vertically.
    const double width = pager->itemSize().width();
    switch (m_type) {
    case CarouselViewTransformerType::fadeInPlace:
    case CarouselViewTransformerType::shrinkAndFade:
    case CarouselViewTransformerType::stackBehind:
        // The flat in-place looks keep the pager's own spacing.
        return pager->interitemSpacing();
    case CarouselViewTransformerType::overlappingRow:
        return horizontal ? width * m_minimumScale * kOverlappingRowSpacingFactor : 0;
    case CarouselViewTransformerType::tightRow:
        return horizontal ? width * m_minimumScale * kTightRowSpacingFactor : 0;
    case CarouselViewTransformerType::angledCover:
        return horizontal ? width * kAngledCoverSpacingFactor : 0;
    case CarouselViewTransformerType::arcDown:
    case CarouselViewTransformerType::arcUp:
        return horizontal ? width * kArcSpacingFactor : 0;
    case CarouselViewTransformerType::cubeTurn:
        // Cube faces meet edge to edge.
        return 0;
    }
    return 0;
}

void CarouselViewTransformer::transformAttributes(CarouselViewLayoutAttributes& attributes) const
{
    if (!m_pagerView)
        return;
    const double p = attributes.position;
    const bool horizontal = m_pagerView->scrollDirection() == CarouselView::ScrollDirection::horizontal;
    const QSizeF bounds = attributes.size();
    const double spacing = preferredInteritemSpacing();
    // The pitch matches the layout's, so translating by pitch times p cancels the layout's offset
    // of p items.
    const double pitch = (horizontal ? bounds.width() : bounds.height()) + spacing;

    switch (m_type) {
    case CarouselViewTransformerType::fadeInPlace: {
        // Every item is pulled back onto the centre slot and cross-fades: p = 0.3 gives alpha 0.7
        // and a shift of 0.3 pitch back. Items a full pitch or more away are transparent and get
        // the lowest zIndex.
        const bool near = std::abs(p) < 1;
        attributes.alpha = near ? 1 - std::abs(p) : 0;
        attributes.transform = horizontal ? QTransform::fromTranslate(-pitch * p, 0)
                                          : QTransform::fromTranslate(0, -pitch * p);
        attributes.zIndex = near ? 1 : std::numeric_limits<qint64>::min();
        break;
    }
    case CarouselViewTransformerType::shrinkAndFade: {
        // The range test is negated so that a NaN position also lands here and hides the item.
        if (!(p >= -1 && p <= 1)) {
            attributes.alpha = 0;
            attributes.transform = QTransform();
            break;
        }
        // Example: minimum 0.85 and p = 0.1 give 0.9; from |p| = 0.15 on, the scale stays at 0.85.
        const double s = std::max(m_minimumScale, 1 - std::abs(p));
        double tx = 0;
        double ty = 0;
        if (horizontal) {
            const double v = bounds.height() * (1 - s) / 2;
            const double h = pitch * (1 - s) / 2;
            // Example: height 100, pitch 310 and s = 0.85 give v = 7.5 and h = 23.25, so an item
            // after the centre moves 8.25 towards it and one before moves 8.25 the other way.
            tx = p < 0 ? h - 2 * v : 2 * v - h;
        } else {
            const double h = bounds.width() * (1 - s) / 2;
            const double v = pitch * (1 - s) / 2;
            ty = p < 0 ? v - 2 * h : 2 * h - v;
        }
        attributes.transform = QTransform(s, 0, 0, s, tx, ty);
        // Maps the scale range from the minimum to 1 linearly onto minimumAlpha to 1: s at the
        // minimum gives minimumAlpha, s = 1 gives 1.
        attributes.alpha = m_minimumAlpha + (s - m_minimumScale) / (1 - m_minimumScale) * (1 - m_minimumAlpha);
        break;
    }
    case CarouselViewTransformerType::stackBehind: {
        // Items before the centre stay flat and on top until they pass -1. Items after it shrink,
        // fade and lie under the centre item, pulled back by pitch times p so they stack behind
        // it. Example with minimum 0.5: p = 0.5 gives alpha 0.5 and scale 0.75.
        if (p < -1) {
            attributes.alpha = 0;
            attributes.transform = QTransform();
            attributes.zIndex = 0;
        } else if (p >= -1 && p <= 0) {
            attributes.alpha = 1;
            attributes.transform = QTransform();
            attributes.zIndex = 1;
        } else if (p > 0 && p < 1) {
            attributes.alpha = 1 - p;
            const double s = m_minimumScale + (1 - std::abs(p)) * (1 - m_minimumScale);
            attributes.transform = horizontal ? QTransform(s, 0, 0, s, -pitch * p, 0)
                                              : QTransform(s, 0, 0, s, 0, -pitch * p);
            attributes.zIndex = 0;
        } else {
            attributes.alpha = 0;
            attributes.transform = QTransform();
            attributes.zIndex = 0;
        }
        break;
    }
    case CarouselViewTransformerType::overlappingRow:
    case CarouselViewTransformerType::tightRow: {
        // Vertical scrolling leaves the layout's attributes untouched.
        if (!horizontal)
            break;
        // The scale falls linearly to the minimum at one pitch and stays there: minimum 0.65 and p
        // = 0.5 give 0.825.
        const double s = std::max(1 - std::abs(p) * (1 - m_minimumScale), m_minimumScale);
        attributes.transform = QTransform::fromScale(s, s);
        // Alpha is not clamped: with minimumAlpha 0.6, p = 2 gives 0.2.
        attributes.alpha = m_minimumAlpha + (1 - std::abs(p)) * (1 - m_minimumAlpha);
        // The centre item gets 10, its neighbours 0, and farther items go negative.
        attributes.zIndex = wholeZIndex((1 - std::abs(p)) * 10);
        break;
    }
    case CarouselViewTransformerType::angledCover: {
        if (!horizontal)
            break;
        // q runs opposite to p and stops at one pitch either way, so items beyond the neighbours
        // share the neighbours' turn.
        const double q = std::clamp(-p, -1.0, 1.0);
        // The angle eases in along a sine and reaches 1.5 times a quarter pi, 67.5 degrees, at |q|
        // = 1.
        const double angle = std::sin(q * M_PI / 2) * M_PI / 4 * 1.5;
        // At a full turn the item is pushed half a pitch away from the viewer.
        const double depth = -pitch * 0.5 * std::abs(q);
        QMatrix4x4 matrix = perspectiveIdentity();
        // rotate and translate multiply on the right, so a point is first moved along z, then
        // turned about the y axis, then put through the perspective.
        matrix.rotate(float(qRadiansToDegrees(angle)), 0, 1, 0);
        matrix.translate(0, 0, float(depth));
        attributes.transform3D = matrix;
        attributes.transform = project(matrix);
        // 100 while |q| is below 1, and 99 at the clamp.
        attributes.zIndex = 100 - qint64(wholePart(std::abs(q)));
        break;
    }
    case CarouselViewTransformerType::arcDown:
    case CarouselViewTransformerType::arcUp: {
        if (!horizontal)
            break;
        const bool down = m_type == CarouselViewTransformerType::arcDown;
        if (p >= -kArcReach && p <= kArcReach) {
            const double arcPitch = bounds.width() + spacing;
            // The radius makes kArcItemsPerTurn pitches fill the circumference: pitch 170 gives
            // about 378.8.
            const double radius = arcPitch * kArcItemsPerTurn / (2 * M_PI);
            const double ty = down ? radius : -radius;
            const double theta = 2 * M_PI / kArcItemsPerTurn;
            const double angle = down ? p * theta : -p * theta;
            QTransform rotation;
            rotation.rotateRadians(angle);
            // QTransform applies left to right. The point is moved so the pivot, ty below the item
            // for arcDown or above it for arcUp, sits at the origin; it is turned by p fourteenths
            // of a circle and moved back. A shift of -p pitches then replaces the layout's
            // straight-line offset with the arc.
            attributes.transform = QTransform::fromTranslate(0, -ty) * rotation
                * QTransform::fromTranslate(-p * arcPitch, ty);
            // 4 at the centre and -1 at half a pitch, so only the centre item stays above the
            // rest.
            attributes.zIndex = wholeZIndex(4 - std::abs(p) * 10);
        } else {
            attributes.transform = QTransform();
            attributes.zIndex = 0;
        }
        // Applied to every arc item, whether inside the reach or not.
        attributes.alpha = std::abs(p) < 0.5 ? 1 : m_minimumAlpha;
        break;
    }
    case CarouselViewTransformerType::cubeTurn: {
        // Outside the open range -1 to 1 the face is hidden; a NaN position also gets zIndex 0,
        // since the layout's zIndex was derived from it.
        if (!(p > -1 && p < 1)) {
            attributes.alpha = 0;
            if (!std::isfinite(p))
                attributes.zIndex = 0;
            break;
        }
        attributes.alpha = 1;
        // p = -0.5 gives 15 and p = 0.5 gives 5, so the earlier face draws over the later one.
        attributes.zIndex = wholeZIndex((1 - p) * 10);
        // The hinge is the edge facing the other face. The centre moves half an extent towards it,
        // and the matching -e translation moves the face back, so it turns by p times 90 degrees
        // about that shared edge. Example: width 300 and p = -0.5 move the centre 150 to the right
        // and turn the face 45 degrees.
        const double e = p < 0 ? 1 : -1;
        const double extent = horizontal ? bounds.width() : bounds.height();
        QPointF centre = attributes.center();
        QMatrix4x4 matrix = perspectiveIdentity();
        if (horizontal) {
            centre.rx() += e * extent * 0.5;
            matrix.rotate(float(qRadiansToDegrees(p * M_PI / 2)), 0, 1, 0);
            matrix.translate(float(-e * extent * 0.5), 0, 0);
        } else {
            centre.ry() += e * extent * 0.5;
            // Vertical turns use the x axis with the angle negated.
            matrix.rotate(float(qRadiansToDegrees(-p * M_PI / 2)), 1, 0, 0);
            matrix.translate(0, float(-e * extent * 0.5), 0);
        }
        attributes.setCenter(centre);
        attributes.transform3D = matrix;
        attributes.transform = project(matrix);
        break;
    }
    }
}
