#pragma once

#include <QLineEdit>
#include <QPixmap>
#include <optional>

// A text field with an optional picture at its left and one at its right,
// each centred in a 40 x 40 side view.
class ImageTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit ImageTextField(QWidget* parent = nullptr);

    std::optional<QPixmap> LeftImage() const { return m_leftImage; }
    std::optional<QPixmap> RightImage() const { return m_rightImage; }
    // None keeps the side view that is there.
    void setLeftImage(const std::optional<QPixmap>& image);
    void setRightImage(const std::optional<QPixmap>& image);

    static constexpr int kSideViewSize = 40;

private:
    std::optional<QPixmap> m_leftImage;
    std::optional<QPixmap> m_rightImage;
};
