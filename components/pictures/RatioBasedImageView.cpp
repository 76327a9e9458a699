/*
 * Keeps the view's width-to-height ratio equal to its picture's, clamped between a minimum and a
 * maximum ratio. updateAspectRatioConstraint runs on every imageChanged and on each ratio setter.
 * It recomputes the ratio and sets height-for-width in the size policy, so a parent layout derives
 * the height from the width. A view outside any parent layout instead gets its width resized to
 * follow its height.
 */
#include "components/pictures/RatioBasedImageView.h"

#include <QLayout>
#include <QResizeEvent>
#include <cmath>

RatioBasedImageView::RatioBasedImageView(QWidget* parent)
    : ImageView(parent)
{
    connect(this, &ImageView::imageChanged, this, &RatioBasedImageView::updateAspectRatioConstraint);
    // Run once at construction so the size policy matches the no-picture state before any image
    // arrives.
    updateAspectRatioConstraint();
}

RatioBasedImageView::RatioBasedImageView(const QImage& image, QWidget* parent)
    : RatioBasedImageView(parent)
{
    setImage(image);
}

void RatioBasedImageView::setMaxAspectRatio(double ratio)
{
    m_maxAspectRatio = ratio;
    updateAspectRatioConstraint();
}

void RatioBasedImageView::setMinAspectRatio(double ratio)
{
    m_minAspectRatio = ratio;
    updateAspectRatioConstraint();
}

std::optional<double> RatioBasedImageView::clampedAspectRatio(const QSizeF& imageSize, double minRatio, double maxRatio)
{
    // A zero height gives no ratio, so no constraint.
    if (imageSize.height() == 0)
        return std::nullopt;
    double ratio = imageSize.width() / imageSize.height();
    // The minimum is applied before the maximum, so when the minimum exceeds the maximum the
    // maximum wins. A 4000x1000 picture (ratio 4) with a maximum of 3 gets 3.
    if (ratio < minRatio)
        ratio = minRatio;
    if (ratio > maxRatio)
        ratio = maxRatio;
    return ratio;
}

void RatioBasedImageView::updateAspectRatioConstraint()
{
    m_aspectRatioConstraint.reset();
    if (!image().isNull())
        m_aspectRatioConstraint = clampedAspectRatio(image().deviceIndependentSize(), m_minAspectRatio,
                                                     m_maxAspectRatio);

    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(hasHeightForWidth());
    setSizePolicy(policy);
    updateGeometry();
    followHeight();
}

bool RatioBasedImageView::isLaidOutByParent() const
{
    const QWidget* parent = parentWidget();
    // A widget inside its parent's layout is sized by that layout; following the height as well
    // would fight it.
    return parent && parent->layout() && parent->layout()->indexOf(const_cast<RatioBasedImageView*>(this)) >= 0;
}

void RatioBasedImageView::followHeight()
{
    if (!m_aspectRatioConstraint || isLaidOutByParent())
        return;
    // Width from height: a height of 200 at ratio 1.5 gives a width of 300.
    const int wanted = int(std::lround(height() * *m_aspectRatioConstraint));
    if (wanted != width())
        resize(wanted, height());
}

bool RatioBasedImageView::hasHeightForWidth() const
{
    return m_aspectRatioConstraint.has_value() && *m_aspectRatioConstraint > 0;
}

int RatioBasedImageView::heightForWidth(int width) const
{
    if (!hasHeightForWidth())
        return -1;
    // Height 200 for a width of 300 at ratio 1.5.
    return int(std::lround(width / *m_aspectRatioConstraint));
}

QSize RatioBasedImageView::sizeHint() const
{
    const QSize own = ImageView::sizeHint();
    if (!m_aspectRatioConstraint || own.isEmpty())
        return own;
    // Keeps the picture's natural height and takes the width from the clamped ratio.
    return QSize(int(std::lround(own.height() * *m_aspectRatioConstraint)), own.height());
}

void RatioBasedImageView::resizeEvent(QResizeEvent* event)
{
    ImageView::resizeEvent(event);
    // Only a height change triggers this. followHeight changes only the width, so its own resize
    // does not trigger it again.
    if (event->oldSize().height() != event->size().height())
        followHeight();
}
