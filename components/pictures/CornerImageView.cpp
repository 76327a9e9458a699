#include "components/pictures/CornerImageView.h"

#include <QResizeEvent>

CornerImageView::CornerImageView(QWidget* parent)
    : ImageView(parent)
{
    setContentMode(ContentMode::AspectFit);
    // Every new picture, set here or arriving from an address, gets its mask.
    connect(this, &ImageView::imageChanged, this, [this] { applyRoundedImageMask(this, kCornerRadius); });
}

CornerImageView::CornerImageView(const QImage& image, QWidget* parent)
    : CornerImageView(parent)
{
    setImage(image);
}

void CornerImageView::resizeEvent(QResizeEvent* event)
{
    ImageView::resizeEvent(event);
    // The picture's rectangle moves with the view's size; a mask kept from
    // an earlier size would cut the picture (views are often given their
    // picture before their final size).
    if (!image().isNull())
        applyRoundedImageMask(this, kCornerRadius);
}
