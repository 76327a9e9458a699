/*
 * Gives plain widgets layer-style corners, borders and shadows through a ViewStyle child object.
 * That object filters the widget's paint events and keeps at most one graphics effect of its own
 * installed. The file also holds free functions for styling, a spring shake, a shared look for
 * built views, snapshot repair, label metrics and a notch check. ViewStyle setters that change
 * geometry or the shadow call updateEffect, which picks the rounded-clip effect, a drop shadow or
 * no effect; colour and border setters only repaint. The free property functions create the style
 * on write through ViewStyle::of and read it through ViewStyle::find, falling back to the defaults
 * a new style starts with.
 */
#include "components/base/ViewExtensions.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>

#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/base/MainQueue.h"
#include "platform/ui/Animation.h"

namespace {

// The fixed object name is how find recognises a widget's style child, and of relies on it so that
// it never makes a second style.
constexpr const char* kStyleObjectName = "velumo.viewStyle";
// Marks the effects installed here, so updateEffect can tell them apart from effects set by other
// code.
constexpr const char* kOwnEffectProperty = "velumo.viewStyleEffect";
constexpr const char* kBottomLineColorProperty = "bottomLineColor";
// Names the helper object of a running shake. The helper also stores the start position, so a new
// shake can find it, remove it and rewind the view.
constexpr const char* kShakeObjectName = "velumo.shake";

// Cuts the widget (children included) along its rounded outline with an
// antialiased edge, then draws the border above everything, as a layer that
// masks to its bounds does.
class RoundedClipEffect : public QGraphicsEffect {
public:
    explicit RoundedClipEffect(ViewStyle* style)
        : m_style(style)
    {
        setProperty(kOwnEffectProperty, true);
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        // With NoPad the pixmap covers exactly the source's bounds, and offset gives its top-left
        // corner in device pixels.
        QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        // With no pixmap, or a style that has been destroyed, nothing is drawn for this frame.
        if (pixmap.isNull() || !m_style)
            return;
        // The source comes in the painter's world coordinates, `ratio` device
        // pixels to a point on a scaled desktop; the brush places it at that
        // size, so its pixels land one to one on the screen's.
        const qreal ratio = pixmap.devicePixelRatio();
        pixmap.setDevicePixelRatio(1);
        const QTransform world = painter->worldTransform();
        // The outline is mapped into device space because the world transform is cleared next, so
        // the path and the pixmap share one coordinate system.
        const QPainterPath outline = world.map(m_style->shapePath());

        painter->save();
        painter->setWorldTransform(QTransform());
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setPen(Qt::NoPen);
        // Filling the outline with a pixmap brush paints only the source pixels inside the
        // outline, so the clipping comes from the fill itself and not from a clip region.
        QBrush brush(pixmap);
        QTransform placement = QTransform::fromTranslate(offset.x(), offset.y());
        placement.scale(1 / ratio, 1 / ratio);
        brush.setTransform(placement);
        painter->setBrush(brush);
        painter->drawPath(outline);
        painter->restore();

        // The border is drawn after the restore, back in the widget's logical coordinates, so it
        // lands on top of the clipped children.
        const double width = m_style->borderWidth();
        if (width > 0 && m_style->borderColor()) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            // Doubling the pen and clipping to the outline leaves exactly `width` inside. For
            // example, a 1.5 border uses a pen 3 wide whose outer 1.5 is cut away.
            painter->setPen(QPen(*m_style->borderColor(), width * 2));
            painter->setBrush(Qt::NoBrush);
            const QPainterPath inset = m_style->shapePath();
            // The stroke is centred on the path; clip its outer half away so
            // the border lies inside the outline like a layer border.
            painter->setClipPath(inset);
            painter->drawPath(inset);
            painter->restore();
        }
    }

private:
    QPointer<ViewStyle> m_style;
};

// Effects from other code lack the property, so it reads as false for them.
bool isOwnEffect(QGraphicsEffect* effect)
{
    return effect && effect->property(kOwnEffectProperty).toBool();
}

} // namespace

// ---------------------------------------------------------------------------
// ViewStyle

ViewStyle::ViewStyle(QWidget* widget)
    : QObject(widget)
    , m_widget(widget)
{
    // Parenting to the widget ties the style's lifetime to the widget. The event filter is what
    // lets the style paint under and over the widget's own painting.
    setObjectName(kStyleObjectName);
    widget->installEventFilter(this);
}

ViewStyle* ViewStyle::of(QWidget* widget)
{
    if (!widget)
        return nullptr;
    // Reusing the existing child keeps one style per widget, so settings made through different
    // helpers all land on the same object.
    if (ViewStyle* existing = find(widget))
        return existing;
    return new ViewStyle(widget);
}

ViewStyle* ViewStyle::find(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    // Only direct children are searched, so a child widget's style is never returned for its
    // parent.
    return widget->findChild<ViewStyle*>(kStyleObjectName, Qt::FindDirectChildrenOnly);
}

void ViewStyle::setCornerRadius(double radius)
{
    // A negative radius is stored as 0, and updateEffect then treats the view as having no rounded
    // clip.
    m_cornerRadius = std::max(0.0, radius);
    updateEffect();
}

void ViewStyle::setMaskedCorners(unsigned corners)
{
    // Bits outside the four corners are dropped. A mask of 0 makes roundedPath return a plain
    // rectangle.
    m_maskedCorners = corners & AllCorners;
    updateEffect();
}

void ViewStyle::setClipsToBounds(bool clips)
{
    m_clipsToBounds = clips;
    updateEffect();
}

void ViewStyle::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    // Background and border are painted by the event filter, not by an effect, so a repaint is all
    // they need.
    if (m_widget)
        m_widget->update();
}

void ViewStyle::setBorderWidth(double width)
{
    m_borderWidth = std::max(0.0, width);
    if (m_widget)
        m_widget->update();
}

void ViewStyle::setBorderColor(std::optional<QColor> color)
{
    m_borderColor = color;
    if (m_widget)
        m_widget->update();
}

void ViewStyle::setShadowColor(std::optional<QColor> color)
{
    m_shadowColor = color;
    updateEffect();
}

void ViewStyle::setShadowOpacity(float opacity)
{
    // Out-of-range values are clamped: 1.5 becomes 1 and -0.2 becomes 0.
    m_shadowOpacity = std::clamp(opacity, 0.0f, 1.0f);
    updateEffect();
}

void ViewStyle::setShadowOffset(const QSizeF& offset)
{
    m_shadowOffset = offset;
    updateEffect();
}

void ViewStyle::setShadowRadius(double radius)
{
    m_shadowRadius = std::max(0.0, radius);
    updateEffect();
}

bool ViewStyle::hasVisibleShadow() const
{
    // Clipping hides the shadow even with a radius of 0. An absent or fully transparent colour
    // also counts as no shadow.
    return !m_clipsToBounds && m_shadowOpacity > 0 && m_shadowColor && m_shadowColor->alpha() > 0;
}

QPainterPath ViewStyle::roundedPath(const QRectF& rect, double radius, unsigned corners)
{
    QPainterPath path;
    // The radius is capped at half the shorter side. A 100×40 rect with radius 30 uses r = 20, so
    // the two arcs on a short side meet instead of overlapping.
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    if (r <= 0 || corners == 0) {
        path.addRect(rect);
        return path;
    }
    const double d = 2 * r;
    const auto rounded = [corners](unsigned corner) { return (corners & corner) != 0; };
    // Clockwise from the top-left corner.
    if (rounded(MinXMinYCorner)) {
        path.moveTo(rect.left(), rect.top() + r);
        // Qt measures angles counter-clockwise from three o'clock, so a negative sweep runs
        // clockwise: from 180 to 90 goes from the left edge to the top edge.
        path.arcTo(QRectF(rect.left(), rect.top(), d, d), 180, -90);
    } else {
        path.moveTo(rect.topLeft());
    }
    if (rounded(MaxXMinYCorner)) {
        path.lineTo(rect.right() - r, rect.top());
        path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 90, -90);
    } else {
        path.lineTo(rect.topRight());
    }
    if (rounded(MaxXMaxYCorner)) {
        path.lineTo(rect.right(), rect.bottom() - r);
        path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 0, -90);
    } else {
        path.lineTo(rect.bottomRight());
    }
    if (rounded(MinXMaxYCorner)) {
        path.lineTo(rect.left() + r, rect.bottom());
        path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 270, -90);
    } else {
        path.lineTo(rect.bottomLeft());
    }
    path.closeSubpath();
    return path;
}

QPainterPath ViewStyle::shapePath() const
{
    if (!m_widget)
        return {};
    // The path is built from the widget's current rect on every call, so it follows resizes.
    return roundedPath(QRectF(m_widget->rect()), m_cornerRadius, m_maskedCorners);
}

void ViewStyle::updateEffect()
{
    if (!m_widget)
        return;
    QWidget* widget = m_widget;
    QGraphicsEffect* current = widget->graphicsEffect();
    // Someone else's effect (a fade, say) is left alone.
    if (current && !isOwnEffect(current)) {
        widget->update();
        return;
    }
    // Clipping with no radius needs no effect, because Qt already bounds children by the widget's
    // rectangle. hasVisibleShadow is false while clipping, so in that case any effect installed
    // here is removed.
    const bool clip = m_clipsToBounds && m_cornerRadius > 0;
    if (clip) {
        // An existing clip effect is kept. Any other effect of this file, such as a shadow, is
        // replaced, and setGraphicsEffect deletes the old one.
        if (!dynamic_cast<RoundedClipEffect*>(current))
            widget->setGraphicsEffect(new RoundedClipEffect(this));
    } else if (hasVisibleShadow()) {
        auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(current);
        if (!shadow) {
            shadow = new QGraphicsDropShadowEffect;
            shadow->setProperty(kOwnEffectProperty, true);
            widget->setGraphicsEffect(shadow);
        }
        QColor color = *m_shadowColor;
        // Opacity scales the colour's own alpha: a half-transparent colour at opacity 0.4 ends at
        // alpha 0.2.
        color.setAlphaF(color.alphaF() * m_shadowOpacity);
        shadow->setColor(color);
        shadow->setOffset(m_shadowOffset.width(), m_shadowOffset.height());
        // A layer's shadow radius is a blur sigma; the effect wants a width.
        shadow->setBlurRadius(m_shadowRadius * 2);
    } else if (current) {
        // Nothing is left to draw, so this file's own effect is removed.
        widget->setGraphicsEffect(nullptr);
    }
    widget->update();
}

void ViewStyle::paintBackground(QWidget* widget)
{
    // An invalid colour (the default) and a fully transparent one both mean no background.
    if (!m_backgroundColor.isValid() || m_backgroundColor.alpha() == 0)
        return;
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_backgroundColor);
    painter.drawPath(shapePath());
}

void ViewStyle::paintBorder(QWidget* widget)
{
    if (m_borderWidth <= 0 || !m_borderColor)
        return;
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = shapePath();
    // This is the same inside-only border the clip effect draws; it is used when no clip effect is
    // installed.
    painter.setClipPath(outline);
    painter.setPen(QPen(*m_borderColor, m_borderWidth * 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

bool ViewStyle::eventFilter(QObject* watched, QEvent* event)
{
    // Only paint events of the styled widget are taken, and none while the widget's own painting
    // is under way.
    if (watched != m_widget || event->type() != QEvent::Paint || m_painting)
        return false;
    QWidget* widget = m_widget;
    const bool background = m_backgroundColor.isValid() && m_backgroundColor.alpha() > 0;
    // With the clip effect installed, the effect draws the border above the children, so drawing
    // it here as well would paint it twice.
    const bool effectDrawsBorder = dynamic_cast<RoundedClipEffect*>(widget->graphicsEffect()) != nullptr;
    const bool border = !effectDrawsBorder && m_borderWidth > 0 && m_borderColor;
    // With nothing to add, the event continues unchanged and the widget paints as usual.
    if (!background && !border)
        return false;
    paintBackground(widget);
    // The call below goes through QObject* because QWidget::event is protected. m_painting stays
    // true while the widget paints itself, so a paint event reaching this filter in that time
    // passes straight through.
    m_painting = true;
    // The widget's own painting, between our background and our border.
    static_cast<QObject*>(widget)->event(event);
    m_painting = false;
    if (border)
        paintBorder(widget);
    // Returning true stops Qt from delivering the event a second time, since the widget has
    // already painted above.
    return true;
}

// ---------------------------------------------------------------------------
// Inspectable view properties

void setFixRadius(QWidget* view, double radius)
{
    // of makes the style when needed and returns null only for a null view. A positive radius
    // turns clipping on, and 0 turns it off, which lets a shadow show again.
    if (ViewStyle* style = ViewStyle::of(view)) {
        style->setCornerRadius(radius);
        style->setClipsToBounds(radius > 0);
    }
}

double fixRadius(const QWidget* view)
{
    const ViewStyle* style = ViewStyle::find(view);
    return style ? style->cornerRadius() : 0;
}

void setRoundTopRadius(QWidget* view, double radius)
{
    if (ViewStyle* style = ViewStyle::of(view)) {
        style->setCornerRadius(radius);
        style->setClipsToBounds(radius > 0);
        style->setMaskedCorners(ViewStyle::MinXMinYCorner | ViewStyle::MaxXMinYCorner);
    }
}

double roundTopRadius(const QWidget* view)
{
    // Full, top and bottom rounding share one corner radius and differ only in the mask, so all
    // three getters read the same value.
    return fixRadius(view);
}

void setRoundBottomRadius(QWidget* view, double radius)
{
    if (ViewStyle* style = ViewStyle::of(view)) {
        style->setCornerRadius(radius);
        style->setClipsToBounds(radius > 0);
        style->setMaskedCorners(ViewStyle::MinXMaxYCorner | ViewStyle::MaxXMaxYCorner);
    }
}

double roundBottomRadius(const QWidget* view)
{
    return fixRadius(view);
}

void setBorderWidth(QWidget* view, double width)
{
    if (ViewStyle* style = ViewStyle::of(view))
        style->setBorderWidth(width);
}

double borderWidth(const QWidget* view)
{
    const ViewStyle* style = ViewStyle::find(view);
    return style ? style->borderWidth() : 0;
}

void setBorderColor(QWidget* view, std::optional<QColor> color)
{
    if (ViewStyle* style = ViewStyle::of(view))
        style->setBorderColor(color);
}

std::optional<QColor> borderColor(const QWidget* view)
{
    const ViewStyle* style = ViewStyle::find(view);
    // With no style yet, the defaults a new style would have are reported: black here, and (0, -3)
    // and 3 for the shadow getters below.
    return style ? style->borderColor() : std::optional<QColor>(QColor(Qt::black));
}

void setShadowOffset(QWidget* view, const QSizeF& offset)
{
    if (ViewStyle* style = ViewStyle::of(view)) {
        // Clipping is switched off first so the new offset can show as a shadow; the opacity still
        // decides whether one is drawn.
        style->setClipsToBounds(false);
        style->setShadowOffset(offset);
    }
}

QSizeF shadowOffset(const QWidget* view)
{
    const ViewStyle* style = ViewStyle::find(view);
    return style ? style->shadowOffset() : QSizeF(0, -3);
}

void setShadowColor(QWidget* view, std::optional<QColor> color)
{
    if (ViewStyle* style = ViewStyle::of(view))
        style->setShadowColor(color);
}

std::optional<QColor> shadowColor(const QWidget* view)
{
    const ViewStyle* style = ViewStyle::find(view);
    return style ? style->shadowColor() : std::optional<QColor>(QColor(Qt::black));
}

void setShadowRadius(QWidget* view, double radius)
{
    constexpr float kShadowOpacity = 0.4f;
    const QSizeF kShadowOffset(0, 2);
    if (ViewStyle* style = ViewStyle::of(view)) {
        style->setShadowColor(kLightGrayColor);
        style->setShadowOffset(kShadowOffset);
        style->setShadowOpacity(kShadowOpacity);
        // Unlike setShadowOffset, this leaves clipping as it is, so a clipped view still shows no
        // shadow.
        style->setShadowRadius(radius);
    }
}

double shadowRadius(const QWidget* view)
{
    const ViewStyle* style = ViewStyle::find(view);
    return style ? style->shadowRadius() : 3;
}

void setBottomLineColor(QWidget* view, const QColor& color)
{
    // The colour is kept as a dynamic property, so setBottomLineWidth can read it later, even for
    // a view with no style.
    if (view)
        view->setProperty(kBottomLineColorProperty, color);
}

QColor bottomLineColor(const QWidget* view)
{
    if (!view)
        return Qt::black;
    const QVariant stored = view->property(kBottomLineColorProperty);
    return stored.isValid() ? stored.value<QColor>() : QColor(Qt::black);
}

void setBottomLineWidth(QWidget* view, double width)
{
    if (!view)
        return;
    QPointer<QWidget> weak(view);
    // The weak pointer turns the queued work into a no-op if the view is deleted first. The colour
    // is read only when the work runs, so a colour set right after this call still applies.
    MainQueue::async(view, [weak, width] {
        if (!weak)
            return;
        QWidget* host = weak;
        auto* line = new QWidget(host);
        line->setObjectName(kBottomBorderLayerName);
        // The new line is created before the search and skipped in the loop, so only earlier lines
        // are deleted.
        const QList<QWidget*> old = host->findChildren<QWidget*>(kBottomBorderLayerName, Qt::FindDirectChildrenOnly);
        for (QWidget* previous : old)
            if (previous != line)
                delete previous;
        // Any positive width gives at least one pixel: 0.4 gives 1 and 2.6 gives 3. A width of 0
        // gives an empty line that still replaces the old one.
        const int thickness = width > 0 ? std::max(1, int(std::lround(width))) : 0;
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, bottomLineColor(host));
        line->setPalette(palette);
        // The geometry comes from the host's size at this moment and is not changed on later
        // resizes.
        line->setGeometry(0, host->height() - thickness, host->width(), thickness);
        line->raise();
        line->show();
    });
}

void setViewBackgroundColor(QWidget* view, const QColor& color)
{
    if (ViewStyle* style = ViewStyle::of(view))
        style->setBackgroundColor(color);
}

// ---------------------------------------------------------------------------
// View operations

void addShadow(QWidget* view, const QColor& color, float opacity, double offsetWidth, double offsetHeight,
               double radius)
{
    if (ViewStyle* style = ViewStyle::of(view)) {
        // Unclipping comes first so the shadow can show. Each setter rebuilds the effect, and the
        // last one leaves all five values applied.
        style->setClipsToBounds(false);
        style->setShadowColor(color);
        style->setShadowOpacity(opacity);
        style->setShadowOffset(QSizeF(offsetWidth, offsetHeight));
        style->setShadowRadius(radius);
    }
}

namespace {

// Response of an under-damped spring that settles by the end (u = 1).
double springResponse(double u, double dampingRatio)
{
    // The ends are pinned to 0 and 1 so the motion starts and stops exactly, whatever the formula
    // gives there.
    if (u <= 0)
        return 0;
    if (u >= 1)
        return 1;
    constexpr double kSettledDecay = 5.3; // e^-5.3: within half a percent at the end
    // The damping ratio must lie strictly between 0 and 1 for the square roots. With 0.3, omega is
    // about 17.7, the oscillation about 16.9, and the envelope at u = 1 is e^-5.3, about 0.005.
    const double omega = kSettledDecay / dampingRatio;
    const double damped = omega * std::sqrt(1 - dampingRatio * dampingRatio);
    const double envelope = std::exp(-dampingRatio * omega * u);
    return 1
        - envelope
        * (std::cos(damped * u) + dampingRatio / std::sqrt(1 - dampingRatio * dampingRatio) * std::sin(damped * u));
}

} // namespace

void shake(QWidget* view, double duration, double distance)
{
    constexpr double kDampingRatio = 0.3;
    constexpr double kReturnDelayFactor = 0.2;
    if (!view)
        return;
    QPoint origin = view->pos();
    // A running shake's helper is deleted and the view moved back to the origin it stored. The new
    // shake then starts from the true rest position rather than a mid-shake one.
    if (QObject* running = view->findChild<QObject*>(kShakeObjectName, Qt::FindDirectChildrenOnly)) {
        origin = running->property("origin").toPoint();
        delete running;
        view->move(origin);
    }
    auto* context = new QObject(view);
    context->setObjectName(kShakeObjectName);
    context->setProperty("origin", origin);
    QPointer<QWidget> weak(view);
    // A zero or negative duration is raised to 0.01, so the animation is never given a zero or
    // negative length.
    const double safeDuration = std::max(duration, 0.01);
    Animation::run(
        context, safeDuration, Animation::Easing::Linear,
        [weak, origin, distance](double t) {
            if (!weak)
                return;
            // Out to `distance`; from 0.2 of the time on, a second spring
            // carries the view back to where it was.
            double offset = distance * springResponse(t, kDampingRatio);
            // At t = 0.6 the return spring is at u = (0.6 - 0.2) / 0.8 = 0.5. At t = 1 both
            // springs give 1 and the offset is 0.
            if (t > kReturnDelayFactor)
                offset -= distance * springResponse((t - kReturnDelayFactor) / (1 - kReturnDelayFactor), kDampingRatio);
            // Only x moves, and the offset is rounded to whole pixels.
            weak->move(origin + QPoint(int(std::lround(offset)), 0));
        },
        [weak, origin, context](bool) {
            // The view ends exactly at the origin however the last frame rounded, and the helper
            // is released so a later shake finds none.
            if (weak)
                weak->move(origin);
            context->deleteLater();
        });
}

void applySharedLook(QWidget* root)
{
    if (!root)
        return;
    // findChildren searches all descendants, and the root is added to the front so it gets the
    // same treatment.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (auto* table = qobject_cast<TableView*>(widget))
            table->setBounces(false); // no separators are ever drawn
        if (auto* cell = qobject_cast<TableViewCell*>(widget))
            cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        // The property marks a switch as already scaled, so calling this again on the same tree
        // does not shrink it further: 50×30 becomes 35×21 once.
        if (widget->inherits("Switch") && !widget->property("velumo.switchScaled").toBool()) {
            widget->setProperty("velumo.switchScaled", true);
            // The size hint is preferred, and an invalid hint falls back to the current size.
            const QSize size = widget->sizeHint().isValid() ? widget->sizeHint() : widget->size();
            widget->setFixedSize(int(std::lround(size.width() * kSwitchScale)),
                                 int(std::lround(size.height() * kSwitchScale)));
        }
    }
}

// ---------------------------------------------------------------------------
// Snapshots

void thawUpdates(QWidget* root)
{
    if (!root)
        return;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    // Parents come before their children, so a thawed parent lets its
    // children thaw in the same pass.
    for (QWidget* widget : widgets) {
        if (!widget->testAttribute(Qt::WA_UpdatesDisabled))
            continue;
        QWidget* parent = widget->parentWidget();
        // A widget whose parent still has updates off is left frozen. So if root's own parent is
        // frozen, root and everything below it stay frozen.
        if (parent && !parent->updatesEnabled())
            continue;
        widget->setAttribute(Qt::WA_UpdatesDisabled, false);
        // Queues a repaint so the widget is drawn again now that updates are back on.
        widget->update();
    }
}

QPixmap transitionSnapshot(QWidget* widget, bool withBackground)
{
    if (!widget)
        return {};
    // The window is thawed after the snapshot, because the render inside the snapshot is what can
    // freeze widgets.
    const QPixmap picture = SnapshotView::snapshot(widget, withBackground);
    thawUpdates(widget->window());
    return picture;
}

// ---------------------------------------------------------------------------
// Labels

void setLetterSpace(QLabel* label, double space)
{
    if (!label)
        return;
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, space);
    label->setFont(font);
}

double letterSpace(const QLabel* label)
{
    // Empty text reports 0 even when spacing is set, and percentage spacing reports 0 as well.
    if (!label || label->text().isEmpty())
        return 0;
    const QFont font = label->font();
    return font.letterSpacingType() == QFont::AbsoluteSpacing ? font.letterSpacing() : 0;
}

int requiredNumberOfLines(const QLabel* label)
{
    if (!label || label->text().isEmpty())
        return 0;
    const QFontMetricsF metrics(label->font());
    // The width is at least 1 so a label that has not been laid out still wraps, and the 1e7
    // height leaves the wrapped text effectively unbounded.
    const double width = std::max(1, label->width());
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1e7), Qt::TextWordWrap, label->text());
    // The laid-out height carries a fraction of a pixel beyond whole lines.
    constexpr double kRoundingSlack = 0.5;
    // For example, a bounding height of 48.3 with line spacing 16 gives ceil(47.8 / 16) = 3. Any
    // non-empty text counts as at least one line.
    return std::max(1, int(std::ceil((bounds.height() - kRoundingSlack) / metrics.lineSpacing())));
}

// ---------------------------------------------------------------------------
// Device

bool hasNotch()
{
    constexpr double kPlainStatusBarHeight = 20;
    return Device::current().topSafeAreaInset > kPlainStatusBarHeight;
}
