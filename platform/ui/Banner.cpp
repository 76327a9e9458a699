/*
 * Shows queued message banners one at a time as fading cards over the app. A process-wide
 * Presenter holds the queue, the message on screen, its layer, a generation counter and the idle
 * waiters. show() queues a message and calls showNext(), which builds a BannerLayer (a BannerCard
 * inside room for its shadow), fades it in and, once the fade-in ends, schedules hideCurrent()
 * after kDuration. hideCurrent fades the layer out; its completion deletes the layer, shows the
 * next banner and runs the idle waiters. Every pending callback carries the generation it was made
 * for, so callbacks left over after hideAll() or a later banner do nothing.
 */
#include "platform/ui/Banner.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <deque>
#include <vector>

#include "platform/base/Assets.h"
#include "platform/base/MainQueue.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"

namespace {
// Card look.
constexpr int kCardMargin = 20; // from the window's sides
// place() takes the smaller of this and the host's width less both margins.
constexpr int kCardMaxWidth = 500;
constexpr int kCardPadding = 20;
constexpr int kCardSpacing = 10;
constexpr int kCardCornerRadius = 10;
constexpr int kIconSize = 26;
constexpr int kTitlePixelSize = 17;
constexpr int kBodyPixelSize = 15;
constexpr int kShadowRoom = 12; // around the card, for its shadow
constexpr int kShadowBlur = 12;
constexpr int kShadowOffsetY = 2;
// Its alpha is shared out over the shadow's rings in BannerLayer::paintEvent.
const QColor kShadowColor(0, 0, 0, 64);

struct ThemeColours {
    QColor background;
    QColor foreground;
};

// Info, and any value not listed, falls through to the light grey card with dark text.
ThemeColours colours(Banner::Theme theme)
{
    switch (theme) {
    case Banner::Theme::Success:
        return {QColor(97, 161, 23), Qt::white};
    case Banner::Theme::Error:
        return {QColor(249, 66, 47), Qt::white};
    case Banner::Theme::Info:
        break;
    }
    return {QColor(225, 225, 225), QColor(40, 40, 40)};
}

// Drawn at twice its logical size with a device pixel ratio of 2, so it stays sharp on dense
// screens. The circle is inset by 1.5 so that half of the 2.2 pen width still fits inside the
// pixmap.
QPixmap icon(Banner::Theme theme, const QColor& colour)
{
    const qreal dpr = 2.0;
    QPixmap pixmap(QSize(kIconSize, kIconSize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const QRectF circle(1.5, 1.5, kIconSize - 3, kIconSize - 3);
    p.drawEllipse(circle);
    const QPointF c = circle.center();
    switch (theme) {
    case Banner::Theme::Success:
        p.drawPolyline(QPolygonF({c + QPointF(-5.5, 0.5), c + QPointF(-1.5, 4.5), c + QPointF(6, -4)}));
        break;
    case Banner::Theme::Error:
        p.drawLine(c + QPointF(-4.5, -4.5), c + QPointF(4.5, 4.5));
        p.drawLine(c + QPointF(4.5, -4.5), c + QPointF(-4.5, 4.5));
        break;
    case Banner::Theme::Info:
        p.drawLine(c + QPointF(0, -1), c + QPointF(0, 6));
        p.setBrush(colour);
        p.drawEllipse(c + QPointF(0, -5.5), 1.2, 1.2);
        break;
    }
    return pixmap;
}

// The rounded card in its theme's background colour, with the optional icon, the text column and
// the optional button in one row.
class BannerCard : public QWidget {
public:
    BannerCard(const Banner::Message& message, QWidget* parent)
        : QWidget(parent)
        , m_colours(colours(message.theme))
    {
        setObjectName("bannerCard");
        // Its rounded shape is all it paints: no window colour in the
        // corners, also not in the picture that fades.
        setAttribute(Qt::WA_NoSystemBackground);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
        row->setSpacing(kCardSpacing);

        if (!message.iconHidden) {
            auto* iconLabel = new QLabel(this);
            iconLabel->setObjectName("bannerIcon");
            iconLabel->setPixmap(icon(message.theme, m_colours.foreground));
            iconLabel->setFixedSize(kIconSize, kIconSize);
            row->addWidget(iconLabel, 0, Qt::AlignTop);
        }

        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        QPalette textPalette = palette();
        textPalette.setColor(QPalette::WindowText, m_colours.foreground);
        // A hidden or empty title adds no label; the body label is always added, even when empty.
        if (!message.titleHidden && !message.title.isEmpty()) {
            auto* title = new QLabel(message.title, this);
            title->setObjectName("bannerTitle");
            title->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kTitlePixelSize));
            title->setPalette(textPalette);
            title->setWordWrap(true);
            texts->addWidget(title);
        }
        auto* body = new QLabel(message.body, this);
        body->setObjectName("bannerBody");
        body->setFont(Assets::font(QStringLiteral("Inter-Regular"), kBodyPixelSize));
        body->setPalette(textPalette);
        body->setWordWrap(true);
        texts->addWidget(body);
        // A stretch of 1 gives the text column all the spare width, so the labels wrap there while
        // the icon and button keep their size.
        row->addLayout(texts, 1);

        if (!message.buttonHidden) {
            auto* button = new QPushButton(message.buttonTitle, this);
            button->setObjectName("bannerButton");
            button->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kBodyPixelSize));
            if (message.buttonAction)
                QObject::connect(button, &QPushButton::clicked, this, message.buttonAction);
            row->addWidget(button, 0, Qt::AlignVCenter);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colours.background);
        // No pen, so the card has no outline; the corners outside the rounded rectangle stay
        // unpainted.
        p.drawRoundedRect(rect(), kCardCornerRadius, kCardCornerRadius);
    }

private:
    ThemeColours m_colours;
};

// The banner's own layer: the card plus room for its shadow. While it fades
// in or out it paints a snapshot of the card; the live card shows only when
// fully there. A tap hides it early.
class BannerLayer : public QWidget {
public:
    BannerLayer(const Banner::Message& message, std::function<void()> tapped)
        : m_dropShadow(message.dropShadow)
        , m_tapped(std::move(tapped))
    {
        setObjectName("bannerLayer");
        auto* layout = new QVBoxLayout(this);
        // This margin is the room the shadow rings in paintEvent draw into.
        layout->setContentsMargins(kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom);
        m_card = new BannerCard(message, this);
        layout->addWidget(m_card);
    }

    // Sizes and positions the layer in `host`. For a host 390 wide: min(390 − 40, 500) + 24 = 374,
    // x = (390 − 374) / 2 = 8; a 1200-wide host gives min(1160, 500) + 24 = 524. The height comes
    // from the wrapped labels at that width; Center is the default case.
    void place(QWidget* host, Banner::Position position)
    {
        const int width = qMin(host->width() - 2 * kCardMargin, kCardMaxWidth) + 2 * kShadowRoom;
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
        const int x = (host->width() - width) / 2;
        int y = (host->height() - height) / 2;
        if (position == Banner::Position::Top)
            y = int(Device::current().topSafeAreaInset);
        else if (position == Banner::Position::Bottom)
            y = host->height() - height - int(Device::current().bottomSafeAreaInset);
        setGeometry(x, y, width, height);
        // Settles the card's geometry now, so the snapshot below is taken at the new size.
        layout()->activate();
        m_snapshot = cardPicture();
        // Reapplied so the card's visibility matches the current opacity after the resize.
        setOpacity(m_opacity);
    }

    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        // The live card is real widgets that the painter's opacity can't fade, so below full
        // opacity it is hidden and the snapshot is painted in its place.
        m_card->setVisible(opacity >= 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_opacity);
        if (m_dropShadow) {
            p.setPen(Qt::NoPen);
            const QRectF card = QRectF(m_card->geometry()).translated(0, kShadowOffsetY);
            // Rings for i = 12, 10, 8, 6, 4, 2, the outermost first, each grown by i/2 pixels.
            // With alpha 64/255 ≈ 0.25, the i = 12 ring is transparent and the i = 2 ring gets
            // 0.25 × (1 − 2/12) / 3 ≈ 0.07; the overlapping rings add up darker toward the card.
            for (int i = kShadowBlur; i > 0; i -= 2) {
                QColor ring = kShadowColor;
                ring.setAlphaF(kShadowColor.alphaF() * (1.0 - double(i) / kShadowBlur) / 3.0);
                p.setBrush(ring);
                const double grow = i / 2.0;
                p.drawRoundedRect(card.adjusted(-grow, -grow, grow, grow), kCardCornerRadius + grow,
                                  kCardCornerRadius + grow);
            }
        }
        // The snapshot shows only while the card is hidden, that is, while the opacity is below 1.
        if (m_card->isHidden() && !m_snapshot.isNull())
            p.drawPixmap(m_card->geometry().topLeft(), m_snapshot);
    }
    // A press anywhere on the layer, the shadow margin included, counts as a tap; accepting it
    // keeps it from reaching the widgets beneath.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (m_tapped)
            m_tapped();
        event->accept();
    }

private:
    // Only what the card paints: its rounded corners stay clear, so the
    // screen beneath shows there while the picture fades (a grab() fills
    // them with the window's black).
    QPixmap cardPicture() const
    {
        const qreal dpr = m_card->devicePixelRatioF();
        QPixmap picture(m_card->size() * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground, so only what the card and its labels paint
        // lands on the transparent pixmap.
        m_card->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        return picture;
    }

    BannerCard* m_card = nullptr;
    QPixmap m_snapshot;
    // Starts at 0, so a newly placed layer stays invisible until the fade-in begins.
    double m_opacity = 0;
    bool m_dropShadow = true;
    std::function<void()> m_tapped;
};

// Process-wide banner state. `leaving` keeps a fade-out from starting twice; `generation` names
// the banner that a pending callback belongs to.
struct Presenter {
    std::deque<Banner::Message> queue;
    Banner::Message current;
    QPointer<BannerLayer> layer;
    bool showing = false;
    bool leaving = false;
    quint64 generation = 0;
    Banner::Observer observer;
    struct Waiter {
        QPointer<QObject> context;
        // Tells a waiter given no context, which always runs, from one whose context has since
        // been destroyed, which is dropped.
        bool hadContext = false;
        std::function<void()> work;
    };
    std::vector<Waiter> idleWaiters;
};

Presenter& presenter()
{
    static Presenter p;
    return p;
}

void showNext();

// Idle means no banner on screen or fading out and none waiting.
bool idle()
{
    const Presenter& p = presenter();
    return !p.showing && p.queue.empty();
}

void runIdleWaiters()
{
    Presenter& p = presenter();
    // Work run here may show a banner; whoever waits after it waits again.
    while (idle() && !p.idleWaiters.empty()) {
        // Taken off the list before it runs, in first-in order, so a nested whenIdle() call can't
        // run the same waiter again.
        Presenter::Waiter waiter = std::move(p.idleWaiters.front());
        p.idleWaiters.erase(p.idleWaiters.begin());
        if (waiter.hadContext && !waiter.context)
            continue;
        waiter.work();
    }
}

void hideCurrent(quint64 generation)
{
    Presenter& p = presenter();
    // A stale generation, no banner, or a fade-out already under way all return, so the timer and
    // a tap can both call this safely.
    if (!p.showing || p.leaving || generation != p.generation)
        return;
    p.leaving = true;
    QPointer<BannerLayer> layer = p.layer;
    auto done = [generation] {
        Presenter& q = presenter();
        // hideAll() or a later banner may have taken over during the fade-out.
        if (generation != q.generation)
            return;
        // deleteLater defers the deletion to the event loop instead of deleting the layer from
        // within its own animation's completion.
        if (q.layer)
            q.layer->deleteLater();
        q.layer = nullptr;
        q.showing = false;
        q.leaving = false;
        showNext();
        runIdleWaiters();
    };
    // The layer is already gone, for instance with its window: finish at once, without motion.
    if (!layer) {
        done();
        return;
    }
    Animation::run(
        layer, Banner::kShowDuration, Animation::Easing::EaseIn,
        [layer](double t) {
            if (layer)
                layer->setOpacity(1.0 - t);
        },
        std::function<void()>(done));
}

void showNext()
{
    Presenter& p = presenter();
    // showing stays true through the fade-out, so the next banner waits for hideCurrent's
    // completion.
    if (p.showing || p.queue.empty())
        return;
    p.current = p.queue.front();
    p.queue.pop_front();
    p.showing = true;
    p.leaving = false;
    // The new generation is captured by every callback made for this banner.
    const quint64 generation = ++p.generation;

    auto* layer = new BannerLayer(p.current, [generation] { hideCurrent(generation); });
    p.layer = layer;
    // The window may go (and take the banner with it) before the banner
    // leaves; the queue must not wait for it forever.
    QObject::connect(layer, &QObject::destroyed, QCoreApplication::instance(), [generation] {
        Presenter& q = presenter();
        if (q.generation != generation || !q.showing)
            return;
        q.showing = false;
        q.leaving = false;
        // The next banner starts from the event loop, not in the middle of the layer's
        // destruction.
        MainQueue::async(QCoreApplication::instance(), [] {
            showNext();
            runIdleWaiters();
        });
    });
    QWidget* host = Application::shared().overlayHost();
    if (host) {
        // A Window takes the layer as an overlay at banner level; any other host becomes its
        // parent and raises it above the other children.
        if (auto* window = qobject_cast<Window*>(host)) {
            window->addOverlay(layer, Window::Level::Banner);
        } else {
            layer->setParent(host);
            layer->show();
            layer->raise();
        }
        // Placed after parenting, since its size comes from the host.
        layer->place(host, p.current.position);
    }
    // Without a window the banner still takes its turn, unseen.
    QPointer<BannerLayer> weak(layer);
    // The hide timer starts only once the fade-in ends, so an untapped banner lasts 0.3 + 2 + 0.3
    // = 2.6 seconds. A tap during the fade-in starts the fade-out; the timer scheduled after it
    // finds `leaving` set or a newer generation and does nothing.
    Animation::run(
        layer, Banner::kShowDuration, Animation::Easing::EaseOut,
        [weak](double t) {
            if (weak)
                weak->setOpacity(t);
        },
        [weak, generation] {
            if (weak)
                MainQueue::asyncAfter(Banner::kDuration, weak, [generation] { hideCurrent(generation); });
        });
}
} // namespace

namespace Banner {

void show(const Message& message)
{
    Presenter& p = presenter();
    // The observer sees each message as it is queued, before it is shown.
    if (p.observer)
        p.observer(message);
    p.queue.push_back(message);
    showNext();
}

Observer setObserver(Observer observer)
{
    Observer previous = std::move(presenter().observer);
    presenter().observer = std::move(observer);
    return previous;
}

void whenIdle(QObject* context, std::function<void()> work)
{
    if (!work)
        return;
    // A QPointer alone can't tell a null context from a destroyed one, hence the extra flag.
    presenter().idleWaiters.push_back({context, context != nullptr, std::move(work)});
    // When nothing is showing or waiting, the work runs here, before whenIdle returns.
    runIdleWaiters();
}

bool isShowing()
{
    return presenter().showing;
}

Message current()
{
    return presenter().current;
}

int queuedCount()
{
    return int(presenter().queue.size());
}

void hideAll()
{
    Presenter& p = presenter();
    p.queue.clear();
    // The generation moves on first, so the removed banner's fade, timer and destroyed handler
    // find it stale. current() keeps the last message.
    ++p.generation;
    delete p.layer.data();
    p.layer = nullptr;
    p.showing = false;
    p.leaving = false;
    // Not from inside the caller's own step: what waited may show a screen.
    MainQueue::async(QCoreApplication::instance(), [] { runIdleWaiters(); });
}

} // namespace Banner
