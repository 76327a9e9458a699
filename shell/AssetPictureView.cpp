/*
 * Draws one named bundled picture, asking the asset store for its natural size and for a rendering
 * at the fitted size on every paint.
 */
#include "shell/AssetPictureView.h"

#include <QPainter>

#include "platform/base/Assets.h"

AssetPictureView::AssetPictureView(const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
{
    // Clicks pass through to whatever lies beneath the picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AssetPictureView::setPictureName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    // A new name can bring a new natural size, and so a new size hint for the layout.
    updateGeometry();
    update();
}

QSize AssetPictureView::sizeHint() const
{
    const QSizeF size = m_name.isEmpty() ? QSizeF() : Assets::imageSize(m_name);
    return size.isEmpty() ? QSize(0, 0) : size.toSize();
}

void AssetPictureView::paintEvent(QPaintEvent*)
{
    if (m_name.isEmpty())
        return;
    const QSizeF own = Assets::imageSize(m_name);
    if (own.isEmpty() || width() <= 0 || height() <= 0)
        return;
    const QSizeF fitted = own.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QPixmap picture = Assets::image(m_name, fitted);
    if (picture.isNull())
        return;
    QPainter painter(this);
    // Example: a 200x100 picture in a 300x300 view fits at 300x150 and is drawn from y 75.
    const QPointF origin((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0);
    painter.drawPixmap(QRectF(origin, fitted), picture, QRectF(picture.rect()));
}
