/*
 * Draws one category card: a framed card filling the cell, with a rounded picture over a centred
 * title and a spinner over the picture while it loads. configureCategory sets the frame and title
 * and defers the picture load to the main queue. prepareForReuse clears the old picture and
 * spinner. resizeEvent repeats the layout, which is derived entirely from the content view's
 * rectangle.
 */
#include "ai_drawing/AIDrawTypeCollectionViewCell.h"

#include <QPainterPath>

#include "ai_drawing/AIDrawWidgets.h"
#include "components/pictures/ImageView.h"
#include "platform/base/Assets.h"
#include "platform/base/MainQueue.h"

namespace {
constexpr double kImageRadius = 12;
constexpr int kIndicatorSide = 28;
constexpr double kTitleFontSize = 15;
} // namespace

AIDrawTypeCollectionViewCell::AIDrawTypeCollectionViewCell(QWidget* parent)
    : CollectionViewCell(parent)
{
    m_shadowView = new AIDrawCardView(contentView());
    m_shadowView->setCornerRadius(kCardRadius);
    m_shadowView->setBorderColor(AIDrawLook::accent());

    m_aiDrawImageView = new ImageView(m_shadowView);
    m_aiDrawImageView->setContentMode(ImageView::ContentMode::AspectFill);

    m_aiDrawLabel = new QLabel(m_shadowView);
    m_aiDrawLabel->setAlignment(Qt::AlignCenter);
    m_aiDrawLabel->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kTitleFontSize));
    AIDrawLook::setTextColor(m_aiDrawLabel, AIDrawLook::heading());

    m_activityIndicatorView = new AIDrawActivityIndicator(m_shadowView);
    layoutViews();
}

void AIDrawTypeCollectionViewCell::configureCategory(const AIDrawCategoryModel& category)
{
    // A selected category gets a 2-point frame; width 0 hides the frame.
    m_shadowView->setBorderWidth(category.isSelected ? kSelectedBorderWidth : 0);
    m_aiDrawLabel->setText(category.title);

    // The picture starts loading on the next turn, once the grid has placed
    // the cell; a reused cell that was configured again in between loads the
    // newer address last.
    const QString address = category.url;
    // The address is captured by value, so the deferred call does not depend on the category
    // object.
    MainQueue::async(this, [this, address] {
        m_activityIndicatorView->startAnimating();
        // The completion checks self, because the cell may be deleted before the picture arrives.
        QPointer<AIDrawTypeCollectionViewCell> self(this);
        m_aiDrawImageView->loadImageWithCompletion(address, std::nullopt, [self](const QImage&) {
            if (self)
                self->m_activityIndicatorView->stopAnimating();
        });
    });
}

void AIDrawTypeCollectionViewCell::prepareForReuse()
{
    CollectionViewCell::prepareForReuse();
    // The old picture is cleared, so a reused cell does not show the previous category while the
    // new one loads.
    m_aiDrawImageView->setImage(QImage());
    m_activityIndicatorView->stopAnimating();
}

void AIDrawTypeCollectionViewCell::resizeEvent(QResizeEvent* event)
{
    CollectionViewCell::resizeEvent(event);
    layoutViews();
}

void AIDrawTypeCollectionViewCell::layoutViews()
{
    const QRect card = contentView()->rect();
    m_shadowView->setGeometry(card);
    const int imageWidth = std::max(0, card.width() - 2 * kImageInset);
    // A 160×200 cell gives a 144×150 picture at (8, 8) and a 42-tall title at y 158, which ends
    // exactly at the bottom edge.
    const int imageHeight = std::max(0, card.height() - kImageInset - kTitleHeight);
    m_aiDrawImageView->setGeometry(kImageInset, kImageInset, imageWidth, imageHeight);
    QPainterPath mask;
    // The mask uses the picture's own coordinates and rounds its corners by 12.
    mask.addRoundedRect(QRectF(0, 0, imageWidth, imageHeight), kImageRadius, kImageRadius);
    m_aiDrawImageView->setMaskPath(mask);
    m_aiDrawLabel->setGeometry(kImageInset, kImageInset + imageHeight, imageWidth, kTitleHeight);
    // The spinner is centred on the picture, not on the whole card.
    m_activityIndicatorView->setGeometry(kImageInset + (imageWidth - kIndicatorSide) / 2,
                                         kImageInset + (imageHeight - kIndicatorSide) / 2, kIndicatorSide,
                                         kIndicatorSide);
}
