#pragma once

#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <optional>

#include "components/carousel/CarouselCollectionView.h"
#include "components/carousel/CarouselViewCell.h"
#include "components/carousel/CarouselViewLayout.h"
#include "components/carousel/CarouselViewTransformer.h"

class CarouselView;
class RepeatingTimer;

// Supplies the carousel's items.
class CarouselViewDataSource {
public:
    virtual ~CarouselViewDataSource() = default;
    virtual int numberOfItemsInPagerView(CarouselView* pagerView) = 0;
    // Normally a cell from dequeueReusableCell(identifier, index).
    virtual CarouselViewCell* pagerViewCellForItemAtIndex(CarouselView* pagerView, int index) = 0;
};

// Carousel events. Every operation is optional; highlight and selection are
// allowed unless answered otherwise. Indices are indices into the data
// source's items, whichever copy of an endless carousel was touched.
class CarouselViewDelegate {
public:
    virtual ~CarouselViewDelegate() = default;
    virtual bool pagerViewShouldHighlightItemAtIndex(CarouselView*, int) { return true; }
    virtual void pagerViewDidHighlightItemAtIndex(CarouselView*, int) {}
    virtual bool pagerViewShouldSelectItemAtIndex(CarouselView*, int) { return true; }
    virtual void pagerViewDidSelectItemAtIndex(CarouselView*, int) {}
    virtual void pagerViewWillDisplayCell(CarouselView*, CarouselViewCell*, int) {}
    virtual void pagerViewDidEndDisplayingCell(CarouselView*, CarouselViewCell*, int) {}
    virtual void pagerViewWillBeginDragging(CarouselView*) {}
    // The finger lifted; scrolling will stop on targetIndex.
    virtual void pagerViewWillEndDragging(CarouselView*, int targetIndex) {}
    virtual void pagerViewDidScroll(CarouselView*) {}
    virtual void pagerViewDidEndScrollAnimation(CarouselView*) {}
    virtual void pagerViewDidEndDecelerating(CarouselView*) {}
};

// A reusable carousel: a strip of cells that pages horizontally or
// vertically, optionally endless (the items repeated over many sections) and
// sliding on by itself, each visible item given its look by a transformer.
// Snapping and placement belong to CarouselViewLayout.
//
// The data source and delegate are not owned. When they are QObjects they are
// held weakly (a destroyed one is simply gone); otherwise the owner clears
// them before destroying them.
class CarouselView : public QWidget, public CollectionViewDataSource, public CollectionViewDelegate {
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
public:
    enum class ScrollDirection : int { horizontal = 0, vertical = 1 };
    // Any other raw value is refused.
    static std::optional<ScrollDirection> scrollDirectionFromRaw(int raw);

    // An item size of (0, 0) makes every item as large as the carousel.
    static inline const QSizeF automaticItemSize = QSizeF(0, 0);
    // Sections of an endless carousel hold this many items at most in all.
    static constexpr int kMaximumEndlessItems = 32767;

    explicit CarouselView(QWidget* parent = nullptr);
    ~CarouselView() override;

    CarouselViewDataSource* dataSource() const;
    void setDataSource(CarouselViewDataSource* dataSource);
    CarouselViewDelegate* delegate() const;
    void setDelegate(CarouselViewDelegate* delegate);

    ScrollDirection scrollDirection() const { return m_scrollDirection; }
    void setScrollDirection(ScrollDirection direction);
    // Seconds between automatic slides; 0 slides never.
    double automaticSlidingInterval() const { return m_automaticSlidingInterval; }
    void setAutomaticSlidingInterval(double seconds);
    double interitemSpacing() const { return m_interitemSpacing; }
    void setInteritemSpacing(double spacing);
    QSizeF itemSize() const { return m_itemSize; }
    void setItemSize(const QSizeF& size);
    bool isInfinite() const { return m_isInfinite; }
    void setIsInfinite(bool infinite);
    // Items a flick may travel; 0 follows the natural resting point.
    unsigned decelerationDistance() const { return m_decelerationDistance; }
    void setDecelerationDistance(unsigned distance) { m_decelerationDistance = distance; }
    bool removesInfiniteLoopForSingleItem() const { return m_removesInfiniteLoopForSingleItem; }
    void setRemovesInfiniteLoopForSingleItem(bool removes);
    // Owned; shown behind the items.
    QWidget* backgroundView() const { return m_backgroundView; }
    void setBackgroundView(QWidget* view);
    // Owned.
    CarouselViewTransformer* transformer() const { return m_transformer; }
    void setTransformer(CarouselViewTransformer* transformer);

    int currentIndex() const { return m_currentIndex; }
    int numberOfItems() const { return m_numberOfItems; }
    int numberOfSections() const { return m_numberOfSections; }

    bool isScrollEnabled() const;
    void setScrollEnabled(bool enabled);
    bool bounces() const;
    void setBounces(bool bounces);
    bool alwaysBounceHorizontal() const;
    void setAlwaysBounceHorizontal(bool value);
    bool alwaysBounceVertical() const;
    void setAlwaysBounceVertical(bool value);
    bool isTracking() const;
    // Where the carousel is, in items (fractional while it moves).
    double scrollOffset() const;

    CarouselCollectionView* collectionView() const { return m_collectionView; }
    CarouselViewLayout* collectionViewLayout() const { return m_collectionViewLayout; }
    QWidget* contentView() const { return m_contentView; }
    bool isAutoSliding() const { return m_timer != nullptr; }

    template <class T>
    void registerClass(const QString& identifier);
    CarouselViewCell* dequeueReusableCell(const QString& identifier, int index);

    void reloadData();
    void selectItemAtIndex(int index, bool animated);
    void deselectItemAtIndex(int index, bool animated);
    void scrollToItemAtIndex(int index, bool animated);
    // -1 when the cell is not one of the carousel's visible cells.
    int indexForCell(const CarouselViewCell* cell) const;
    CarouselViewCell* cellForItemAtIndex(int index) const;

    IndexPath indexPathNearestCenter() const;
    // Which copy of an item a public call means: the one reached the shorter way.
    IndexPath nearestIndexPath(int index) const;

    // Whoever animates the carousel's own frame (a rotation) says so, so the
    // index does not jump while the items slide under the moving bounds.
    bool isBoundsAnimating() const { return m_boundsAnimating; }
    void setBoundsAnimating(bool animating) { m_boundsAnimating = animating; }

    // The automatic slide: one item on, when in a window and not touched.
    void flipNext();

    // Collection view plumbing.
    int numberOfSections(CollectionView* collectionView) override;
    int numberOfItemsInSection(CollectionView* collectionView, int section) override;
    CollectionViewCell* cellForItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;
    bool shouldHighlightItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;
    void didHighlightItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;
    bool shouldSelectItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;
    void didSelectItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;
    void willDisplayCell(CollectionView* collectionView, CollectionViewCell* cell, const IndexPath& indexPath) override;
    void didEndDisplayingCell(CollectionView* collectionView, CollectionViewCell* cell,
                              const IndexPath& indexPath) override;
    void scrollViewDidScroll(KineticScrollArea* scrollView) override;
    void scrollViewWillBeginDragging(KineticScrollArea* scrollView) override;
    void scrollViewWillEndDragging(KineticScrollArea* scrollView, const QPointF& velocity,
                                   QPointF* targetContentOffset) override;
    void scrollViewDidEndDecelerating(KineticScrollArea* scrollView) override;
    void scrollViewDidEndScrollingAnimation(KineticScrollArea* scrollView) override;

signals:
    void currentIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpPagerSubviews();
    void layoutSubviews();
    void reprepare();
    void startAutoSliding();
    void stopAutoSliding();
    void setCurrentIndex(int index);
    int itemIndex(const IndexPath& indexPath) const;
    void watchWindow();

    CarouselViewDataSource* m_dataSource = nullptr;
    QPointer<QObject> m_dataSourceGuard;
    bool m_dataSourceGuarded = false;
    CarouselViewDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateGuard;
    bool m_delegateGuarded = false;

    ScrollDirection m_scrollDirection = ScrollDirection::horizontal;
    double m_automaticSlidingInterval = 0;
    double m_interitemSpacing = 0;
    QSizeF m_itemSize = automaticItemSize;
    bool m_isInfinite = false;
    unsigned m_decelerationDistance = 1;
    bool m_removesInfiniteLoopForSingleItem = false;
    QPointer<QWidget> m_backgroundView;
    QPointer<CarouselViewTransformer> m_transformer;
    int m_currentIndex = 0;
    QPointer<CarouselViewLayout> m_collectionViewLayout;
    QPointer<CarouselCollectionView> m_collectionView;
    QPointer<QWidget> m_contentView;
    RepeatingTimer* m_timer = nullptr;
    int m_numberOfItems = 0;
    int m_numberOfSections = 0;
    int m_dequeingSection = 0;
    std::optional<IndexPath> m_possibleTargetingIndexPath;
    bool m_boundsAnimating = false;
    QHash<QString, const QMetaObject*> m_registeredClasses;
    QPointer<QWidget> m_watchedWindow;
};

template <class T>
void CarouselView::registerClass(const QString& identifier)
{
    m_registeredClasses.insert(identifier, &T::staticMetaObject);
    m_collectionView->registerCell<T>(identifier);
}
