/*
 * Lays out the carousel's items in one row or column and decides where scrolling comes to rest.
 * prepare() reads item count, sections, item size, spacing and scroll direction from the pager two
 * parents above the collection view. From these it derives the leading inset, the item pitch and
 * the content size, then recentres on the current item. itemFrame and contentOffsetForIndexPath
 * turn an index path into a place along the axis using only those cached values, so they are only
 * meaningful after prepare has run. carouselAttributesForElements walks the items in a rect and
 * lets applyTransformer hand each one to the pager's transformer, and targetContentOffset snaps a
 * drag's resting point to a multiple of the pitch.
 */
#include "components/carousel/CarouselViewLayout.h"

#include <algorithm>
#include <cmath>

#include "components/carousel/CarouselView.h"
#include "components/carousel/CarouselViewTransformer.h"
#include "platform/lists/CollectionView.h"

namespace {

// A flick slower than this (points per millisecond) just settles on the
// nearest item.
constexpr double kFlickVelocity = 0.3;
// In automatic mode the natural resting point needs this much of a pitch past
// an item boundary before the next item is chosen.
constexpr double kAutomaticBias = 0.35;

// Snaps a position measured in pitches to a whole item: 2.4 gives 2, 2.5 gives 3 and -2.5 gives
// -3.
double nearest(double value)
{
    // Halves away from zero.
    return std::round(value);
}

} // namespace

CarouselViewLayout::CarouselViewLayout(QObject* parent)
    : CollectionViewLayout(parent)
{
    // The observer lambda captures this, so the destructor must remove it with the stored token
    // before the layout goes away.
    m_orientationToken = NotificationCenter::defaultCenter().addObserver(
        deviceOrientationDidChangeNotification, this, [this](QObject*) { didReceiveNotification(); });
}

CarouselViewLayout::~CarouselViewLayout()
{
    NotificationCenter::defaultCenter().removeObserver(m_orientationToken);
}

// Returns nullptr when the collection view is missing or has no parent, or when its grandparent is
// not a CarouselView; every pager-dependent method then returns early.
CarouselView* CarouselViewLayout::pagerView() const
{
    CollectionView* view = collectionView();
    if (!view || !view->parentWidget())
        return nullptr;
    return qobject_cast<CarouselView*>(view->parentWidget()->parentWidget());
}

QSizeF CarouselViewLayout::frameSize() const
{
    CollectionView* view = collectionView();
    return view ? view->viewportSize() : QSizeF();
}

void CarouselViewLayout::prepare()
{
    CollectionView* view = collectionView();
    CarouselView* pager = pagerView();
    if (!view || !pager)
        return;
    const QSizeF frame = frameSize();
    // Recomputes only on the first call (m_needsReprepare starts true), after
    // setNeedsReprepare(true), or when the viewport size changed; otherwise the cached geometry
    // stands and the offset is left alone.
    if (!m_needsReprepare && m_collectionViewSize == frame)
        return;
    m_needsReprepare = false;
    m_collectionViewSize = frame;

    m_numberOfSections = pager->numberOfSections(view);
    m_numberOfItems = pager->numberOfItems();
    // With the automatic size each item fills the viewport, so the leading spacing computed below
    // is 0.
    m_actualItemSize = pager->itemSize() == CarouselView::automaticItemSize ? frame : pager->itemSize();
    // A transformer's preferred spacing replaces the pager's own, and it may be negative so that
    // items overlap.
    m_actualInteritemSpacing = pager->transformer() ? pager->transformer()->preferredInteritemSpacing()
                                                    : pager->interitemSpacing();
    // isHorizontal treats the raw value 0 as horizontal, so the enum's raw value decides the axis.
    m_scrollDirection = int(pager->scrollDirection());

    const double frameAlong = isHorizontal() ? frame.width() : frame.height();
    const double itemAlong = isHorizontal() ? m_actualItemSize.width() : m_actualItemSize.height();
    // Half the spare room along the axis, so the first and last items can sit centred. Example:
    // frame 375 wide and item 300 wide give 37.5; with spacing 10 the pitch on the next line is
    // 310.
    m_leadingSpacing = (frameAlong - itemAlong) * 0.5;
    m_itemSpacing = itemAlong + m_actualInteritemSpacing;

    const double total = double(m_numberOfItems) * double(m_numberOfSections);
    // Leading space at both ends, N-1 gaps and N items over all sections. Example with the numbers
    // above and 3 items in one section: 75 + 20 + 900 = 995.
    const double along = m_leadingSpacing * 2 + m_actualInteritemSpacing * (total - 1) + itemAlong * total;
    m_contentSize = isHorizontal() ? QSizeF(along, frame.height()) : QSizeF(frame.width(), along);

    // Every recomputation puts the offset back on the current item, so a resize or reload does not
    // leave the carousel between items.
    recenterOnCurrentIndex();
}

QRectF CarouselViewLayout::itemFrame(const IndexPath& indexPath) const
{
    // Items of all sections are numbered in one run: section 2, item 1 with 5 items per section
    // gives k = 11.
    const double k = double(indexPath.section) * m_numberOfItems + indexPath.item;
    const QSizeF frame = frameSize();
    // Example: leading 37.5, pitch 310 and k = 2 give 657.5; across the axis the item is centred
    // in the frame.
    const double along = m_leadingSpacing + k * m_itemSpacing;
    if (isHorizontal())
        return QRectF(QPointF(along, (frame.height() - m_actualItemSize.height()) * 0.5), m_actualItemSize);
    return QRectF(QPointF((frame.width() - m_actualItemSize.width()) * 0.5, along), m_actualItemSize);
}

QPointF CarouselViewLayout::contentOffsetForIndexPath(const IndexPath& indexPath) const
{
    const QPointF origin = itemFrame(indexPath).topLeft();
    if (!collectionView())
        return origin;
    // The subtracted gap equals the leading spacing, so the result is k times the pitch: k = 2
    // gives 620 with the numbers from prepare.
    const QSizeF frame = frameSize();
    if (isHorizontal())
        return QPointF(origin.x() - (frame.width() * 0.5 - m_actualItemSize.width() * 0.5), 0);
    return QPointF(0, origin.y() - (frame.height() * 0.5 - m_actualItemSize.height() * 0.5));
}

void CarouselViewLayout::recenterOnCurrentIndex()
{
    CollectionView* view = collectionView();
    CarouselView* pager = pagerView();
    if (!view || !pager)
        return;
    // An endless pager starts in the middle section so the same number of sections lie on either
    // side; a finite one uses section 0.
    const IndexPath indexPath{pager->isInfinite() ? m_numberOfSections / 2 : 0, pager->currentIndex()};
    view->setContentOffset(contentOffsetForIndexPath(indexPath), false);
}

void CarouselViewLayout::didReceiveNotification()
{
    CarouselView* pager = pagerView();
    if (!collectionView() || !pager)
        return;
    // Only an automatic item size follows the viewport, so only then does a turn move the current
    // item off centre; the recentre uses the geometry from the last prepare.
    if (pager->itemSize() == CarouselView::automaticItemSize)
        recenterOnCurrentIndex();
}

// Frame and index path only; position stays 0 and no transformer is applied here.
CarouselViewLayoutAttributes CarouselViewLayout::carouselAttributesForItem(const IndexPath& indexPath) const
{
    CarouselViewLayoutAttributes attributes;
    attributes.indexPath = indexPath;
    attributes.frame = itemFrame(indexPath);
    return attributes;
}

// Returned as the platform's LayoutAttributes, so position and transform3D are dropped.
std::optional<LayoutAttributes> CarouselViewLayout::layoutAttributesForItem(const IndexPath& indexPath) const
{
    return carouselAttributesForItem(indexPath);
}

QList<CarouselViewLayoutAttributes> CarouselViewLayout::carouselAttributesForElements(const QRectF& requested) const
{
    QList<CarouselViewLayoutAttributes> result;
    // A non-positive pitch would make the division and the loop step below meaningless, and with
    // no items the modulo would divide by zero.
    if (m_itemSpacing <= 0 || requested.isEmpty() || m_numberOfItems <= 0)
        return result;
    // Clipping to the content keeps the walk inside the items that exist.
    const QRectF rect = requested & QRectF(QPointF(0, 0), m_contentSize);
    if (rect.isEmpty())
        return result;

    const bool horizontal = isHorizontal();
    const double rectMin = horizontal ? rect.left() : rect.top();
    const double rectMax = horizontal ? rect.right() : rect.bottom();
    const double contentAlong = horizontal ? m_contentSize.width() : m_contentSize.height();
    const double itemAlong = horizontal ? m_actualItemSize.width() : m_actualItemSize.height();

    // The first item comes from division, so an endless pager with tens of
    // thousands of items costs no more than a short one.
    const double before = std::max(std::trunc((rectMin - m_leadingSpacing) / m_itemSpacing), 0.0);
    // trunc rounds down for the non-negative values kept here, so an item that starts before
    // rectMin but reaches into the rect is still included. Example: rectMin 700, leading 37.5 and
    // pitch 310 give 2.13, so k starts at 2 with origin 657.5.
    double origin = m_leadingSpacing + before * m_itemSpacing;
    qint64 k = qint64(before);
    // The nearer of the rect's far edge and the origin of the last item, so the walk stops at the
    // final item even when the rect extends further.
    const double limit = std::min(rectMax, contentAlong - itemAlong - m_leadingSpacing);
    const CarouselView* pager = pagerView();
    const CarouselViewTransformer* transformer = pager ? pager->transformer() : nullptr;
    // An item exactly at the limit must not be lost to rounding.
    while (origin - limit <= std::max(2.220446049250313e-14 * std::abs(origin + limit), 5e-324)) {
        // Splits the running index back into section and item, the inverse of the numbering in
        // itemFrame.
        const IndexPath indexPath{int(k / m_numberOfItems), int(k % m_numberOfItems)};
        CarouselViewLayoutAttributes attributes = carouselAttributesForItem(indexPath);
        // The transformer receives the frame, the position and the layout's zIndex, and may
        // overwrite any of them.
        applyTransformer(attributes, transformer);
        result.append(attributes);
        ++k;
        origin += m_itemSpacing;
    }
    return result;
}

QList<LayoutAttributes> CarouselViewLayout::layoutAttributesForElements(const QRectF& rect) const
{
    const QList<CarouselViewLayoutAttributes> carousel = carouselAttributesForElements(rect);
    QList<LayoutAttributes> result;
    result.reserve(carousel.size());
    for (const CarouselViewLayoutAttributes& attributes : carousel)
        result.append(attributes);
    return result;
}

void CarouselViewLayout::applyTransformer(CarouselViewLayoutAttributes& attributes,
                                          const CarouselViewTransformer* transformer) const
{
    CollectionView* view = collectionView();
    if (!view || !transformer)
        return;
    // The item's signed distance from the centre of the collection view's bounds, taken along the
    // scroll axis.
    const QPointF centre = view->bounds().center();
    const double along = isHorizontal() ? attributes.center().x() - centre.x() : attributes.center().y() - centre.y();
    // Example: pitch 310 and an item centre 310 past the bounds centre give position 1; 155 before
    // it gives -0.5.
    attributes.position = along / m_itemSpacing;
    // Nearer items stack higher: with 5 items, position 0 gives 5 and position 1 gives 4, while
    // -0.5 truncates to 0 and also gives 5.
    attributes.zIndex = m_numberOfItems - qint64(std::trunc(attributes.position));
    transformer->transformAttributes(attributes);
}

bool CarouselViewLayout::shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const
{
    Q_UNUSED(newBounds);
    return true;
}

QPointF CarouselViewLayout::targetContentOffset(const QPointF& proposed, const QPointF& velocity) const
{
    CollectionView* view = collectionView();
    CarouselView* pager = pagerView();
    // Without a pager or a positive pitch the proposed point passes through unchanged.
    if (!view || !pager || m_itemSpacing <= 0)
        return proposed;
    const bool horizontal = isHorizontal();
    const double p = horizontal ? proposed.x() : proposed.y();
    const double v = horizontal ? velocity.x() : velocity.y();
    // The current offset, not the proposed one, is the base when stepping a fixed number of items.
    const double c = horizontal ? view->contentOffset().x() : view->contentOffset().y();
    const double s = m_itemSpacing;
    const double bound = (horizontal ? m_contentSize.width() : m_contentSize.height()) - s;

    double target = 0;
    // Zero deceleration distance is the automatic mode: the proposed point decides, and a fast
    // flick adds kAutomaticBias pitches in its direction before rounding. Example: p/s = 2.2 with
    // v = 0.5 gives round(2.55) = 3; with v = 0.1 it gives 2.
    if (pager->decelerationDistance() == 0) {
        if (std::abs(v) >= kFlickVelocity)
            target = nearest(p / s + kAutomaticBias * (v >= 0 ? 1 : -1)) * s;
        else
            target = nearest(p / s) * s;
    } else {
        // Otherwise a flick goes from the current offset to the next boundary plus distance - 1
        // more items. Example: c/s = 2.3 and distance 2 give ceil(3.3) = 4 going forward, or
        // floor(1.3) = 1 going back.
        const double extra = double(pager->decelerationDistance()) - 1;
        // A NaN or infinite velocity falls through to plain rounding of the proposed point.
        if (std::isfinite(v) && v >= kFlickVelocity)
            target = std::ceil(c / s + extra) * s;
        else if (std::isfinite(v) && v <= -kFlickVelocity)
            target = std::floor(c / s - extra) * s;
        else
            target = nearest(p / s) * s;
    }
    // The result is kept between 0 and the content extent minus one pitch; the coordinate across
    // the axis is taken from proposed.
    target = std::min(std::max(target, 0.0), bound);
    return horizontal ? QPointF(target, proposed.y()) : QPointF(proposed.x(), target);
}
