/*
 * Shows one still or animated picture scaled by a content mode, and fetches pictures from
 * addresses through the shared ImageLoader. Each call that replaces the content (setImage,
 * setAnimatedImage, loadImageWithCompletion) first runs cancelLoad, whose generation bump makes
 * any late loader answer find a stale generation and be dropped. showImage is the one place
 * m_image changes. paintEvent asks imageRect where to draw and scaledPixmap for a pixmap cached by
 * image cache key and device-pixel size, so repaints at an unchanged size do no scaling. An
 * animation advances by a repeating timer calling showFrame.
 */
#include "components/pictures/ImageView.h"

#include <QPainter>
#include <QResizeEvent>
#include <cmath>

#include "components/base/ViewExtensions.h"
#include "components/pictures/ImageLoader.h"
#include "platform/base/MainQueue.h"

QRectF aspectFitRect(const QSizeF& imageSize, const QRectF& bounds)
{
    const double width = bounds.width();
    const double height = bounds.height();
    // An empty picture size or a collapsed view has no aspect to keep, so the whole bounds come
    // back; this also avoids dividing by a zero height.
    if (imageSize.isEmpty() || width <= 0 || height <= 0)
        return bounds;
    const double aspect = imageSize.width() / imageSize.height();
    if (aspect < width / height) {
        // Relatively taller than the view: full height, centred across.
        const double fitted = aspect * height;
        return QRectF(bounds.x() + (width - fitted) / 2, bounds.y(), fitted, height);
    }
    // Relatively wider, or the same shape: full width, centred down. A 200x100 picture in 100x100
    // bounds has aspect 2, not below 1, so fitted = 100 / 2 = 50 and the rect is (0, 25, 100, 50).
    const double fitted = width / aspect;
    return QRectF(bounds.x(), bounds.y() + (height - fitted) / 2, width, fitted);
}

QImage smoothlyScaled(const QImage& image, const QSize& size, Qt::AspectRatioMode mode)
{
    const bool palette = image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono
        || image.format() == QImage::Format_MonoLSB;
    // Alpha is kept in the 32-bit copy only when the palette picture has it; other formats are
    // scaled as they are.
    const QImage source = palette
        ? image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
        : image;
    return source.scaled(size, mode, Qt::SmoothTransformation);
}

ImageView::ImageView(QWidget* parent)
    : QWidget(parent)
{
}

ImageView::~ImageView()
{
    cancelLoad();
}

void ImageView::setImage(const QImage& image)
{
    cancelLoad();
    m_address.clear();
    stopAnimation();
    showImage(image);
}

void ImageView::setImage(const QPixmap& pixmap)
{
    setImage(pixmap.toImage());
}

void ImageView::showImage(const QImage& image)
{
    // A null image always goes through, so clearing the view emits imageChanged even when it
    // already showed nothing.
    if (m_image.cacheKey() == image.cacheKey() && !image.isNull())
        return;
    m_image = image;
    updateGeometry();
    update();
    emit imageChanged();
}

void ImageView::cancelLoad()
{
    // Bumped even with no ticket: any completion closure still held by the loader compares against
    // this and does nothing.
    ++m_generation;
    if (m_ticket) {
        ImageLoader::shared().cancel(m_ticket);
        m_ticket = 0;
    }
}

void ImageView::setAnimatedImage(const AnimatedImage& animated)
{
    cancelLoad();
    m_address.clear();
    stopAnimation();
    if (animated.isEmpty()) {
        showImage({});
        return;
    }
    m_animation = animated;
    m_frame = 0;
    showImage(m_animation.imageAt(0));
    // A single frame or a non-positive duration shows frame 0 still, with no timer.
    if (m_animation.stepCount() < 2 || m_animation.duration <= 0)
        return;
    m_frameTimer = new RepeatingTimer(this);
    // Each step gets an equal share: a duration of 1000 over 10 steps gives 100 per frame, in the
    // duration's units. The lambda wraps with modulo, so after the last frame it returns to frame
    // 0.
    const double interval = m_animation.duration / double(m_animation.stepCount());
    m_frameTimer->start(interval, [this] { showFrame((m_frame + 1) % int(m_animation.stepCount())); });
}

bool ImageView::isAnimating() const
{
    return m_frameTimer && m_frameTimer->isActive();
}

void ImageView::stopAnimation()
{
    if (m_frameTimer) {
        m_frameTimer->stop();
        m_frameTimer->deleteLater();
        m_frameTimer = nullptr;
    }
    m_animation = {};
    m_frame = 0;
}

void ImageView::showFrame(int index)
{
    if (index < 0 || index >= m_animation.stepCount())
        return;
    m_frame = index;
    showImage(m_animation.imageAt(index));
}

void ImageView::setContentMode(ContentMode mode)
{
    if (m_contentMode == mode)
        return;
    m_contentMode = mode;
    // Forgets the cached scaled size so the next paint rebuilds the pixmap.
    m_scaledFor = {};
    update();
}

void ImageView::loadImage(const QString& address, std::optional<QImage> placeholder)
{
    loadImageWithCompletion(address, std::move(placeholder), {});
}

void ImageView::loadImageWithCompletion(const QString& address, std::optional<QImage> placeholder,
                                        std::function<void(const QImage&)> completion)
{
    cancelLoad();
    stopAnimation();
    m_address = address;
    // The address is stored even when it turns out not to be loadable, so address() reports what
    // was asked for.
    showImage(placeholder.value_or(QImage()));
    const std::optional<QUrl> url = ImageLoader::addressFromText(address);
    if (!url)
        return;
    // Each load owns the view until the next one; an answer for an older
    // address (a reused cell) is dropped.
    const quint64 generation = m_generation;
    // The loader may run this completion before returning (picture already in memory) and then
    // return 0. Passing this as context means no answer reaches a destroyed view.
    quint64 ticket = ImageLoader::shared().loadImage(*url, this, [this, generation, completion](const QImage& image) {
        if (generation != m_generation)
            return;
        // Cleared on failure too, so isLoading turns false once any answer arrives.
        m_ticket = 0;
        if (image.isNull())
            return; // a failed load leaves the placeholder
        showImage(image);
        if (completion)
            completion(image);
    });
    // A completion run at once may itself start a newer load; the check keeps this ticket from
    // overwriting that load's ticket.
    if (generation == m_generation)
        m_ticket = ticket;
}

void ImageView::setMaskPath(const QPainterPath& path)
{
    m_maskPath = path;
    m_hasMask = true;
    update();
}

void ImageView::clearMaskPath()
{
    m_maskPath = {};
    m_hasMask = false;
    update();
}

QRectF ImageView::imageRect() const
{
    const QRectF bounds(rect());
    if (m_image.isNull())
        return bounds;
    // Device-independent size divides by the picture's pixel ratio, so a 2x picture is laid out at
    // half its pixel size.
    const QSizeF size = m_image.deviceIndependentSize();
    switch (m_contentMode) {
    case ContentMode::ScaleToFill:
        return bounds;
    case ContentMode::AspectFit:
        return aspectFitRect(size, bounds);
    case ContentMode::AspectFill: {
        if (size.isEmpty())
            return bounds;
        // The larger of the two scales makes both sides cover: 200x100 in 100x100 gives scales 0.5
        // and 1, so 1, and a 200x100 rect starting at x = -50. The overflow is clipped when
        // painting.
        const double scale = std::max(bounds.width() / size.width(), bounds.height() / size.height());
        const QSizeF filled = size * scale;
        return QRectF(bounds.center().x() - filled.width() / 2, bounds.center().y() - filled.height() / 2,
                      filled.width(), filled.height());
    }
    // Natural size, centred; it may overflow the view or leave margins.
    case ContentMode::Center:
        return QRectF(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
                      size.height());
    }
    return bounds;
}

QSize ImageView::sizeHint() const
{
    if (m_image.isNull())
        return QSize(0, 0);
    return m_image.deviceIndependentSize().toSize();
}

// Scaling a large picture on every paint would cost a frame; the picture is
// scaled once per size and kept.
const QPixmap& ImageView::scaledPixmap(const QRectF& target, qreal dpr)
{
    // Pixel size rounds up, with at least 1 per side: 100.4 x 50 at ratio 2 gives 201 x 100.
    const QSize pixels(std::max(1, int(std::ceil(target.width() * dpr))),
                       std::max(1, int(std::ceil(target.height() * dpr))));
    if (m_scaledKey != m_image.cacheKey() || m_scaledFor != pixels) {
        const QImage scaled = m_image.size() == pixels ? m_image : smoothlyScaled(m_image, pixels);
        m_scaled = QPixmap::fromImage(scaled);
        // Ratio 1 because drawing passes an explicit source rect in pixels mapped onto the logical
        // target.
        m_scaled.setDevicePixelRatio(1);
        m_scaledFor = pixels;
        m_scaledKey = m_image.cacheKey();
    }
    return m_scaled;
}

void ImageView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    const QRectF target = imageRect();
    if (target.isEmpty())
        return;
    const QPixmap& pixmap = scaledPixmap(target, devicePixelRatioF());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_hasMask) {
        // The brush transform carries pixmap pixels onto the target rect, so the mask path is
        // filled with the picture exactly where it would be drawn; intersecting with the view rect
        // keeps the fill inside the widget.
        QBrush brush(pixmap);
        QTransform placement;
        placement.translate(target.x(), target.y());
        placement.scale(target.width() / pixmap.width(), target.height() / pixmap.height());
        brush.setTransform(placement);
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        QPainterPath visible;
        visible.addRect(QRectF(rect()));
        painter.drawPath(m_maskPath.intersected(visible));
        return;
    }
    // AspectFill and Center can reach outside the view; the clip keeps them inside.
    painter.setClipRect(rect());
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

void ImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The next paint recomputes imageRect, and scaledPixmap rescales once the pixel size differs.
    update();
}

void applyRoundedImageMask(ImageView* imageView, double cornerRadius)
{
    if (!imageView || imageView->image().isNull())
        return;
    // Uses the aspect-fit rect whatever the content mode. The path is built from the current size
    // and picture; nothing here rebuilds it after a resize or a new picture.
    const QRectF pictureRect = aspectFitRect(imageView->image().deviceIndependentSize(), QRectF(imageView->rect()));
    imageView->setMaskPath(ViewStyle::roundedPath(pictureRect, cornerRadius, ViewStyle::AllCorners));
}
