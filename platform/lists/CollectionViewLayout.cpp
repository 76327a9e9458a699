/*
 * Holds the geometry helpers of LayoutAttributes, the default behaviour of CollectionViewLayout
 * and the FlowLayout that places items in lines. FlowLayout::prepare() computes one frame per item
 * and caches it per section in m_frames, together with the content size.
 * layoutAttributesForElements() and layoutAttributesForItem() only read that cache, so they return
 * nothing until prepare() has run with a view attached. Each FlowLayout setter calls
 * invalidateLayout(), which passes the request to the attached view so that prepare() runs again
 * before the next query.
 */
#include "platform/lists/CollectionViewLayout.h"

#include <algorithm>

#include "platform/lists/CollectionView.h"

namespace {
// Overlap with a positive area; an item that only touches the edge of the
// visible rectangle needs no cell. Unlike QRectF::intersects, an item of zero
// width or height strictly inside still counts.
bool meets(const QRectF& a, const QRectF& b)
{
    // Strict comparisons on all four sides. A frame spanning x 0 to 50 does not meet a rectangle
    // that starts at x 50, because 50 < 50 is false.
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}
} // namespace

void LayoutAttributes::setSize(const QSizeF& size)
{
    // The size changes about the centre: frame (0, 0, 100, 100) resized to 50 x 50 becomes (25,
    // 25, 50, 50).
    const QPointF centre = frame.center();
    frame.setSize(size);
    frame.moveCenter(centre);
}

QTransform LayoutAttributes::contentTransform() const
{
    if (!transform || transform->isIdentity())
        return QTransform();
    // QTransform products apply the left factor first. A point is moved so the centre sits at the
    // origin, transformed, then moved back. For a 180-degree rotation about centre (50, 50), (0,
    // 0) goes to (-50, -50), then to (50, 50), then to (100, 100).
    const QPointF centre = frame.center();
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * *transform
        * QTransform::fromTranslate(centre.x(), centre.y());
}

QRectF LayoutAttributes::visualBounds() const
{
    if (!transform || transform->isIdentity())
        return frame;
    // mapRect returns the bounding box of the four transformed corners, so a rotated item covers
    // more than its frame.
    return contentTransform().mapRect(frame);
}

bool LayoutAttributes::containsContentPoint(const QPointF& point) const
{
    // Half-open, so a point on the edge two neighbours share belongs to one of them.
    auto inside = [this](const QPointF& p) {
        return p.x() >= frame.left() && p.x() < frame.right() && p.y() >= frame.top() && p.y() < frame.bottom();
    };
    if (!transform || transform->isIdentity())
        return inside(point);
    // A transform that cannot be inverted, such as a zero scale, collapses the item, so no point
    // ever hits it.
    bool invertible = false;
    const QTransform inverse = contentTransform().inverted(&invertible);
    return invertible && inside(inverse.map(point));
}

CollectionViewLayout::CollectionViewLayout(QObject* parent)
    : QObject(parent)
{
}

CollectionViewLayout::~CollectionViewLayout() = default;

std::optional<LayoutAttributes> CollectionViewLayout::layoutAttributesForItem(const IndexPath& indexPath) const
{
    // The content rectangle is grown by one point on each side so that items lying on its border,
    // including empty ones, still meet it. The search is linear in the number of items and returns
    // the first match.
    const QRectF everything = QRectF(QPointF(0, 0), contentSize()).adjusted(-1, -1, 1, 1);
    for (const LayoutAttributes& attributes : layoutAttributesForElements(everything))
        if (attributes.indexPath == indexPath)
            return attributes;
    return std::nullopt;
}

QPointF CollectionViewLayout::targetContentOffset(const QPointF& proposed, const QPointF& velocity) const
{
    Q_UNUSED(velocity);
    return proposed;
}

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const
{
    // Only the size is compared, so a scroll step that moves the visible rectangle's origin
    // without resizing it never asks for a new prepare().
    return newBounds.size() != m_preparedBoundsSize;
}

void CollectionViewLayout::invalidateLayout()
{
    // Does nothing while no view is attached; m_collectionView is a QPointer, so it also reads
    // null once the view has been destroyed.
    if (m_collectionView)
        m_collectionView->layoutDidInvalidate();
}

FlowLayout::FlowLayout(QObject* parent)
    : CollectionViewLayout(parent)
{
}

void FlowLayout::setScrollDirection(ScrollDirection direction)
{
    m_scrollDirection = direction;
    // Each setter invalidates even when the new value equals the old one.
    invalidateLayout();
}

void FlowLayout::setItemSize(const QSizeF& size)
{
    m_itemSize = size;
    invalidateLayout();
}

void FlowLayout::setMinimumLineSpacing(double spacing)
{
    m_minimumLineSpacing = spacing;
    invalidateLayout();
}

void FlowLayout::setMinimumInteritemSpacing(double spacing)
{
    m_minimumInteritemSpacing = spacing;
    invalidateLayout();
}

void FlowLayout::setSectionInset(const QMarginsF& inset)
{
    m_sectionInset = inset;
    invalidateLayout();
}

void FlowLayout::prepare()
{
    // Clearing first means that a layout with no view reports an empty content size and no frames.
    m_frames.clear();
    m_contentSize = QSizeF();
    CollectionView* view = collectionView();
    if (!view)
        return;
    // A delegate that is not a CollectionViewDelegateFlowLayout leaves every size and spacing to
    // the layout's properties.
    auto* flowDelegate = dynamic_cast<CollectionViewDelegateFlowLayout*>(view->delegate());
    const bool vertical = m_scrollDirection == ScrollDirection::Vertical;
    const QSizeF viewSize = view->viewportSize();
    // The content is exactly as wide as the viewport (as tall, when horizontal); only the along
    // extent grows with the items.
    const double crossExtent = vertical ? viewSize.width() : viewSize.height();
    // "along" runs with the scroll direction, "cross" along a line.
    auto alongOf = [vertical](const QSizeF& size) { return vertical ? size.height() : size.width(); };
    auto crossOf = [vertical](const QSizeF& size) { return vertical ? size.width() : size.height(); };

    double along = 0;
    const int sections = view->numberOfSections();
    m_frames.resize(sections);
    for (int section = 0; section < sections; ++section) {
        QMarginsF inset = m_sectionInset;
        double lineSpacing = m_minimumLineSpacing;
        double itemSpacing = m_minimumInteritemSpacing;
        if (flowDelegate) {
            inset = flowDelegate->insetForSectionAt(view, this, section).value_or(inset);
            lineSpacing = flowDelegate->minimumLineSpacingForSectionAt(view, this, section).value_or(lineSpacing);
            itemSpacing = flowDelegate->minimumInteritemSpacingForSectionAt(view, this, section).value_or(itemSpacing);
        }
        const double crossStart = vertical ? inset.left() : inset.top();
        // If the insets exceed the viewport, available goes negative and every line still takes
        // its first item, so each item gets a line of its own.
        const double available = crossExtent - crossStart - (vertical ? inset.right() : inset.bottom());

        const int count = view->numberOfItemsInSection(section);
        QVector<QSizeF> sizes(count);
        for (int item = 0; item < count; ++item) {
            QSizeF size = m_itemSize;
            if (flowDelegate)
                size = flowDelegate->sizeForItemAt(view, this, IndexPath{section, item}).value_or(size);
            // Negative widths and heights are clamped to zero.
            sizes[item] = QSizeF(std::max(0.0, size.width()), std::max(0.0, size.height()));
        }

        QVector<QRectF>& frames = m_frames[section];
        frames.resize(count);
        // along runs on across sections, so each section starts below (or after) the previous one.
        along += vertical ? inset.top() : inset.left();
        bool firstLine = true;
        int first = 0;
        while (first < count) {
            // Fill the line greedily at the minimum spacing.
            int end = first + 1;
            double used = crossOf(sizes[first]);
            // The first item always enters the line, even when it is wider than available. The
            // 1e-6 absorbs rounding. With available 320, items 100 wide and spacing 10, the
            // running totals are 100, 210, 320: three items fit and a fourth would reach 430.
            while (end < count && used + itemSpacing + crossOf(sizes[end]) <= available + 1e-6) {
                used += itemSpacing + crossOf(sizes[end]);
                ++end;
            }
            const int inLine = end - first;
            double thickness = 0;
            double itemsExtent = 0;
            for (int item = first; item < end; ++item) {
                thickness = std::max(thickness, alongOf(sizes[item]));
                itemsExtent += crossOf(sizes[item]);
            }
            if (!firstLine)
                along += lineSpacing;
            // Spare space is shared out between the items. In the example, 320 - 300 over 2 gaps
            // gives 10; with available 330 it gives 15. Because the line was filled at the minimum
            // spacing, the result is never below itemSpacing apart from the 1e-6 tolerance.
            const double spacing = inLine > 1 ? (available - itemsExtent) / (inLine - 1) : 0;
            double cross = crossStart;
            // A lone narrow item is centred. A lone item wider than available starts at crossStart
            // and overflows past the far inset.
            if (inLine == 1 && itemsExtent < available)
                cross += (available - itemsExtent) / 2;
            for (int item = first; item < end; ++item) {
                const QSizeF& size = sizes[item];
                // Items shorter than the line's thickest item are centred along it.
                const double position = along + (thickness - alongOf(size)) / 2;
                frames[item] = vertical ? QRectF(QPointF(cross, position), size)
                                        : QRectF(QPointF(position, cross), size);
                cross += crossOf(size) + spacing;
            }
            along += thickness;
            firstLine = false;
            first = end;
        }
        // An empty section still adds both its leading and its trailing inset.
        along += vertical ? inset.bottom() : inset.right();
    }
    m_contentSize = vertical ? QSizeF(crossExtent, along) : QSizeF(along, crossExtent);
}

QList<LayoutAttributes> FlowLayout::layoutAttributesForElements(const QRectF& rect) const
{
    QList<LayoutAttributes> result;
    // Scans every item in index path order. Apart from indexPath and frame, each result keeps the
    // default attributes.
    for (int section = 0; section < m_frames.size(); ++section) {
        const QVector<QRectF>& frames = m_frames[section];
        for (int item = 0; item < frames.size(); ++item) {
            if (!meets(frames[item], rect))
                continue;
            LayoutAttributes attributes;
            attributes.indexPath = IndexPath{section, item};
            attributes.frame = frames[item];
            result.append(attributes);
        }
    }
    return result;
}

std::optional<LayoutAttributes> FlowLayout::layoutAttributesForItem(const IndexPath& indexPath) const
{
    // Out-of-range paths, and any path before prepare() has filled m_frames, give nullopt.
    if (indexPath.section < 0 || indexPath.section >= m_frames.size())
        return std::nullopt;
    const QVector<QRectF>& frames = m_frames[indexPath.section];
    if (indexPath.item < 0 || indexPath.item >= frames.size())
        return std::nullopt;
    LayoutAttributes attributes;
    attributes.indexPath = indexPath;
    attributes.frame = frames[indexPath.item];
    return attributes;
}
