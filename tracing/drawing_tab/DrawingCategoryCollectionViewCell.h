#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "core/Models.h"
#include "platform/lists/ReusableCell.h"

// A category chip of the catalogue's and the category detail's strips: the
// title on a rounded background, filled while the category is selected.
class DrawingCategoryCollectionViewCell : public CollectionViewCell {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DrawingCategoryCollectionViewCell(QWidget* parent = nullptr);

    QWidget* shadowView() const { return m_shadowView; }
    QLabel* categoryTitleLabel() const { return m_categoryTitleLabel; }

    void configureCategory(const CategoryModelPtr& category);

    // What the chip shows (for its screens' tests and for painting).
    QColor titleColor() const { return m_titleColor; }
    QColor backgroundColor() const { return m_backgroundColor; }

    // A chip's size for a title: the title's width on one line in
    // "Inter-Medium" 15, plus 20, by 32.
    static QSizeF chipSize(const QString& title);
    static constexpr double kHorizontalPadding = 20;
    static constexpr double kHeight = 32;

    // The font chips are measured and drawn with.
    static constexpr double kTitleFontSize = 15;
    static constexpr const char* kTitleFontName = "Inter-Medium";

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_shadowView;
    QPointer<QLabel> m_categoryTitleLabel;
    QColor m_titleColor;
    QColor m_backgroundColor;
};
