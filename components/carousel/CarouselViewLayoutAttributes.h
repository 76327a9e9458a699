#pragma once

#include <QMatrix4x4>
#include <optional>

#include "platform/lists/CollectionViewLayout.h"

// The attributes of one carousel item: the platform's, plus how far the item
// is from the centre of the visible area, in item pitches (negative before
// the centre, positive after it; the right-hand neighbour has about 1).
struct CarouselViewLayoutAttributes : LayoutAttributes {
    double position = 0;
    // The 3-D look before it was projected into `transform`, kept so the
    // turn of an item can be read back; unset for flat looks.
    std::optional<QMatrix4x4> transform3D;

    // A change of position alone must count as a change, so the view applies
    // the attributes again.
    friend bool operator==(const CarouselViewLayoutAttributes& a, const CarouselViewLayoutAttributes& b)
    {
        return a.indexPath == b.indexPath && a.frame == b.frame && a.alpha == b.alpha && a.zIndex == b.zIndex
            && a.transform == b.transform && a.hidden == b.hidden && a.position == b.position;
    }
};
