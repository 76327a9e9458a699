/*
 * Supplies the house advert used as the default advert SDK: load hands back a HouseAd after
 * kLoadDelay, and present covers the host window with a HouseAdView whose close button counts down
 * before it can be used. The shared SDK lives in one function-local shared_ptr that setShared
 * replaces. Closing removes the view, hands a rewarded advert's reward to the handler given to
 * present, and tells the delegate the advert was dismissed.
 */
#include "platform/services/AdsSdk.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/Assets.h"
#include "platform/base/MainQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

namespace {

constexpr int kClosePixelSize = 13;
constexpr int kTextPixelSize = 15;

std::shared_ptr<AdsSdk>& sharedSdk()
{
    // Created on first use; setShared falls back to a new HouseAdsSdk when given null, so shared()
    // always has an object to dereference.
    static std::shared_ptr<AdsSdk> sdk = std::make_shared<HouseAdsSdk>();
    return sdk;
}

// The full-screen card of a house advert.
class HouseAdView : public QWidget {
public:
    HouseAdView(FullScreenAd::Kind kind, QWidget* parent)
        : QWidget(parent)
        , m_kind(kind)
    {
        setObjectName(QStringLiteral("houseAd"));
        setAttribute(Qt::WA_StyledBackground, true);
        setAutoFillBackground(true);
        setFont(Assets::font(QStringLiteral("Inter-Regular"), kTextPixelSize));
        m_close = new QPushButton(this);
        m_close->setObjectName(QStringLiteral("houseAdClose"));
        m_close->setCursor(Qt::PointingHandCursor);
        m_close->setFixedSize(72, 32);
        m_close->setEnabled(false);
        m_close->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kClosePixelSize));
        m_close->setStyleSheet("QPushButton { background: rgba(255,255,255,0.85); border-radius: 16px; "
                               "color: #333; }"
                               "QPushButton:disabled { color: #999; }");
        // Starts the label at the full delay, so the button is disabled from the first frame
        // whenever kCloseDelay is positive.
        setSecondsLeft(int(HouseAdsSdk::kCloseDelay));
    }

    QPushButton* closeButton() const { return m_close; }

    void setSecondsLeft(int seconds)
    {
        // A positive count shows the number and keeps the button off; zero or less shows Close and
        // turns it on.
        m_close->setText(seconds > 0 ? QString::number(seconds) : QStringLiteral("Close"));
        m_close->setEnabled(seconds <= 0);
    }

protected:
    // Keeps the button 16 px from the right edge and 56 px from the top after every resize.
    void resizeEvent(QResizeEvent*) override { m_close->move(width() - m_close->width() - 16, 56); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor("#6C3CE1"));
        gradient.setColorAt(1, QColor("#2B1466"));
        p.fillRect(rect(), gradient);

        // The card is inset 32 px left and right and 22% of the height at top and bottom.
        const QRectF card = QRectF(rect()).adjusted(32, height() * 0.22, -32, -height() * 0.22);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawRoundedRect(card, 24, 24);

        // A pencil line tracing a wave: the house advert's picture.
        QPainterPath wave;
        const double y = card.top() + card.height() * 0.38;
        wave.moveTo(card.left() + 28, y);
        // Four quadratic segments split the card's width less 28 px on each side; each control
        // point sits 40 px above the line for odd i and 40 px below for even i. On a card 456 px
        // wide each segment spans 100 px.
        for (int i = 1; i <= 4; ++i)
            wave.quadTo(card.left() + 28 + (i - 0.5) * (card.width() - 56) / 4, y + (i % 2 ? -40 : 40),
                        card.left() + 28 + i * (card.width() - 56) / 4, y);
        p.setPen(QPen(QColor("#6C3CE1"), 5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);

        p.setPen(QColor("#1F1147"));
        p.setFont(Assets::font(QStringLiteral("Inter-Bold"), 26));
        const QRectF titleRect(card.left() + 20, card.top() + card.height() * 0.55, card.width() - 40, 40);
        p.drawText(titleRect, Qt::AlignCenter, QStringLiteral("Velumo Pro"));
        p.setFont(font());
        p.setPen(QColor("#5B5577"));
        p.drawText(titleRect.translated(0, 44).adjusted(0, 0, 0, 40),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   m_kind == FullScreenAd::Kind::Rewarded ? QStringLiteral("Watch to unlock this drawing")
                                                          : QStringLiteral("Trace anything, anywhere."));
        p.setFont(Assets::font(QStringLiteral("Inter-Regular"), 11));
        p.setPen(QColor(255, 255, 255, 180));
        p.drawText(QRectF(16, 60, 120, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Advertisement"));
    }

    // Accepting every press keeps clicks on the advert from reaching the host window behind it.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    FullScreenAd::Kind m_kind;
    QPushButton* m_close = nullptr;
};

class HouseAd : public FullScreenAd {
public:
    using FullScreenAd::FullScreenAd;

    void present(ViewController* root, std::function<void(const AdReward&)> rewardHandler) override
    {
        QWidget* host = root ? root->window() : nullptr;
        // host is checked first, so root is never dereferenced when it is null; without a host the
        // reason names the missing screen, and any other refusal reports the advert as already on
        // screen.
        if (!host || !root->isVisible() || m_view) {
            const QString reason = !host ? QStringLiteral("No screen to present from.")
                                         : QStringLiteral("The advert is already on screen.");
            if (fullScreenContentDelegate)
                fullScreenContentDelegate->adDidFailToPresentFullScreenContent(*this, reason);
            return;
        }
        if (fullScreenContentDelegate)
            fullScreenContentDelegate->adWillPresentFullScreenContent(*this);
        m_rewardHandler = std::move(rewardHandler);
        auto* view = new HouseAdView(kind(), host);
        m_view = view;
        view->setGeometry(host->rect());
        view->show();
        view->raise();
        if (auto* window = qobject_cast<Window*>(host))
            window->raiseOverlays();
        QObject::connect(view->closeButton(), &QPushButton::clicked, view, [this] { close(); });
        // Escape closes it once its close button is on, and nothing below
        // it sees the key before that.
        Window::setLayerKeys(view, view->closeButton(), nullptr);
        // One update per second: update s sets kCloseDelay - s, so with a delay of 3 the label
        // reads 2, then 1, then Close, which enables the button.
        for (int s = 1; s <= int(HouseAdsSdk::kCloseDelay); ++s) {
            MainQueue::asyncAfter(s, view, [view, s] { view->setSecondsLeft(int(HouseAdsSdk::kCloseDelay) - s); });
        }
    }

private:
    void close()
    {
        // m_view is cleared before the reward and delegate calls, so a second close reached from
        // them returns here.
        if (!m_view)
            return;
        m_view->hide();
        m_view->deleteLater();
        m_view = nullptr;
        // The reward goes only to a rewarded advert, and the handler is dropped afterwards, so a
        // later present needs a new one.
        if (kind() == Kind::Rewarded && m_rewardHandler)
            m_rewardHandler(AdReward{QStringLiteral("drawing"), 1});
        m_rewardHandler = nullptr;
        if (fullScreenContentDelegate)
            fullScreenContentDelegate->adDidDismissFullScreenContent(*this);
    }

    QPointer<QWidget> m_view;
    std::function<void(const AdReward&)> m_rewardHandler;
};

} // namespace

AdsSdk& AdsSdk::shared()
{
    return *sharedSdk();
}

void AdsSdk::setShared(std::shared_ptr<AdsSdk> sdk)
{
    sharedSdk() = sdk ? std::move(sdk) : std::make_shared<HouseAdsSdk>();
}

void HouseAdsSdk::load(FullScreenAd::Kind kind, const QString& unitId, LoadCompletion completion)
{
    MainQueue::asyncAfter(kLoadDelay, nullptr, [kind, unitId, completion = std::move(completion)] {
        // A blank or whitespace-only unit id fails with no advert; any other id yields a HouseAd
        // and an empty error.
        if (unitId.trimmed().isEmpty()) {
            completion(nullptr, QStringLiteral("No advert unit identifier is configured."));
            return;
        }
        completion(std::make_shared<HouseAd>(kind, unitId), QString());
    });
}
