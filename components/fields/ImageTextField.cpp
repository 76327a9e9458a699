/*
 * Gives a line edit an optional picture on each side. A setter stores the optional and, only when
 * it holds a pixmap, makes that side always visible and hands TextField a new holder with the
 * pixmap centred. An empty optional changes what the getter reports but leaves the last side view
 * shown.
 */
#include "components/fields/ImageTextField.h"

#include <QLabel>

#include "components/fields/TextFieldProperties.h"

namespace {

QWidget* imageSideView(const QPixmap& image)
{
    auto* container = new QWidget;
    container->resize(ImageTextField::kSideViewSize, ImageTextField::kSideViewSize);
    // The label fills the whole square, so centring puts a 20 x 20 pixmap 10 pixels in from each
    // edge.
    auto* imageView = new QLabel(container);
    imageView->setGeometry(0, 0, ImageTextField::kSideViewSize, ImageTextField::kSideViewSize);
    imageView->setAlignment(Qt::AlignCenter);
    imageView->setPixmap(image);
    return container;
}

} // namespace

ImageTextField::ImageTextField(QWidget* parent)
    : QLineEdit(parent)
{
}

void ImageTextField::setLeftImage(const std::optional<QPixmap>& image)
{
    m_leftImage = image;
    if (!image)
        return;
    TextField::setLeftViewMode(this, TextFieldViewMode::Always);
    TextField::setLeftView(this, imageSideView(*image));
}

void ImageTextField::setRightImage(const std::optional<QPixmap>& image)
{
    m_rightImage = image;
    if (!image)
        return;
    TextField::setRightViewMode(this, TextFieldViewMode::Always);
    TextField::setRightView(this, imageSideView(*image));
}
