/*
 * Draws a page indicator as a row of marks, one per page, inside an inset content view that paints
 * them. Property setters only raise flags and queue work on the main queue.
 * rebuildIndicatorsIfNeeded recreates the mark list from the page count, restyleIndicatorsIfNeeded
 * copies each mark's per-state style into it, and layoutIfNeeded places the content view and then
 * computes the mark frames. Painting runs any pending layout first, so frame changes land before
 * drawing. A mark's style is looked up under Selected for the current page and under Normal for
 * every other page.
 */
#include "components/carousel/CarouselPageControl.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>

#include "platform/base/MainQueue.h"

// The inner view the marks are drawn in.
class IndicatorContentView : public QWidget {
public:
    // Clicks pass through, and nothing but the marks is painted.
    explicit IndicatorContentView(CarouselPageControl* control)
        : QWidget(control)
        , m_control(control)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The control is held through a QPointer, so painting stops once the control is gone.
        if (!m_control)
            return;
        // Frames are computed lazily, so the pending layout must run before they are read.
        m_control->layoutIfNeeded();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // An image takes precedence over a path; a path is filled first and then stroked with a
        // 1-pixel pen.
        for (const IndicatorLayer& layer : m_control->indicatorLayers()) {
            if (layer.hidden)
                continue;
            painter.save();
            painter.setOpacity(layer.opacity);
            // Translating to the frame lets the default oval, built at the origin, and the image
            // be drawn in mark-local coordinates.
            painter.translate(layer.frame.topLeft());
            if (!layer.contents.isNull()) {
                painter.drawImage(QRectF(QPointF(0, 0), layer.frame.size()), layer.contents);
            } else if (layer.path) {
                if (layer.fillColor)
                    painter.fillPath(*layer.path, *layer.fillColor);
                if (layer.strokeColor) {
                    painter.setPen(QPen(*layer.strokeColor, 1.0));
                    painter.setBrush(Qt::NoBrush);
                    painter.drawPath(*layer.path);
                }
            }
            painter.restore();
        }
    }

private:
    QPointer<CarouselPageControl> m_control;
};

// The content view starts with no size until the first layout pass places it inside the insets.
CarouselPageControl::CarouselPageControl(QWidget* parent)
    : QWidget(parent)
{
    auto* content = new IndicatorContentView(this);
    content->setGeometry(0, 0, 0, 0);
    m_contentView = content;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The width covers n slots and n-1 gaps plus the insets. For example, 3 pages with spacing 6 and
// gap 6 and no insets give 18 + 12 + 1 = 31 wide and 6 + 14 = 20 high.
QSize CarouselPageControl::sizeHint() const
{
    const qint64 n = qMax<qint64>(0, m_numberOfPages);
    const double row = n * m_itemSpacing + qMax<qint64>(0, n - 1) * m_interitemSpacing;
    return QSize(int(row + m_contentInsets.left() + m_contentInsets.right()) + 1,
                 int(qMax(m_itemSpacing, 1.0) + m_contentInsets.top() + m_contentInsets.bottom()) + 14);
}

// --- properties ------------------------------------------------------------------

void CarouselPageControl::setNumberOfPages(qint64 count)
{
    // A count change rebuilds the marks, and the rebuild then restyles them.
    m_numberOfPages = count;
    requestIndicatorRebuild();
}

void CarouselPageControl::setCurrentPage(qint64 page)
{
    // Not range-checked here; only a rebuild clamps a page that is past the end.
    m_currentPage = page;
    requestIndicatorRestyle();
}

void CarouselPageControl::setItemSpacing(double spacing)
{
    // Restyles because the default oval's diameter follows this value; the restyle request also
    // marks the layout as needed.
    m_itemSpacing = spacing;
    requestIndicatorRestyle();
}

void CarouselPageControl::setInteritemSpacing(double spacing)
{
    m_interitemSpacing = spacing;
    // Only frames depend on the gap, so a layout pass is enough.
    setNeedsLayout();
}

void CarouselPageControl::setContentInsets(const QMarginsF& insets)
{
    m_contentInsets = insets;
    setNeedsLayout();
}

void CarouselPageControl::setHidesForSinglePage(bool hides)
{
    m_hidesForSinglePage = hides;
    requestIndicatorRestyle();
}

void CarouselPageControl::setContentHorizontalAlignment(ContentHorizontalAlignment alignment)
{
    m_alignment = alignment;
    setNeedsLayout();
}

// Skips the restyle when the value equals the stored one or when an absent entry is removed. For
// example, setting gray for Normal twice restyles only once.
template <typename T>
void CarouselPageControl::setStyle(QHash<quint64, T>& map, const std::optional<T>& value, quint64 state)
{
    const auto existing = map.constFind(state);
    if (existing != map.constEnd() && value && *existing == *value)
        return;
    if (existing == map.constEnd() && !value)
        return;
    if (value)
        map.insert(state, *value);
    else
        map.remove(state);
    requestIndicatorRestyle();
}

void CarouselPageControl::setStrokeColor(const std::optional<QColor>& color, quint64 state)
{
    setStyle(m_strokeColors, color, state);
}

void CarouselPageControl::setFillColor(const std::optional<QColor>& color, quint64 state)
{
    setStyle(m_fillColors, color, state);
}

void CarouselPageControl::setImage(const std::optional<QImage>& image, quint64 state)
{
    setStyle(m_images, image, state);
}

void CarouselPageControl::setPath(const std::optional<QPainterPath>& path, quint64 state)
{
    setStyle(m_paths, path, state);
}

// Alpha cannot be removed, only replaced; states without an entry draw at 1.0.
void CarouselPageControl::setAlpha(double alpha, quint64 state)
{
    const auto existing = m_alphas.constFind(state);
    if (existing != m_alphas.constEnd() && *existing == alpha)
        return;
    m_alphas.insert(state, alpha);
    requestIndicatorRestyle();
}

// --- deferred work ------------------------------------------------------------------

void CarouselPageControl::requestIndicatorRestyle()
{
    // Each call queues its own closure. The first one to run clears the flag, so later ones return
    // at once unless another change came in between.
    m_needsUpdateIndicators = true;
    setNeedsLayout();
    MainQueue::async(this, [this] { restyleIndicatorsIfNeeded(); });
}

void CarouselPageControl::requestIndicatorRebuild()
{
    m_needsCreateIndicators = true;
    // Unlike a restyle, this does not mark layout; the restyle that the rebuild triggers does.
    MainQueue::async(this, [this] { rebuildIndicatorsIfNeeded(); });
}

void CarouselPageControl::rebuildIndicatorsIfNeeded()
{
    if (!m_needsCreateIndicators)
        return;
    m_needsCreateIndicators = false;

    // A negative page count draws no marks.
    const qint64 count = qMax<qint64>(0, m_numberOfPages);
    // With zero pages the current page becomes -1, so no mark is selected. A negative current page
    // is left as it is.
    if (m_currentPage >= m_numberOfPages)
        setCurrentPage(m_numberOfPages - 1);

    m_indicatorLayers.clear();
    m_indicatorLayers.reserve(count);
    for (qint64 i = 0; i < count; ++i)
        m_indicatorLayers.append(IndicatorLayer{});

    // The request sets the flag and marks layout so that the immediate restyle below runs now; the
    // closure it queued later finds the flag clear.
    requestIndicatorRestyle();
    restyleIndicatorsIfNeeded();
    if (m_contentView)
        m_contentView->update();
}

void CarouselPageControl::restyleIndicatorsIfNeeded()
{
    // With no marks the flag stays set, so the work is not lost.
    if (!m_needsUpdateIndicators || m_indicatorLayers.isEmpty())
        return;
    m_needsUpdateIndicators = false;

    // Hiding the whole content view also leaves the per-mark styles untouched until the view is
    // shown again.
    const bool hidden = m_hidesForSinglePage && m_numberOfPages < 2;
    if (m_contentView)
        m_contentView->setHidden(hidden);
    if (hidden)
        return;
    for (int i = 0; i < m_indicatorLayers.size(); ++i) {
        m_indicatorLayers[i].hidden = false;
        styleIndicator(i);
    }
    if (m_contentView)
        m_contentView->update();
}

quint64 CarouselPageControl::stateOf(int index) const
{
    // Example: with current page 2, mark 2 is looked up as Selected (4) and every other mark as
    // Normal (0).
    return index == m_currentPage ? ControlState::Selected : ControlState::Normal;
}

void CarouselPageControl::styleIndicator(int index)
{
    if (index < 0 || index >= m_indicatorLayers.size())
        return;
    IndicatorLayer& layer = m_indicatorLayers[index];
    const quint64 state = stateOf(index);

    // An image for the state replaces the path and both colours entirely.
    if (const auto image = m_images.constFind(state); image != m_images.constEnd()) {
        layer.strokeColor.reset();
        layer.fillColor.reset();
        layer.path.reset();
        layer.contents = *image;
    } else {
        layer.contents = QImage();
        const auto stroke = m_strokeColors.constFind(state);
        const auto fill = m_fillColors.constFind(state);
        const bool hasStroke = stroke != m_strokeColors.constEnd();
        const bool hasFill = fill != m_fillColors.constEnd();
        // With neither colour set, the mark is filled white when selected and gray when normal.
        // Otherwise only the colours that were set are used.
        if (!hasStroke && !hasFill) {
            layer.fillColor = state == ControlState::Selected ? QColor(Qt::white) : QColor(Qt::gray);
            layer.strokeColor.reset();
        } else {
            layer.strokeColor = hasStroke ? std::optional<QColor>(*stroke) : std::nullopt;
            layer.fillColor = hasFill ? std::optional<QColor>(*fill) : std::nullopt;
        }
        if (const auto path = m_paths.constFind(state); path != m_paths.constEnd()) {
            layer.path = *path;
        } else {
            QPainterPath oval;
            // The default mark is a circle whose diameter equals the slot width.
            oval.addEllipse(QRectF(0, 0, m_itemSpacing, m_itemSpacing));
            layer.path = oval;
        }
    }
    layer.opacity = m_alphas.value(state, 1.0);
}

// --- layout -----------------------------------------------------------------------------

void CarouselPageControl::setNeedsLayout()
{
    // Repainting the content view is what triggers the deferred layout, through its paintEvent.
    m_needsLayout = true;
    if (m_contentView)
        m_contentView->update();
    update();
}

void CarouselPageControl::layoutIfNeeded()
{
    if (!m_needsLayout)
        return;
    m_needsLayout = false;
    // Content view geometry must come first, because the mark frames are computed from its size.
    layoutSubviews();
    layoutSublayers();
}

void CarouselPageControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size invalidates every frame, so layout runs at once rather than waiting for paint.
    m_needsLayout = true;
    layoutIfNeeded();
}

bool CarouselPageControl::event(QEvent* event)
{
    // Lays the control out before its first display.
    if (event->type() == QEvent::Show || event->type() == QEvent::Polish)
        layoutIfNeeded();
    return QWidget::event(event);
}

void CarouselPageControl::layoutSubviews()
{
    if (!m_contentView)
        return;
    const QMarginsF& insets = m_contentInsets;
    // The content view is the control's rect shrunk by the insets, so marks are centred within
    // that area.
    m_contentView->setGeometry(QRectF(insets.left(), insets.top(), width() - insets.left() - insets.right(),
                                      height() - insets.top() - insets.bottom())
                                   .toRect());
}

double CarouselPageControl::firstSlotX(ContentHorizontalAlignment alignment, qint64 count, double itemSpacing,
                                       double interitemSpacing, const QRectF& contentBounds, double contentFrameWidth)
{
    // Example: 3 centred marks with spacing 6 and gap 6 in a 30-wide view give 15 - 12 = 3. Right
    // alignment gives 30 - 30 = 0. Leading and Trailing behave like Left and Right.
    switch (alignment) {
    case ContentHorizontalAlignment::Center:
    case ContentHorizontalAlignment::Fill:
        // Integer halves, truncated toward zero: an odd row sits half a slot
        // right of centre, an even one half a gap.
        return contentBounds.center().x()
            - (double(count / 2) * itemSpacing + double((count - 1) / 2) * interitemSpacing);
    case ContentHorizontalAlignment::Right:
    case ContentHorizontalAlignment::Trailing:
        return contentFrameWidth - (double(count) * itemSpacing + double(count - 1) * interitemSpacing);
    case ContentHorizontalAlignment::Left:
    case ContentHorizontalAlignment::Leading:
        return 0;
    }
    return 0;
}

QRectF CarouselPageControl::markFrame(double slotX, double itemSpacing, const QSizeF& size, const QRectF& contentBounds)
{
    // Centres a mark wider than the slot on it. An image 10 wide on a slot at 3 with spacing 6
    // starts at 3 - 2 = 1 and is vertically centred.
    return QRectF(slotX - (size.width() - itemSpacing) * 0.5, contentBounds.center().y() - size.height() * 0.5,
                  size.width(), size.height());
}

// Each slot advances by spacing plus gap. A state with an image uses the image's
// device-independent size; any other state uses a spacing-by-spacing square.
void CarouselPageControl::layoutSublayers()
{
    if (!m_contentView)
        return;
    const double d = m_itemSpacing;
    const double g = m_interitemSpacing;
    const QRectF bounds(QPointF(0, 0), QSizeF(m_contentView->size()));
    double x = firstSlotX(m_alignment, m_numberOfPages, d, g, bounds, m_contentView->width());
    for (int i = 0; i < m_indicatorLayers.size(); ++i) {
        const auto image = m_images.constFind(stateOf(i));
        const QSizeF size = image != m_images.constEnd() ? image->deviceIndependentSize() : QSizeF(d, d);
        m_indicatorLayers[i].frame = markFrame(x, d, size, bounds);
        x = x + g + d;
    }
    m_contentView->update();
}
