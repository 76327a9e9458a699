/*
 * Builds one settings row as a white rounded card inset in the cell, holding a round icon badge, a
 * title that takes the spare width, and a chevron. The constructor builds this fixed layout once.
 * configure, called each time the cell shows a row, sets the row, the card's shadow, the tinted
 * icon and the title's text, font and colour.
 */
#include "shell/SettingsTableViewCell.h"

#include <QHBoxLayout>
#include <QLabel>

#include "components/base/ViewExtensions.h"
#include "platform/base/Assets.h"

namespace {
constexpr int kCardHorizontalMargin = 20;
constexpr int kCardVerticalMargin = 6;
constexpr int kCardPadding = 12;
constexpr double kCardCornerRadius = 14;
constexpr int kIconBadgeSize = 40;
constexpr double kIconSize = 22;
constexpr int kIconTitleGap = 14;
constexpr double kChevronSize = 18;
} // namespace

SettingsTableViewCell::SettingsTableViewCell(QWidget* parent)
    : TableViewCell(parent)
{
    setSelectionStyle(SelectionStyle::None);

    auto* outer = new QHBoxLayout(contentView());
    // With 6 above and below each card, two adjacent cards sit 12 apart.
    outer->setContentsMargins(kCardHorizontalMargin, kCardVerticalMargin, kCardHorizontalMargin, kCardVerticalMargin);

    auto* card = new QWidget(contentView());
    card->setObjectName(QStringLiteral("shadowView"));
    setViewBackgroundColor(card, Qt::white);
    setFixRadius(card, kCardCornerRadius);
    outer->addWidget(card);
    m_shadowView = card;

    auto* row = new QHBoxLayout(card);
    // The right padding is 16 against 12 on the left, giving the chevron a little more room from
    // the edge.
    row->setContentsMargins(kCardPadding, 0, kCardPadding + 4, 0);
    row->setSpacing(kIconTitleGap);

    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("settingsImageView"));
    icon->setFixedSize(kIconBadgeSize, kIconBadgeSize);
    icon->setAlignment(Qt::AlignCenter);
    setViewBackgroundColor(icon, Assets::color(QStringLiteral("Color100")));
    // Half of the 40 badge gives a radius of 20, so the badge is a circle.
    setFixRadius(icon, kIconBadgeSize / 2.0);
    row->addWidget(icon);
    m_settingsImageView = icon;

    auto* title = new QLabel(card);
    title->setObjectName(QStringLiteral("settingsLabel"));
    // A stretch of 1 lets the title take the free width and pushes the chevron to the right edge.
    row->addWidget(title, 1);
    m_settingsLabel = title;

    auto* chevron = new QLabel(card);
    chevron->setObjectName(QStringLiteral("settingsChevron"));
    chevron->setPixmap(Assets::image(QStringLiteral("ArrowRight"), QSizeF(kChevronSize, kChevronSize),
                                     Assets::color(QStringLiteral("Color400"))));
    row->addWidget(chevron);
}

void SettingsTableViewCell::configure(SettingsEnum row)
{
    m_row = row;
    // The shadow goes on the inner card rather than the whole cell, so it follows the rounded card
    // inside the margins.
    addShadow(m_shadowView, kLightGrayColor, kShadowOpacity, 0, kShadowOffsetY, kShadowRadius);
    // A 22 icon centred in the 40 badge leaves 9 on each side.
    m_settingsImageView->setPixmap(Assets::image(settingsIconName(row), QSizeF(kIconSize, kIconSize),
                                                 Assets::color(QStringLiteral("LightPurple"))));
    m_settingsLabel->setText(settingsTitle(row));
    m_settingsLabel->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kTitleFontSize));
    QPalette palette = m_settingsLabel->palette();
    palette.setColor(QPalette::WindowText, Assets::color(QStringLiteral("DarkPurple")));
    m_settingsLabel->setPalette(palette);
}
