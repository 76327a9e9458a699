#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "components/pictures/GifImage.h"

class RepeatingTimer;

// The rectangle a picture of `imageSize` occupies in `bounds` when it is
// scaled to fit whole (aspect-fit), centred.
QRectF aspectFitRect(const QSizeF& imageSize, const QRectF& bounds);

// `image` scaled smoothly to `size`. QImage::scaled maps a palette picture
// (most bundled drawings) back onto its palette, which leaves lines jagged and
// soft edges gone at one size and not at another; here it is averaged.
QImage smoothlyScaled(const QImage& image, const QSize& size, Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio);

// A view that shows one picture (or an animated one) scaled by its content
// mode, and loads pictures from addresses.
class ImageView : public QWidget {
    Q_OBJECT
public:
    enum class ContentMode { ScaleToFill, AspectFit, AspectFill, Center };

    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    // Shows `image` (a null image shows nothing) and drops any pending
    // load, so a late answer never replaces what was set here.
    void setImage(const QImage& image);
    void setImage(const QPixmap& pixmap);
    QImage image() const { return m_image; }

    void setAnimatedImage(const AnimatedImage& animated);
    bool isAnimating() const;

    void setContentMode(ContentMode mode);
    ContentMode contentMode() const { return m_contentMode; }

    // Shows the placeholder (none: no picture) at once, then the picture at
    // the address when it arrives. An address that is not an http, https or
    // bundled-resource address leaves the placeholder.
    void loadImage(const QString& address, std::optional<QImage> placeholder = std::nullopt);
    // As loadImage; the completion runs once with the picture when one
    // arrives, never on failure and never for an address replaced since.
    void loadImageWithCompletion(const QString& address, std::optional<QImage> placeholder,
                                 std::function<void(const QImage&)> completion);
    // The address of the last load (empty when the image was set directly).
    QString address() const { return m_address; }
    bool isLoading() const { return m_ticket != 0; }

    // Hides everything outside `path` (view coordinates), antialiased.
    void setMaskPath(const QPainterPath& path);
    QPainterPath maskPath() const { return m_maskPath; }
    void clearMaskPath();

    // Where the picture is drawn under the current content mode.
    QRectF imageRect() const;

    QSize sizeHint() const override;

signals:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showImage(const QImage& image);
    void cancelLoad();
    void stopAnimation();
    void showFrame(int index);
    const QPixmap& scaledPixmap(const QRectF& target, qreal dpr);

    QImage m_image;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    QPainterPath m_maskPath;
    bool m_hasMask = false;

    QString m_address;
    quint64 m_ticket = 0;
    quint64 m_generation = 0;

    AnimatedImage m_animation;
    int m_frame = 0;
    RepeatingTimer* m_frameTimer = nullptr;

    QPixmap m_scaled;
    QSize m_scaledFor;
    qint64 m_scaledKey = 0;
};

// Masks the view to the rectangle its picture occupies under aspect-fit,
// with rounded corners. Nothing happens while the view has no picture.
void applyRoundedImageMask(ImageView* imageView, double cornerRadius);
