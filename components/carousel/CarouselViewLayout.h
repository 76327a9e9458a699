#pragma once

#include <QPointer>
#include <QSizeF>

#include "components/carousel/CarouselViewLayoutAttributes.h"
#include "platform/base/NotificationCenter.h"
#include "platform/lists/CollectionViewLayout.h"

class CarouselView;
class CarouselViewTransformer;

// Places the carousel's items in one row (horizontal) or one column
// (vertical), all the same size, the current item centred; sizes the content
// for every section of an endless pager; hands each visible item to the
// pager's transformer with its signed distance from the centre; and chooses
// where a drag comes to rest so scrolling always stops on a whole item.
//
// It belongs to one pager, found as the parent of its collection view's
// parent (the pager's content view sits in between). Without that chain the
// pager-dependent steps do nothing.
class CarouselViewLayout : public CollectionViewLayout {
    Q_OBJECT
public:
    // Posted when the device turns; a window resize stands for it too.
    static inline const QString deviceOrientationDidChangeNotification = QStringLiteral(
        "DeviceOrientationDidChangeNotification");

    explicit CarouselViewLayout(QObject* parent = nullptr);
    ~CarouselViewLayout() override;

    QSizeF contentSize() const override { return m_contentSize; }
    double leadingSpacing() const { return m_leadingSpacing; }
    // The item pitch: extent along the axis plus the spacing in use.
    double itemSpacing() const { return m_itemSpacing; }
    bool needsReprepare() const { return m_needsReprepare; }
    void setNeedsReprepare(bool needs) { m_needsReprepare = needs; }
    int scrollDirection() const { return m_scrollDirection; }
    QSizeF collectionViewSize() const { return m_collectionViewSize; }
    int numberOfSections() const { return m_numberOfSections; }
    int numberOfItems() const { return m_numberOfItems; }
    double actualInteritemSpacing() const { return m_actualInteritemSpacing; }
    QSizeF actualItemSize() const { return m_actualItemSize; }

    void prepare() override;
    QList<LayoutAttributes> layoutAttributesForElements(const QRectF& rect) const override;
    std::optional<LayoutAttributes> layoutAttributesForItem(const IndexPath& indexPath) const override;
    QPointF targetContentOffset(const QPointF& proposed, const QPointF& velocity) const override;
    // Every scroll step re-runs the transformer for the visible items.
    bool shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const override;

    // The same attributes with their position and look, for the carousel.
    QList<CarouselViewLayoutAttributes> carouselAttributesForElements(const QRectF& rect) const;
    CarouselViewLayoutAttributes carouselAttributesForItem(const IndexPath& indexPath) const;

    // The offset that centres the item.
    QPointF contentOffsetForIndexPath(const IndexPath& indexPath) const;
    QRectF itemFrame(const IndexPath& indexPath) const;
    void didReceiveNotification();
    void recenterOnCurrentIndex();
    void applyTransformer(CarouselViewLayoutAttributes& attributes, const CarouselViewTransformer* transformer) const;

    // The pager this layout serves, or nullptr.
    CarouselView* pagerView() const;

private:
    bool isHorizontal() const { return m_scrollDirection == 0; }
    // The collection view's frame size, along and across the scroll axis.
    QSizeF frameSize() const;

    QSizeF m_contentSize;
    double m_leadingSpacing = 0;
    double m_itemSpacing = 0;
    bool m_needsReprepare = true;
    int m_scrollDirection = 0;
    QSizeF m_collectionViewSize;
    int m_numberOfSections = 1;
    int m_numberOfItems = 0;
    double m_actualInteritemSpacing = 0;
    QSizeF m_actualItemSize;
    NotificationCenter::Token m_orientationToken = 0;
};
