/*
 * Shows the result of a drawing either as a still picture or as a looping video, with a Save
 * action and, for a picture, a Share action. setupView chooses the mode. A photo fills the image
 * view. An output file URL is first looked up in the documents folder, then played through a
 * MediaPlayer whose picture widget is placed inside videoView. With neither, the controls and both
 * actions are hidden. layoutViews places the bar, the action row and the card from the current
 * size and safe-area insets, with the playback controls floating over the card's bottom. Leaving
 * the screen pauses the player and removes its loop handler and time observer. The back button
 * asks for confirmation before popping.
 */
#include "tracing/tracing_screen/AIDrawImageViewController.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <cmath>

#include "components/base/CustomNavigationBar.h"
#include "components/pictures/ImageView.h"
#include "core/CommonNavigator.h"
#include "core/Util.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Assets.h"
#include "platform/base/Console.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ShareSheet.h"
#include "tracing/tracing_screen/TracingTime.h"
#include "tracing/tracing_screen/TracingWidgets.h"

namespace {
constexpr int kSideMargin = 20;
constexpr int kCardGap = 12;
constexpr int kCardRadius = 20;
constexpr int kCardPadding = 8;
constexpr int kActionHeight = 52;
constexpr int kActionGap = 12;
constexpr int kBottomMargin = 16;
constexpr int kControlsHeight = 56;
constexpr int kControlsMargin = 12;
constexpr int kPlayButtonSide = 40;

const QColor kPlayerBackground(Qt::white);
// A dark backing for the controls at alpha 200 of 255, so the picture shows faintly through.
const QColor kControlsBackground(0x1B, 0x17, 0x26, 200);
} // namespace

AIDrawImageViewController::AIDrawImageViewController(QWidget* parent)
    : BaseViewController(parent)
{
}

AIDrawImageViewController::~AIDrawImageViewController()
{
    // The player's picture lives in this screen's views; it must not outlive
    // them, nor the player them.
    if (m_avPlayer)
        m_avPlayer->pause();
}

void AIDrawImageViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setupView();
}

void AIDrawImageViewController::viewDidDisappear(bool animated)
{
    BaseViewController::viewDidDisappear(animated);
    // Photo mode creates no player, so there is nothing to detach.
    if (!m_avPlayer)
        return;
    // Detached: no more looping, no more clock, no picture.
    m_avPlayer->pause();
    m_avPlayer->setPlayedToEndHandler(nullptr, {});
    if (m_timeObserver) {
        m_avPlayer->removeTimeObserver(m_timeObserver);
        // Zeroed so a later disappearance does not remove the same observer again.
        m_timeObserver = 0;
    }
    if (QWidget* picture = m_avPlayer->view())
        picture->hide();
    // The button now shows "paused" to match the paused player; nothing in this screen restarts
    // playback when it reappears.
    playPauseButton->setSelected(false);
}

void AIDrawImageViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutViews();
}

void AIDrawImageViewController::setupView()
{
    buildViews();

    // The bar's block holds a QPointer, so a tap that arrives after this screen is destroyed does
    // nothing.
    QPointer<AIDrawImageViewController> self(this);
    customNavigationBar->leftButtonBlock = [self] {
        if (self)
            self->askBeforeClosing();
    };

    // Photo mode is checked first, so a photo wins even when an output URL is also set.
    if (isPhotoMode()) {
        selectedImageView->setImage(*selectedImage);
        customNavigationBar->setTitle(kPhotoTitle);
        videoInteractionView->setHidden(true);
        videoView->setHidden(true);
        shareButton->setHidden(false);
    } else if (outputFileURL) {
        // The lookup may replace outputFileURL with the copy in the documents folder, so it must
        // run before setupPlayer reads the URL.
        lookUpRecordingFile();
        videoInteractionView->setHidden(false);
        selectedImageView->setHidden(true);
        customNavigationBar->setTitle(kVideoTitle);
        // Only a photo can be shared.
        shareButton->setHidden(true);
        setupPlayer();
    } else {
        videoInteractionView->setHidden(true);
        shareButton->setHidden(true);
        // Neither a photo nor a recording: no action is offered.
        downloadButton->setHidden(true);
    }
    // Runs after the visibility choices, because the action widths depend on whether Share is
    // hidden.
    layoutViews();

    // The rate-us prompt gets an empty completion; nothing here waits on it.
    commonNavigator().showRateUs([] {}, this);
}

void AIDrawImageViewController::buildViews()
{
    setBackgroundColor(Assets::color(QStringLiteral("Color50")));

    customNavigationBar = new CustomNavigationBar(this);
    customNavigationBar->setIsBackButton(true);

    m_mediaCard = new RoundedPanel(Assets::color(QStringLiteral("Color100")), kCardRadius, this);

    selectedImageView = new ImageView(m_mediaCard);
    selectedImageView->setContentMode(ImageView::ContentMode::AspectFit);

    videoView = new QWidget(m_mediaCard);
    videoView->setAutoFillBackground(true);
    QPalette videoPalette = videoView->palette();
    videoPalette.setColor(QPalette::Window, kPlayerBackground);
    videoView->setPalette(videoPalette);

    videoInteractionView = new RoundedPanel(kControlsBackground, kControlsHeight / 2.0, m_mediaCard);
    playPauseButton = new TracingButton(TracingButton::Look::Round, videoInteractionView);
    playPauseButton->setFillColor(Assets::color(QStringLiteral("LightPurple")));
    playPauseButton->setIconName(QStringLiteral("Play"), QStringLiteral("Pause"));
    // Playback starts at once, so the button starts out as "playing".
    playPauseButton->setSelected(true);
    connect(playPauseButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonPlayPause(); });
    videoTimeLabel = new QLabel(clockText(0), videoInteractionView);
    videoTimeLabel->setFont(Assets::font(QStringLiteral("Inter-Semibold"), 16));
    QPalette timePalette = videoTimeLabel->palette();
    timePalette.setColor(QPalette::WindowText, Qt::white);
    videoTimeLabel->setPalette(timePalette);

    downloadButton = new TracingButton(TracingButton::Look::Pill, this);
    downloadButton->setText(QStringLiteral("Save"));
    downloadButton->setIconName(QStringLiteral("Download"));
    downloadButton->setFillColor(Assets::color(QStringLiteral("LightPurple")));
    downloadButton->setTitleColor(Qt::white);
    downloadButton->setFontSpec(QStringLiteral("Inter-Semibold"), 16);
    connect(downloadButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonDownload(); });

    shareButton = new TracingButton(TracingButton::Look::Pill, this);
    shareButton->setText(QStringLiteral("Share"));
    shareButton->setIconName(QStringLiteral("Share"));
    shareButton->setFillColor(Qt::white);
    shareButton->setBorderColor(Assets::color(QStringLiteral("LightPurple")));
    shareButton->setTitleColor(Assets::color(QStringLiteral("LightPurple")));
    shareButton->setFontSpec(QStringLiteral("Inter-Semibold"), 16);
    connect(shareButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonShare(); });
}

void AIDrawImageViewController::layoutViews()
{
    // Before buildViews there are no views to place.
    if (!customNavigationBar)
        return;
    const int w = width();
    const int h = height();
    const QMargins safe = safeAreaInsets();

    customNavigationBar->setGeometry(0, safe.top(), w, CustomNavigationBar::kDesignedHeight);

    // E.g. height 800 with a bottom inset of 34: 800 - 34 - 16 - 52 = 698.
    const int actionsTop = h - safe.bottom() - kBottomMargin - kActionHeight;
    const bool bothActions = !shareButton->isHidden();
    // On a width of 390: two buttons of (390 - 40 - 12) / 2 = 169 each, or one of 350 when Share
    // is hidden. A hidden Share still receives a geometry.
    const int actionWidth = bothActions ? (w - 2 * kSideMargin - kActionGap) / 2 : w - 2 * kSideMargin;
    downloadButton->setGeometry(kSideMargin, actionsTop, actionWidth, kActionHeight);
    shareButton->setGeometry(kSideMargin + actionWidth + kActionGap, actionsTop, actionWidth, kActionHeight);

    // QRect::bottom() is top + height - 1, hence the + 1 before the gap.
    const int cardTop = customNavigationBar->geometry().bottom() + 1 + kCardGap;
    // Gaps sit both above the action row and under the bar; a window too short for them gives the
    // card zero height.
    m_mediaCard->setGeometry(kSideMargin, cardTop, w - 2 * kSideMargin,
                             std::max(0, actionsTop - kCardGap * 2 - cardTop));
    const QRect inner = m_mediaCard->rect();
    selectedImageView->setGeometry(inner.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding));
    videoView->setGeometry(inner.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding));
    // The player's picture fills videoView and is resized with it on every layout.
    if (m_avPlayer) {
        if (QWidget* picture = m_avPlayer->view())
            picture->setGeometry(videoView->rect());
    }
    // The controls float over the bottom of the picture.
    const QRect picture = videoView->geometry();
    // The controls are inset by kControlsMargin from the picture's left, right and bottom edges.
    videoInteractionView->setGeometry(picture.left() + kControlsMargin,
                                      picture.bottom() + 1 - kControlsMargin - kControlsHeight,
                                      picture.width() - 2 * kControlsMargin, kControlsHeight);
    // (56 - 40) / 2 = 8, used as both the top and left offset so the round button sits evenly
    // inside the pill.
    const int buttonTop = (kControlsHeight - kPlayButtonSide) / 2;
    playPauseButton->setGeometry(buttonTop, buttonTop, kPlayButtonSide, kPlayButtonSide);
    videoTimeLabel->setGeometry(buttonTop + kPlayButtonSide + 12, 0, 140, kControlsHeight);
    // Kept above its sibling videoView in the card's stacking order, so the picture never covers
    // the controls.
    videoInteractionView->raise();
}

void AIDrawImageViewController::askBeforeClosing()
{
    QPointer<AIDrawImageViewController> self(this);
    // Confirming pops this screen if it is still alive and inside a navigation controller; cancel
    // gets an empty function and does nothing.
    auto model = std::make_shared<ConfirmAlertModel>(
        kCloseTitle, kCloseDescription, kCloseYes, kCloseCancel,
        [self] {
            if (!self)
                return;
            if (NavigationController* navigation = self->navigationController())
                navigation->popViewController(true);
        },
        std::function<void()>());
    commonNavigator().showConfirmAlert(model, this);
}

void AIDrawImageViewController::lookUpRecordingFile()
{
    // Rebuilt from its string form. An invalid or empty URL leaves outputFileURL unchanged.
    const QUrl given(outputFileURL->toString());
    if (!given.isValid() || given.isEmpty()) {
        Console::log(QStringLiteral("file doesnt exist"));
        return;
    }
    // The recording is looked for in the documents folder by its name only.
    const QString documents = AppPaths::documentsDir();
    // E.g. a URL ending in /tmp/x/clip.mp4 is looked for as clip.mp4 in the documents folder.
    const QString name = given.fileName();
    if (documents.isEmpty() || name.isEmpty() || !QDir(documents).exists()) {
        Console::log(QStringLiteral("file doesnt exist"));
        return;
    }
    const QString candidate = QDir(documents).filePath(name);
    if (QFileInfo(candidate).isFile()) {
        Console::log(QStringLiteral("file exist"));
        // Only a file that is found replaces the URL; otherwise the given URL stays and is played
        // as it is.
        outputFileURL = QUrl::fromLocalFile(candidate);
    } else {
        Console::log(QStringLiteral("file doesnt exist"));
    }
}

void AIDrawImageViewController::setupPlayer()
{
    if (!outputFileURL)
        return;
    m_avPlayer = MediaPlayer::create();
    MediaPlayer* player = m_avPlayer.get();
    // A local file is given to the player as a path; any other URL is given as its string.
    player->setSource(outputFileURL->isLocalFile() ? outputFileURL->toLocalFile() : outputFileURL->toString());

    // The end of this player's item only: back to the start, and on.
    player->setPlayedToEndHandler(this, [player] {
        player->seek(0);
        player->play();
    });

    QWidget* picture = player->view();
    // Reparented into videoView so the picture sits inside the card beneath the floating controls.
    picture->setParent(videoView);
    picture->setGeometry(videoView->rect());
    picture->setAutoFillBackground(true);
    QPalette palette = picture->palette();
    palette.setColor(QPalette::Window, kPlayerBackground);
    picture->setPalette(palette);

    // The same rate is set as the current rate, the default rate and the start rate, so resuming
    // after a pause keeps kPlaybackRate.
    player->setRate(kPlaybackRate);
    player->setDefaultRate(kPlaybackRate);
    player->playImmediatelyAtRate(kPlaybackRate);
    picture->show();
    player->playImmediatelyAtRate(kPlaybackRate);

    // A QPointer to the label lets the callback skip its update once the label is destroyed.
    QPointer<QLabel> label(videoTimeLabel);
    m_timeObserver = player->addPeriodicTimeObserver(kTimeObserverInterval, this, [label](double seconds) {
        // Non-finite times are skipped. Otherwise the time is floored, e.g. 2.9 s shows as 2
        // through clockText.
        if (!label || !std::isfinite(seconds))
            return;
        label->setText(clockText(qint64(std::floor(seconds))));
    });
}

void AIDrawImageViewController::didTapOnButtonPlayPause()
{
    if (!m_avPlayer)
        return;
    // The button's selected state stands for "playing": when selected it pauses, when not it
    // plays, and then the state flips.
    if (playPauseButton->isSelected())
        m_avPlayer->pause();
    else
        m_avPlayer->play();
    playPauseButton->setSelected(!playPauseButton->isSelected());
}

void AIDrawImageViewController::didTapOnButtonShare()
{
    // Share is only offered for a photo; in any other mode a tap does nothing.
    if (!isPhotoMode())
        return;
    ShareSheet::present(this, *selectedImage);
}

void AIDrawImageViewController::didTapOnButtonDownload()
{
    // The banner waits for the save, so it can tell the truth.
    if (isPhotoMode()) {
        // The folder is captured at tap time, so the success banner names the folder the save
        // used.
        m_photoLibrary.saveImage(
            *selectedImage, this, [folder = m_photoLibrary.folder()](bool success, const QString& error) {
                if (success) {
                    Util::showInfo(ShareSheetViewController::withFolder(kImageSavedMessage, folder));
                    return;
                }
                Console::log(error);
                Util::showError(kImageNotSavedMessage);
            });
        return;
    }
    if (isVideoMode()) {
        // The same local-path-or-string choice as setupPlayer, so the saved file is the one being
        // played.
        const QString path = outputFileURL->isLocalFile() ? outputFileURL->toLocalFile() : outputFileURL->toString();
        m_photoLibrary.saveVideo(path, this, [folder = m_photoLibrary.folder()](bool success, const QString& error) {
            if (success) {
                Util::showInfo(ShareSheetViewController::withFolder(kVideoSavedMessage, folder));
                return;
            }
            Console::log(error);
            Util::showError(kVideoNotSavedMessage);
        });
    }
}
