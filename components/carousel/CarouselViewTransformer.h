#pragma once

#include <QMatrix4x4>
#include <QObject>
#include <QPointer>
#include <QTransform>
#include <optional>

#include "components/carousel/CarouselViewLayoutAttributes.h"

class CarouselView;

// The nine looks a carousel can give its items. Raw values are stable (they
// are what an interface file stores).
enum class CarouselViewTransformerType : int {
    fadeInPlace = 0,
    shrinkAndFade = 1,
    stackBehind = 2,
    overlappingRow = 3,
    tightRow = 4,
    angledCover = 5,
    arcDown = 6,
    arcUp = 7,
    cubeTurn = 8,
};

// Any raw value outside 0...8 is refused.
std::optional<CarouselViewTransformerType> carouselViewTransformerTypeFromRaw(int raw);
QString carouselViewTransformerTypeName(CarouselViewTransformerType type);

// Gives each visible carousel item a look that depends on its distance from
// the centre: alpha, a flat or 3-D transform, stacking order and, for the
// cube, its centre. The layout calls it for every visible item at every
// scroll step, so it keeps no state between calls.
class CarouselViewTransformer : public QObject {
    Q_OBJECT
public:
    // Perspective entry of every 3-D look: the eye 500 points in front.
    static constexpr double kPerspective = -0.002;

    explicit CarouselViewTransformer(CarouselViewTransformerType type, QObject* parent = nullptr);

    CarouselView* pagerView() const { return m_pagerView; }
    void setPagerView(CarouselView* pager) { m_pagerView = pager; }
    CarouselViewTransformerType type() const { return m_type; }
    double minimumScale() const { return m_minimumScale; }
    void setMinimumScale(double scale) { m_minimumScale = scale; }
    double minimumAlpha() const { return m_minimumAlpha; }
    void setMinimumAlpha(double alpha) { m_minimumAlpha = alpha; }

    // Sets the look from attributes.position (the layout has set position
    // and its own zIndex before).
    virtual void transformAttributes(CarouselViewLayoutAttributes& attributes) const;
    // The spacing between items this look wants; 0 without a pager.
    virtual double preferredInteritemSpacing() const;

    // A 3-D transform about an item's centre, its perspective included, as
    // the 2-D projective transform that paints it (z dropped after the
    // perspective divide).
    static QTransform project(const QMatrix4x4& transform3D);
    // The identity with the perspective entry: the start of every 3-D look.
    static QMatrix4x4 perspectiveIdentity();

private:
    QPointer<CarouselView> m_pagerView;
    CarouselViewTransformerType m_type;
    double m_minimumScale = 0.65;
    double m_minimumAlpha = 0.6;
};
