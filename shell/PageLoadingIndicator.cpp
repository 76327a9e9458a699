#include "shell/PageLoadingIndicator.h"

#include <QPainter>
#include <QtMath>

#include "platform/MainQueue.h"

namespace {
constexpr int kSize = 36;
} // namespace

PageLoadingIndicator::PageLoadingIndicator(QWidget* parent)
    : QWidget(parent)
    , m_timer(new RepeatingTimer(this))
    , m_color(Qt::gray)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kSize, kSize);
    hide();
}

void PageLoadingIndicator::startAnimating()
{
    show();
    raise();
    if (m_animating)
        return;
    m_animating = true;
    m_timer->start(kTurnSeconds / kSpokes, [this] {
        m_phase = (m_phase + 1) % kSpokes;
        update();
    });
}

void PageLoadingIndicator::stopAnimating()
{
    m_animating = false;
    m_timer->stop();
    hide();
}

void PageLoadingIndicator::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize PageLoadingIndicator::sizeHint() const
{
    return QSize(kSize, kSize);
}

void PageLoadingIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double outer = std::min(width(), height()) / 2.0 - 2;
    const double inner = outer * 0.5;
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The leading spoke is darkest; the ones behind it fade.
        const int age = (m_phase - spoke + kSpokes) % kSpokes;
        QColor colour = m_color;
        colour.setAlphaF(1.0 - 0.75 * age / double(kSpokes - 1));
        painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
        const double angle = 2 * M_PI * spoke / kSpokes;
        painter.drawLine(QPointF(inner * std::sin(angle), -inner * std::cos(angle)),
                         QPointF(outer * std::sin(angle), -outer * std::cos(angle)));
    }
}
