/*
 * Declares the category card cell. Its constructor is Q_INVOKABLE, so the grid can create the cell
 * through its meta-object. The child views are held by QPointer, which becomes null if a child is
 * deleted.
 */
#pragma once

#include <QLabel>
#include <QPointer>

#include "ai_drawing/AIDrawWidgets.h"
#include "components/pictures/ImageView.h"
#include "core/Models.h"
#include "platform/lists/ReusableCell.h"

// One AI category card of the category grid: the category's picture over its
// title; a purple frame marks the category tapped last.
class AIDrawTypeCollectionViewCell : public CollectionViewCell {
    Q_OBJECT
public:
    Q_INVOKABLE explicit AIDrawTypeCollectionViewCell(QWidget* parent = nullptr);

    // Outlets.
    AIDrawCardView* shadowView() const { return m_shadowView; }
    ImageView* aiDrawImageView() const { return m_aiDrawImageView; }
    QLabel* aiDrawLabel() const { return m_aiDrawLabel; }
    AIDrawActivityIndicator* activityIndicatorView() const { return m_activityIndicatorView; }

    void configureCategory(const AIDrawCategoryModel& category);

    void prepareForReuse() override;

    static constexpr double kSelectedBorderWidth = 2;
    static constexpr double kCardRadius = 18;
    // The picture is inset on the left, top and right only; the title strip sits below it and
    // reaches the card's bottom edge.
    static constexpr int kImageInset = 8;
    static constexpr int kTitleHeight = 42;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutViews();

    QPointer<AIDrawCardView> m_shadowView;
    QPointer<ImageView> m_aiDrawImageView;
    QPointer<QLabel> m_aiDrawLabel;
    QPointer<AIDrawActivityIndicator> m_activityIndicatorView;
};
