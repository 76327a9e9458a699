#pragma once

#include <QColor>
#include <QPointer>

#include "platform/lists/ReusableCell.h"

class ImageView;
class QLabel;

// The base of every carousel cell: an optional picture filling the cell, an
// optional caption bar along the bottom, a faint tint while highlighted or
// selected, and a soft shadow. The picture, caption and tint views are made
// on first use only, so a cell that draws itself pays for none of them.
class CarouselViewCell : public CollectionViewCell {
    Q_OBJECT
public:
    Q_INVOKABLE explicit CarouselViewCell(QWidget* parent = nullptr);
    ~CarouselViewCell() override;

    // Made on first use: a white label on a black 60 % bar.
    QLabel* textLabel();
    // Made on first use; fills the cell.
    ImageView* imageView();
    bool hasTextLabel() const { return !m_textLabel.isNull(); }
    bool hasImageView() const { return !m_imageView.isNull(); }

    QColor selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor& color) { m_selectionColor = color; }

    // The tint overlay, once a highlight or selection has made it.
    QWidget* selectedForegroundView() const { return m_selectedForegroundView; }
    // The overlay's current tint (transparent when untinted).
    QColor tintColor() const;
    QWidget* captionBar() const;

    void setHighlighted(bool highlighted) override;
    void setSelected(bool selected) override;

    // Places the picture, caption bar and tint; runs on every resize and
    // when the caption's font changes.
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpCellAppearance();
    QWidget* selectedForegroundViewMakingIfNeeded();
    void setTint(const QColor& color);

    QPointer<QLabel> m_textLabel;
    QPointer<ImageView> m_imageView;
    QColor m_selectionColor;
    QPointer<QWidget> m_selectedForegroundView;
};
