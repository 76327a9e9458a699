/*
 * Paints the AI drawing screens' own widgets and provides their shared colours and grid card
 * width. AIDrawButton and AIDrawCardView keep their look in plain fields: each setter stores a
 * value and calls update(), so the next paintEvent redraws from those fields. setTitleFont also
 * calls updateGeometry, because the font changes sizeHint. AIDrawActivityIndicator only configures
 * the shared spoke spinner. AIDrawLook maps fixed asset names to colours and derives the card
 * width from the current device's screen.
 */
#include "ai_drawing/AIDrawWidgets.h"

#include <QFocusEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "components/base/ViewExtensions.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"

namespace {
// Passed to QColor::darker, which divides brightness by 1.12 for a pressed fill.
constexpr int kPressedDarken = 112;
// The gap between icon and title, and the side padding a pill adds around its content.
constexpr int kPillIconGap = 8;
constexpr int kPillHorizontalPadding = 20;
} // namespace

// ---------------------------------------------------------------------------

AIDrawActivityIndicator::AIDrawActivityIndicator(QWidget* parent)
    : SpokeSpinner({.thicknessPerRadius = 2.0 / 11.0, .fadePerStep = 0.8 / (kSpokes - 1), .raiseOnStart = true},
                   AIDrawLook::accent(), parent)
{
    // A translucent background means only the spokes are painted over whatever lies behind the
    // spinner.
    setAttribute(Qt::WA_TranslucentBackground);
}

// ---------------------------------------------------------------------------

AIDrawButton::AIDrawButton(Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(look)
    , m_titleColor(AIDrawLook::heading())
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // This is the default title font; setTitleFont replaces it.
    setFont(Assets::font(QStringLiteral("Inter-Semibold"), 16));
}

void AIDrawButton::setFillColor(const QColor& color)
{
    m_fill = color;
    update();
}

void AIDrawButton::setBorderColor(const QColor& color)
{
    m_border = color;
    update();
}

void AIDrawButton::setTitleColor(const QColor& color)
{
    m_titleColor = color;
    update();
}

void AIDrawButton::setIconName(const QString& name, const QColor& tint)
{
    m_iconName = name;
    m_iconTint = tint;
    update();
}

void AIDrawButton::setIconPointSize(int size)
{
    m_iconSize = size;
    update();
}

void AIDrawButton::setTitleFont(const QString& face, double size)
{
    setFont(Assets::font(face, size));
    updateGeometry();
}

void AIDrawButton::setFloating(bool floating)
{
    m_floating = floating;
    update();
}

void AIDrawButton::setAlpha(double alpha)
{
    // Opacity is clamped so the painter gets a valid value. For example, 1.5 becomes 1.0 and -0.2
    // becomes 0.0.
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    update();
}

// Round ignores the measured width and is always 44 × 44. For example, with a title 80 wide and a
// 20-point icon, the content is 80 + 20 + 8 = 108. Plain then asks for 116 × 44 and Pill for 148 ×
// 52.
QSize AIDrawButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int w = metrics.horizontalAdvance(text());
    if (!m_iconName.isEmpty())
        w += m_iconSize + (text().isEmpty() ? 0 : kPillIconGap);
    switch (m_look) {
    case Look::Round:
        return QSize(44, 44);
    case Look::Plain:
        return QSize(w + 8, 44);
    case Look::Pill:
        break;
    }
    return QSize(w + 2 * kPillHorizontalPadding, 52);
}

void AIDrawButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_alpha);

    const bool pressed = isDown();
    QRectF body = QRectF(rect());
    // A floating button shrinks its body 2 pixels at the sides, 1 at the top and 3 at the bottom,
    // leaving room below for the shadow.
    if (m_floating)
        body.adjust(2, 1, -2, -3);

    if (m_look != Look::Plain) {
        QPainterPath path;
        if (m_look == Look::Round) {
            // A round button uses the largest square centred in the body, so it stays a circle in
            // a non-square widget.
            const double side = std::min(body.width(), body.height());
            body = QRectF(body.center().x() - side / 2, body.center().y() - side / 2, side, side);
            path.addEllipse(body);
        } else {
            // A corner radius of half the height gives the pill its fully rounded ends.
            path.addRoundedRect(body, body.height() / 2, body.height() / 2);
        }
        if (m_floating) {
            // A soft shadow made of a few widening, fading outlines.
            for (int i = 3; i >= 1; --i) {
                QColor shade(0x2E, 0x1A, 0x66);
                shade.setAlphaF(0.05);
                painter.setPen(Qt::NoPen);
                painter.setBrush(shade);
                painter.drawPath(path.translated(0, 1.0 + i * 0.5));
            }
        }
        // With no fill set, m_fill is an invalid QColor, so no background is drawn.
        if (m_fill.isValid() && m_fill.alpha() > 0) {
            QColor fill = pressed ? m_fill.darker(kPressedDarken) : m_fill;
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPath(path);
        }
        if (m_border.isValid()) {
            painter.setBrush(Qt::NoBrush);
            // The 1.5-pixel pen is centred on the outline, so half of the stroke falls outside the
            // shape.
            painter.setPen(QPen(m_border, 1.5));
            painter.drawPath(path);
        }
    }

    // A pressed title is drawn lighter, at brightness × 1.3.
    QColor title = pressed ? m_titleColor.lighter(130) : m_titleColor;
    const QFontMetrics metrics(font());
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const bool hasIcon = !m_iconName.isEmpty();
    // Icon and title are centred as one block. For example, a 22-point icon with no title gives a
    // width of 22 and starts 11 left of centre.
    const int contentWidth = textWidth + (hasIcon ? m_iconSize + (textWidth ? kPillIconGap : 0) : 0);
    double x = body.center().x() - contentWidth / 2.0;
    if (hasIcon) {
        // Without a tint, the icon takes the title colour, including its pressed lightening.
        const QColor tint = m_iconTint.isValid() ? m_iconTint : title;
        const QPixmap icon = Assets::image(m_iconName, QSizeF(m_iconSize, m_iconSize), tint);
        const QRectF target(x, body.center().y() - m_iconSize / 2.0, m_iconSize, m_iconSize);
        painter.drawPixmap(target, icon, QRectF(icon.rect()));
        x += m_iconSize + (textWidth ? kPillIconGap : 0);
    }
    if (textWidth) {
        painter.setPen(title);
        painter.setFont(font());
        painter.drawText(QRectF(x, body.top(), textWidth + 1, body.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    // Reached with Tab: Space presses it.
    if (m_keyboardFocus && hasFocus()) {
        // The dotted ring is drawn only while focus came from Tab, and never for mouse or window
        // focus.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(AIDrawLook::accent(), 2, Qt::DotLine));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void AIDrawButton::focusInEvent(QFocusEvent* event)
{
    // Only Tab and Backtab count as keyboard focus; any other reason clears the flag.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void AIDrawButton::focusOutEvent(QFocusEvent* event)
{
    // Losing focus always clears the flag, so the ring disappears on the next paint.
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

// ---------------------------------------------------------------------------

AIDrawCardView::AIDrawCardView(QWidget* parent)
    : QWidget(parent)
    , m_borderColor(AIDrawLook::accent())
{
}

void AIDrawCardView::setFillColor(const QColor& color)
{
    m_fill = color;
    update();
}

void AIDrawCardView::setCornerRadius(double radius)
{
    m_radius = radius;
    update();
}

void AIDrawCardView::setTopCornersOnly(bool topOnly)
{
    m_topOnly = topOnly;
    update();
}

void AIDrawCardView::setShadowVisible(bool visible)
{
    m_shadow = visible;
    update();
}

void AIDrawCardView::setBorderWidth(double width)
{
    m_borderWidth = width;
    update();
}

void AIDrawCardView::setBorderColor(const QColor& color)
{
    m_borderColor = color;
    update();
}

void AIDrawCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect());
    // With topOnly set, only the top-left and top-right corners are rounded.
    const unsigned corners = m_topOnly ? (ViewStyle::MinXMinYCorner | ViewStyle::MaxXMinYCorner)
                                       : ViewStyle::AllCorners;
    const QPainterPath path = ViewStyle::roundedPath(body, m_radius, corners);
    if (m_shadow) {
        // A hairline halo instead of a blurred shadow: cheap inside scrolling grids.
        painter.setPen(QPen(QColor(0x2E, 0x1A, 0x66, 22), 1.0));
        painter.setBrush(m_fill);
        painter.drawPath(ViewStyle::roundedPath(body.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, corners));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawPath(path);
    }
    if (m_borderWidth > 0) {
        // The frame is inset by half its width so the full stroke lies inside the card, and its
        // radius shrinks by the same amount to follow the outer curve. For example, width 3 and
        // radius 16 give an inset of 1.5 and a radius of 14.5; the radius never goes below zero.
        const double half = m_borderWidth / 2.0;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.drawPath(
            ViewStyle::roundedPath(body.adjusted(half, half, -half, -half), std::max(0.0, m_radius - half), corners));
    }
}

// ---------------------------------------------------------------------------

namespace AIDrawLook {

QColor page()
{
    // Every call looks the colour up through Assets again; no value is cached here.
    return Assets::color(QStringLiteral("Color50"));
}

QColor accent()
{
    return Assets::color(QStringLiteral("LightPurple"));
}

QColor heading()
{
    return Assets::color(QStringLiteral("DarkPurple"));
}

QColor secondary()
{
    return Assets::color(QStringLiteral("GreyColor"));
}

QColor tint()
{
    return Assets::color(QStringLiteral("Color100"));
}

QColor line()
{
    return Assets::color(QStringLiteral("Color200"));
}

double gridCardWidth()
{
    const DeviceProfile& device = Device::current();
    const double screenWidth = device.screenSize.width();
    // On a phone, 48 covers three 16-pixel gaps around two cards; on a tablet, 64 covers four gaps
    // around three. For example, a 1024-wide tablet gives (1024 - 64) / 3 = 320.
    return device.isTablet() ? (screenWidth - 64) / 3 : (screenWidth - 48) / 2;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Both WindowText and Text are set, so the colour holds whichever role the widget paints its
    // text with.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace AIDrawLook
