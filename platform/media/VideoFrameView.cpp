/*
 * Keeps only the newest video frame and converts it to an image when painted, then draws that
 * image centred and aspect-fit over the background.
 */
#include "platform/media/VideoFrameView.h"

#include <QPainter>

VideoFrameView::VideoFrameView(QWidget* parent)
    : QWidget(parent)
{
    // paintEvent fills every pixel itself, so Qt need not clear the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoFrameView::~VideoFrameView() = default;

void VideoFrameView::showFrame(const QVideoFrame& frame)
{
    m_frame = frame;
    m_frameConverted = false;
    // Only valid frames count, though an invalid one still replaces the picture.
    if (frame.isValid())
        ++m_frameCount;
    update();
}

QImage VideoFrameView::currentImage()
{
    if (!m_frameConverted) {
        m_frameConverted = true;
        m_image = m_frame.isValid() ? m_frame.toImage() : QImage();
        // The frame's memory goes back to the decoder.
        m_frame = QVideoFrame();
    }
    return m_image;
}

void VideoFrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Black bars, unless the screen gave the view a background of its own.
    painter.fillRect(rect(), autoFillBackground() ? palette().color(QPalette::Window) : QColor(Qt::black));
    const QImage image = currentImage();
    if (image.isNull())
        return;
    // A 1920x1080 image in an 800x600 view becomes 800x450, drawn 75 pixels from the top.
    QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}
