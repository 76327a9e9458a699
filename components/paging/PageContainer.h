#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>

#include "platform/ui/ViewController.h"

class Animation;
class PageContainer;
class PagerScrollArea;
class QWidget;
class SnapshotView;

// Told of every change of the page shown, including a swipe that was
// cancelled (the unchanged page is reported again).
class PageContainerDelegate {
public:
    virtual ~PageContainerDelegate() = default;
    virtual void didChangePage(PageContainer* container, int page) = 0;
};

// A fixed list of screens shown one at a time as pages. setPage slides from
// one page to another; the user can swipe between neighbours (mouse drag or
// touch, a horizontal wheel too) unless scrolling is switched off; with
// isInfinite the last page and the first are neighbours.
//
// The pages become child screens of the container (it owns them) and get
// their appearance steps when they come and go while the container is on
// screen. Moving pages paint as snapshots; the live page takes over when the
// motion ends.
class PageContainer : public ViewController {
    Q_OBJECT
public:
    enum class TransitionStyle { Scroll, PageCurl };
    enum class NavigationOrientation { Horizontal, Vertical };
    enum class NavigationDirection { Forward, Reverse };

    // Every host passes an empty list, Scroll and Horizontal, and calls
    // setup later. PageCurl is drawn as Scroll.
    explicit PageContainer(const QList<ViewController*>& viewControllers = {},
                           TransitionStyle transitionStyle = TransitionStyle::Scroll,
                           NavigationOrientation orientation = NavigationOrientation::Horizontal,
                           QWidget* parent = nullptr);
    ~PageContainer() override;

    // An empty list is ignored. Otherwise the list replaces the pages (pages
    // of the old list that are not in the new one are deleted) and the page
    // at currentPage is shown without animation.
    void setup(const QList<ViewController*>& viewControllers);

    // Slides to the page at `index`; nothing for the current index. An index
    // outside the list is refused with a console line.
    void setPage(int index, bool animated);

    // false: the user cannot swipe between pages; setPage still works.
    void setScrollEnabled(bool enabled);
    bool isScrollEnabled() const;

    QList<ViewController*> viewControllerList() const;
    int currentPage() const { return m_currentPage; }
    bool isInfinite() const { return m_isInfinite; }
    void setIsInfinite(bool isInfinite);
    // Weak: the delegate must be a QObject (the host screen); it is
    // forgotten when it is destroyed.
    PageContainerDelegate* pageDelegate() const;
    void setPageDelegate(PageContainerDelegate* delegate);

    // The data source: a page's neighbours, none at the ends unless
    // isInfinite, none for a page not in the list.
    ViewController* viewControllerBefore(ViewController* page) const;
    ViewController* viewControllerAfter(ViewController* page) const;

    // The direction setPage uses to go from `current` to `index`.
    static NavigationDirection directionForPageChange(int current, int index, int count, bool isInfinite);

    // The page on screen (the target of a running switch).
    ViewController* visiblePage() const { return m_visiblePage; }
    bool isTransitioning() const;
    // Ends a running switch or swipe at once.
    void finishTransitions();

    // Puts the container into `frameView` of `host`: a child screen whose
    // view fills the frame view exactly.
    void embedIn(ViewController* host, QWidget* frameView);

    TransitionStyle transitionStyle() const { return m_transitionStyle; }
    NavigationOrientation navigationOrientation() const { return m_orientation; }

    static constexpr double kPageTransitionDuration = 0.3;

protected:
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PagerScrollArea;

    void setCurrentPage(int page);
    int indexOf(const ViewController* page) const;
    void showPage(ViewController* page, NavigationDirection direction, bool animated);
    void swapVisiblePage(ViewController* from, ViewController* to, bool animated);
    void placePage(ViewController* page);
    void adopt(ViewController* page);

    // Swiping through the pager.
    void relayoutPager();
    void pagerOffsetChanged();
    void pagerCameToRest();
    void beginSwipeSnapshots();
    void endSwipeSnapshots();
    double slotLength() const;

    QList<QPointer<ViewController>> m_viewControllerList;
    int m_currentPage = 0;
    bool m_isInfinite = false;
    PageContainerDelegate* m_pageDelegate = nullptr;
    QPointer<QObject> m_pageDelegateGuard;

    TransitionStyle m_transitionStyle;
    NavigationOrientation m_orientation;
    PagerScrollArea* m_pager = nullptr;
    QPointer<ViewController> m_visiblePage;

    // setPage's slide.
    QPointer<Animation> m_transition;
    QPointer<SnapshotView> m_transitionView;

    // The pager's slots around the visible page: previous, visible, next
    // (a missing neighbour has no slot).
    QList<QPointer<ViewController>> m_slots;
    int m_visibleSlot = 0;
    bool m_relayingOut = false;
    QPointer<SnapshotView> m_swipeView;
    QList<QPixmap> m_slotPictures;
};
