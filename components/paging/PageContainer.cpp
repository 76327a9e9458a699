/*
 * Implements a paged container of view controllers that shows one page at a time and changes page
 * either through an animated slide or through the user swiping a paging scroll area. The pager
 * holds up to three slots: the visible page and its neighbours before and after, wrapping when the
 * list is infinite. relayoutPager rests the pager's offset on the visible slot. During a swipe,
 * the live pages are replaced by a snapshot view painted from the pager's offset; pagerCameToRest
 * then picks the slot at rest, swaps the visible page, re-centres and tells the delegate. setPage
 * instead slides snapshots of the old and new pages together, and finishTransitions completes
 * either motion before any list change or new move.
 */
#include "components/paging/PageContainer.h"

#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

#include "components/base/ViewExtensions.h"
#include "platform/base/Console.h"
#include "platform/lists/KineticScrollArea.h"
#include "platform/ui/Animation.h"

// The swipe surface: a paging scroll area whose slots are the visible page
// and its neighbours. The shared touch router hands it horizontal drags that
// no inner scroll area wants, and it settles on a whole page by itself.
class PagerScrollArea : public KineticScrollArea, public ScrollViewDelegate {
public:
    explicit PagerScrollArea(PageContainer* container)
        : KineticScrollArea(container)
        , m_container(container)
    {
        setObjectName(QStringLiteral("pageContainerPager"));
        // Paging with fast deceleration makes a fling stop on a whole slot, one viewport length
        // wide.
        setPagingEnabled(true);
        setDecelerationRate(DecelerationRateFast);
        setShowsHorizontalScrollIndicator(false);
        setShowsVerticalScrollIndicator(false);
        setScrollDelegate(this);
    }

    void scrollViewDidEndDragging(KineticScrollArea*, bool willDecelerate) override
    {
        // A drag that ends without momentum is already at rest; otherwise the rest is reported
        // when deceleration ends, so pagerCameToRest runs once per gesture.
        if (!willDecelerate)
            m_container->pagerCameToRest();
    }
    void scrollViewDidEndDecelerating(KineticScrollArea*) override { m_container->pagerCameToRest(); }

protected:
    // Each offset change may start or repaint a swipe, and a viewport resize rebuilds the slots at
    // the new slot length.
    void contentOffsetDidChange() override { m_container->pagerOffsetChanged(); }
    void viewportSizeDidChange() override { m_container->relayoutPager(); }

private:
    PageContainer* m_container;
};

namespace {

bool isHorizontal(PageContainer::NavigationOrientation orientation)
{
    return orientation == PageContainer::NavigationOrientation::Horizontal;
}

} // namespace

PageContainer::PageContainer(const QList<ViewController*>& viewControllers, TransitionStyle transitionStyle,
                             NavigationOrientation orientation, QWidget* parent)
    : ViewController(parent)
    , m_transitionStyle(transitionStyle)
    , m_orientation(orientation)
{
    setBackgroundColor(Qt::transparent);
    m_pager = new PagerScrollArea(this);
    m_pager->setGeometry(rect());
    // A scroll area's viewport takes the Base role, which its children would
    // inherit: pages would paint Base and their labels the Text colour
    // instead of the colours they were given.
    m_pager->viewport()->setBackgroundRole(QPalette::Window);
    setup(viewControllers);
}

PageContainer::~PageContainer()
{
    // Pages are children and go with us; no callback may reach a half-gone
    // container.
    if (m_pager)
        m_pager->setScrollDelegate(nullptr);
}

// --- the list ---

QList<ViewController*> PageContainer::viewControllerList() const
{
    QList<ViewController*> list;
    // Pages already deleted come back as null entries, because the list holds QPointers.
    for (const QPointer<ViewController>& page : m_viewControllerList)
        list << page.data();
    return list;
}

int PageContainer::indexOf(const ViewController* page) const
{
    if (!page)
        return -1;
    for (int i = 0; i < m_viewControllerList.size(); ++i)
        if (m_viewControllerList.at(i) == page)
            return i;
    return -1;
}

void PageContainer::adopt(ViewController* page)
{
    // Pages live inside the pager's viewport and start hidden; only swapVisiblePage or a swipe
    // capture shows them.
    if (page->parentWidget() != m_pager->viewport())
        page->setParent(m_pager->viewport());
    addChildViewController(page);
    page->hide();
}

void PageContainer::setup(const QList<ViewController*>& viewControllers)
{
    QList<ViewController*> pages;
    // Null and repeated entries are dropped, keeping first occurrences; an empty result leaves the
    // current list untouched.
    for (ViewController* page : viewControllers)
        if (page && !pages.contains(page))
            pages << page;
    if (pages.isEmpty())
        return;
    // A running slide or swipe is completed first, so no snapshot or slot refers to the old list.
    finishTransitions();

    const QList<ViewController*> old = viewControllerList();
    m_viewControllerList.clear();
    for (ViewController* page : pages) {
        m_viewControllerList << page;
        if (page->parentViewController() != this || page->parentWidget() != m_pager->viewport())
            adopt(page);
    }
    // The current index is kept while it still fits the new list; otherwise it falls back to 0
    // without notifying the delegate.
    if (m_currentPage < 0 || m_currentPage >= pages.size()) {
        Console::log(
            QStringLiteral("PageContainer: page %1 is not in the new list, showing page 0").arg(m_currentPage));
        m_currentPage = 0;
    }
    ViewController* target = pages.at(m_currentPage);
    if (target != m_visiblePage)
        swapVisiblePage(m_visiblePage, target, false);
    // Pages dropped from the list are detached, hidden and deleted later; the pages that remain
    // are reused as they are.
    for (ViewController* page : old) {
        if (page && !pages.contains(page)) {
            page->removeFromParentViewController();
            page->hide();
            page->deleteLater();
        }
    }
    relayoutPager();
}

void PageContainer::setCurrentPage(int page)
{
    // The index is stored as given, and the delegate, if any, is told.
    m_currentPage = page;
    if (PageContainerDelegate* delegate = pageDelegate())
        delegate->didChangePage(this, page);
}

void PageContainer::setIsInfinite(bool isInfinite)
{
    if (m_isInfinite == isInfinite)
        return;
    m_isInfinite = isInfinite;
    relayoutPager();
}

PageContainerDelegate* PageContainer::pageDelegate() const
{
    // The delegate is used only while its QObject guard is alive, so a destroyed delegate reads as
    // null and a non-QObject delegate is never used.
    return m_pageDelegateGuard ? m_pageDelegate : nullptr;
}

void PageContainer::setPageDelegate(PageContainerDelegate* delegate)
{
    m_pageDelegate = delegate;
    m_pageDelegateGuard = dynamic_cast<QObject*>(delegate);
    if (delegate && !m_pageDelegateGuard)
        Console::log(QStringLiteral("PageContainer: the page delegate must be a QObject; it is ignored"));
}

ViewController* PageContainer::viewControllerBefore(ViewController* page) const
{
    const int position = indexOf(page);
    if (position < 0)
        return nullptr;
    if (position - 1 >= 0)
        return m_viewControllerList.at(position - 1);
    // At the first page there is no page before it unless the list is infinite, where it wraps to
    // the last; with a single page the wrap returns that page itself, which relayoutPager leaves
    // out.
    return m_isInfinite ? m_viewControllerList.last().data() : nullptr;
}

ViewController* PageContainer::viewControllerAfter(ViewController* page) const
{
    const int position = indexOf(page);
    if (position < 0)
        return nullptr;
    if (position + 1 < m_viewControllerList.size())
        return m_viewControllerList.at(position + 1);
    return m_isInfinite ? m_viewControllerList.first().data() : nullptr;
}

// --- switching pages ---

PageContainer::NavigationDirection PageContainer::directionForPageChange(int current, int index, int count,
                                                                         bool isInfinite)
{
    // Finite lists go by index order. Infinite lists also treat last→0 as Forward and 0→last as
    // Reverse, so a wrap looks like one step; for example, with 5 pages, 4→0 is Forward, 0→4 is
    // Reverse and 1→3 is Forward.
    if (!isInfinite)
        return current >= index ? NavigationDirection::Reverse : NavigationDirection::Forward;
    const int last = count - 1;
    if (current == last && index == 0)
        return NavigationDirection::Forward; // wrapping forward
    if (current >= index || (current == 0 && index == last))
        return NavigationDirection::Reverse;
    return NavigationDirection::Forward;
}

void PageContainer::setPage(int index, bool animated)
{
    // The same index does nothing; an out-of-range index or a deleted page is logged and ignored.
    if (index == m_currentPage)
        return;
    if (index < 0 || index >= m_viewControllerList.size() || !m_viewControllerList.at(index)) {
        Console::log(QStringLiteral("PageContainer: no page at index %1 (%2 pages)")
                         .arg(index)
                         .arg(m_viewControllerList.size()));
        return;
    }
    const NavigationDirection direction = directionForPageChange(m_currentPage, index, int(m_viewControllerList.size()),
                                                                 m_isInfinite);
    showPage(m_viewControllerList.at(index), direction, animated);
    // The delegate hears programmatic page changes as well as swipes.
    setCurrentPage(index);
}

bool PageContainer::isTransitioning() const
{
    // Either the slide animation is running or a swipe's snapshot view exists.
    return (m_transition && m_transition->isRunning()) || m_swipeView;
}

void PageContainer::finishTransitions()
{
    if (m_transition && m_transition->isRunning())
        m_transition->finish();
    // A swipe in progress is stopped and settled on the slot nearest its offset.
    if (m_swipeView) {
        m_pager->stopScrolling();
        pagerCameToRest();
    }
}

void PageContainer::placePage(ViewController* page)
{
    if (page->parentWidget() != m_pager->viewport())
        page->setParent(m_pager->viewport());
    page->setGeometry(m_pager->viewport()->rect());
    thawUpdates(page);
}

void PageContainer::swapVisiblePage(ViewController* from, ViewController* to, bool animated)
{
    if (!to || from == to)
        return;
    to->loadViewIfNeeded();
    placePage(to);
    const AppearanceState state = appearanceState();
    // Appearance calls are made only while the container has appeared or is appearing, and they
    // bracket the show and hide so the old page's disappearance and the new page's appearance
    // overlap.
    const bool forward = state == AppearanceState::Appeared || state == AppearanceState::Appearing;
    if (forward) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    to->show();
    to->raise();
    if (from)
        from->hide();
    m_visiblePage = to;
    if (forward) {
        if (from)
            from->endAppearanceTransition();
        // While the container itself is still appearing, the page's did-appear
        // comes with the container's.
        if (state == AppearanceState::Appeared)
            to->endAppearanceTransition();
    }
}

void PageContainer::showPage(ViewController* page, NavigationDirection direction, bool animated)
{
    finishTransitions();
    ViewController* from = m_visiblePage;
    if (!page || from == page)
        return;
    // An instant swap is used when the change is not animated, when there is no visible page yet,
    // or when the container is hidden or has zero size.
    const bool slide = animated && from && isVisible() && width() > 0 && height() > 0;
    if (!slide) {
        swapVisiblePage(from, page, false);
        relayoutPager();
        return;
    }

    // The old page is captured before the overlay covers it, and the new page after it is placed
    // and shown at full size, so both pictures match the viewport.
    const QPixmap fromPicture = transitionSnapshot(from);
    auto* view = new SnapshotView(this, true);
    view->setGeometry(rect());
    view->show();
    view->raise();

    page->loadViewIfNeeded();
    placePage(page);
    page->show();
    const QPixmap toPicture = transitionSnapshot(page);

    const AppearanceState state = appearanceState();
    // Unlike the instant swap, the slide makes appearance calls only once the container has fully
    // appeared.
    const bool forward = state == AppearanceState::Appeared;
    if (forward) {
        from->beginAppearanceTransition(false, true);
        page->beginAppearanceTransition(true, true);
    }
    m_visiblePage = page;

    // Both pages move together, like neighbours on a strip: forward brings
    // the new page in from the trailing side.
    const bool horizontal = isHorizontal(m_orientation);
    // Progress runs from 0 to 1. Going Forward, the old picture moves by −length·progress and the
    // new one follows one length behind it; for example, width 300 at progress 0.5 draws the old
    // page at −150 and the new one at 150.
    const double sign = direction == NavigationDirection::Forward ? -1.0 : 1.0;
    // Shared, so the animation's step callback and the overlay's painter read the same value.
    auto progress = std::make_shared<double>(0.0);
    view->setPainter([fromPicture, toPicture, progress, sign, horizontal](QPainter& painter, const QRect& r) {
        painter.fillRect(r, Qt::white);
        const double length = horizontal ? r.width() : r.height();
        const double fromPosition = sign * length * *progress;
        const double toPosition = fromPosition - sign * length;
        const auto at = [horizontal](double position) {
            return horizontal ? QPointF(position, 0) : QPointF(0, position);
        };
        painter.drawPixmap(at(fromPosition), fromPicture);
        painter.drawPixmap(at(toPosition), toPicture);
    });
    m_transitionView = view;

    const bool scrollWasEnabled = m_pager->isScrollEnabled();
    // Swiping is off during the slide and is restored to its earlier state when the slide ends.
    m_pager->setScrollEnabled(false);
    QPointer<ViewController> weakFrom(from);
    QPointer<ViewController> weakTo(page);
    m_transition = Animation::run(
        this, kPageTransitionDuration, Animation::Easing::EaseInOut,
        [this, progress](double t) {
            *progress = t;
            if (m_transitionView)
                m_transitionView->update();
        },
        [this, weakFrom, weakTo, forward, scrollWasEnabled](bool) {
            // This runs whether the slide finishes or is cut short by finishTransitions. Pages are
            // reached through QPointers in case they were deleted meanwhile, and the old page
            // hides only if it has not become the visible page again.
            if (m_transitionView)
                delete m_transitionView.data();
            if (weakFrom && weakFrom != m_visiblePage)
                weakFrom->hide();
            if (forward) {
                if (weakFrom)
                    weakFrom->endAppearanceTransition();
                if (weakTo)
                    weakTo->endAppearanceTransition();
            }
            m_pager->setScrollEnabled(scrollWasEnabled);
            relayoutPager();
        });
}

// --- swiping ---

void PageContainer::setScrollEnabled(bool enabled)
{
    // Finishing first keeps the slide's completion, which restores the earlier setting, from
    // overriding this one.
    finishTransitions();
    m_pager->setScrollEnabled(enabled);
}

bool PageContainer::isScrollEnabled() const
{
    return m_pager->isScrollEnabled();
}

double PageContainer::slotLength() const
{
    const QSize size = m_pager->viewport()->size();
    return isHorizontal(m_orientation) ? size.width() : size.height();
}

void PageContainer::relayoutPager()
{
    // Skipped when re-entered, since setContentOffset reports offset changes, and while a swipe
    // snapshot shows, so the slots do not shift under the finger.
    if (m_relayingOut || m_swipeView)
        return;
    m_relayingOut = true;
    m_slots.clear();
    m_visibleSlot = 0;
    if (ViewController* visible = m_visiblePage) {
        ViewController* before = viewControllerBefore(visible);
        ViewController* after = viewControllerAfter(visible);
        // A neighbour that is the visible page itself, as in a one-page infinite list, is left
        // out, so the slots hold one to three distinct pages and m_visibleSlot is 0 or 1.
        if (before && before != visible)
            m_slots << before;
        m_visibleSlot = int(m_slots.size());
        m_slots << visible;
        if (after && after != visible)
            m_slots << after;
        placePage(visible);
    }
    const bool horizontal = isHorizontal(m_orientation);
    const QSizeF viewport = m_pager->viewportSize();
    const double length = slotLength();
    // One slot length per slot; for example, three slots in a 300-wide viewport give 900-wide
    // content, resting at 300 on the middle slot.
    const int count = std::max<int>(1, int(m_slots.size()));
    m_pager->setContentSize(horizontal ? QSizeF(length * count, viewport.height())
                                       : QSizeF(viewport.width(), length * count));
    // A lone page still gives a little under the finger, as the ends do.
    m_pager->setAlwaysBounceHorizontal(horizontal && m_viewControllerList.size() > 1);
    m_pager->setAlwaysBounceVertical(!horizontal && m_viewControllerList.size() > 1);
    const double rest = m_visibleSlot * length;
    m_pager->setContentOffset(horizontal ? QPointF(rest, 0) : QPointF(0, rest), false);
    m_relayingOut = false;
}

void PageContainer::pagerOffsetChanged()
{
    if (m_relayingOut)
        return;
    if (!m_swipeView) {
        // Only the user's motion (drag, fling, wheel) moves pages; a clamp
        // after a resize is followed by a relayout of its own.
        if (!m_pager->isDragging() && !m_pager->isDecelerating())
            return;
        const QPointF offset = m_pager->contentOffset();
        const double along = isHorizontal(m_orientation) ? offset.x() : offset.y();
        // Motion under half a pixel from the rest offset does not start a swipe.
        if (std::abs(along - m_visibleSlot * slotLength()) < 0.5)
            return;
        beginSwipeSnapshots();
    }
    if (m_swipeView)
        m_swipeView->update();
}

void PageContainer::beginSwipeSnapshots()
{
    // Each slot is captured once here: the visible page as it stands, and each neighbour by
    // placing it, showing it for the capture and hiding it again. The painter reads the pager's
    // live offset on every paint, so only update() is needed as the offset moves.
    QWidget* viewport = m_pager->viewport();
    m_slotPictures.clear();
    for (const QPointer<ViewController>& page : m_slots) {
        if (!page) {
            m_slotPictures << QPixmap();
            continue;
        }
        if (page == m_visiblePage) {
            m_slotPictures << transitionSnapshot(page);
            continue;
        }
        // A neighbour is drawn once, from a real layout at the page's size.
        page->loadViewIfNeeded();
        placePage(page);
        page->show();
        m_slotPictures << transitionSnapshot(page);
        page->hide();
    }
    auto* view = new SnapshotView(viewport, true);
    view->setObjectName(QStringLiteral("pageContainerSwipe"));
    view->setGeometry(viewport->rect());
    const bool horizontal = isHorizontal(m_orientation);
    QPointer<KineticScrollArea> pager(m_pager);
    // The painter keeps its own copy of the pictures, so clearing m_slotPictures later does not
    // affect the painting.
    const QList<QPixmap> pictures = m_slotPictures;
    view->setPainter([pager, pictures, horizontal](QPainter& painter, const QRect& r) {
        painter.fillRect(r, Qt::white);
        if (!pager)
            return;
        const QPointF offset = pager->contentOffset();
        const double length = horizontal ? r.width() : r.height();
        for (int slot = 0; slot < pictures.size(); ++slot) {
            const double position = slot * length - (horizontal ? offset.x() : offset.y());
            // Only slots overlapping the viewport are drawn; for example, at offset 450 with
            // length 300, slot 1 is drawn at −150 and slot 2 at 150, while slot 0 at −450 is
            // skipped.
            if (position <= -length || position >= length)
                continue;
            painter.drawPixmap(horizontal ? QPointF(position, 0) : QPointF(0, position), pictures.at(slot));
        }
    });
    view->show();
    view->raise();
    m_swipeView = view;
}

void PageContainer::endSwipeSnapshots()
{
    if (m_swipeView)
        delete m_swipeView.data();
    m_slotPictures.clear();
}

// End of a swipe, completed or cancelled: the page at rest becomes the
// current page and the delegate hears its index, unchanged or not.
void PageContainer::pagerCameToRest()
{
    if (m_relayingOut || !m_visiblePage)
        return;
    const QPointF offset = m_pager->contentOffset();
    const double along = isHorizontal(m_orientation) ? offset.x() : offset.y();
    const double length = slotLength();
    // The slot nearest the offset, clamped to the slots there are; for example, offset 420 with
    // length 300 rounds 1.4 to slot 1. A zero length keeps the visible slot.
    const int slot = length > 0 ? std::clamp(int(std::lround(along / length)), 0, int(m_slots.size()) - 1)
                                : m_visibleSlot;
    ViewController* target = m_slots.value(slot);
    const bool wasSwiping = m_swipeView != nullptr;
    if (target && target != m_visiblePage)
        swapVisiblePage(m_visiblePage, target, true);
    // Re-centre on the page at rest before the pictures go, so the live page
    // takes over without a jump.
    QPointer<SnapshotView> swipe = m_swipeView;
    // m_swipeView is cleared only for the relayout, which returns early while a swipe view exists,
    // and is then put back so endSwipeSnapshots deletes it.
    m_swipeView = nullptr;
    relayoutPager();
    m_swipeView = swipe;
    endSwipeSnapshots();
    // Only a real swipe reports to the delegate; a rest with no swipe view only re-centres.
    if (!wasSwiping)
        return;
    const int position = indexOf(m_visiblePage);
    if (position >= 0)
        setCurrentPage(position);
}

// --- containment and appearance ---

void PageContainer::embedIn(ViewController* host, QWidget* frameView)
{
    if (!host || !frameView)
        return;
    setParent(frameView);
    host->addChildViewController(this);
    // frameView is filled through its existing layout, or through a new zero-margin vertical
    // layout when it has none.
    auto* layout = frameView->layout();
    if (!layout) {
        auto* fill = new QVBoxLayout(frameView);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->setSpacing(0);
        layout = fill;
    }
    layout->addWidget(this);
    show();
}

void PageContainer::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The visible page follows the container's own appearance; swapVisiblePage holds back the
    // page's end call while the container is still appearing, and viewDidAppear supplies it.
    if (m_visiblePage)
        m_visiblePage->beginAppearanceTransition(true, animated);
}

void PageContainer::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    if (m_visiblePage)
        m_visiblePage->endAppearanceTransition();
}

void PageContainer::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    // Any slide or swipe is completed before the visible page starts to disappear.
    finishTransitions();
    if (m_visiblePage)
        m_visiblePage->beginAppearanceTransition(false, animated);
}

void PageContainer::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (m_visiblePage)
        m_visiblePage->endAppearanceTransition();
}

void PageContainer::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    // The pager and any slide overlay follow the container's size, and the pager's viewport change
    // triggers relayoutPager.
    m_pager->setGeometry(rect());
    if (m_transitionView)
        m_transitionView->setGeometry(rect());
}
