/*
 * Builds the gallery page and serves as its carousel's data source and delegate. The constructor
 * paints one picture per item, then stacks a three-column grid of look chips, the carousel, a page
 * indicator and the endless and auto-slide switches. A look chip calls setStyle, which picks the
 * item size for that look, hands the carousel a new transformer and re-marks the chips.
 * resizeEvent re-applies the item size, because narrow looks derive it from the carousel's width.
 * Cells are filled from the painted pictures and the caption table, by item index.
 */
#include "components/carousel/CarouselViewGallery.h"

#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "components/carousel/CarouselPageControl.h"
#include "components/pictures/ImageView.h"
#include "platform/base/Assets.h"

namespace {

// Both registerClass and dequeueReusableCell use this identifier, so the two must stay equal.
const QString kCellIdentifier = QStringLiteral("CarouselViewCell");
constexpr int kChipHeight = 30;
constexpr int kChipColumns = 3;
// Looks that show one full-width item at a time; the others show a narrower
// item with its neighbours around it.
bool usesFullWidth(std::optional<CarouselViewTransformerType> type)
{
    // No look at all (nullopt) also counts as full width, so plain paging shows one whole item.
    return !type || *type == CarouselViewTransformerType::fadeInPlace
        || *type == CarouselViewTransformerType::stackBehind || *type == CarouselViewTransformerType::cubeTurn;
}

// One caption per item, in item order; the array is sized by kItemCount.
const char* const kCaptions[CarouselViewGallery::kItemCount] = {
    "Morning hills", "Lagoon", "Dunes", "Pine ridge", "Lavender field", "Harbour", "Night sky",
};

// A picture per item: a sky in the item's hue, a sun and two hills.
QImage scenery(int index, const QSize& size)
{
    // Each item's hue is 47 degrees past the previous one: index 0 gives 250, index 1 gives 297,
    // index 3 gives 391 % 360 = 31.
    const int hue = (index * 47 + 250) % 360;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 150, 235));
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 70, 250));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 240, 190));
    const double sun = size.height() * 0.11;
    // The sun moves right by 8 % of the width per item: index 0 sits at 25 %, index 6 at 73 %.
    painter.drawEllipse(QPointF(size.width() * (0.25 + 0.08 * index), size.height() * 0.32), sun, sun);
    QPainterPath far;
    far.moveTo(0, size.height() * 0.68);
    far.cubicTo(size.width() * 0.35, size.height() * 0.42, size.width() * 0.6, size.height() * 0.82, size.width(),
                size.height() * 0.58);
    far.lineTo(size.width(), size.height());
    far.lineTo(0, size.height());
    painter.fillPath(far, QColor::fromHsv(hue, 120, 120, 210));
    QPainterPath near;
    near.moveTo(0, size.height() * 0.86);
    near.cubicTo(size.width() * 0.4, size.height() * 0.7, size.width() * 0.7, size.height() * 0.96, size.width(),
                 size.height() * 0.8);
    near.lineTo(size.width(), size.height());
    near.lineTo(0, size.height());
    painter.fillPath(near, QColor::fromHsv(hue, 110, 55));
    return image;
}

} // namespace

CarouselViewGallery::CarouselViewGallery(QWidget* parent)
    : QWidget(parent)
{
    // Pictures are painted once at 480 x 320 and reused by every cell that shows the item.
    for (int index = 0; index < kItemCount; ++index)
        m_pictures.append(scenery(index, QSize(480, 320)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* chips = new QGridLayout;
    chips->setSpacing(6);
    // Nine chips, raw values 0 through 8, three per row: raw 5 lands in row 1, column 2. markChips
    // compares a chip's position in m_styleChips with the look's raw value, so chips must be
    // appended in raw order.
    for (int raw = 0; raw <= 8; ++raw) {
        const auto type = *carouselViewTransformerTypeFromRaw(raw);
        QPushButton* button = chip(carouselViewTransformerTypeName(type));
        button->setObjectName(QStringLiteral("style-") + carouselViewTransformerTypeName(type));
        connect(button, &QPushButton::clicked, this, [this, type] { setStyle(type); });
        chips->addWidget(button, raw / kChipColumns, raw % kChipColumns);
        m_styleChips.append(button);
    }
    column->addLayout(chips);

    m_pager = new CarouselView(this);
    m_pager->setFixedHeight(kCarouselHeight);
    m_pager->registerClass<CarouselViewCell>(kCellIdentifier);
    m_pager->setDataSource(this);
    m_pager->setDelegate(this);
    column->addWidget(m_pager);

    m_pageControl = new CarouselPageControl(this);
    m_pageControl->setItemSpacing(8);
    m_pageControl->setInteritemSpacing(8);
    m_pageControl->setFillColor(Assets::color("LightPurple"), ControlState::Selected);
    m_pageControl->setFillColor(Assets::color("Color200"), ControlState::Normal);
    m_pageControl->setNumberOfPages(kItemCount);
    m_pageControl->setFixedHeight(16);
    column->addWidget(m_pageControl);
    // The carousel reports data-source indices, so the indicator's page matches the item even in
    // endless mode.
    connect(m_pager, &CarouselView::currentIndexChanged, m_pageControl,
            [control = m_pageControl](int index) { control->setCurrentPage(index); });

    auto* switches = new QHBoxLayout;
    switches->setSpacing(6);
    m_endlessChip = chip(QStringLiteral("Endless"));
    m_slideChip = chip(QStringLiteral("Auto-slide"));
    m_endlessChip->setObjectName(QStringLiteral("endless"));
    m_slideChip->setObjectName(QStringLiteral("autoSlide"));
    m_endlessChip->setCheckable(true);
    m_slideChip->setCheckable(true);
    connect(m_endlessChip, &QPushButton::toggled, this, [this](bool on) { setEndless(on); });
    connect(m_slideChip, &QPushButton::toggled, this, [this](bool on) { setAutoSliding(on); });
    switches->addWidget(m_endlessChip);
    switches->addWidget(m_slideChip);
    switches->addStretch(1);
    column->addLayout(switches);

    // Checking the endless chip emits toggled, which runs setEndless(true); the chip is already
    // checked then, so setEndless does not check it again.
    setStyle(CarouselViewTransformerType::angledCover);
    m_endlessChip->setChecked(true);
}

QPushButton* CarouselViewGallery::chip(const QString& title)
{
    auto* button = new QPushButton(title, this);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Assets::font("Inter-Medium", 12));
    button->setFixedHeight(kChipHeight);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 15px;"
                                         " padding: 0 10px; }"
                                         " QPushButton:checked { color: white; background: %3; }")
                              .arg(Assets::color("DarkPurple").name(), Assets::color("Color100").name(),
                                   Assets::color("LightPurple").name()));
    return button;
}

void CarouselViewGallery::markChips()
{
    for (int raw = 0; raw < m_styleChips.size(); ++raw) {
        QPushButton* button = m_styleChips[raw];
        // Chips become checkable only here, so only the chip of the current look shows as checked.
        button->setCheckable(true);
        button->setChecked(m_style && int(*m_style) == raw);
    }
}

void CarouselViewGallery::setStyle(std::optional<CarouselViewTransformerType> type)
{
    m_style = type;
    applyItemSize();
    // The header documents the carousel as owning its transformer, so each style change hands it a
    // newly made one.
    m_pager->setTransformer(type ? new CarouselViewTransformer(*type) : nullptr);
    markChips();
}

void CarouselViewGallery::applyItemSize()
{
    // The automatic size makes every item as large as the carousel; no spacing, so one item fills
    // the strip.
    if (usesFullWidth(m_style)) {
        m_pager->setItemSize(CarouselView::automaticItemSize);
        m_pager->setInteritemSpacing(0);
        return;
    }
    // A landscape card: 60 % of the strip, but never wider than 3:2.
    const double height = kCarouselHeight * 0.8;
    // Height is 168, so the width ranges from 120 to 252: a 300-wide carousel gives 180, a
    // 500-wide one 300 clamped to 252, a 150-wide one 90 raised to 120.
    const double width = std::clamp(m_pager->width() * 0.6, 120.0, height * 1.5);
    m_pager->setItemSize(QSizeF(width, height));
    m_pager->setInteritemSpacing(16);
}

void CarouselViewGallery::setEndless(bool endless)
{
    m_pager->setIsInfinite(endless);
    // Setting the chip only when it differs stops the toggled signal from calling back into this
    // method again.
    if (m_endlessChip->isChecked() != endless)
        m_endlessChip->setChecked(endless);
}

void CarouselViewGallery::setAutoSliding(bool sliding)
{
    m_pager->setAutomaticSlidingInterval(sliding ? kSlideInterval : 0);
    if (m_slideChip->isChecked() != sliding)
        m_slideChip->setChecked(sliding);
}

void CarouselViewGallery::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The narrow looks size their item from the carousel's width.
    applyItemSize();
}

int CarouselViewGallery::numberOfItemsInPagerView(CarouselView*)
{
    return kItemCount;
}

CarouselViewCell* CarouselViewGallery::pagerViewCellForItemAtIndex(CarouselView* pagerView, int index)
{
    CarouselViewCell* cell = pagerView->dequeueReusableCell(kCellIdentifier, index);
    // When no cell can be dequeued, nullptr goes back to the carousel.
    if (!cell)
        return nullptr;
    cell->imageView()->setContentMode(ImageView::ContentMode::AspectFill);
    // QList::value gives an empty image for an index outside the list; the caption index is taken
    // modulo kItemCount.
    cell->imageView()->setImage(m_pictures.value(index));
    cell->textLabel()->setText(QString::fromUtf8(kCaptions[index % kItemCount]));
    return cell;
}

void CarouselViewGallery::pagerViewDidSelectItemAtIndex(CarouselView* pagerView, int index)
{
    // A tapped item is scrolled to the current position, with animation.
    pagerView->scrollToItemAtIndex(index, true);
}
