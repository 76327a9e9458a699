#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "components/carousel/CarouselView.h"

class CarouselPageControl;
class QPushButton;

// The carousel at work in the component gallery: a strip of pictures with
// captions, one chip per transformer look, endless and auto-slide switches,
// and a page indicator that follows the current item.
class CarouselViewGallery : public QWidget, public CarouselViewDataSource, public CarouselViewDelegate {
    Q_OBJECT
public:
    static constexpr int kItemCount = 7;
    static constexpr int kCarouselHeight = 210;
    static constexpr double kSlideInterval = 3.0;

    explicit CarouselViewGallery(QWidget* parent = nullptr);

    CarouselView* pagerView() const { return m_pager; }
    // Applies a look (and the item size that suits it); nullopt: plain paging.
    void setStyle(std::optional<CarouselViewTransformerType> type);
    void setEndless(bool endless);
    void setAutoSliding(bool sliding);

    int numberOfItemsInPagerView(CarouselView* pagerView) override;
    CarouselViewCell* pagerViewCellForItemAtIndex(CarouselView* pagerView, int index) override;
    void pagerViewDidSelectItemAtIndex(CarouselView* pagerView, int index) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyItemSize();
    QPushButton* chip(const QString& title);
    void markChips();

    QPointer<CarouselView> m_pager;
    QPointer<CarouselPageControl> m_pageControl;
    QList<QPushButton*> m_styleChips;
    QPushButton* m_endlessChip = nullptr;
    QPushButton* m_slideChip = nullptr;
    std::optional<CarouselViewTransformerType> m_style;
    QList<QImage> m_pictures;
};
