/*
 * Builds a category chip: a rounded view inside the content view holding a centred title label,
 * recoloured by configureCategory from the category's selected flag and resized in resizeEvent to
 * fill the cell. chipSize measures a title with the same font the label draws with, so the size
 * given to a cell fits its text.
 */
#include "tracing/drawing_tab/DrawingCategoryCollectionViewCell.h"

#include <QFontMetricsF>
#include <cmath>

#include "components/base/ViewExtensions.h"
#include "platform/base/Assets.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"

namespace {
constexpr double kChipRadius = 16; // a 32-point chip is a full pill
constexpr double kUnselectedBorderWidth = 1;
} // namespace

DrawingCategoryCollectionViewCell::DrawingCategoryCollectionViewCell(QWidget* parent)
    : CollectionViewCell(parent)
{
    m_shadowView = new QWidget(contentView());
    m_shadowView->setObjectName(QStringLiteral("shadowView"));
    setFixRadius(m_shadowView, kChipRadius);
    setBorderColor(m_shadowView, Assets::color(QStringLiteral("Color200")));

    m_categoryTitleLabel = new QLabel(m_shadowView);
    m_categoryTitleLabel->setObjectName(QStringLiteral("categoryTitleLabel"));
    m_categoryTitleLabel->setAlignment(Qt::AlignCenter);
    m_categoryTitleLabel->setFont(Assets::font(QString::fromLatin1(kTitleFontName), kTitleFontSize));
}

void DrawingCategoryCollectionViewCell::configureCategory(const CategoryModelPtr& category)
{
    // A null category clears the title and is drawn as unselected.
    m_categoryTitleLabel->setText(category ? category->title : QString());
    const bool selected = category && category->isSelected;
    if (selected) {
        m_titleColor = Qt::white;
        m_backgroundColor = Assets::color(QStringLiteral("LightPurple"));
    } else {
        m_titleColor = Assets::color(QStringLiteral("DarkPurple"));
        m_backgroundColor = Qt::transparent;
    }
    setLabelColor(m_categoryTitleLabel, m_titleColor);
    setViewBackgroundColor(m_shadowView, m_backgroundColor);
    // An outline keeps a clear chip visible on the page.
    setBorderWidth(m_shadowView, selected ? 0 : kUnselectedBorderWidth);
}

void DrawingCategoryCollectionViewCell::resizeEvent(QResizeEvent* event)
{
    CollectionViewCell::resizeEvent(event);
    // The chip fills the content view and the label fills the chip, so the title is centred in the
    // whole cell.
    m_shadowView->setGeometry(contentView()->rect());
    m_categoryTitleLabel->setGeometry(m_shadowView->rect());
}

QSizeF DrawingCategoryCollectionViewCell::chipSize(const QString& title)
{
    const QFontMetricsF metrics(Assets::font(QString::fromLatin1(kTitleFontName), kTitleFontSize));
    // The text width is rounded up before the padding is added: a title 61.3 wide gives a chip of
    // 82 by 32.
    return QSizeF(std::ceil(metrics.horizontalAdvance(title)) + kHorizontalPadding, kHeight);
}
