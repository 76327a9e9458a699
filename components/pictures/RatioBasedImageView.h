#pragma once

#include <optional>

#include "components/pictures/ImageView.h"

// An image view whose width follows its height in its picture's
// proportions, kept between a minimum and a maximum ratio. Inside a layout
// the ratio is offered as height-for-width (the layout gives the width);
// outside one the view sets its own width from its height.
class RatioBasedImageView : public ImageView {
    Q_OBJECT
public:
    explicit RatioBasedImageView(QWidget* parent = nullptr);
    explicit RatioBasedImageView(const QImage& image, QWidget* parent = nullptr);

    double maxAspectRatio() const { return m_maxAspectRatio; }
    void setMaxAspectRatio(double ratio);
    double minAspectRatio() const { return m_minAspectRatio; }
    void setMinAspectRatio(double ratio);

    // The installed constraint "width = height x ratio", as its ratio.
    std::optional<double> aspectRatioConstraint() const { return m_aspectRatioConstraint; }
    void updateAspectRatioConstraint();

    // The picture's width-to-height ratio raised to the minimum, then
    // lowered to the maximum; none without a picture of some height.
    static std::optional<double> clampedAspectRatio(const QSizeF& imageSize, double minRatio, double maxRatio);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isLaidOutByParent() const;
    void followHeight();

    std::optional<double> m_aspectRatioConstraint;
    double m_maxAspectRatio = 999.0;
    double m_minAspectRatio = 0;
};
