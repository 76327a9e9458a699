/*
 * Configures the carousel's collection view to scroll freely, without indicators, and keeps its
 * stored content inset at zero.
 */
#include "components/carousel/CarouselCollectionView.h"

CarouselCollectionView::CarouselCollectionView(CollectionViewLayout* layout, QWidget* parent)
    : CollectionView(layout, parent)
{
    setDecelerationRate(DecelerationRateFast);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setPagingEnabled(false);
}

void CarouselCollectionView::setContentInset(const QMarginsF& insets)
{
    // Every requested inset is dropped. Only a positive top value shifts the offset, without
    // animation.
    m_contentInset = QMarginsF();
    if (insets.top() > 0) {
        const QPointF offset = contentOffset();
        setContentOffset(QPointF(offset.x(), offset.y() + insets.top()), false);
    }
}
