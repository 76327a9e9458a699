/*
 * Presents modal screens over a window and drives the will/did appearance callbacks of
 * ViewController. One PresentationHost per top-level widget, found through a static registry and
 * created on the first present, keeps a bottom-to-top stack of layers, each a container widget
 * (plus a card for sheets) holding one presented screen. ViewController::present and dismiss
 * resolve the root of the parent chain and forward to that host. The host calls
 * beginAppearanceTransition before a motion and endAppearanceTransition in its finish step,
 * animating a snapshot pixmap in a SnapshotView while the real container is hidden. It also
 * filters mouse events application-wide so that dragging a sheet down by its top strip can dismiss
 * it.
 */
#include "platform/ui/ViewController.h"

#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QShowEvent>
#include <QtGlobal>

#include "platform/base/Device.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/EdgeDrag.h"
#include "platform/ui/NavigationController.h"

// ---------------------------------------------------------------------------
// Presentation host: the screens presented in one top-level widget (the
// window), stacked above its root in the order they were presented.

namespace {
// The default sheet: a card over the dimmed presenter.
constexpr int kSheetTopGap = 10; // below the top safe area (phone)
constexpr int kSheetCornerRadius = 10;
// On a tablet the card is at most this wide and centered, with kTabletSheetMargin (below the top
// safe area) above it and the same gap at the bottom; see cardRect.
constexpr int kTabletSheetWidth = 704;
constexpr int kTabletSheetMargin = 60;
const QColor kSheetDim(0, 0, 0, 102); // 40 % black
// A drag that starts this close to the sheet's top edge and goes down
// dismisses it when it travels far enough.
constexpr int kSheetGrabHeight = 60;
// Passed to EdgeDrag::read as the slop for deciding whether a held press on the sheet's top strip
// becomes a downward drag.
constexpr int kSheetDragSlop = 10;
// A release dismisses when shown has fallen to 1 - 0.3 = 0.7 or less, i.e. the pointer went at
// least 30 % of sheetTravel down; with a travel of 800 that is 240 px.
constexpr double kSheetDismissFraction = 0.3;
// Lower bound on the settle and dismiss durations, which otherwise scale with the distance left,
// so an almost finished motion still plays for a moment.
constexpr double kSheetMinimumSettle = 0.1;
} // namespace

// The child QObject of its host widget, so it is deleted along with it; the destructor then drops
// the registry entry and the application-wide filter.
class PresentationHost : public QObject {
public:
    using Style = ViewController::ModalPresentationStyle;

    static PresentationHost* forHost(QWidget* host, bool create = true);
    ~PresentationHost() override
    {
        qApp->removeEventFilter(this);
        registry().remove(m_host);
    }

    void present(ViewController* presenter, ViewController* vc, bool animated, std::function<void()> completion);
    void dismiss(ViewController* target, bool animated, std::function<void()> completion);
    // Removes `presenter`'s presentations at once.
    void tearDown(ViewController* presenter, bool notify);
    // A presented screen was destroyed by someone else: drop its layer.
    void forget(ViewController* presented);
    void finishRunning();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One presented screen and the widgets that hold it; the layer list is ordered bottom to top.
    struct Layer {
        // Covers the whole host; for a sheet it is painted with kSheetDim and holds the card.
        QPointer<QWidget> container;
        QPointer<QWidget> card; // sheet only
        QPointer<ViewController> presented;
        QPointer<ViewController> presenter;
        // The direct child of the host that contains the presenter; only the first layer's value
        // is used, by updateVisibility.
        QPointer<QWidget> below; // what lies under the layer (hidden when covered)
        Style style = Style::FullScreen;
        ViewController::ModalTransitionStyle transition = ViewController::ModalTransitionStyle::CoverVertical;
        // Set by present's finish step; unsettled layers are skipped by updateVisibility and
        // cannot be dragged.
        bool settled = false;
    };

    explicit PresentationHost(QWidget* host);
    static QHash<QWidget*, PresentationHost*>& registry();

    int indexOf(const ViewController* presented) const;
    void prune();
    void layout(Layer& layer);
    QRect cardRect() const;
    // Shows or hides the layers and the root by who covers whom; only the
    // first `count` layers take part.
    void updateVisibility(int count);
    void raiseOverlays();
    SnapshotView* makeSnapshotView(const Layer& layer, QPixmap picture, std::shared_ptr<double> shown);
    // Removes the layers from `index` up; `shown` is where the top layer's
    // motion starts (1 = fully in), `stepsBegun` when its disappearance steps
    // already ran (a drag that turned into a dismissal).
    void dismissAt(int index, bool animated, std::function<void()> completion, double shown = 1.0,
                   bool stepsBegun = false, QPixmap picture = {});
    QPixmap layerPicture(const Layer& layer) const;

    // Dragging the default sheet down dismisses it.
    bool sheetPointerPressed(QWidget* receiver, QPoint globalPos);
    bool sheetPointerMoved(QPoint globalPos);
    bool sheetPointerReleased(QPoint globalPos);
    void beginSheetDrag();
    void endSheetDrag(bool dismiss);
    double sheetTravel() const;
    // Adds to EdgeDrag the snapshot of a sheet being dragged; `shown` is shared with the
    // snapshot's painter (1 = fully in, 0 = gone). Assigning SheetDrag() resets everything.
    struct SheetDrag : EdgeDrag {
        std::shared_ptr<double> shown;
        QPixmap picture;
        QPointer<SnapshotView> view;
        QPointer<ViewController> presented;
    } m_drag;

    QWidget* m_host;
    // Index 0 is the lowest layer; dismissing index i removes i and every layer above it.
    QList<Layer> m_layers;
    // The one tracked motion; present, dismiss and a notifying teardown finish it before changing
    // the stack, and a sheet press is refused while it runs.
    QPointer<Animation> m_transition;
};

// Function-local static, so the map exists before the first host registers.
QHash<QWidget*, PresentationHost*>& PresentationHost::registry()
{
    static QHash<QWidget*, PresentationHost*> hosts;
    return hosts;
}

// Filters the host for resizes, and the whole application for mouse events, since presses land on
// the card's descendants rather than on the host.
PresentationHost::PresentationHost(QWidget* host)
    : QObject(host)
    , m_host(host)
{
    registry().insert(host, this);
    host->installEventFilter(this);
    qApp->installEventFilter(this);
}

// Returns the registered host of `host`; with create false it never makes one, which is how
// destructors and dismissals look one up without side effects. A null widget yields nullptr.
PresentationHost* PresentationHost::forHost(QWidget* host, bool create)
{
    if (!host)
        return nullptr;
    if (PresentationHost* existing = registry().value(host))
        return existing;
    return create ? new PresentationHost(host) : nullptr;
}

// Resizes relayout every layer and still reach the host (false). While m_drag.replaying is set,
// events pass through untouched. A left press is swallowed only when sheetPointerPressed accepts
// it; moves and releases are handled only for the drag that m_drag follows.
bool PresentationHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize) {
        for (Layer& layer : m_layers)
            layout(layer);
        return false;
    }
    if (m_drag.replaying)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        QWidget* widget = EdgeDrag::leftPressReceiver(watched, event);
        return widget && sheetPointerPressed(widget, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    }
    case QEvent::MouseMove:
        if (!m_drag.follows(watched, false))
            return false;
        return sheetPointerMoved(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    case QEvent::MouseButtonRelease:
        if (!m_drag.follows(watched, false) || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        return sheetPointerReleased(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    default:
        return false;
    }
}

// Distance from the card's top to the host's bottom, at least 1 so the division in
// sheetPointerMoved is never by zero; a host 844 high with the card at 57 gives 787.
double PresentationHost::sheetTravel() const
{
    return std::max(1, m_host->height() - cardRect().top());
}

// Accepts only when no drag or transition is under way, the top layer is a settled Automatic sheet
// with card and screen, the press lands on the card or a descendant, and lies within the card's
// top kSheetGrabHeight pixels.
bool PresentationHost::sheetPointerPressed(QWidget* receiver, QPoint globalPos)
{
    if (m_drag.phase != SheetDrag::Phase::Idle || m_layers.isEmpty() || (m_transition && m_transition->isRunning()))
        return false;
    const Layer& top = m_layers.last();
    if (top.style != Style::Automatic || !top.settled || !top.card || !top.presented)
        return false;
    if (receiver != top.card && !top.card->isAncestorOf(receiver))
        return false;
    const QPoint local = top.card->mapFromGlobal(globalPos);
    if (local.y() < 0 || local.y() >= kSheetGrabHeight)
        return false;
    m_drag.hold(receiver, globalPos, false);
    m_drag.presented = top.presented;
    // The press waits until the pointer shows whether it drags the sheet.
    return true;
}

// During a running transition moves are swallowed only by an active drag. While the drag is
// possible, EdgeDrag::read on (dy, dx) decides: Drag starts it, NoDrag lets go and passes the move
// on, Undecided swallows it. When active, shown = 1 - dy / travel, clamped: dy 200 over 800 gives
// 0.75; an upward move clamps to 1.
bool PresentationHost::sheetPointerMoved(QPoint globalPos)
{
    if (m_transition && m_transition->isRunning())
        return m_drag.phase == SheetDrag::Phase::Active;
    const int dx = globalPos.x() - m_drag.pressGlobal.x();
    const int dy = globalPos.y() - m_drag.pressGlobal.y();
    if (m_drag.phase == SheetDrag::Phase::Possible) {
        switch (EdgeDrag::read(dy, dx, kSheetDragSlop)) {
        case EdgeDrag::Reading::Drag:
            beginSheetDrag();
            break;
        case EdgeDrag::Reading::NoDrag:
            m_drag.letGo();
            return false;
        case EdgeDrag::Reading::Undecided:
            return true;
        }
    }
    if (m_drag.phase == SheetDrag::Phase::Active && m_drag.shown) {
        *m_drag.shown = std::clamp(1.0 - double(dy) / sheetTravel(), 0.0, 1.0);
        if (m_drag.view)
            m_drag.view->update();
        return true;
    }
    return false;
}

// The move at the release point runs first so `shown` reflects where the pointer ended before the
// dismiss test.
bool PresentationHost::sheetPointerReleased(QPoint globalPos)
{
    // A tap near the top of the sheet (its close button, say) goes to its widget.
    if (!m_drag.endsOnRelease())
        return false;
    sheetPointerMoved(globalPos);
    endSheetDrag(m_drag.shown && *m_drag.shown <= 1.0 - kSheetDismissFraction);
    return true;
}

// The layer may have gone since the press; then the drag drops back to idle.
void PresentationHost::beginSheetDrag()
{
    const int index = indexOf(m_drag.presented);
    if (index < 0) {
        m_drag.phase = SheetDrag::Phase::Idle;
        return;
    }
    Layer& layer = m_layers[index];
    // The screens get their will-callbacks now; if the drag is undone, endSheetDrag reverses them.
    m_drag.phase = SheetDrag::Phase::Active;
    // As on a phone: the screens hear they may go as soon as the drag starts.
    layer.presented->setTransitionFlags(false, true, false, false);
    layer.presented->beginAppearanceTransition(false, true);
    if (layer.presenter)
        layer.presenter->beginAppearanceTransition(true, true);
    m_drag.shown = std::make_shared<double>(1.0);
    // The picture is taken while the container is still shown; then the container hides so only
    // the snapshot, starting at shown 1, moves.
    m_drag.picture = layerPicture(layer);
    m_drag.view = makeSnapshotView(layer, m_drag.picture, m_drag.shown);
    layer.container->hide();
}

// The drag state is copied and m_drag reset first, so the host is idle whichever path follows and
// a later press can start afresh.
void PresentationHost::endSheetDrag(bool dismiss)
{
    const double shown = m_drag.shown ? *m_drag.shown : 1.0;
    QPointer<SnapshotView> view = m_drag.view;
    QPointer<ViewController> presented = m_drag.presented;
    const QPixmap picture = m_drag.picture;
    m_drag = SheetDrag();
    const int index = indexOf(presented);
    if (index < 0) {
        delete view.data();
        return;
    }
    // A dismissal continues from the current position with the same picture; stepsBegun is true
    // because beginSheetDrag already ran the appearance steps.
    if (dismiss) {
        delete view.data();
        dismissAt(index, true, {}, shown, true, picture);
        return;
    }
    // Not far enough: the sheet settles back and stays.
    auto progress = std::make_shared<double>(shown);
    delete view.data();
    SnapshotView* settle = makeSnapshotView(m_layers[index], picture, progress);
    QPointer<SnapshotView> settleRef(settle);
    QPointer<ViewController> presenter = m_layers[index].presenter;
    m_transition = Animation::run(
        this, std::max(kSheetMinimumSettle, ViewController::kPresentDuration * (1.0 - shown)),
        Animation::Easing::EaseOut,
        [progress, settleRef, shown](double t) {
            *progress = Animation::lerp(shown, 1.0, t);
            if (settleRef)
                settleRef->update();
        },
        [this, settleRef, presented, presenter](bool) {
            // Once settled, the real container reappears and the begun steps are reversed: the
            // presenter starts disappearing and the screen appearing again, then both end, so each
            // state returns to where it was before the drag.
            delete settleRef.data();
            const int i = indexOf(presented);
            if (i >= 0 && m_layers[i].container)
                m_layers[i].container->show();
            if (presenter)
                presenter->beginAppearanceTransition(false, true);
            if (presented) {
                presented->setTransitionFlags(false, false, false, false);
                presented->beginAppearanceTransition(true, true);
            }
            if (presenter)
                presenter->endAppearanceTransition();
            if (presented)
                presented->endAppearanceTransition();
        });
}

// Compares by pointer; -1 when no layer holds that screen.
int PresentationHost::indexOf(const ViewController* presented) const
{
    for (int i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].presented == presented)
            return i;
    return -1;
}

// Drops layers whose screen was destroyed, deleting their containers later; walking backwards
// keeps removeAt from shifting indices not yet visited.
void PresentationHost::prune()
{
    for (int i = m_layers.size() - 1; i >= 0; --i) {
        if (!m_layers[i].presented) {
            if (m_layers[i].container)
                m_layers[i].container->deleteLater();
            m_layers.removeAt(i);
        }
    }
}

// Tablet: width min(704, host width), centered, top = safe inset + 60, height host - 2 × top; a
// 1000-wide host with inset 20 gives x 148, top 80. Phone: full width from inset + 10 down to the
// bottom edge.
QRect PresentationHost::cardRect() const
{
    const QRect area = m_host->rect();
    const DeviceProfile& device = Device::current();
    if (device.isTablet()) {
        const int width = qMin(kTabletSheetWidth, area.width());
        const int top = int(device.topSafeAreaInset) + kTabletSheetMargin;
        return QRect((area.width() - width) / 2, top, width, area.height() - 2 * top);
    }
    const int top = int(device.topSafeAreaInset) + kSheetTopGap;
    return QRect(0, top, area.width(), area.height() - top);
}

// The container always fills the host; the screen fills the card for a sheet, the container
// otherwise.
void PresentationHost::layout(Layer& layer)
{
    if (!layer.container)
        return;
    layer.container->setGeometry(m_host->rect());
    if (layer.card) {
        const QRect card = cardRect();
        layer.card->setGeometry(card);
        QPainterPath path;
        // Square bottom corners on a phone: the card runs off the bottom edge.
        const int extra = Device::current().isTablet() ? 0 : kSheetCornerRadius;
        path.addRoundedRect(QRectF(0, 0, card.width(), card.height() + extra), kSheetCornerRadius, kSheetCornerRadius);
        layer.card->setMask(QRegion(path.toFillPolygon().toPolygon()));
        if (layer.presented)
            layer.presented->setGeometry(layer.card->rect());
    } else if (layer.presented) {
        layer.presented->setGeometry(layer.container->rect());
    }
}

// Only a Window host has overlays; they are raised after each new widget so they stay on top.
void PresentationHost::raiseOverlays()
{
    if (auto* window = qobject_cast<Window*>(m_host))
        window->raiseOverlays();
}

// Walks from the top down: each settled layer is visible unless a FullScreen layer lies above it,
// and a FullScreen layer covers everything below itself. With [FullScreen, Automatic] both stay
// visible and the first layer's `below` is hidden.
void PresentationHost::updateVisibility(int count)
{
    bool covered = false;
    for (int i = count - 1; i >= 0; --i) {
        Layer& layer = m_layers[i];
        if (!layer.settled)
            continue;
        if (layer.container)
            layer.container->setVisible(!covered);
        if (layer.style == Style::FullScreen)
            covered = true;
    }
    if (!m_layers.isEmpty() && m_layers[0].below)
        m_layers[0].below->setVisible(!covered);
}

// An overlay over the whole host that repaints from the shared `shown` on each update: a sheet's
// dim scales with t, a dissolve fades the picture by t, other styles slide it down by (height -
// card top) × (1 - t); height 800, top 50, t 0.5 gives 375 px. The caller deletes it.
SnapshotView* PresentationHost::makeSnapshotView(const Layer& layer, QPixmap picture, std::shared_ptr<double> shown)
{
    auto* view = new SnapshotView(m_host, false);
    view->setGeometry(m_host->rect());
    const bool sheet = layer.style == Style::Automatic;
    const bool dissolve = layer.transition == ViewController::ModalTransitionStyle::CrossDissolve;
    const QRect card = sheet ? cardRect() : m_host->rect();
    view->setPainter([picture, shown, sheet, dissolve, card](QPainter& painter, const QRect& rect) {
        const double t = *shown;
        if (sheet) {
            QColor dim = kSheetDim;
            dim.setAlphaF(kSheetDim.alphaF() * t);
            painter.fillRect(rect, dim);
        }
        QPointF origin = card.topLeft();
        if (dissolve)
            painter.setOpacity(t);
        else
            origin.ry() += (rect.height() - card.top()) * (1.0 - t);
        painter.drawPixmap(origin, picture);
    });
    view->show();
    view->raise();
    raiseOverlays();
    return view;
}

// Called before each present and dismiss so a new change never overlaps the tracked animation.
void PresentationHost::finishRunning()
{
    if (m_transition)
        m_transition->finish();
}

// ViewController::present ensures the presenter is a presentation root that presents nothing and
// that vc is free.
void PresentationHost::present(ViewController* presenter, ViewController* vc, bool animated,
                               std::function<void()> completion)
{
    finishRunning();
    prune();

    Layer layer;
    layer.presenter = presenter;
    layer.presented = vc;
    layer.style = vc->modalPresentationStyle();
    layer.transition = vc->modalTransitionStyle();
    // Climbs from the presenter to the host's direct child; when the presenter is the host itself,
    // no `below` is recorded.
    QWidget* below = presenter;
    while (below && below->parentWidget() && below->parentWidget() != m_host)
        below = below->parentWidget();
    if (below != m_host)
        layer.below = below;

    presenter->m_presented = vc;
    vc->m_presenting = presenter;

    auto* container = new QWidget(m_host);
    container->setObjectName("presentationContainer");
    layer.container = container;
    QWidget* parentOfScreen = container;
    // A sheet gets a dimmed container and a card; m_inSheet makes safeAreaInsets return zero for
    // the screen inside.
    if (layer.style == Style::Automatic) {
        container->setAutoFillBackground(true);
        QPalette palette = container->palette();
        palette.setColor(QPalette::Window, kSheetDim);
        container->setPalette(palette);
        auto* card = new QWidget(container);
        card->setObjectName("sheetCard");
        layer.card = card;
        parentOfScreen = card;
        vc->m_inSheet = true;
    }
    vc->setParent(parentOfScreen);
    // Layout comes before loading so viewDidLoad sees the final size, and the layer is appended
    // before any finish step so indexOf can find it.
    layout(layer);
    vc->loadViewIfNeeded();
    vc->show();
    if (layer.card)
        layer.card->show();
    container->show();
    container->raise();
    raiseOverlays();
    m_layers.append(layer);

    // OverFullScreen leaves the presenter visible, so it gets no disappear or reappear callbacks.
    const bool presenterLeaves = layer.style != Style::OverFullScreen;
    if (presenterLeaves)
        presenter->beginAppearanceTransition(false, animated);
    vc->setTransitionFlags(true, false, false, false);
    vc->beginAppearanceTransition(true, animated);

    QPointer<ViewController> presenterRef(presenter);
    QPointer<ViewController> vcRef(vc);
    // Marks the layer settled, re-shows its container and recomputes visibility so a FullScreen
    // screen hides what it covers; then ends both transitions, with the completion last. If the
    // layer has already gone, only the callbacks run.
    auto finish = [this, presenterRef, vcRef, presenterLeaves, completion = std::move(completion)] {
        const int index = indexOf(vcRef);
        if (index >= 0) {
            Layer& settled = m_layers[index];
            settled.settled = true;
            if (settled.container)
                settled.container->show();
            updateVisibility(m_layers.size());
        }
        if (presenterLeaves && presenterRef)
            presenterRef->endAppearanceTransition();
        if (vcRef) {
            vcRef->endAppearanceTransition();
            vcRef->setTransitionFlags(false, false, false, false);
        }
        if (completion)
            completion();
    };

    if (!animated) {
        finish();
        return;
    }

    // The picture is grabbed while the container is shown and laid out; the snapshot then animates
    // t from 0 to 1, and its completion deletes it before finish shows the real container.
    const QPixmap picture = layerPicture(layer);
    container->hide();
    auto shown = std::make_shared<double>(0.0);
    SnapshotView* view = makeSnapshotView(layer, picture, shown);
    const bool dissolve = layer.transition == ViewController::ModalTransitionStyle::CrossDissolve;
    const double duration = dissolve ? ViewController::kDissolveDuration : ViewController::kPresentDuration;
    QPointer<SnapshotView> viewRef(view);
    m_transition = Animation::run(
        this, duration, dissolve ? Animation::Easing::Linear : Animation::Easing::EaseOut,
        [shown, viewRef](double t) {
            *shown = t;
            if (viewRef)
                viewRef->update();
        },
        [viewRef, shown, finish = std::move(finish)](bool) {
            delete viewRef.data();
            finish();
        });
}

// A target with no layer still gets its completion, at once.
void PresentationHost::dismiss(ViewController* target, bool animated, std::function<void()> completion)
{
    finishRunning();
    prune();
    const int index = indexOf(target);
    if (index < 0) {
        if (completion)
            completion();
        return;
    }

    dismissAt(index, animated, std::move(completion));
}

// Empty when the container or screen is gone. A full-screen layer grabs the screen; a sheet grabs
// the card and clips it with the same rounded path as its mask. Copying the device pixel ratio
// keeps the logical size when drawn.
QPixmap PresentationHost::layerPicture(const Layer& layer) const
{
    if (!layer.container || !layer.presented)
        return {};
    if (!layer.card)
        return SnapshotView::snapshot(layer.presented, false);
    // The card's rounded corners come from its mask, which a grab ignores.
    const QPixmap square = SnapshotView::snapshot(layer.card, false);
    QPixmap rounded(square.size());
    rounded.setDevicePixelRatio(square.devicePixelRatio());
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const int extra = Device::current().isTablet() ? 0 : kSheetCornerRadius;
    path.addRoundedRect(QRectF(0, 0, layer.card->width(), layer.card->height() + extra), kSheetCornerRadius,
                        kSheetCornerRadius);
    painter.setClipPath(path);
    painter.drawPixmap(0, 0, square);
    return rounded;
}

// The presenter of the lowest removed layer is the one that returns, unless that layer was
// OverFullScreen.
void PresentationHost::dismissAt(int index, bool animated, std::function<void()> completion, double startShown,
                                 bool stepsBegun, QPixmap picture)
{
    QList<Layer> removed = m_layers.mid(index);
    const Layer first = removed.first();
    const Layer top = removed.last();
    QPointer<ViewController> presenter = first.presenter;
    const bool presenterReturns = first.style != Style::OverFullScreen;

    // Skipped after a sheet drag, which already began these steps in beginSheetDrag.
    if (!stepsBegun) {
        // Top first: the screen on top leaves before the ones under it.
        for (int i = removed.size() - 1; i >= 0; --i) {
            if (ViewController* vc = removed[i].presented) {
                vc->setTransitionFlags(false, true, false, false);
                vc->beginAppearanceTransition(false, animated);
            }
        }
        if (presenterReturns && presenter)
            presenter->beginAppearanceTransition(true, animated);
    }

    // Only the top layer's picture moves, and it is grabbed before the containers hide below.
    if (animated && picture.isNull())
        picture = layerPicture(top);
    for (Layer& layer : removed)
        if (layer.container)
            layer.container->hide();
    // The screens that come back are live under the leaving picture.
    updateVisibility(index);

    QList<QPointer<ViewController>> leaving;
    for (const Layer& layer : removed)
        leaving << layer.presented;
    QList<QPointer<QWidget>> containers;
    for (const Layer& layer : removed)
        containers << layer.container;

    // Ends the transitions top first, clears each presentation link only while it still points
    // back, deletes the containers, then the presenter's appearance ends and the completion runs.
    auto finish = [leaving, containers, presenter, presenterReturns, completion = std::move(completion)] {
        for (int i = leaving.size() - 1; i >= 0; --i) {
            if (ViewController* vc = leaving[i]) {
                vc->endAppearanceTransition();
                vc->setTransitionFlags(false, false, false, false);
                if (vc->m_presenting && vc->m_presenting->m_presented == vc)
                    vc->m_presenting->m_presented = nullptr;
                vc->m_presenting = nullptr;
            }
        }
        for (const QPointer<QWidget>& container : containers)
            if (container)
                container->deleteLater();
        if (presenterReturns && presenter)
            presenter->endAppearanceTransition();
        if (completion)
            completion();
    };

    // Layers leave the list at once so a new presentation stacks correctly;
    // their widgets go when the motion ends.
    m_layers = m_layers.mid(0, index);

    // Without a picture (the top screen gone) nothing is animated.
    if (!animated || picture.isNull()) {
        finish();
        return;
    }

    auto shown = std::make_shared<double>(startShown);
    SnapshotView* view = makeSnapshotView(top, picture, shown);
    const bool dissolve = top.transition == ViewController::ModalTransitionStyle::CrossDissolve;
    const double fullDuration = dissolve ? ViewController::kDissolveDuration : ViewController::kDismissDuration;
    // Scales with how far in the screen still is: a drag that left shown at 0.6 gives 0.6 ×
    // kDismissDuration; shown then runs from 0.6 to 0.
    const double duration = std::max(kSheetMinimumSettle, fullDuration * startShown);
    QPointer<SnapshotView> viewRef(view);
    m_transition = Animation::run(
        this, duration, dissolve ? Animation::Easing::Linear : Animation::Easing::EaseIn,
        [shown, viewRef, startShown](double t) {
            *shown = startShown * (1.0 - t);
            if (viewRef)
                viewRef->update();
        },
        [viewRef, finish = std::move(finish)](bool) {
            delete viewRef.data();
            finish();
        });
}

// Removes the first layer presented by `presenter` and every layer above it at once, without
// motion. With notify, each screen gets an immediate disappear pair, top first, and its container
// hides; without it, only links and widgets are dropped.
void PresentationHost::tearDown(ViewController* presenter, bool notify)
{
    if (notify)
        finishRunning();
    int index = -1;
    for (int i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].presenter == presenter) {
            index = i;
            break;
        }
    if (index < 0)
        return;
    const QList<Layer> removed = m_layers.mid(index);
    m_layers = m_layers.mid(0, index);
    for (int i = removed.size() - 1; i >= 0; --i) {
        const Layer& layer = removed[i];
        if (ViewController* vc = layer.presented) {
            if (notify) {
                vc->beginAppearanceTransition(false, false);
                vc->endAppearanceTransition();
            }
            vc->m_presenting = nullptr;
        }
        if (layer.container) {
            if (notify)
                layer.container->hide();
            layer.container->deleteLater();
        }
    }
    if (presenter)
        presenter->m_presented = nullptr;
}

// Removes only that screen's layer; layers above it stay.
void PresentationHost::forget(ViewController* presented)
{
    const int index = indexOf(presented);
    if (index < 0)
        return;
    if (m_layers[index].container)
        m_layers[index].container->deleteLater();
    m_layers.removeAt(index);
}

// ---------------------------------------------------------------------------

ViewController::ViewController(QWidget* parent)
    : QWidget(parent)
{
    resize(Device::current().screenSize.toSize());
    setBackgroundColor(Qt::white);
}

// Runs no appearance steps. window() of a presented screen is the host's top-level widget, and
// forHost with create false never makes a host here.
ViewController::~ViewController()
{
    // Child screens are usually child widgets too and die after this body:
    // they must not reach back into a half-destroyed parent.
    for (const QPointer<ViewController>& child : m_children)
        if (child)
            child->m_parentViewController = nullptr;
    m_children.clear();
    // No appearance steps from a destructor: only the widgets go.
    if (PresentationHost* host = PresentationHost::forHost(window(), false)) {
        host->tearDown(this, false);
        if (m_presenting)
            host->forget(this);
    }
    if (m_presenting && m_presenting->m_presented == this)
        m_presenting->m_presented = nullptr;
    if (m_parentViewController)
        m_parentViewController->m_children.removeAll(this);
}

// m_loadingView stops a view() call inside viewDidLoad from reentering it; the view counts as
// loaded only after viewDidLoad returns.
void ViewController::loadViewIfNeeded()
{
    if (m_viewLoaded || m_loadingView)
        return;
    m_loadingView = true;
    viewDidLoad();
    m_loadingView = false;
    m_viewLoaded = true;
}

// The controller is its own widget; asking for it loads it first.
QWidget* ViewController::view()
{
    loadViewIfNeeded();
    return this;
}

// True also while appearing or disappearing.
bool ViewController::isOnScreen() const
{
    return m_appearanceState != AppearanceState::Disappeared;
}

void ViewController::setTransitionFlags(bool beingPresented, bool beingDismissed, bool movingTo, bool movingFrom)
{
    m_beingPresented = beingPresented;
    m_beingDismissed = beingDismissed;
    m_movingToParent = movingTo;
    m_movingFromParent = movingFrom;
}

// A repeat in the same direction is ignored, but a reversal mid-transition (Disappearing to
// Appearing) goes through. The child list is copied so callbacks that add or remove children do
// not disturb the loop; hidden children are skipped.
void ViewController::beginAppearanceTransition(bool isAppearing, bool animated)
{
    if (isAppearing) {
        if (m_appearanceState == AppearanceState::Appeared || m_appearanceState == AppearanceState::Appearing)
            return;
        loadViewIfNeeded();
        m_appearanceState = AppearanceState::Appearing;
        m_appearanceAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (m_appearanceState == AppearanceState::Disappeared || m_appearanceState == AppearanceState::Disappearing)
            return;
        m_appearanceState = AppearanceState::Disappearing;
        m_appearanceAnimated = animated;
        viewWillDisappear(animated);
    }
    if (!shouldAutomaticallyForwardAppearanceMethods())
        return;
    for (const QPointer<ViewController>& child : QList<QPointer<ViewController>>(m_children))
        if (child && !child->isHidden())
            child->beginAppearanceTransition(isAppearing, animated);
}

// Completes whichever direction is under way, with the animated flag given at its begin; otherwise
// a no-op. Only children mid-transition are ended, so those skipped at begin stay as they were.
void ViewController::endAppearanceTransition()
{
    const bool animated = m_appearanceAnimated;
    if (m_appearanceState == AppearanceState::Appearing) {
        m_appearanceState = AppearanceState::Appeared;
        viewDidAppear(animated);
    } else if (m_appearanceState == AppearanceState::Disappearing) {
        m_appearanceState = AppearanceState::Disappeared;
        viewDidDisappear(animated);
    } else {
        return;
    }
    if (!shouldAutomaticallyForwardAppearanceMethods())
        return;
    for (const QPointer<ViewController>& child : QList<QPointer<ViewController>>(m_children))
        if (child
            && (child->m_appearanceState == AppearanceState::Appearing
                || child->m_appearanceState == AppearanceState::Disappearing))
            child->endAppearanceTransition();
}

QList<ViewController*> ViewController::childViewControllers() const
{
    QList<ViewController*> children;
    for (const QPointer<ViewController>& child : m_children)
        if (child)
            children << child;
    return children;
}

// Rejects null, self and duplicates, detaches the child from any old parent, and reparents its
// widget only when it is not already a descendant, so a child placed deeper in the widget tree
// stays there.
void ViewController::addChildViewController(ViewController* child)
{
    if (!child || child == this || m_children.contains(child))
        return;
    if (child->m_parentViewController)
        child->removeFromParentViewController();
    child->m_parentViewController = this;
    m_children.append(child);
    if (!isAncestorOf(child))
        child->setParent(this);
}

// Only the controller link goes; the widget keeps its parent.
void ViewController::removeFromParentViewController()
{
    if (!m_parentViewController)
        return;
    m_parentViewController->m_children.removeAll(this);
    m_parentViewController = nullptr;
}

// A screen presented in a sheet dismisses itself; otherwise the top screen of a navigation stack
// deeper than one pops, if the interactive pop gesture is enabled. Returns whether the key was
// used.
bool ViewController::pressEscape()
{
    if (m_inSheet && m_presenting) {
        dismiss(true);
        return true;
    }
    NavigationController* navigation = navigationController();
    if (navigation && navigation->topViewController() == this && navigation->viewControllers().size() > 1
        && navigation->isInteractivePopGestureEnabled()) {
        navigation->popViewController(true);
        return true;
    }
    return false;
}

// The nearest NavigationController among the parents, not counting this one.
NavigationController* ViewController::navigationController() const
{
    for (ViewController* vc = m_parentViewController; vc; vc = vc->m_parentViewController)
        if (auto* nav = qobject_cast<NavigationController*>(vc))
            return nav;
    return nullptr;
}

// Presentations hang off the topmost parent, so present and dismiss from any child act on the
// root.
ViewController* ViewController::presentationRoot() const
{
    auto* root = const_cast<ViewController*>(this);
    while (root->m_parentViewController)
        root = root->m_parentViewController;
    return root;
}

// Rejects a screen that is this one, already presented, a child, or a widget ancestor of this one.
void ViewController::present(ViewController* vc, bool animated, std::function<void()> completion)
{
    if (!vc)
        return;
    if (vc == this || vc->m_presenting || vc->m_parentViewController || vc->isAncestorOf(this)) {
        qWarning("ViewController::present: the screen is already shown elsewhere");
        return;
    }
    ViewController* presenter = presentationRoot();
    if (presenter->m_presented) {
        qWarning("ViewController::present: %s already presents %s", presenter->metaObject()->className(),
                 presenter->m_presented->metaObject()->className());
        // When the root already presents a screen, vc is scheduled for deletion: the call takes it
        // over either way.
        vc->deleteLater();
        return;
    }
    PresentationHost::forHost(presenter->window())->present(presenter, vc, animated, std::move(completion));
}

// If the root presents a screen, that one and everything above it go; else, if the root itself was
// presented, it goes. With neither, the completion runs at once.
void ViewController::dismiss(bool animated, std::function<void()> completion)
{
    ViewController* root = presentationRoot();
    ViewController* target = root->m_presented ? root->m_presented.data() : nullptr;
    if (!target && root->m_presenting)
        target = root;
    PresentationHost* host = target ? PresentationHost::forHost(target->window(), false) : nullptr;
    if (!host) {
        if (completion)
            completion();
        return;
    }
    host->dismiss(target, animated, std::move(completion));
}

ViewController* ViewController::presentingViewController() const
{
    return presentationRoot()->m_presenting;
}

ViewController* ViewController::presentedViewController() const
{
    return presentationRoot()->m_presented;
}

// The host is found through the presented screen's window, which is the one that holds the layers.
void ViewController::tearDownPresentations(bool notify)
{
    ViewController* root = presentationRoot();
    if (!root->m_presented)
        return;
    if (PresentationHost* host = PresentationHost::forHost(root->m_presented->window(), false))
        host->tearDown(root, notify);
}

// A fully transparent colour turns auto-fill off, so the widget paints nothing and backgroundColor
// then reports transparent.
void ViewController::setBackgroundColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    setAutoFillBackground(color.alpha() > 0);
}

QColor ViewController::backgroundColor() const
{
    return autoFillBackground() ? palette().color(QPalette::Window) : QColor(Qt::transparent);
}

// Zero inside a sheet, whose card starts below the safe area; otherwise the device's top and
// bottom insets, with no side insets.
QMargins ViewController::safeAreaInsets() const
{
    if (presentationRoot()->m_inSheet)
        return {};
    const DeviceProfile& device = Device::current();
    return QMargins(0, int(device.topSafeAreaInset), 0, int(device.bottomSafeAreaInset));
}

// Only the first show loads the view and runs viewDidLayoutSubviews; children explicitly hidden
// stay hidden.
void ViewController::showEvent(QShowEvent* event)
{
    if (!m_viewLoaded) {
        loadViewIfNeeded();
        // Widgets made while showing are not shown by Qt itself.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
        viewDidLayoutSubviews();
    }
    QWidget::showEvent(event);
}

// No layout callback before the view is loaded, so resizes before the first show stay silent.
void ViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_viewLoaded)
        viewDidLayoutSubviews();
}
