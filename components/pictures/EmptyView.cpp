/*
 * Builds the empty-state background of a collection view. A container sized to the viewport holds
 * a column with the picture above the message, and that column is placed at the top given by
 * emptyViewTop. The container replaces whatever background view the collection view had.
 */
#include "components/pictures/EmptyView.h"

#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "components/pictures/ImageView.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/lists/CollectionView.h"

double emptyViewTop(double collectionViewHeight, double top)
{
    constexpr double kContentHeight = 230;
    constexpr double kRaise = 40;
    // A positive top is used as given. Otherwise, for example, a 700-high view gives (700 - 230) *
    // 0.5 - 40 = 195.
    return top > 0 ? top : (collectionViewHeight - kContentHeight) * 0.5 - kRaise;
}

void setEmptyView(CollectionView* collectionView, const QString& message, std::optional<QImage> image, double top,
                  double height)
{
    constexpr double kImageHeight = 200;
    constexpr double kLabelInset = 30;
    constexpr double kLabelHeight = 30;
    constexpr double kSpacing = 15;
    constexpr double kFontSize = 16;
    // A null collection view leaves everything unchanged.
    if (!collectionView)
        return;
    // Widths follow the screen's width, not the collection view's.
    const double screenWidth = Device::current().screenSize.width();
    collectionView->setBackgroundView(nullptr);

    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("emptyView"));
    container->resize(collectionView->viewport()->size());
    // Mouse events pass through the background to the widgets beneath it.
    container->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside the scroll area's viewport the roles would otherwise be Base and
    // Text, and the message would lose its colour.
    container->setBackgroundRole(QPalette::Window);

    auto* imageView = new ImageView;
    imageView->setContentMode(ImageView::ContentMode::AspectFit);
    // These geometries are starting sizes only; once both widgets join the column, the layout
    // places them inside the stack.
    imageView->setGeometry(0, 0, int(screenWidth), int(kImageHeight));
    if (image)
        imageView->setImage(*image);

    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("emptyViewLabel"));
    label->setGeometry(int(kLabelInset), 0, int(screenWidth - 2 * kLabelInset), int(kLabelHeight));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setText(message);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Assets::color(QStringLiteral("LightPurple")));
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
    // The app's interface face stands for the platform's system font, as on
    // every other screen text.
    label->setFont(Assets::font(QStringLiteral("Inter-Regular"), kFontSize));
    label->adjustSize();

    auto* stack = new QWidget(container);
    stack->setObjectName(QStringLiteral("emptyViewStack"));
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(kSpacing));
    // The picture takes what the message leaves, as in a filling stack.
    column->addWidget(imageView, 1);
    column->addWidget(label, 0);
    // The strip spans the screen's width at x 0 and is `height` high; its top is rounded to whole
    // pixels.
    stack->setGeometry(0, int(std::lround(emptyViewTop(collectionView->height(), top))), int(screenWidth), int(height));

    collectionView->setBackgroundView(container);
}
