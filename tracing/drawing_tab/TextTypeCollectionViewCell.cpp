/*
 * Builds a font sample cell: the constructor puts a rounded frame and a centred sample label
 * inside the content view, configure swaps the label's font and marks selection by border width
 * alone, and resizeEvent keeps the frame filling the content view.
 */
#include "tracing/drawing_tab/TextTypeCollectionViewCell.h"

#include "components/base/ViewExtensions.h"
#include "platform/base/Assets.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"

namespace {
constexpr double kFrameRadius = 12;
} // namespace

TextTypeCollectionViewCell::TextTypeCollectionViewCell(QWidget* parent)
    : CollectionViewCell(parent)
{
    m_shadowView = new QWidget(contentView());
    m_shadowView->setObjectName(QStringLiteral("shadowView"));
    setFixRadius(m_shadowView, kFrameRadius);
    setViewBackgroundColor(m_shadowView, Assets::color(QStringLiteral("Color50")));
    setBorderColor(m_shadowView, Assets::color(QStringLiteral("LightPurple")));
    // The border colour is set once here; only its width changes later, so a new cell starts
    // unmarked.
    setBorderWidth(m_shadowView, 0);

    m_fontTypeLabel = new QLabel(kSampleLine, m_shadowView);
    m_fontTypeLabel->setObjectName(QStringLiteral("fontTypeLabel"));
    m_fontTypeLabel->setAlignment(Qt::AlignCenter);
    setLabelColor(m_fontTypeLabel, Assets::color(QStringLiteral("Color900-0")));
}

void TextTypeCollectionViewCell::configure(TextTypeEnum type, bool selected)
{
    // A selected cell gets a 2-point border, any other none.
    setBorderWidth(m_shadowView, selected ? kSelectedBorderWidth : 0);
    m_fontTypeLabel->setFont(TextType::font(type));
    m_fontTypeLabel->updateGeometry();
    update();
}

void TextTypeCollectionViewCell::resizeEvent(QResizeEvent* event)
{
    CollectionViewCell::resizeEvent(event);
    m_shadowView->setGeometry(contentView()->rect());
    // The label keeps 6 points clear of the frame on each side.
    m_fontTypeLabel->setGeometry(m_shadowView->rect().adjusted(6, 0, -6, 0));
}
