#pragma once

#include <QImage>
#include <QVideoFrame>
#include <QWidget>

// Shows a player's pictures inside the widget tree, aspect-fit on black.
// Frames arrive through showFrame(); only the newest is kept, and it is
// turned into an image when it is painted, so a player running faster than
// the screen costs no conversions that are never seen. Being an ordinary
// widget, it lies under sheets, banners and pop-ups like any other view.
class VideoFrameView : public QWidget {
    Q_OBJECT
public:
    explicit VideoFrameView(QWidget* parent = nullptr);
    ~VideoFrameView() override;

    void showFrame(const QVideoFrame& frame);
    // The picture shown now (null before the first frame).
    QImage currentImage();
    qint64 frameCount() const { return m_frameCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVideoFrame m_frame;
    bool m_frameConverted = true;
    QImage m_image;
    qint64 m_frameCount = 0;
};
