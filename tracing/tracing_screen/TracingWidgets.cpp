/*
 * Hand-painted controls for the tracing screens: a button with six looks, a continuous slider and
 * a rounded panel. Each setter stores its value and calls update(), so the next paintEvent reads
 * the whole state at once, and setters may come in any order. The button picks its icon through
 * currentIconName and its title colour from its selected state. The slider's mouse, key and wheel
 * handlers all go through setValue, which clamps and emits only on a real change. valueAt and
 * knobCentreX map between value and position over the same track span, so each is the other's
 * inverse.
 */
#include "tracing/tracing_screen/TracingWidgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>

#include "platform/base/Assets.h"

namespace {
const QColor kRoundFill(0, 0, 0, 110);
const QColor kRecordRed(0xE5, 0x48, 0x4D);
// The Tool look's icon square and the gap between icon and title; both feed the height of the
// block that paintEvent centres vertically.
constexpr double kToolIconSide = 24;
constexpr double kToolTitleGap = 4;
} // namespace

// ---- TracingButton -----------------------------------------------------------

TracingButton::TracingButton(Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    setCursor(Qt::PointingHandCursor);
    // A tap does not take keyboard focus, so a focused slider keeps its arrow keys after a button
    // is pressed.
    setFocusPolicy(Qt::NoFocus);
    // Parts the look leaves unpainted, such as the corners around the Round disc, show the parent
    // through.
    setAttribute(Qt::WA_TranslucentBackground);
    // Only Round gets a default fill; the other looks keep an invalid fill colour, so a Pill draws
    // no fill until setFillColor is called.
    if (look == Look::Round)
        m_fillColor = kRoundFill;
}

void TracingButton::setSelected(bool selected)
{
    // An unchanged state returns early and schedules no repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void TracingButton::setTitleColor(const QColor& color)
{
    m_titleColor = color;
    update();
}

void TracingButton::setSelectedTitleColor(const QColor& color)
{
    m_selectedTitleColor = color;
    update();
}

void TracingButton::setIconName(const QString& normal, const QString& selected)
{
    m_iconName = normal;
    m_selectedIconName = selected;
    update();
}

QString TracingButton::currentIconName() const
{
    // The selected name wins only while selected and non-empty, so a button given no selected icon
    // keeps its normal one.
    return m_selected && !m_selectedIconName.isEmpty() ? m_selectedIconName : m_iconName;
}

void TracingButton::setIconTint(const QColor& tint)
{
    m_iconTint = tint;
    update();
}

void TracingButton::setFillColor(const QColor& color)
{
    m_fillColor = color;
    update();
}

void TracingButton::setBorderColor(const QColor& color)
{
    m_borderColor = color;
    update();
}

void TracingButton::setFontSpec(const QString& family, double size)
{
    m_fontFamily = family;
    m_fontSize = size;
    update();
}

QSize TracingButton::sizeHint() const
{
    switch (m_look) {
    case Look::Tool:
        return QSize(72, 52);
    case Look::Text:
        return QSize(83, 36);
    case Look::Round:
        return QSize(44, 44);
    case Look::Shutter:
    case Look::Record:
        return QSize(68, 68);
    case Look::Pill:
        return QSize(160, 52);
    }
    // Reached only if m_look holds a value outside the enumerators, since every enumerator returns
    // above.
    return QSize(44, 44);
}

void TracingButton::paintIcon(QPainter& painter, const QRectF& rect, const QColor& tint)
{
    const QString name = currentIconName();
    if (name.isEmpty())
        return;
    // The asset is requested at the target size and tint; a null pixmap is skipped, and the full
    // source rect scales the pixmap into `rect`.
    const QPixmap pixmap = Assets::image(name, rect.size(), tint);
    if (!pixmap.isNull())
        painter.drawPixmap(rect, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
}

void TracingButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const double pressedOpacity = isDown() ? 0.6 : 1.0;
    // Disabled (0.4) takes precedence over pressed (0.6); the opacity fades every stroke of the
    // look, not just the title.
    painter.setOpacity(isEnabled() ? pressedOpacity : 0.4);
    // The selected colour applies only when it is valid; it is used by every look that draws with
    // titleColour (Tool, Text, Pill).
    const QColor titleColour = m_selected && m_selectedTitleColor.isValid() ? m_selectedTitleColor : m_titleColor;
    QFont font = Assets::font(m_fontFamily, m_fontSize);

    switch (m_look) {
    case Look::Tool: {
        // Icon, gap, title and 2 px slack; with the defaults 24 + 4 + 14 + 2 = 44, so in the 52 px
        // hint the icon starts at 4.
        const double block = kToolIconSide + kToolTitleGap + m_fontSize + 2;
        const double top = (bounds.height() - block) / 2;
        const QRectF iconRect(bounds.center().x() - kToolIconSide / 2, top, kToolIconSide, kToolIconSide);
        paintIcon(painter, iconRect, titleColour);
        painter.setFont(font);
        painter.setPen(titleColour);
        painter.drawText(QRectF(0, iconRect.bottom() + kToolTitleGap, bounds.width(), m_fontSize + 4),
                         Qt::AlignHCenter | Qt::AlignTop, text());
        break;
    }
    case Look::Text:
        painter.setFont(font);
        painter.setPen(titleColour);
        painter.drawText(bounds, Qt::AlignCenter, text());
        break;
    case Look::Round: {
        if (m_fillColor.isValid()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_fillColor);
            // Inset by half a pixel so the antialiased edge stays inside the widget.
            painter.drawEllipse(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        // The icon takes half the shorter side (22 px in the 44 px hint) and uses m_iconTint, not
        // the title colour.
        const double side = std::min(bounds.width(), bounds.height()) * 0.5;
        paintIcon(painter, QRectF(bounds.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), m_iconTint);
        break;
    }
    case Look::Shutter:
    case Look::Record: {
        const double side = std::min(bounds.width(), bounds.height());
        const QRectF square(bounds.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 4));
        // A 4 px pen is centred on its path, so insetting by 2 puts the ring's outer edge on the
        // square's edge; for 68 px it covers 0–4 px in.
        painter.drawEllipse(square.adjusted(2, 2, -2, -2));
        painter.setPen(Qt::NoPen);
        if (m_look == Look::Shutter) {
            painter.setBrush(Qt::white);
            // Inset 8 leaves a 4 px dark gap between the ring (ending 4 px in) and the disc.
            painter.drawEllipse(square.adjusted(8, 8, -8, -8));
        } else if (m_selected) {
            painter.setBrush(kRecordRed);
            // The stop square is 36% of the side, about 24.5 px for the 68 px hint.
            const double inner = side * 0.36;
            painter.drawRoundedRect(QRectF(square.center() - QPointF(inner / 2, inner / 2), QSizeF(inner, inner)), 5,
                                    5);
        } else {
            painter.setBrush(kRecordRed);
            painter.drawEllipse(square.adjusted(9, 9, -9, -9));
        }
        break;
    }
    case Look::Pill: {
        // Border and fill are drawn only when their colours are valid, so a Pill may be outline
        // only, fill only or bare text.
        painter.setPen(m_borderColor.isValid() ? QPen(m_borderColor, 1.5) : QPen(Qt::NoPen));
        painter.setBrush(m_fillColor.isValid() ? QBrush(m_fillColor) : QBrush(Qt::NoBrush));
        const double radius = bounds.height() / 2;
        // A radius of half the height gives fully round ends; the 1 px inset reduces the radius by
        // the same amount to stay round.
        painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const double iconSide = currentIconName().isEmpty() ? 0 : 22;
        const double gap = iconSide > 0 ? 8 : 0;
        // Icon and title are centred together; with a 22 px icon, 8 px gap and 70 px of text the
        // content is 100 px wide, starting 50 px left of centre.
        const double contentWidth = iconSide + gap + metrics.horizontalAdvance(text());
        double x = bounds.center().x() - contentWidth / 2;
        if (iconSide > 0) {
            paintIcon(painter, QRectF(x, bounds.center().y() - iconSide / 2, iconSide, iconSide), titleColour);
            x += iconSide + gap;
        }
        painter.setPen(titleColour);
        // The text rect runs from x to the right edge, so text wider than the room is clipped on
        // the right rather than re-centred.
        painter.drawText(QRectF(x, 0, bounds.right() - x, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        break;
    }
    }
}

// ---- TracingSlider -----------------------------------------------------------

TracingSlider::TracingSlider(QWidget* parent)
    : QWidget(parent)
    , m_filled(Assets::color(QStringLiteral("LightPurple")))
    , m_empty(255, 255, 255, 60)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    // The slider takes focus by tab, click and wheel, which lets the keyboard move it afterwards.
    setFocusPolicy(Qt::WheelFocus);
}

void TracingSlider::setValue(double value, bool notify)
{
    const double clamped = std::clamp(value, m_minimum, m_maximum);
    // An equal value neither repaints nor emits, so a drag held still or a key pressed at an end
    // sends nothing.
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
    if (notify)
        emit valueChanged(m_value);
}

void TracingSlider::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    // The maximum is raised to the minimum when inverted: setRange(5, 2) gives 5..5. The value is
    // re-clamped without emitting valueChanged.
    m_maximum = std::max(minimum, maximum);
    m_value = std::clamp(m_value, m_minimum, m_maximum);
    update();
}

void TracingSlider::setSteps(double single, double page)
{
    m_singleStep = single;
    // Taken as given; the key and wheel handlers add or subtract them and setValue clamps the
    // result.
    m_pageStep = page;
}

void TracingSlider::setTrackColors(const QColor& filled, const QColor& empty)
{
    m_filled = filled;
    m_empty = empty;
    update();
}

double TracingSlider::valueAt(double x) const
{
    const double left = kKnobDiameter / 2;
    // The track runs from one knob radius to width minus one radius so the knob never overhangs;
    // the floor of 1 avoids dividing by zero when the widget is narrower than the knob.
    const double span = std::max(1.0, width() - kKnobDiameter);
    // For width 224 the span is 200, so x = 112 gives fraction 0.5 and the middle of the range;
    // points past either end clamp.
    const double fraction = std::clamp((x - left) / span, 0.0, 1.0);
    return m_minimum + fraction * (m_maximum - m_minimum);
}

double TracingSlider::knobCentreX() const
{
    const double range = m_maximum - m_minimum;
    // A zero range puts the knob at the left end instead of dividing by zero.
    const double fraction = range > 0 ? (m_value - m_minimum) / range : 0;
    return kKnobDiameter / 2 + fraction * std::max(1.0, width() - kKnobDiameter);
}

void TracingSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double midY = height() / 2.0;
    const double left = kKnobDiameter / 2;
    const double right = width() - kKnobDiameter / 2;
    const double knobX = knobCentreX();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_empty);
    // Empty track first, filled part over it up to the knob, then a shadow 1.5 px lower and the
    // white knob last so it covers the track's end.
    painter.drawRoundedRect(QRectF(left, midY - kTrackHeight / 2, right - left, kTrackHeight), 2, 2);
    painter.setBrush(m_filled);
    painter.drawRoundedRect(QRectF(left, midY - kTrackHeight / 2, knobX - left, kTrackHeight), 2, 2);
    painter.setBrush(QColor(0, 0, 0, 50));
    painter.drawEllipse(QPointF(knobX, midY + 1.5), kKnobDiameter / 2, kKnobDiameter / 2);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(knobX, midY), kKnobDiameter / 2, kKnobDiameter / 2);
    // The keys move this slider now.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_filled, 2));
        // The focus ring sits 3 px inside the knob's edge, in the filled track colour.
        painter.drawEllipse(QPointF(knobX, midY), kKnobDiameter / 2 - 3, kKnobDiameter / 2 - 3);
    }
}

void TracingSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons are ignored so the press propagates to the parent.
        event->ignore();
        return;
    }
    // A press jumps the value to the pointer rather than needing a grab on the knob.
    setValue(valueAt(event->position().x()), true);
}

void TracingSlider::mouseMoveEvent(QMouseEvent* event)
{
    // Without mouse tracking, moves arrive while any button is held, so this limits dragging to
    // the left button.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    setValue(valueAt(event->position().x()), true);
}

void TracingSlider::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        setValue(m_value - m_singleStep, true);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        setValue(m_value + m_singleStep, true);
        break;
    case Qt::Key_PageDown:
        setValue(m_value - m_pageStep, true);
        break;
    case Qt::Key_PageUp:
        setValue(m_value + m_pageStep, true);
        break;
    case Qt::Key_Home:
        setValue(m_minimum, true);
        break;
    case Qt::Key_End:
        setValue(m_maximum, true);
        break;
    default:
        // Unhandled keys go to the base class, which passes them on to the parent.
        QWidget::keyPressEvent(event);
    }
}

void TracingSlider::wheelEvent(QWheelEvent* event)
{
    // Up, or a sideways swipe to the right, is more.
    const QPoint angle = event->angleDelta();
    // The larger axis decides, so a mostly vertical swipe with some sideways drift moves by its
    // vertical part only.
    const int units = std::abs(angle.y()) >= std::abs(angle.x()) ? angle.y() : -angle.x();
    m_wheelRemainder += units;
    // Integer division truncates toward zero and the remainder keeps its sign: three touchpad
    // parts of 50 give 150, one notch and 30 left; -130 gives -1 and -10 left.
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches != 0)
        setValue(m_value + notches * kStepsPerWheelNotch * m_singleStep, true);
    // Accepted even when no whole notch was reached, so partial scrolls never reach the parent.
    event->accept();
}

void TracingSlider::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Repaints so the focus ring appears or disappears with the focus.
    update();
}

void TracingSlider::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

// ---- RoundedPanel ------------------------------------------------------------

RoundedPanel::RoundedPanel(const QColor& color, double radius, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_radius(radius)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void RoundedPanel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void RoundedPanel::setTopCornersOnly(bool topOnly)
{
    m_topOnly = topOnly;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    QRectF shape = QRectF(rect());
    if (m_topOnly) {
        // The bottom corners go below the panel's edge, so only the top ones show.
        shape.setHeight(shape.height() + m_radius);
    }
    // The painter clips to the widget, so with topOnly the lowered bottom corners fall outside and
    // the bottom edge is square.
    painter.drawRoundedRect(shape, m_radius, m_radius);
}
