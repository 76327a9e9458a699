/*
 * Presents a rating prompt as a full-screen modal: a painted dim over the calling screen and a
 * white card built on load. The card holds a picture, title, message, rate button, an optional
 * maybe-later button and a close control. layoutCard places the card from the view width, the
 * column's height for that width and a horizontal offset, m_translation. moveCardOutOfSight pushes
 * that offset to the screen width, viewDidAppear slides it back to 0, and slideOutAndClose slides
 * it out again before dismissing. beginClosing lets only the first close attempt proceed, and once
 * it has, viewDidAppear no longer slides the card in.
 */
#include "shell/RateCardViewController.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/base/ViewExtensions.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/ui/Animation.h"
#include "shell/AssetPictureView.h"

namespace {

const QColor kDimColor(0, 0, 0, 102); // 40 % black over the calling screen
constexpr int kCardSideMargin = 24;
constexpr int kCardMaxWidth = 360;
constexpr int kCardPadding = 24;
constexpr int kPictureHeight = 150;
constexpr int kTitleTopGap = 18;
constexpr int kMessageTopGap = 8;
constexpr int kRateTopGap = 22;
constexpr int kButtonHeight = 52;
constexpr int kCloseButtonSize = 32;
constexpr double kCloseIconSize = 18;
constexpr double kTitleFontSize = 20;
constexpr double kMessageFontSize = 15;
constexpr double kButtonFontSize = 16;

// Sets a widget's text colour through the WindowText role of its palette.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

// The device's screen width serves as the offset that moves the card off to the right.
double screenWidth()
{
    return Device::current().screenSize.width();
}

RateCardViewController::RateCardViewController(CardTexts texts, QWidget* parent)
    : BaseViewController(parent)
    , m_texts(std::move(texts))
{
    // The controller is presented over the whole screen with a cross-dissolve fade.
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    // The dim is painted, not filled in as the screen's background: a
    // picture of the screen (what its fade in and out shows) would
    // otherwise hold a translucent background twice, once as the picture's
    // ground and once as the fill, and the backdrop would turn darker for
    // the length of the fade.
    setBackgroundColor(Qt::transparent);
}

void RateCardViewController::paintEvent(QPaintEvent*)
{
    // The whole view is filled with the translucent dim on every paint; the card is a child drawn
    // over it.
    QPainter(this).fillRect(rect(), kDimColor);
}

RateCardViewController::~RateCardViewController() = default;

void RateCardViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    buildCard();
}

// The card: picture, title, message, the rate button and, when the screen
// has one, the maybe-later button; the close control sits in its corner.
void RateCardViewController::buildCard()
{
    // The card is not in any layout; layoutCard sets its geometry by hand.
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("presentView"));
    setViewBackgroundColor(card, Qt::white);
    setFixRadius(card, kCardCornerRadius);
    m_presentView = card;

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(0);

    // The picture is fixed at 150 high; the wrapped labels below decide the rest of the card's
    // height.
    auto* picture = new AssetPictureView(m_texts.pictureName, card);
    picture->setObjectName(QStringLiteral("rateImageView"));
    picture->setFixedHeight(kPictureHeight);
    column->addWidget(picture);

    column->addSpacing(kTitleTopGap);
    auto* title = new QLabel(m_texts.title, card);
    title->setObjectName(QStringLiteral("rateTitleLabel"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setFont(Assets::font(QStringLiteral("Inter-Bold"), kTitleFontSize));
    setTextColor(title, Assets::color(QStringLiteral("DarkPurple")));
    column->addWidget(title);

    column->addSpacing(kMessageTopGap);
    auto* message = new QLabel(m_texts.message, card);
    message->setObjectName(QStringLiteral("rateMessageLabel"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setFont(Assets::font(QStringLiteral("Inter-Regular"), kMessageFontSize));
    setTextColor(message, Assets::color(QStringLiteral("GreyColor")));
    column->addWidget(message);

    column->addSpacing(kRateTopGap);
    const QColor accent = Assets::color(QStringLiteral("LightPurple"));
    auto* rate = new QPushButton(m_texts.rateTitle, card);
    rate->setObjectName(QStringLiteral("rateButton"));
    rate->setFixedHeight(kButtonHeight);
    rate->setCursor(Qt::PointingHandCursor);
    rate->setFocusPolicy(Qt::NoFocus);
    rate->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kButtonFontSize));
    rate->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: %2px; }"
                       "QPushButton:pressed { background: %3; }")
            .arg(accent.name())
            .arg(kButtonHeight / 2)
            .arg(accent.darker(115).name()));
    // Rate goes to didTapOnButtonRateUs, while maybe-later and close both go to
    // didTapOnButtonClose.
    connect(rate, &QPushButton::clicked, this, [this] { didTapOnButtonRateUs(); });
    column->addWidget(rate);
    m_rateButton = rate;

    // The maybe-later button exists only when its title is non-empty; otherwise m_mayBeLaterButton
    // stays null.
    if (!m_texts.mayBeLaterTitle.isEmpty()) {
        column->addSpacing(6);
        auto* later = new QPushButton(m_texts.mayBeLaterTitle, card);
        later->setObjectName(QStringLiteral("btnMayBeLater"));
        later->setFixedHeight(44);
        later->setCursor(Qt::PointingHandCursor);
        later->setFocusPolicy(Qt::NoFocus);
        later->setFont(Assets::font(QStringLiteral("Inter-Medium"), kButtonFontSize - 1));
        later->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; }"
                                            "QPushButton:pressed { color: %2; }")
                                 .arg(Assets::color(QStringLiteral("GreyColor")).name(), accent.name()));
        connect(later, &QPushButton::clicked, this, [this] { didTapOnButtonClose(); });
        column->addWidget(later);
        m_mayBeLaterButton = later;
    }

    // The close button is a child of the card but sits outside its column; layoutCard places it in
    // the top-right corner.
    auto* close = new QPushButton(card);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFixedSize(kCloseButtonSize, kCloseButtonSize);
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::NoFocus);
    close->setIcon(Assets::icon(QStringLiteral("Close"), QSizeF(kCloseIconSize, kCloseIconSize),
                                Assets::color(QStringLiteral("GreyColor"))));
    close->setIconSize(QSize(int(kCloseIconSize), int(kCloseIconSize)));
    close->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; }")
                             .arg(Assets::color(QStringLiteral("Color50")).name())
                             .arg(kCloseButtonSize / 2));
    connect(close, &QPushButton::clicked, this, [this] { didTapOnButtonClose(); });
    m_closeButton = close;
    // Positions the card as soon as it is built.
    layoutCard();
}

void RateCardViewController::layoutCard()
{
    if (!m_presentView)
        return;
    // The card is at most 360 wide and keeps 24 on each side. Example: a 390-wide view gives
    // min(360, 342) = 342; a 40-wide view gives max(0, -8) = 0.
    const int cardWidth = std::max(0, std::min(kCardMaxWidth, width() - 2 * kCardSideMargin));
    QLayout* column = m_presentView->layout();
    // The height follows from the width, because the wrapped labels grow taller when the card is
    // narrower.
    const int cardHeight = column->hasHeightForWidth() ? column->totalHeightForWidth(cardWidth)
                                                       : column->totalSizeHint().height();
    // The card is centred horizontally and vertically, then shifted right by the rounded
    // translation; at 0 it sits in the middle.
    const int left = (width() - cardWidth) / 2 + int(std::lround(m_translation));
    m_presentView->setGeometry(left, (height() - cardHeight) / 2, cardWidth, cardHeight);
    if (m_closeButton)
        m_closeButton->move(cardWidth - kCloseButtonSize - 12, 12);
}

void RateCardViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutCard();
}

void RateCardViewController::moveCardOutOfSight()
{
    // Puts the card one screen width to the right without animating, so a later slide to 0 brings
    // it in from the right.
    m_translation = screenWidth();
    layoutCard();
}

void RateCardViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // The slide-in is skipped once closing has begun, so a late appearance does not pull a
    // departing card back.
    if (!m_closing)
        animateTranslation(0);
}

void RateCardViewController::animateTranslation(double to)
{
    // A running slide is cancelled, and the new one starts from the current offset, so reversing
    // mid-slide is smooth.
    if (m_slide)
        m_slide->cancel();
    const double from = m_translation;
    m_slide = Animation::run(this, kSlideDuration, Animation::Easing::EaseInOut, [this, from, to](double t) {
        m_translation = Animation::lerp(from, to, t);
        layoutCard();
    });
}

bool RateCardViewController::beginClosing()
{
    // Returns true only on the first call; every later call returns false and changes nothing.
    if (m_closing)
        return false;
    m_closing = true;
    return true;
}

void RateCardViewController::slideOutAndClose(std::function<void()> dismissBlock)
{
    if (m_slide)
        m_slide->cancel();
    const double from = m_translation;
    const double to = screenWidth();
    // The slide belongs to the screen: when the screen goes first, nothing
    // more happens. The dismissal's completion owns the caller's closure.
    m_slide = Animation::run(
        this, kSlideDuration, Animation::Easing::EaseInOut,
        [this, from, to](double t) {
            m_translation = Animation::lerp(from, to, t);
            layoutCard();
        },
        [this, dismissBlock](bool) {
            // The dismissal is animated, and an empty closure is simply not called.
            dismiss(true, [dismissBlock] {
                if (dismissBlock)
                    dismissBlock();
            });
        });
}

bool RateCardViewController::pressEscape()
{
    // Escape acts as the close button and always reports the key as handled.
    didTapOnButtonClose();
    return true;
}
