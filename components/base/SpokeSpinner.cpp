/*
 * Draws twelve spokes around the widget's centre and, while animating, advances m_step on a
 * repeating timer so a different spoke leads on each tick. paintEvent works out each spoke's fade
 * from how far it trails m_step.
 */
#include "components/base/SpokeSpinner.h"

#include <QPainter>
#include <algorithm>

#include "platform/base/MainQueue.h"

namespace {
// Where a spoke starts, as a share of the radius.
constexpr double kInnerPerRadius = 0.45;
} // namespace

SpokeSpinner::SpokeSpinner(const Look& look, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
    , m_color(color)
    , m_timer(new RepeatingTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void SpokeSpinner::startAnimating()
{
    show();
    if (m_look.raiseOnStart)
        raise();
    // A second start only shows and raises the spinner again; it does not restart the timer.
    if (m_animating)
        return;
    m_animating = true;
    m_timer->start(kStepSeconds, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void SpokeSpinner::stopAnimating()
{
    m_animating = false;
    m_timer->stop();
    hide();
}

void SpokeSpinner::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void SpokeSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double outer = std::min(width(), height()) / 2.0;
    const double inner = outer * kInnerPerRadius;
    const double thickness = std::max(2.0, outer * m_look.thicknessPerRadius);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The leading spoke is darkest; the ones behind it fade out.
        const int age = (m_step - spoke + kSpokes) % kSpokes;
        QColor colour = m_color;
        colour.setAlphaF(1.0 - m_look.fadePerStep * age);
        painter.setPen(QPen(colour, thickness, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(360.0 * spoke / kSpokes);
        // For a 40×40 widget, outer is 20 and inner is 9. Each spoke ends half a thickness short
        // of outer, so its round cap stays inside the circle.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + thickness / 2.0));
        painter.restore();
    }
}
