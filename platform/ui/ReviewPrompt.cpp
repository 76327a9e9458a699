/*
 * Shows a modal rating card over the app window and limits how often it may appear. requestReview
 * counts every request, and showPrompt draws the card only when none is up, the window is visible
 * and fewer than kMaxPromptsPerYear dates from the last kWindowDays are stored in UserDefaults.
 * The new date is written before the card is built, so a prompt counts even if it is dismissed at
 * once. One shared State holds the request count, the last rating, a weak pointer to the card and
 * the observer. When the card closes, closeLayer clears the pointer at once, fades a snapshot of
 * the card and then deletes it.
 */
#include "platform/ui/ReviewPrompt.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/base/Assets.h"
#include "platform/base/MainQueue.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"

namespace {
// Where the platform remembers when it prompted (kept apart from the app's
// own keys).
const char* const kShownDatesKey = "PlatformReviewPromptShownDates";
// Stored dates older than this many days are dropped on read, so each date stops counting against
// the limit after a year.
constexpr int kWindowDays = 365;

constexpr int kCardWidth = 270;
constexpr int kCardCornerRadius = 14;
constexpr int kStarCount = 5;
constexpr int kStarSize = 30;
constexpr double kFadeDuration = 0.2;
constexpr int kTitlePixelSize = 17;
constexpr int kMessagePixelSize = 13;
const QColor kDim(0, 0, 0, 51);
const QColor kCardColour(242, 242, 247);
const QColor kStarColour(0, 122, 255);
const QColor kButtonText(0, 122, 255);

const char* const kMessage = "Tap a star to rate it.";
const char* const kNotNowTitle = "Not Now";
const char* const kSubmitTitle = "Submit";

// The star has ten points that alternate between an outer radius of 0.45 and an inner radius of
// 0.19 of kStarSize, which is 13.5 and 5.7 for a size of 30. It starts at the top (-π/2) and steps
// π/5 each time. The centre sits 1 unit low, and the star is drawn at a ratio of 2, so the pixmap
// is 60×60 pixels.
QPixmap starPixmap(bool filled)
{
    const qreal dpr = 2.0;
    QPixmap pixmap(QSize(kStarSize, kStarSize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF star;
    const QPointF c(kStarSize / 2.0, kStarSize / 2.0 + 1);
    for (int i = 0; i < 10; ++i) {
        const double radius = (i % 2 == 0) ? kStarSize * 0.45 : kStarSize * 0.19;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        star << c + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
    }
    p.setPen(QPen(kStarColour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(filled ? QBrush(kStarColour) : QBrush(Qt::NoBrush));
    p.drawPolygon(star);
    return pixmap;
}

class PromptLayer : public QWidget {
public:
    PromptLayer()
    {
        setObjectName("reviewPrompt");
        // The dim is all it paints under the card, also in its fading picture.
        setAttribute(Qt::WA_NoSystemBackground);
        // m_card is an unpainted holder for the labels and buttons; paintEvent draws its rounded
        // background at its geometry.
        m_card = new QWidget(this);
        m_card->setObjectName("reviewCard");
        auto* column = new QVBoxLayout(m_card);
        column->setContentsMargins(16, 20, 16, 0);
        column->setSpacing(6);

        auto* title = new QLabel(QStringLiteral("Enjoying %1?").arg(QCoreApplication::applicationName()), m_card);
        title->setObjectName("reviewTitle");
        title->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kTitlePixelSize));
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);

        auto* message = new QLabel(QString::fromLatin1(kMessage), m_card);
        message->setObjectName("reviewMessage");
        message->setFont(Assets::font(QStringLiteral("Inter-Regular"), kMessagePixelSize));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        column->addWidget(message);

        auto* stars = new QHBoxLayout;
        stars->setSpacing(4);
        stars->addStretch();
        for (int i = 0; i < kStarCount; ++i) {
            auto* star = new QPushButton(m_card);
            star->setObjectName(QStringLiteral("reviewStar%1").arg(i + 1));
            star->setFlat(true);
            star->setFixedSize(kStarSize + 4, kStarSize + 4);
            star->setIconSize(QSize(kStarSize, kStarSize));
            star->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
            // Star i sets rating i+1, so the leftmost star gives 1 and the fifth gives 5.
            connect(star, &QPushButton::clicked, this, [this, i] { setRating(i + 1); });
            m_stars << star;
            stars->addWidget(star);
        }
        stars->addStretch();
        column->addSpacing(6);
        column->addLayout(stars);
        column->addSpacing(10);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(0);
        m_notNow = makeButton(QString::fromLatin1(kNotNowTitle), false);
        m_notNow->setObjectName("reviewNotNow");
        m_submit = makeButton(QString::fromLatin1(kSubmitTitle), true);
        m_submit->setObjectName("reviewSubmit");
        m_submit->setEnabled(false);
        buttons->addWidget(m_notNow);
        buttons->addWidget(m_submit);
        column->addLayout(buttons);
        connect(m_notNow, &QPushButton::clicked, this, [this] { close(0); });
        connect(m_submit, &QPushButton::clicked, this, [this] { close(m_rating); });
        // Draws all stars empty and disables Submit until a star is tapped.
        setRating(0);
        Window::setLayerKeys(this, m_notNow, m_submit);
    }

    // Covers the whole host and centres the card at its hinted height. For an 800×600 host and a
    // card 200 high, the card goes at (265, 200) with a width of 270.
    void place(QWidget* host)
    {
        setGeometry(host->rect());
        const int height = m_card->sizeHint().height();
        m_card->setGeometry((width() - kCardWidth) / 2, (this->height() - height) / 2, kCardWidth, height);
    }
    std::function<void(int rating)> onClose;

    // From here on the prompt is a picture that fades; it takes no input.
    void beginFadeOut()
    {
        // Only what the prompt paints (the dim and the card): grab() would
        // put the window's black behind it, and the fade would go dark.
        const qreal dpr = devicePixelRatioF();
        // render() without DrawWindowBackground paints into a transparent pixmap, so only the dim
        // and the card end up in the picture.
        m_snapshot = QPixmap(size() * dpr);
        m_snapshot.setDevicePixelRatio(dpr);
        m_snapshot.fill(Qt::transparent);
        render(&m_snapshot, QPoint(), QRegion(), QWidget::DrawChildren);
        // With the card hidden, paintEvent draws only the snapshot. Mouse transparency lets clicks
        // reach the window behind while the fade runs.
        m_card->hide();
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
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
        // Once a snapshot exists, it replaces the live drawing, and only its opacity changes from
        // frame to frame.
        if (!m_snapshot.isNull()) {
            p.setOpacity(m_opacity);
            p.drawPixmap(0, 0, m_snapshot);
            return;
        }
        p.fillRect(rect(), kDim);
        p.setPen(Qt::NoPen);
        p.setBrush(kCardColour);
        p.drawRoundedRect(m_card->geometry(), kCardCornerRadius, kCardCornerRadius);
    }
    // The prompt is modal: taps around the card go nowhere.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    QPushButton* makeButton(const QString& title, bool bold)
    {
        auto* button = new QPushButton(title, m_card);
        button->setFlat(true);
        button->setFixedHeight(44);
        button->setFont(
            Assets::font(bold ? QStringLiteral("Inter-Semibold") : QStringLiteral("Inter-Regular"), kTitlePixelSize));
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-top: 1px solid #c6c6c8; color: %1; }"
                                             "QPushButton:disabled { color: #c6c6c8; }")
                                  .arg(kButtonText.name()));
        return button;
    }

    // Stars whose index is below the rating are filled: a rating of 3 fills stars 0 to 2. Submit
    // is enabled only for a rating above 0.
    void setRating(int rating)
    {
        m_rating = rating;
        for (int i = 0; i < m_stars.size(); ++i)
            m_stars[i]->setIcon(QIcon(starPixmap(i < rating)));
        m_submit->setEnabled(rating > 0);
    }

    void close(int rating)
    {
        // onClose fires at most once, even if a button or key is pressed again during the fade.
        if (m_closed)
            return;
        m_closed = true;
        if (onClose)
            onClose(rating);
    }

    QWidget* m_card = nullptr;
    QList<QPushButton*> m_stars;
    QPushButton* m_notNow = nullptr;
    QPushButton* m_submit = nullptr;
    int m_rating = 0;
    bool m_closed = false;
    QPixmap m_snapshot;
    double m_opacity = 1;
};

// requests counts every call, shown or not. layer is a QPointer, so it turns null if the overlay
// is deleted elsewhere.
struct State {
    int requests = 0;
    int lastRating = 0;
    QPointer<PromptLayer> layer;
    ReviewPrompt::Observer observer;
};

State& state()
{
    static State s;
    return s;
}

// Entries that do not convert to a valid date, or that are not newer than a year before now, are
// skipped. Since showPrompt writes this filtered list back, old entries are pruned on the next
// prompt.
QList<QDateTime> storedDates()
{
    QList<QDateTime> dates;
    const QDateTime since = MainQueue::now().addDays(-kWindowDays);
    for (const QVariant& value : UserDefaults::standard().objectForKey(kShownDatesKey).toList()) {
        const QDateTime date = value.toDateTime();
        if (date.isValid() && date > since)
            dates << date;
    }
    return dates;
}

void storeDates(const QList<QDateTime>& dates)
{
    QVariantList values;
    for (const QDateTime& date : dates)
        values << date.toUTC();
    UserDefaults::standard().setObject(values, kShownDatesKey);
}

void closeLayer(int rating)
{
    State& s = state();
    // The rating is recorded even when no card is up, so dismiss() with nothing on screen sets
    // lastRating to 0.
    s.lastRating = rating;
    QPointer<PromptLayer> layer = s.layer;
    // The pointer is cleared before the fade, so isShowing() turns false at once and a new request
    // may show a fresh card while the old one fades.
    s.layer = nullptr;
    if (!layer)
        return;
    layer->beginFadeOut();
    Animation::run(
        layer, kFadeDuration, Animation::Easing::Linear,
        [layer](double t) {
            // The layer may be deleted before the animation ends, so each callback checks the
            // pointer.
            if (layer)
                layer->setOpacity(1.0 - t);
        },
        [layer] {
            if (layer)
                layer->deleteLater();
        });
}

bool showPrompt()
{
    State& s = state();
    // Only one card at a time; a request made while it shows is refused and does not store a date.
    if (s.layer)
        return false;
    Window* window = Application::shared().window();
    if (!window || !window->isVisible())
        return false;
    QList<QDateTime> dates = storedDates();
    if (dates.size() >= ReviewPrompt::kMaxPromptsPerYear)
        return false;
    dates << MainQueue::now();
    storeDates(dates);

    auto* layer = new PromptLayer;
    layer->onClose = [](int rating) { closeLayer(rating); };
    window->addOverlay(layer, Window::Level::Alert);
    layer->place(window);
    s.layer = layer;
    // Resets the rating so it describes this prompt and not an earlier one.
    s.lastRating = 0;
    return true;
}
} // namespace

namespace ReviewPrompt {

void requestReview()
{
    State& s = state();
    ++s.requests;
    const bool shown = showPrompt();
    // The observer hears about every request with its outcome, including refused ones.
    if (s.observer)
        s.observer(shown);
}

int requestCount()
{
    return state().requests;
}

QList<QDateTime> shownDates()
{
    return storedDates();
}

bool isShowing()
{
    return !state().layer.isNull();
}

int lastRating()
{
    return state().lastRating;
}

void dismiss()
{
    closeLayer(0);
}

Observer setObserver(Observer observer)
{
    // The previous observer is handed back so a caller, such as a test, can restore it.
    Observer previous = std::move(state().observer);
    state().observer = std::move(observer);
    return previous;
}

void resetCount()
{
    // Only the in-memory count is reset; the dates stay in UserDefaults and still count against
    // the limit.
    state().requests = 0;
}

} // namespace ReviewPrompt
