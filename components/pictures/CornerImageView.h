#pragma once

#include "components/pictures/ImageView.h"

// An image view that shows its picture aspect-fit with rounded corners
// (radius 15) around the rectangle the picture really covers, rather than
// around the view's own corners.
class CornerImageView : public ImageView {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 15;

    explicit CornerImageView(QWidget* parent = nullptr);
    explicit CornerImageView(const QImage& image, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};
