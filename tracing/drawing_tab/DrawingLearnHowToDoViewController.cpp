/*
 * Plays the how-to video on two screens. LearnHowToDoVideo owns a media player and places the
 * player's view inside a given area. It loops the video by seeking back to the start at each end,
 * and fits the picture again whenever the area resizes and once the video's size is first known.
 * LearnHowToDoVideoScreen builds the bar, a rounded white card and the video area, and each
 * subclass says where the card ends; startVideo has to come after buildVideoPage, because it needs
 * the video area. DrawingLearnHowToDoViewController adds a hint and a continue button, whose tap
 * goes straight on, through an interstitial, or through a rewarded advert, with
 * PictureContinue::Guard keeping it to one open.
 */
#include "tracing/drawing_tab/DrawingLearnHowToDoViewController.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "components/base/CustomNavigationBar.h"
#include "components/base/ViewExtensions.h"
#include "components/pictures/ImageView.h"
#include "core/AdManager.h"
#include "core/CommonNavigator.h"
#include "core/DefaultsKey.h"
#include "core/Util.h"
#include "platform/base/Assets.h"
#include "platform/base/Console.h"
#include "platform/base/Device.h"
#include "platform/media/MediaPlayer.h"
#include "tracing/drawing_tab/DrawingCategoryDetailShowViewController.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"

namespace {
constexpr int kSideMargin = 16;
constexpr int kCardGap = 12;
constexpr double kCardRadius = 24;
constexpr double kHintFontSize = 15;
constexpr int kHintHeight = 44;
} // namespace

// ---------------------------------------------------------------------------

LearnHowToDoVideo::LearnHowToDoVideo(QWidget* videoView, QObject* parent)
    : QObject(parent)
    , m_videoView(videoView)
{
    const QString name = resourceName();
    const QString path = Assets::videoFile(name, kResourceType);
    // With no file, no player is made: player() stays null, m_attached stays false, and layout and
    // pauseAndDetach do nothing.
    if (path.isEmpty()) {
        Console::log(QStringLiteral("How-to video %1.%2 is not available").arg(name, kResourceType));
        return;
    }
    m_player = MediaPlayer::create();
    m_player->setSource(path);
    // The loop handler keeps a raw pointer to the player, which this object owns.
    MediaPlayer* player = m_player.get();
    m_player->setPlayedToEndHandler(this, [player] {
        player->seek(0);
        player->play();
    });
    m_playerView = m_player->view();
    m_playerView->setParent(videoView);
    m_playerView->setAutoFillBackground(true);
    QPalette palette = m_playerView->palette();
    // The white window colour fills whatever part of the view the picture does not cover.
    palette.setColor(QPalette::Window, Qt::white);
    m_playerView->setPalette(palette);
    m_playerView->show();
    // The video's size is known once frames come: the first time reports
    // place the picture, resizes of the area keep it placed.
    videoView->installEventFilter(this);
    // The poll runs every kPlacementCheckInterval, but does nothing once m_placedForVideo is true,
    // that is, once the picture has been placed for its real size.
    m_player->addPeriodicTimeObserver(kPlacementCheckInterval, this, [this](double) {
        if (!m_placedForVideo)
            layout();
    });
    layout();
    m_attached = true;
    m_player->play();
}

LearnHowToDoVideo::~LearnHowToDoVideo()
{
    if (m_player)
        m_player->pause();
}

QString LearnHowToDoVideo::resourceName()
{
    return Device::current().isTablet() ? QStringLiteral("LearnHowToDoDraw_iPad")
                                        : QStringLiteral("LearnHowToDoDraw_iPhone");
}

void LearnHowToDoVideo::pauseAndDetach()
{
    if (!m_player || !m_attached)
        return;
    // The end handler is cleared first, so reaching the end cannot restart the paused video; a
    // second call returns at the attached check.
    m_player->setPlayedToEndHandler(nullptr, {});
    m_player->pause();
    m_attached = false;
}

void LearnHowToDoVideo::layout()
{
    if (!m_playerView || !m_videoView)
        return;
    const QRect area = m_videoView->rect();
    const QSize video = m_playerView->sizeHint();
    // Before frames come the size hint is invalid or empty, so the view fills the whole area and
    // placement stays pending.
    if (!video.isValid() || video.isEmpty()) {
        m_playerView->setGeometry(area);
        return;
    }
    // The aspect mode is changed only once, at the first real placement, and only on a view that
    // has such a property.
    if (!m_placedForVideo && m_playerView->metaObject()->indexOfProperty("aspectRatioMode") >= 0) {
        // The view already has the video's shape; letting it fill its whole
        // rectangle avoids a stray letterbox line from rounding.
        m_playerView->setProperty("aspectRatioMode", QVariant::fromValue(Qt::IgnoreAspectRatio));
    }
    m_placedForVideo = true;
    // For example, a 1080 × 1920 video in a 358 × 500 area scales by the smaller of 358/1080 ≈
    // 0.33 and 500/1920 ≈ 0.26, giving about 281 × 500. Intersecting with the area drops any pixel
    // that rounding pushes outside it.
    m_playerView->setGeometry(aspectFitRect(QSizeF(video), QRectF(area)).toRect() & area);
}

bool LearnHowToDoVideo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_videoView && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        layout();
    // The event is never consumed, so the area still handles its own resize and layout.
    return QObject::eventFilter(watched, event);
}

namespace {

QPainterPath roundedCard(const QRectF& rect)
{
    QPainterPath path;
    // Card painting and the video mask both use this path, so the picture's corners match the
    // card's.
    path.addRoundedRect(rect, kCardRadius, kCardRadius);
    return path;
}

// The white card the video lies on. It paints its whole rectangle, the
// screen's colour in the corners, so nothing under the screen can show
// through them.
class VideoCard : public QWidget {
public:
    VideoCard(const QColor& surround, QWidget* parent)
        : QWidget(parent)
        , m_surround(surround)
    {
        // The opaque flag spares Qt from clearing the background first, which is why paintEvent
        // fills every pixel, corners included.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_surround);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedCard(QRectF(rect())), Qt::white);
    }

private:
    QColor m_surround;
};
} // namespace

// ---------------------------------------------------------------------------

LearnHowToDoVideoScreen::LearnHowToDoVideoScreen(QWidget* parent)
    : BaseViewController(parent)
{
}

LearnHowToDoVideoScreen::~LearnHowToDoVideoScreen() = default;

MediaPlayer* LearnHowToDoVideoScreen::avPlayer() const
{
    // This is null before startVideo and when the video file was missing.
    return m_avPlayerController ? m_avPlayerController->player() : nullptr;
}

void LearnHowToDoVideoScreen::buildVideoPage(bool backButton)
{
    setBackgroundColor(Assets::color(QStringLiteral("Color50")));

    m_customNavigationBar = new CustomNavigationBar(this);
    m_customNavigationBar->setObjectName(QStringLiteral("customNavigationBar"));
    m_customNavigationBar->setIsBackButton(backButton);
    m_customNavigationBar->setTitle(QStringLiteral("How To Trace"));

    m_videoCard = new VideoCard(Assets::color(QStringLiteral("Color50")), this);
    m_videoCard->setObjectName(QStringLiteral("videoCard"));

    // The video area is a child of the card, so it lies over the card's white and moves with it.
    m_videoView = new QWidget(m_videoCard);
    m_videoView->setObjectName(QStringLiteral("videoView"));
}

void LearnHowToDoVideoScreen::layoutVideoPage(int cardBottom)
{
    const int w = width();
    const int top = safeAreaInsets().top();
    m_customNavigationBar->setGeometry(0, top, w, CustomNavigationBar::kDesignedHeight);
    const int cardTop = top + CustomNavigationBar::kDesignedHeight + kCardGap;
    // The card is inset 16 on each side, so a 390-wide screen gives a 358-wide card; its height is
    // clamped at zero when the bottom lies above the card's top.
    m_videoCard->setGeometry(kSideMargin, cardTop, w - 2 * kSideMargin, std::max(0, cardBottom - cardTop));
    m_videoView->setGeometry(m_videoCard->rect());
    // The picture is cut to the card's rounded shape by a mask: unlike a
    // painting effect, a mask also holds for the many small repaints of the
    // video and of whatever lies under the sheet.
    m_videoView->setMask(QRegion(roundedCard(QRectF(m_videoView->rect())).toFillPolygon().toPolygon()));
    // The video is placed again right away for the new area; before startVideo there is no
    // controller to do this.
    if (m_avPlayerController)
        m_avPlayerController->layout();
}

void LearnHowToDoVideoScreen::startVideo()
{
    // The video object is parented to the screen, so it is deleted with it.
    m_avPlayerController = new LearnHowToDoVideo(m_videoView, this);
}

void LearnHowToDoVideoScreen::viewDidDisappear(bool animated)
{
    BaseViewController::viewDidDisappear(animated);
    if (m_avPlayerController)
        m_avPlayerController->pauseAndDetach();
}

// ---------------------------------------------------------------------------

DrawingLearnHowToDoViewController::DrawingLearnHowToDoViewController(QWidget* parent)
    : LearnHowToDoVideoScreen(parent)
{
    setObjectName(QStringLiteral("DrawingLearnHowToDoViewController"));
}

DrawingLearnHowToDoViewController::~DrawingLearnHowToDoViewController() = default;

void DrawingLearnHowToDoViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    buildInterface();
    setupView();
}

void DrawingLearnHowToDoViewController::buildInterface()
{
    buildVideoPage(true);

    auto* hint = new QLabel(QStringLiteral("Hold your device over the paper and follow the lines with a pencil."),
                            this);
    hint->setObjectName(QStringLiteral("hintLabel"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFont(Assets::font(QStringLiteral("Inter-Regular"), kHintFontSize));
    setLabelColor(hint, Assets::color(QStringLiteral("GreyColor")));

    m_continueButton = PictureContinue::makeButton(this);
    connect(m_continueButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonContinue(); });

    layoutInterface();
}

void DrawingLearnHowToDoViewController::layoutInterface()
{
    if (!customNavigationBar())
        return;
    const int w = width();
    // Controls stack from the bottom up: the button's top comes from PictureContinue, the hint
    // sits 12 above it and is 44 high, and the card ends 12 above the hint. A button top of 700
    // puts the hint at 644 and the card's bottom at 632.
    const int buttonTop = PictureContinue::layoutButton(m_continueButton, *this);
    const int hintTop = buttonTop - kCardGap - kHintHeight;
    // The hint is not kept in a member; it is found again by object name among the direct
    // children.
    if (auto* hint = findChild<QLabel*>(QStringLiteral("hintLabel"), Qt::FindDirectChildrenOnly))
        hint->setGeometry(kSideMargin * 2, hintTop, w - 4 * kSideMargin, kHintHeight);
    layoutVideoPage(hintTop - kCardGap);
}

void DrawingLearnHowToDoViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutInterface();
}

void DrawingLearnHowToDoViewController::setupView()
{
    startVideo();
}

void DrawingLearnHowToDoViewController::viewWillAppear(bool animated)
{
    LearnHowToDoVideoScreen::viewWillAppear(animated);
    // Marks the screen as shown again, the second half of what isContinuing waits on before it
    // lets the next continue tap through.
    m_continue.screenAppeared();
}

void DrawingLearnHowToDoViewController::openTracing(CategoryModelPtr category, ArtGeneratorModelPtr art,
                                                    RodaruArtDatabaseModelPtr history)
{
    // Records that the tracing screen has been asked for, before the navigator is called.
    m_continue.markOpened();
    commonNavigator().openDrawing(std::nullopt, std::move(category), std::move(art), std::move(history), this);
}

void DrawingLearnHowToDoViewController::didTapOnButtonContinue()
{
    // A second tap while the first one is still on its way (advert loading or
    // on screen, tracing screen sliding in) would open a second tracing
    // screen, and with it a second camera.
    if (m_continue.isBusy())
        return;
    const std::optional<qint64> count = UserDefaultsData::getInt(DefaultsKey::KCATEGORYDETAILSHOWCOUNT);

    // A missing count means no advert at all: tracing opens first, then the review is asked for.
    if (!count) {
        openTracing(categoryModel, rodaruArtModel, rodaruArtDatabaseModel);
        requestReviewInActiveScene();
        return;
    }
    if (!categoryModel) {
        // Without a category there is no advert either; only the order changes. Below 3 the review
        // is asked for before tracing opens; from 3 on, after it.
        if (*count < kRewardedFromCount) {
            requestReviewInActiveScene();
            openTracing(nullptr, rodaruArtModel, rodaruArtDatabaseModel);
        } else {
            openTracing(nullptr, rodaruArtModel, rodaruArtDatabaseModel);
            requestReviewInActiveScene();
        }
        return;
    }
    // With a category, continuing needs a selected drawing in it; otherwise the tap does nothing
    // and the guard is not started.
    if (!PictureContinue::selectedDrawing(categoryModel))
        return;

    // Each wait gets its own attempt number, and isAwaited lets only a callback of the current
    // attempt go on.
    const quint64 attempt = m_continue.beginWaiting();
    // The advert may call back after this screen is gone; the guarded pointer turns that into a
    // no-op.
    const QPointer<DrawingLearnHowToDoViewController> weakSelf(this);
    // Success and failure do the same; whichever comes first opens the
    // tracing screen, once.
    auto continuation = [weakSelf, attempt] {
        if (!weakSelf || !weakSelf->m_continue.isAwaited(attempt))
            return;
        // On the category path no art and no history are passed.
        weakSelf->openTracing(weakSelf->categoryModel, nullptr, nullptr);
        requestReviewInActiveScene();
    };
    // A count of 2 gives the interstitial and a count of 3 or more the rewarded advert; both take
    // the same continuation for success and for failure.
    if (*count < kRewardedFromCount) {
        // No host: nothing at all; no interstitial held: the continuation at
        // once, without asking for a new one.
        AdManager::shared().showInterstitialAd(this, continuation, continuation);
        return;
    }
    AdManager::shared().showRewardedAd(this, continuation, continuation);
}

bool DrawingLearnHowToDoViewController::pressEnter()
{
    return pressIfShown(m_continueButton);
}
