#include "components/carousel/CarouselViewCell.h"

#include <QEvent>
#include <QLabel>
#include <QResizeEvent>

#include "components/base/ViewExtensions.h"
#include "components/pictures/ImageView.h"
#include "platform/base/Assets.h"

namespace {

// A faint dark tint: white level 0.2 at alpha 0.2.
const QColor kDefaultSelectionColor = QColor::fromRgbF(0.2, 0.2, 0.2, 0.2);
const QColor kCaptionBarColor = QColor::fromRgbF(0, 0, 0, 0.6);
constexpr double kCaptionFontSize = 17; // the body text style
constexpr double kCaptionHeightFactor = 1.5;
constexpr int kCaptionInset = 8;
constexpr float kShadowOpacity = 0.75f;
constexpr double kShadowRadius = 5;

// Paints its background colour; stands in for a layer background.
class TintView : public QWidget {
public:
    explicit TintView(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A scroll view's viewport hands its Base role down; the tint is ours.
        setBackgroundRole(QPalette::Window);
        setAutoFillBackground(true);
        setTint(Qt::transparent);
    }
    void setTint(const QColor& color)
    {
        m_tint = color;
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, color);
        setPalette(palette);
        update();
    }
    QColor tint() const { return m_tint; }

private:
    QColor m_tint = Qt::transparent;
};

} // namespace

CarouselViewCell::CarouselViewCell(QWidget* parent)
    : CollectionViewCell(parent)
    , m_selectionColor(kDefaultSelectionColor)
{
    setUpCellAppearance();
}

CarouselViewCell::~CarouselViewCell()
{
    if (m_textLabel)
        m_textLabel->removeEventFilter(this);
}

void CarouselViewCell::setUpCellAppearance()
{
    // Inside a scroll view's viewport the roles would be Base and Text; the
    // picture, caption and tint paint with the window roles.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    setAutoFillBackground(false);
    contentView()->setAutoFillBackground(false);
    addShadow(contentView(), Qt::black, kShadowOpacity, 0, 0, kShadowRadius);
}

QLabel* CarouselViewCell::textLabel()
{
    if (m_textLabel)
        return m_textLabel;
    auto* bar = new TintView(contentView());
    bar->setObjectName(QStringLiteral("captionBar"));
    bar->setTint(kCaptionBarColor);
    bar->setGeometry(0, 0, 0, 0);
    auto* label = new QLabel(bar);
    label->setGeometry(0, 0, 0, 0);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
    label->setFont(Assets::font(QStringLiteral("Inter-Regular"), kCaptionFontSize));
    // The bar's height follows the caption's font size.
    label->installEventFilter(this);
    bar->show();
    m_textLabel = label;
    layoutSubviews();
    return label;
}

QWidget* CarouselViewCell::captionBar() const
{
    return m_textLabel ? m_textLabel->parentWidget() : nullptr;
}

ImageView* CarouselViewCell::imageView()
{
    if (m_imageView)
        return m_imageView;
    auto* image = new ImageView(contentView());
    image->setGeometry(0, 0, 0, 0);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    image->lower();
    image->show();
    m_imageView = image;
    layoutSubviews();
    return image;
}

QWidget* CarouselViewCell::selectedForegroundViewMakingIfNeeded()
{
    if (m_selectedForegroundView)
        return m_selectedForegroundView;
    // Without a picture there is nothing to tint.
    if (!m_imageView)
        return nullptr;
    auto* overlay = new TintView(m_imageView);
    overlay->setGeometry(m_imageView->rect());
    overlay->show();
    m_selectedForegroundView = overlay;
    return overlay;
}

void CarouselViewCell::setTint(const QColor& color)
{
    if (QWidget* overlay = selectedForegroundViewMakingIfNeeded())
        static_cast<TintView*>(overlay)->setTint(color);
}

QColor CarouselViewCell::tintColor() const
{
    if (!m_selectedForegroundView)
        return Qt::transparent;
    return static_cast<TintView*>(m_selectedForegroundView.data())->tint();
}

void CarouselViewCell::setHighlighted(bool highlighted)
{
    CollectionViewCell::setHighlighted(highlighted);
    if (highlighted) {
        setTint(m_selectionColor);
        return;
    }
    // The selection tint outlives the press.
    if (isSelected())
        return;
    setTint(Qt::transparent);
}

void CarouselViewCell::setSelected(bool selected)
{
    CollectionViewCell::setSelected(selected);
    setTint(selected ? m_selectionColor : QColor(Qt::transparent));
}

void CarouselViewCell::layoutSubviews()
{
    // The content view always fills the cell; its own size may not have
    // caught up yet while the cell is hidden.
    const QRect bounds = rect();
    if (m_imageView)
        m_imageView->setGeometry(bounds);
    if (m_textLabel) {
        // Our fonts are sized in pixels (one pixel per point).
        const QFont font = m_textLabel->font();
        const double fontSize = font.pointSizeF() > 0 ? font.pointSizeF() : double(font.pixelSize());
        const int barHeight = qRound(kCaptionHeightFactor * fontSize);
        QWidget* bar = m_textLabel->parentWidget();
        bar->setGeometry(bounds.x(), bounds.height() - barHeight, bounds.width(), barHeight);
        m_textLabel->setGeometry(bar->rect().adjusted(kCaptionInset, 0, -kCaptionInset, 0).adjusted(0, 1, 0, 0));
    }
    if (m_selectedForegroundView)
        m_selectedForegroundView->setGeometry(bounds);
}

void CarouselViewCell::resizeEvent(QResizeEvent* event)
{
    CollectionViewCell::resizeEvent(event);
    layoutSubviews();
}

bool CarouselViewCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textLabel && event->type() == QEvent::FontChange)
        layoutSubviews();
    return CollectionViewCell::eventFilter(watched, event);
}
