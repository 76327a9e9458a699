/*
 * Shows one shared progress overlay: a white rounded card with a turning three-quarter ring and an
 * optional status line, fading in and out. Every call works on a single State. show builds the
 * layer on the application's overlay host the first time; after that it only updates the status
 * and fades back in. dismiss fades out and deletes the layer at the end, unless show was called
 * again meanwhile. The mask type is read only when a layer is built, so setDefaultMaskType applies
 * to the next layer, not one already on screen.
 */
#include "platform/ui/ProgressHUD.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>

#include "platform/base/MainQueue.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"

namespace {
constexpr int kMinimumCardSize = 100;
constexpr int kMaximumCardWidth = 240;
constexpr int kCardCornerRadius = 14;
constexpr int kCardPadding = 16;
constexpr int kRingRadius = 18;
constexpr double kRingThickness = 2.0;
constexpr int kStatusPixelSize = 15;
constexpr int kStatusGap = 12;
constexpr int kSpinIntervalMs = 16;
constexpr double kSpinTurnsPerSecond = 1.0;
const QColor kCardColour(Qt::white);
const QColor kForeground(0, 0, 0);
const QColor kBlackMask(0, 0, 0, 128);

class HudLayer : public QWidget {
public:
    explicit HudLayer(ProgressHUD::MaskType mask)
        : m_mask(mask)
    {
        setObjectName("progressHUD");
        // Without a mask the screens behind keep their input.
        setAttribute(Qt::WA_TransparentForMouseEvents, mask == ProgressHUD::MaskType::None);
        // While MainQueue::manualClock() holds, no timer is started and the ring stays at its
        // current angle.
        if (!MainQueue::manualClock()) {
            auto* spin = new QTimer(this);
            spin->setInterval(kSpinIntervalMs);
            connect(spin, &QTimer::timeout, this, [this] {
                // Each 16 ms tick adds 360 * 1 * 16 / 1000 = 5.76 degrees; fmod keeps the angle in
                // [0, 360).
                m_angle = std::fmod(m_angle + 360.0 * kSpinTurnsPerSecond * kSpinIntervalMs / 1000.0, 360.0);
                update();
            });
            spin->start();
        }
    }

    void setStatus(const QString& status)
    {
        m_status = status;
        update();
    }
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_opacity);
        if (m_mask == ProgressHUD::MaskType::Black)
            p.fillRect(rect(), kBlackMask);

        QFont font = this->font();
        font.setPixelSize(kStatusPixelSize);
        const QFontMetrics metrics(font);
        // Text wraps at the widest card less its padding: 240 - 32 = 208.
        const int textWidth = kMaximumCardWidth - 2 * kCardPadding;
        QRect textRect;
        if (!m_status.isEmpty())
            textRect = metrics.boundingRect(QRect(0, 0, textWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap,
                                            m_status);
        const int ringSize = 2 * kRingRadius;
        // The card grows with its text: text 150 wide gives a card 182 wide, and short text stays
        // at 100.
        int cardWidth = qMax(kMinimumCardSize, textRect.width() + 2 * kCardPadding);
        int cardHeight = m_status.isEmpty()
            ? kMinimumCardSize
            : qMax(kMinimumCardSize, 2 * kCardPadding + ringSize + kStatusGap + textRect.height());
        const QRect card((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(kCardColour);
        p.drawRoundedRect(card, kCardCornerRadius, kCardCornerRadius);

        // Without a status the ring is centred in the card; with one, it sits at the top padding
        // above the text.
        const int ringTop = m_status.isEmpty() ? card.center().y() - kRingRadius : card.top() + kCardPadding;
        const QRectF ring(card.center().x() - kRingRadius + 0.5, ringTop, ringSize, ringSize);
        QPen pen(kForeground, kRingThickness, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A three-quarter ring that turns.
        p.drawArc(ring, int(-m_angle * 16), 270 * 16);

        if (!m_status.isEmpty()) {
            p.setFont(font);
            p.setPen(kForeground);
            const QRect statusRect(card.left() + kCardPadding, int(ring.bottom()) + kStatusGap,
                                   card.width() - 2 * kCardPadding, textRect.height());
            p.drawText(statusRect, Qt::AlignHCenter | Qt::TextWordWrap, m_status);
        }
    }
    // Presses are accepted so they stop here. Without a mask the layer is transparent to the mouse
    // and never receives them.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    ProgressHUD::MaskType m_mask;
    QString m_status;
    double m_angle = 0;
    // Starts at 0, so the first show fades in from nothing.
    double m_opacity = 0;
};

struct State {
    ProgressHUD::MaskType defaultMask = ProgressHUD::MaskType::None;
    bool visible = false;
    QString status;
    QPointer<HudLayer> layer;
    QPointer<Animation> fade;
};

State& state()
{
    // A single function-local instance shared by every ProgressHUD call.
    static State s;
    return s;
}

void fadeTo(double target, std::function<void()> done)
{
    State& s = state();
    // A running fade is cancelled so two fades never drive the opacity at once.
    if (s.fade)
        s.fade->cancel();
    QPointer<HudLayer> layer = s.layer;
    if (!layer)
        return;
    // Fades start from the current opacity, so a dismiss during a fade-in goes down from wherever
    // it reached.
    const double from = layer->opacity();
    s.fade = Animation::run(
        layer, ProgressHUD::kFadeDuration, Animation::Easing::Linear,
        [layer, from, target](double t) {
            if (layer)
                layer->setOpacity(Animation::lerp(from, target, t));
        },
        [done = std::move(done)](bool finished) {
            // done runs only when the fade reports it finished, so a fade cut short by a later
            // fadeTo skips it.
            if (finished && done)
                done();
        });
}
} // namespace

namespace ProgressHUD {

void setDefaultMaskType(MaskType mask)
{
    state().defaultMask = mask;
}

void setDefaultMaskBlack()
{
    setDefaultMaskType(MaskType::Black);
}

MaskType defaultMaskType()
{
    return state().defaultMask;
}

void show()
{
    show(QString());
}

void show(const QString& status)
{
    State& s = state();
    s.visible = true;
    s.status = status;
    // The existing layer is reused, so its mask stays as built; only the status and the fade
    // change.
    if (s.layer) {
        s.layer->setStatus(status);
        fadeTo(1.0, {});
        return;
    }
    QWidget* host = Application::shared().overlayHost();
    // With no host, the state still says visible but nothing is drawn.
    if (!host)
        return;
    auto* layer = new HudLayer(s.defaultMask);
    layer->setStatus(status);
    if (auto* window = qobject_cast<Window*>(host)) {
        window->addOverlay(layer, Window::Level::ProgressIndicator);
        // A mask holds the screens' taps, and their keys with them.
        if (s.defaultMask != ProgressHUD::MaskType::None)
            Window::setLayerKeys(layer, nullptr, nullptr);
    } else {
        layer->setParent(host);
        layer->show();
        layer->raise();
    }
    // The layer is sized to the host's rect once, here.
    layer->setGeometry(host->rect());
    s.layer = layer;
    fadeTo(1.0, {});
}

void dismiss()
{
    State& s = state();
    s.visible = false;
    s.status.clear();
    if (!s.layer)
        return;
    QPointer<HudLayer> layer = s.layer;
    fadeTo(0.0, [layer] {
        // If show ran during the fade-out, visible is true again and the layer is kept. show's own
        // fadeTo would also have cancelled this fade.
        if (layer && !state().visible) {
            layer->deleteLater();
            // Cleared so the next show builds a new layer with the current default mask.
            state().layer = nullptr;
        }
    });
}

bool isVisible()
{
    return state().visible;
}

QString status()
{
    return state().status;
}

} // namespace ProgressHUD
