/*
 * Runs the tracing screen: a camera feed and an overlay picture live in a graphics scene that pan,
 * pinch and rotate gestures move, under top buttons and a tool bar that picks the camera, opacity
 * or zoom panel. viewDidLoad preloads the recorder and builds everything; setupCamera creates or
 * replaces the CameraSource and hands it to the CaptureSession, whose MovieRecorder reports back
 * through recordingFinished and recordingFailed. A video goes from didTapOnButtonCameraVideo
 * through a delayed startStep or stopStep, guarded by m_captureGeneration, to recordingFinished,
 * which replaces the camera and opens the result. Panels slide down and back through
 * m_presentTranslation and m_segmentTranslation, and layoutPanels re-places every panel widget
 * from those offsets. Leaving the screen stops the camera and torch and finishes any recording
 * without opening it.
 */
#include "tracing/tracing_screen/DrawingMainViewController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QLabel>
#include <cmath>

#include "components/pictures/ImageLoader.h"
#include "core/ArtGeneratorModel.h"
#include "core/CommonNavigator.h"
#include "core/DefaultsKey.h"
#include "core/Util.h"
#include "core/history_store/RodaruArtDatabaseModel.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Assets.h"
#include "platform/base/Console.h"
#include "platform/base/Device.h"
#include "platform/base/Haptics.h"
#include "platform/base/MainQueue.h"
#include "platform/media/CameraSource.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/MovieRecorder.h"
#include "platform/media/RecorderModule.h"
#include "platform/media/SystemSound.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "tracing/tracing_screen/TracingScene.h"
#include "tracing/tracing_screen/TracingTime.h"
#include "tracing/tracing_screen/TracingWidgets.h"

namespace {
// Layout of the screen's own chrome (the interface definition).
constexpr int kTopButtonSide = 44;
constexpr int kTopMargin = 8;
constexpr int kSideMargin = 16;
constexpr int kTopButtonGap = 12;
constexpr int kTabBarContentHeight = 78;
constexpr int kPresentViewHeight = 132;
constexpr int kPresentUnderTabBar = 25;
// The sheet is 132 pixels tall, but its lowest 25 lie behind the tool bar, so each panel gets 132
// − 25 = 107 visible pixels.
constexpr int kPanelContentHeight = kPresentViewHeight - kPresentUnderTabBar;
constexpr int kSegmentWidth = 166;
constexpr int kSegmentHeight = 36;
constexpr int kSegmentGap = 12;
constexpr int kSegmentIndicatorInset = 3;
constexpr int kPanelMargin = 24;
constexpr int kZoomStripHeight = 40;
constexpr int kCaptureButtonSide = 64;

const QColor kSheetColor(0x1B, 0x17, 0x26);
const QColor kSegmentBackground(0, 0, 0, 150);
const QColor kStripBackground(255, 255, 255, 22);
const QColor kHintColor(255, 255, 255, 120);

// didTapOnButtonLight builds the how-to sheet from this storyboard and identifier, then checks the
// sheet's class name against the same identifier.
const char* const kStoryboardDrawing = "Drawing";
const char* const kHowToSheetIdentifier = "DrawingLearnHowToDoPresentViewController";
// Every recording is written to this one name in the documents folder, so each new one replaces
// the last.
const char* const kRecordingFileName = "output.mp4";
const char* const kRecordingFailedMessage = "The video could not be recorded. Please try again.";
const char* const kRecordingNotFinishedMessage = "The video being recorded could not be finished: ";

QColor lightPurple()
{
    return Assets::color(QStringLiteral("LightPurple"));
}

QColor greyColor()
{
    return Assets::color(QStringLiteral("GreyColor"));
}

// This is the device screen's width, not the window's; fitOverlayBox sizes the picture box from
// it.
double screenWidth()
{
    return Device::current().screenSize.width();
}

// Tool titles are dim white and turn light purple when selected, which is how the tool bar marks
// the open panel.
TracingButton* makeToolButton(const QString& title, const QString& icon, QWidget* parent)
{
    auto* button = new TracingButton(TracingButton::Look::Tool, parent);
    button->setText(title);
    button->setIconName(icon);
    button->setFontSpec(QStringLiteral("Inter-Medium"), 12);
    button->setTitleColor(QColor(255, 255, 255, 150));
    button->setSelectedTitleColor(lightPurple());
    return button;
}

// The tag carries the button's index (0 or 1 for the Photo and Video segments, 0 to 2 for All,
// Camera and Picture), which the tap handlers read.
TracingButton* makeTextButton(const QString& title, int tag, QWidget* parent)
{
    auto* button = new TracingButton(TracingButton::Look::Text, parent);
    button->setText(title);
    button->setTag(tag);
    button->setFontSpec(QStringLiteral("Inter-Semibold"), 14);
    return button;
}

QLabel* makeLabel(const QString& text, const QString& font, double size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Assets::font(font, size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
} // namespace

DrawingMainViewController::DrawingMainViewController(QWidget* parent)
    : ViewController(parent)
    , m_capture(std::make_unique<CaptureSession>())
{
    // Connected once: m_capture outlives every camera session that setupCamera swaps in, so these
    // reports keep arriving across replacements.
    connect(m_capture->recorder(), &MovieRecorder::finished, this, &DrawingMainViewController::recordingFinished);
    connect(m_capture->recorder(), &MovieRecorder::failed, this, &DrawingMainViewController::recordingFailed);
}

DrawingMainViewController::~DrawingMainViewController()
{
    // A recording still under way or being finished (the screen closed, or
    // the app quit) is finished here, before anything else goes.
    QString error;
    // If the recording cannot be finished, a terminating application gets the loss through
    // reportLossAtExit; otherwise it is logged and shown as an error.
    if (!m_capture->finishNow(&error)) {
        Application& application = Application::shared();
        if (application.isTerminating()) {
            application.reportLossAtExit(QString::fromLatin1(kRecordingNotFinishedMessage) + error);
        } else {
            Console::log(error);
            Util::showError(QString::fromLatin1(kRecordingFailedMessage));
        }
    }
    // The torch goes off before the session stops, so the light does not outlast the screen.
    if (m_session) {
        if (m_session->isTorchOn())
            if (QString error; !m_session->setTorch(false, &error))
                Console::log(error);
        m_session->stopRunning();
    }
}

MovieRecorder* DrawingMainViewController::videoOutput() const
{
    return m_capture->recorder();
}

bool DrawingMainViewController::isFinishingRecording() const
{
    return m_capture->state() == MovieRecorder::State::Finishing;
}

bool DrawingMainViewController::isRecording() const
{
    // Reads the record button's tag (1 while recording), so this reflects the controls; places
    // that care about the recorder itself check m_capture->state() as well.
    return cameraVideoButton && cameraVideoButton->tag() == 1;
}

// ---- Lifecycle -----------------------------------------------------------------

void DrawingMainViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The movie encoder loads while the user lines up the picture.
    preloadRecorder();
    // setupView follows so the encoder can load before the user first taps record.
    setupView();
}

void DrawingMainViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Cleared on the way back, so a pending setupCamera step can start its session again.
    m_leftScreen = false;
}

void DrawingMainViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    m_leftScreen = false;
    // The camera stops while the screen is away; it comes back with it.
    if (m_session && m_sessionConfigured && !m_session->isRunning())
        m_session->startRunning();
    layoutScene();
    // The torch is lit again from the button, which kept the user's choice while
    // stopCameraForLeaving turned the light off.
    setTorch(flashButton->isSelected());
    layoutAll();
}

void DrawingMainViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // A sheet over this screen leaves it showing beneath; only a screen that
    // really goes away lets go of the camera.
    ViewController* presented = presentedViewController();
    // A sheet with automatic style leaves this screen showing beneath it, so the camera keeps
    // running.
    if (presented && presented->modalPresentationStyle() == ModalPresentationStyle::Automatic)
        return;
    // A recording goes on under a screen pushed over this one (the photo's
    // result): the user stops it on coming back. Only leaving ends it.
    const NavigationController* navigation = navigationController();
    // covered means the navigation stack still holds this screen, so another screen was pushed
    // over it rather than this one being removed.
    const bool covered = navigation && navigation->viewControllers().contains(this);
    if (covered && m_capture->state() == MovieRecorder::State::Recording) {
        // A camera replaced meanwhile (after a failure) waits for the return.
        m_leftScreen = true;
        return;
    }
    // Removed from the stack, or covered while not recording: the camera, torch and any recording
    // are stopped.
    stopCameraForLeaving();
}

void DrawingMainViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    layoutAll();
}

// ---- Set-up --------------------------------------------------------------------

void DrawingMainViewController::setupView()
{
    setOverrideUserInterfaceStyle(UserInterfaceStyle::Light);
    Application::shared().setStatusBarStyle(StatusBarStyle::DarkContent);
    setBackgroundColor(Qt::black);

    // Drives the recording clock; startStep starts it and resetRecordingControls stops it.
    m_timer = new RepeatingTimer(this);

    buildScene();
    buildTopButtons();
    buildSegmentView();
    buildPresentView();
    buildTabBar();

    // The panel sheet and the tool bar round their two top corners only.
    presentView->setTopCornersOnly(true);
    tabBarBackgroundView->setTopCornersOnly(true);

    cameraPhotoView->setHidden(true);
    cameraVideoView->setHidden(true);
    opacityView->setHidden(false);
    zoomView->setHidden(true);

    // The segment control starts as far down as changePanel slides it, because the opacity panel
    // opens first.
    m_segmentTranslation = kPresentViewHeight + kSegmentHiddenExtra;
    // Moved away it would still lie under the tool bar, which turns see-through
    // while a panel changes; out of the camera panel it is hidden as well.
    segmentView->hide();
    layoutAll();

    setupCamera();
    // Gestures begin on the picture, matching the Picture button highlighted in the zoom panel.
    configureGestures(false, false);
    loadOverlayPicture();
    askForRateScreen();
}

void DrawingMainViewController::buildScene()
{
    m_scene = new QGraphicsScene(this);
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_sceneView = new TracingGestureView(m_scene, this);

    const TraceSceneItems items = buildTraceScene(m_scene);
    allScrollableView = items.all;
    cameraView = items.camera;
    centreScrollView = items.pictureBox;
    centreImageView = items.picture;
    // Same target as configureGestures(false, false), so gestureAreaContains has an item before
    // any zoom choice.
    m_selectedView = centreScrollView;

    // The gesture view tests points with gestureAreaContains, that is against the item that
    // gestures currently move.
    m_sceneView->setGestureArea([this](const QPointF& point) { return gestureAreaContains(point); });
    connect(m_sceneView, &TracingGestureView::panGesture, this,
            [this](Qt::GestureState state, QPointF translation) { handlePanGestureWithGesture(state, translation); });
    connect(m_sceneView, &TracingGestureView::pinchGesture, this,
            [this](Qt::GestureState state, double value) { scale(state, value); });
    connect(m_sceneView, &TracingGestureView::rotationGesture, this,
            [this](Qt::GestureState state, double radians) { rotate(state, radians); });
}

void DrawingMainViewController::buildTopButtons()
{
    backButton = new TracingButton(TracingButton::Look::Round, this);
    backButton->setIconName(QStringLiteral("BackArrow"));
    connect(backButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonBackButton(); });

    lightButton = new TracingButton(TracingButton::Look::Round, this);
    lightButton->setIconName(QStringLiteral("DrawingLight"));
    connect(lightButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonLight(); });

    flashButton = new TracingButton(TracingButton::Look::Round, this);
    flashButton->setIconName(QStringLiteral("FlashOff"), QStringLiteral("FlashOn"));
    connect(flashButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonFlash(); });
}

void DrawingMainViewController::buildSegmentView()
{
    segmentView = new RoundedPanel(kSegmentBackground, kSegmentHeight / 2.0, this);
    // The indicator sits 3 pixels inside the 36-pixel pill, so it is 30 pixels tall with a corner
    // radius of 15.
    segmentSelectedView = new RoundedPanel(Qt::white, (kSegmentHeight - 2 * kSegmentIndicatorInset) / 2.0, segmentView);
    cameraSegmentPhotoButton = makeTextButton(QStringLiteral("Photo"), 0, segmentView);
    cameraSegmentVideoButton = makeTextButton(QStringLiteral("Video"), 1, segmentView);
    cameraSegmentPhotoButton->setTitleColor(lightPurple());
    cameraSegmentVideoButton->setTitleColor(Qt::white);
    connect(cameraSegmentPhotoButton, &QAbstractButton::clicked, this,
            [this] { didTapOnButtonCameraSegment(cameraSegmentPhotoButton); });
    connect(cameraSegmentVideoButton, &QAbstractButton::clicked, this,
            [this] { didTapOnButtonCameraSegment(cameraSegmentVideoButton); });
}

void DrawingMainViewController::buildPresentView()
{
    presentView = new RoundedPanel(kSheetColor, kPanelCornerRadius, this);

    // Camera panel: the shutter, or the record button with its clock.
    cameraPhotoView = new QWidget(presentView);
    cameraPhotoButton = new TracingButton(TracingButton::Look::Shutter, cameraPhotoView);
    connect(cameraPhotoButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonCameraPhoto(); });

    cameraVideoView = new QWidget(presentView);
    cameraVideoButton = new TracingButton(TracingButton::Look::Record, cameraVideoView);
    // Tag 0 means idle and 1 recording; didTapOnButtonCameraVideo and isRecording read it.
    cameraVideoButton->setTag(0);
    connect(cameraVideoButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonCameraVideo(); });
    cameraVideoTimeLabel = makeLabel(QStringLiteral("00:00:00"), QStringLiteral("Inter-Semibold"), 17, Qt::white,
                                     cameraVideoView);
    cameraVideoTimeLabel->setAlignment(Qt::AlignCenter);
    cameraVideoTimeLabel->hide();

    // Opacity panel.
    opacityView = new QWidget(presentView);
    auto* opacityTitle = makeLabel(QStringLiteral("Opacity"), QStringLiteral("Inter-Semibold"), 16, Qt::white,
                                   opacityView);
    opacityTitle->setObjectName(QStringLiteral("opacityTitle"));
    opacityLabel = makeLabel(QString(), QStringLiteral("Inter-Semibold"), 16, lightPurple(), opacityView);
    opacityLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    opacitySlider = new TracingSlider(opacityView);
    opacitySlider->setRange(0, 100);
    opacitySlider->setSteps(kOpacityKeyStep, kOpacityPageStep);
    opacitySlider->setValue(kOpacityInitialValue);
    connect(opacitySlider, &TracingSlider::valueChanged, this, [this] { didChangeValueOfSliderOpacity(); });
    // Called once so the label and the picture's opacity follow the starting value before the
    // slider is ever moved.
    didChangeValueOfSliderOpacity();

    // Zoom panel: what the fingers move.
    zoomView = new QWidget(presentView);
    auto* zoomStrip = new RoundedPanel(kStripBackground, kZoomStripHeight / 2.0, zoomView);
    zoomStrip->setObjectName(QStringLiteral("zoomStrip"));
    zoomSegmentSelectedView = new RoundedPanel(Qt::white, (kZoomStripHeight - 2 * kSegmentIndicatorInset) / 2.0,
                                               zoomStrip);
    zoomAllButton = makeTextButton(QStringLiteral("All"), 0, zoomStrip);
    zoomCameraButton = makeTextButton(QStringLiteral("Camera"), 1, zoomStrip);
    zoomPictureButton = makeTextButton(QStringLiteral("Picture"), 2, zoomStrip);
    for (TracingButton* button : {zoomAllButton, zoomCameraButton, zoomPictureButton}) {
        // Picture starts highlighted, matching the picture target that setupView sets.
        button->setTitleColor(button == zoomPictureButton ? lightPurple() : greyColor());
        connect(button, &QAbstractButton::clicked, this, [this, button] { didTapOnButtonZoomState(button); });
    }
    // A mouse has no pinch or twist: its hint names the wheel's ways.
    auto* zoomHint = makeLabel(Device::hasTouchScreen() ? kZoomHintTouch : kZoomHintMouse,
                               QStringLiteral("Inter-Regular"), 12, kHintColor, zoomView);
    zoomHint->setObjectName(QStringLiteral("zoomHint"));
    zoomHint->setAlignment(Qt::AlignCenter);
}

void DrawingMainViewController::buildTabBar()
{
    tabBarView = new QWidget(this);
    tabBarBackgroundView = new RoundedPanel(kSheetColor, kPanelCornerRadius, tabBarView);
    cameraButton = makeToolButton(QStringLiteral("Camera"), QStringLiteral("Camera"), tabBarView);
    opacityButton = makeToolButton(QStringLiteral("Opacity"), QStringLiteral("Opacity"), tabBarView);
    zoomButton = makeToolButton(QStringLiteral("Zoom"), QStringLiteral("Zoom"), tabBarView);
    opacityButton->setSelected(true);
    connect(cameraButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonCamera(); });
    connect(opacityButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonOpacity(); });
    connect(zoomButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonZoom(); });
}

// ---- Layout --------------------------------------------------------------------

void DrawingMainViewController::layoutAll()
{
    if (!m_sceneView)
        return;
    const int w = width();
    const int h = height();
    const QMargins safe = safeAreaInsets();

    // The scene view fills the window behind the chrome; the stacking order is set at the end.
    m_sceneView->setGeometry(rect());

    const int top = safe.top() + kTopMargin;
    backButton->setGeometry(kSideMargin, top, kTopButtonSide, kTopButtonSide);
    flashButton->setGeometry(w - kSideMargin - kTopButtonSide, top, kTopButtonSide, kTopButtonSide);
    // Example at w = 390: flash at 390 − 16 − 44 = 330, light at 390 − 16 − 88 − 12 = 274.
    lightButton->setGeometry(w - kSideMargin - 2 * kTopButtonSide - kTopButtonGap, top, kTopButtonSide, kTopButtonSide);

    // The bottom inset is added to the tool bar, so its buttons stay in the 78-pixel band above
    // it.
    const int tabHeight = kTabBarContentHeight + safe.bottom();
    tabBarView->setGeometry(0, h - tabHeight, w, tabHeight);
    tabBarBackgroundView->setGeometry(tabBarView->rect());
    // Integer thirds: at w = 391 each tool is 130 wide, and the last pixel on the right is left
    // empty.
    const int toolWidth = w / 3;
    const QList<TracingButton*> tools{cameraButton, opacityButton, zoomButton};
    for (int i = 0; i < tools.size(); ++i)
        tools[i]->setGeometry(i * toolWidth, 6, toolWidth, kTabBarContentHeight - 12);

    layoutPanels();
    // The box follows the window's height as well.
    fitOverlayBox();
    layoutScene();

    // The scene goes to the bottom and each piece of chrome is raised over it.
    m_sceneView->lower();
    for (QWidget* chrome :
         {static_cast<QWidget*>(backButton), static_cast<QWidget*>(lightButton), static_cast<QWidget*>(flashButton),
          static_cast<QWidget*>(segmentView), static_cast<QWidget*>(presentView), tabBarView})
        chrome->raise();
}

void DrawingMainViewController::layoutPanels()
{
    const int w = width();
    const int tabTop = tabBarView->y();
    // The sheet's resting top overlaps the tool bar by 25 pixels; a positive m_presentTranslation
    // pushes it down behind the bar.
    const int presentTop = tabTop - kPresentViewHeight + kPresentUnderTabBar;
    presentView->setGeometry(0, presentTop + int(std::lround(m_presentTranslation)), w, kPresentViewHeight);

    const QRect panelRect(0, 0, w, kPanelContentHeight);
    for (QWidget* panel : {cameraPhotoView, cameraVideoView, opacityView, zoomView})
        panel->setGeometry(panelRect);

    const int captureTop = (kPanelContentHeight - kCaptureButtonSide) / 2;
    cameraPhotoButton->setGeometry((w - kCaptureButtonSide) / 2, captureTop, kCaptureButtonSide, kCaptureButtonSide);
    cameraVideoButton->setGeometry((w - kCaptureButtonSide) / 2, captureTop, kCaptureButtonSide, kCaptureButtonSide);
    // The clock fills the space left of the record button, 8 pixels short of it.
    cameraVideoTimeLabel->setGeometry(kPanelMargin, captureTop, (w - kCaptureButtonSide) / 2 - kPanelMargin - 8,
                                      kCaptureButtonSide);

    if (auto* title = opacityView->findChild<QLabel*>(QStringLiteral("opacityTitle")))
        title->setGeometry(kPanelMargin, 20, w / 2 - kPanelMargin, 24);
    opacityLabel->setGeometry(w / 2, 20, w / 2 - kPanelMargin, 24);
    opacitySlider->setGeometry(kPanelMargin - 6, 54, w - 2 * kPanelMargin + 12, 32);

    if (auto* strip = zoomView->findChild<RoundedPanel*>(QStringLiteral("zoomStrip"))) {
        strip->setGeometry(kPanelMargin, 20, w - 2 * kPanelMargin, kZoomStripHeight);
        const int third = strip->width() / 3;
        zoomAllButton->setGeometry(0, 0, third, kZoomStripHeight);
        zoomCameraButton->setGeometry(third, 0, third, kZoomStripHeight);
        // The last button takes whatever the integer thirds leave, so the three fill the strip
        // exactly.
        zoomPictureButton->setGeometry(2 * third, 0, strip->width() - 2 * third, kZoomStripHeight);
        // A negative centre means the indicator has not been placed yet; the first layout puts it
        // under Picture, and later layouts keep the value that didTapOnButtonZoomState animates.
        if (m_zoomIndicatorCentreX < 0)
            m_zoomIndicatorCentreX = zoomPictureButton->geometry().center().x() + 0.5;
        const int indicatorWidth = third - 2 * kSegmentIndicatorInset;
        // The indicator is a third of the strip less 6 pixels, its left edge half that width
        // before the stored centre.
        zoomSegmentSelectedView->setGeometry(int(std::lround(m_zoomIndicatorCentreX - indicatorWidth / 2.0)),
                                             kSegmentIndicatorInset, indicatorWidth,
                                             kZoomStripHeight - 2 * kSegmentIndicatorInset);
        zoomSegmentSelectedView->lower();
    }
    if (auto* hint = zoomView->findChild<QLabel*>(QStringLiteral("zoomHint")))
        hint->setGeometry(kPanelMargin, 20 + kZoomStripHeight + 12, w - 2 * kPanelMargin, 18);

    // The segment control rests 12 pixels above the sheet's resting top; m_segmentTranslation
    // moves it down from there.
    const int segmentTop = presentTop - kSegmentGap - kSegmentHeight;
    segmentView->setGeometry((w - kSegmentWidth) / 2, segmentTop + int(std::lround(m_segmentTranslation)),
                             kSegmentWidth, kSegmentHeight);
    cameraSegmentPhotoButton->setGeometry(0, 0, kSegmentWidth / 2, kSegmentHeight);
    cameraSegmentVideoButton->setGeometry(kSegmentWidth / 2, 0, kSegmentWidth / 2, kSegmentHeight);
    layoutSegmentIndicator();
}

void DrawingMainViewController::layoutSegmentIndicator()
{
    // An offset of 0 puts the indicator on the Photo half; didTapOnButtonCameraSegment animates it
    // to kVideoSegmentLeading for Video.
    segmentSelectedView->setGeometry(int(std::lround(m_segmentIndicatorOffset)) + kSegmentIndicatorInset,
                                     kSegmentIndicatorInset, kSegmentWidth / 2 - 2 * kSegmentIndicatorInset,
                                     kSegmentHeight - 2 * kSegmentIndicatorInset);
    segmentSelectedView->lower();
}

QRectF DrawingMainViewController::pictureSpace() const
{
    if (!tabBarView)
        return QRectF();
    // The space runs from below the top buttons to the top of the segment control at rest.
    // Example: top inset 47 and tool bar at 732 give top = 47 + 8 + 44 = 99 and bottom = 732 − 132
    // + 25 − 12 − 36 = 577, a height of 478.
    const double top = safeAreaInsets().top() + kTopMargin + kTopButtonSide;
    const double bottom = tabBarView->y() - kPresentViewHeight + kPresentUnderTabBar - kSegmentGap - kSegmentHeight;
    // Clamped so a very short window gives an empty height instead of a negative one.
    return QRectF(0, top, width(), std::max(0.0, bottom - top));
}

void DrawingMainViewController::fitOverlayBox()
{
    // A short window (a tablet on a 768-pixel screen) has less height between
    // the top buttons and the panels than the square box would take: the
    // picture, drawn whole in its box, would lie under both. The box keeps
    // its width, so a wide picture keeps its size, and is no taller than the
    // space. The user's own moves, scales and turns are not touched.
    m_widthConstraint = screenWidth() - kOverlayMargin;
    m_heightConstraint = std::min(m_widthConstraint, pictureSpace().height());
}

void DrawingMainViewController::layoutScene()
{
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));

    // The picture's box sits in the middle of the picture space.
    const QRectF space = pictureSpace();
    // The box is centred horizontally on the window and vertically in the picture space.
    const QRectF box(bounds.center().x() - m_widthConstraint / 2, space.center().y() - m_heightConstraint / 2,
                     m_widthConstraint, m_heightConstraint);
    TraceSceneItems{allScrollableView, cameraView, centreScrollView, centreImageView}.layout(bounds, box);
}

// ---- Overlay picture and rate prompt ---------------------------------------------

void DrawingMainViewController::loadOverlayPicture()
{
    // Sources are tried in this order and the first one present decides, even when it yields no
    // picture, such as a category with no selected drawing.
    if (categoryModel) {
        for (const DrawingModelPtr& drawing : categoryModel->drawingArray) {
            if (drawing && drawing->isSelected) {
                loadOverlayFromAddress(drawing->url);
                break;
            }
        }
        return;
    }
    if (rodaruArtModel) {
        if (rodaruArtModel->imageUrl)
            loadOverlayFromAddress(*rodaruArtModel->imageUrl);
        return;
    }
    if (rodaruArtDatabaseModel) {
        loadOverlayFromAddress(rodaruArtDatabaseModel->src.value_or(QString()));
        return;
    }
    if (image)
        centreImageView->setImage(*image);
}

void DrawingMainViewController::loadOverlayFromAddress(const QString& address)
{
    m_overlayAddress = address;
    // The old picture is cleared first, so it does not stay shown while the new one loads or when
    // the address cannot be used.
    centreImageView->setImage(QImage());
    const std::optional<QUrl> url = ImageLoader::addressFromText(address);
    if (!url)
        return;
    // If the picture item is gone before the image arrives, the result is dropped.
    QPointer<TracePictureItem> picture(centreImageView);
    ImageLoader::shared().loadImage(*url, this, [picture](const QImage& loaded) {
        if (picture && !loaded.isNull())
            picture->setImage(loaded);
    });
}

void DrawingMainViewController::askForRateScreen()
{
    // The count is only read here. The prompt comes on counts 3, 6, 9 and so on; 0, 1, 2, 4 and 5
    // show nothing.
    const qint64 openings = UserDefaults::standard().integerForKey(keyText(DefaultsKey::KDRAWINGSCREENVIEWCOUNT));
    if (openings >= 1 && openings % 3 == 0)
        commonNavigator().showRateUsNew({}, this);
}

// ---- Camera and torch ----------------------------------------------------------

void DrawingMainViewController::setupCamera()
{
    // The real camera opens once at a time, so the old session is stopped
    // before its replacement starts.
    if (std::unique_ptr<CameraSource> old = std::move(m_session)) {
        // The capture session is told first that it has no camera, then the old session stops.
        m_capture->setCamera(nullptr);
        old->stopRunning();
    }
    // Both flags are reset so the photo button and viewDidAppear leave the new session alone until
    // the deferred step has checked it.
    m_stillImageOutput = false;
    m_sessionConfigured = false;

    m_session = CameraSource::create();
    m_capture->setCamera(m_session.get());
    m_session->setPreset(CameraSource::Preset::High);
    if (!m_session->available()) {
        // No camera: the camera area says so; the rest of the screen works.
        cameraView->setSource(m_session.get());
        return;
    }

    QPointer<CameraSource> session(m_session.get());
    MainQueue::async(this, [this, session] {
        // A callback left over from a session that was replaced or deleted in the meantime returns
        // without touching anything.
        if (!session || session != m_session.get())
            return;
        m_stillImageOutput = session->canCaptureStill();
        if (!m_stillImageOutput)
            return;
        cameraView->setSource(session);
        m_sessionConfigured = true;
        // The scene is laid out again after kPreviewReframeDelay, once the new source is showing.
        MainQueue::asyncAfter(kPreviewReframeDelay, this, [this] { layoutScene(); });
        // If the screen was left in the meantime, the session stays configured but stopped;
        // viewDidAppear starts it on return.
        if (m_leftScreen)
            return;
        session->startRunning();
        // A replaced session starts with its torch off; the button says
        // what the user asked for.
        if (flashButton->isSelected())
            setTorch(true);
    });
}

void DrawingMainViewController::setTorch(bool on)
{
    // The button shows the torch as it really is: on only when it lit.
    if (!m_session || !m_session->hasTorch()) {
        flashButton->setSelected(false);
        return;
    }
    QString error;
    // The button turns on only when the torch actually lit; on failure it shows the torch's real
    // state.
    if (on) {
        if (m_session->setTorch(true, &error)) {
            flashButton->setSelected(true);
        } else {
            Console::log(error);
            flashButton->setSelected(m_session->isTorchOn());
        }
        return;
    }
    if (!m_session->setTorch(false, &error))
        Console::log(error);
    flashButton->setSelected(false);
}

void DrawingMainViewController::didTapOnButtonFlash()
{
    // The button flips first; setTorch then sets it back if the torch could not follow.
    flashButton->setSelected(!flashButton->isSelected());
    setTorch(flashButton->isSelected());
}

void DrawingMainViewController::stopCameraForLeaving()
{
    m_leftScreen = true;
    // Bumping the generation cancels any start or stop step still waiting in
    // didTapOnButtonCameraVideo's delay.
    ++m_captureGeneration;
    // Both the button's tag and the recorder's state are checked, since the two can differ.
    if (isRecording() || m_capture->state() == MovieRecorder::State::Recording) {
        // Finished as a file, but nobody is here to look at it.
        m_openResultWhenFinished = false;
        finishRecordingFile();
        resetRecordingControls();
    }
    if (m_session) {
        if (m_session->isTorchOn()) {
            QString error;
            if (!m_session->setTorch(false, &error))
                Console::log(error);
        }
        m_session->stopRunning();
    }
}

// ---- Navigation ------------------------------------------------------------------

void DrawingMainViewController::didTapOnButtonBackButton()
{
    if (NavigationController* navigation = navigationController())
        navigation->popToRootViewController(true);
}

bool DrawingMainViewController::pressEscape()
{
    didTapOnButtonBackButton();
    return true;
}

void DrawingMainViewController::didTapOnButtonLight()
{
    ViewController* sheet = Storyboard::instantiate(QString::fromLatin1(kStoryboardDrawing),
                                                    QString::fromLatin1(kHowToSheetIdentifier));
    // A missing sheet or one of another class is dropped; only the expected sheet is presented.
    if (!sheet)
        return;
    if (Storyboard::plainClassName(sheet) != QLatin1String(kHowToSheetIdentifier)) {
        sheet->deleteLater();
        return;
    }
    present(sheet, true);
}

// ---- Opacity ---------------------------------------------------------------------

void DrawingMainViewController::didChangeValueOfSliderOpacity()
{
    const double value = opacitySlider->value();
    // The value is truncated for the label: 42.9 shows as 42%, while the picture's opacity is set
    // to 0.429.
    opacityLabel->setText(QString::number(qint64(std::trunc(value))) + QStringLiteral("%"));
    centreImageView->setOpacity(value / 100.0);
}

// ---- Panels ----------------------------------------------------------------------

void DrawingMainViewController::didTapOnButtonCamera()
{
    changePanel(cameraButton, Panel::Camera);
}

void DrawingMainViewController::didTapOnButtonOpacity()
{
    changePanel(opacityButton, Panel::Opacity);
}

void DrawingMainViewController::didTapOnButtonZoom()
{
    changePanel(zoomButton, Panel::Zoom);
}

void DrawingMainViewController::changePanel(TracingButton* tapped, Panel panel)
{
    // Tapping the tool that is already open does nothing.
    if (tapped->isSelected())
        return;
    Haptics::impactSoft();
    for (TracingButton* tool : {cameraButton, opacityButton, zoomButton})
        tool->setSelected(tool == tapped);
    // The tool bar's background stays hidden while the sheet slides, and slidePanelBack shows it
    // again at the end.
    tabBarBackgroundView->hide();

    const bool camera = panel == Panel::Camera;
    if (camera) {
        // The camera panel always opens on the photo controls.
        m_segmentIndicatorOffset = 0;
        layoutSegmentIndicator();
        cameraSegmentPhotoButton->setTitleColor(lightPurple());
        cameraSegmentVideoButton->setTitleColor(Qt::white);
    }

    // A slide still running is brought to its end first, so the start values below are settled.
    if (m_slideAnimation)
        m_slideAnimation->finish();
    const double sheetHeight = presentView->height();
    const double presentFrom = m_presentTranslation;
    const double segmentFrom = m_segmentTranslation;
    // The segment control goes down only when the new panel is not the camera's; for the camera
    // panel it stays where it is.
    const double segmentTo = sheetHeight + kSegmentHiddenExtra;
    m_slideAnimation = Animation::run(
        this, kPanelSlideDuration, Animation::Easing::EaseInOut,
        [this, camera, presentFrom, segmentFrom, segmentTo, sheetHeight](double t) {
            // The sheet slides down by its own height, out of sight behind the tool bar.
            m_presentTranslation = Animation::lerp(presentFrom, sheetHeight, t);
            if (!camera)
                m_segmentTranslation = Animation::lerp(segmentFrom, segmentTo, t);
            layoutPanels();
        },
        [this, panel] {
            // Panels swap only once the sheet is down; the segment control is hidden for any panel
            // but the camera's.
            showPanel(panel);
            if (panel != Panel::Camera)
                segmentView->hide();
        });

    // slidePanelBack is queued for one slide's length later and finishes the slide-down itself if
    // it is still running.
    MainQueue::asyncAfter(kPanelSlideDuration, this, [this] { slidePanelBack(); });
}

void DrawingMainViewController::showPanel(Panel panel)
{
    cameraPhotoView->setHidden(panel != Panel::Camera);
    // The video controls are always hidden here, matching the photo half that the indicator was
    // reset to.
    cameraVideoView->setHidden(true);
    opacityView->setHidden(panel != Panel::Opacity);
    zoomView->setHidden(panel != Panel::Zoom);
}

void DrawingMainViewController::slidePanelBack()
{
    // The slide down ends (and switches the panels) before the way back.
    if (m_slideAnimation)
        m_slideAnimation->finish();
    const bool camera = cameraButton->isSelected();
    if (camera)
        segmentView->show();
    const double presentFrom = m_presentTranslation;
    const double segmentFrom = m_segmentTranslation;
    m_slideAnimation = Animation::run(
        this, kPanelSlideDuration, Animation::Easing::EaseInOut,
        [this, camera, presentFrom, segmentFrom](double t) {
            m_presentTranslation = Animation::lerp(presentFrom, 0, t);
            if (camera)
                m_segmentTranslation = Animation::lerp(segmentFrom, 0, t);
            layoutPanels();
        },
        [this] { tabBarBackgroundView->show(); });
}

void DrawingMainViewController::didTapOnButtonCameraSegment(TracingButton* sender)
{
    Haptics::impactSoft();
    cameraSegmentPhotoButton->setTitleColor(Qt::white);
    cameraSegmentVideoButton->setTitleColor(Qt::white);
    const int tag = sender->tag();
    // Any non-zero tag means Video.
    m_cameraVideoSegmentLeading = tag != 0 ? kVideoSegmentLeading : 0;
    const double from = m_segmentIndicatorOffset;
    const double to = m_cameraVideoSegmentLeading;
    QPointer<TracingButton> tapped(sender);
    Animation::run(
        this, kSegmentSwitchDuration, Animation::Easing::EaseInOut,
        [this, from, to](double t) {
            m_segmentIndicatorOffset = Animation::lerp(from, to, t);
            layoutSegmentIndicator();
        },
        [this, tapped, tag] {
            // At the end the tapped title turns purple and the photo or video controls swap; the
            // QPointer skips the colour if the button is gone.
            if (tapped)
                tapped->setTitleColor(lightPurple());
            cameraPhotoView->setHidden(tag == 1);
            cameraVideoView->setHidden(tag == 0);
        });
}

// ---- Transform targets and gestures ----------------------------------------------

void DrawingMainViewController::didTapOnButtonZoomState(TracingButton* sender)
{
    for (TracingButton* button : {zoomAllButton, zoomCameraButton, zoomPictureButton})
        button->setTitleColor(greyColor());
    sender->setTitleColor(lightPurple());

    // Tag 2 targets the picture, 1 the camera and 0 everything.
    switch (sender->tag()) {
    case 2:
        configureGestures(false, false);
        break;
    case 1:
        configureGestures(true, false);
        break;
    case 0:
        configureGestures(false, true);
        break;
    default:
        break;
    }

    const double from = m_zoomIndicatorCentreX;
    // The indicator moves from its stored centre to the tapped button's centre.
    const double to = sender->geometry().center().x() + 0.5;
    Animation::run(this, kZoomIndicatorDuration, Animation::Easing::EaseInOut, [this, from, to](double t) {
        m_zoomIndicatorCentreX = Animation::lerp(from, to, t);
        layoutPanels();
    });
}

void DrawingMainViewController::configureGestures(bool camera, bool all)
{
    TraceTarget target = TraceTarget::Picture;
    // all wins over camera; with neither, the target stays the picture.
    if (all)
        target = TraceTarget::All;
    else if (camera)
        target = TraceTarget::Camera;
    m_transforms.setTarget(target);
    switch (target) {
    case TraceTarget::All:
        m_selectedView = allScrollableView;
        break;
    case TraceTarget::Camera:
        m_selectedView = cameraView;
        break;
    case TraceTarget::Picture:
        m_selectedView = centreScrollView;
        break;
    }
}

bool DrawingMainViewController::gestureAreaContains(const QPointF& point) const
{
    if (!m_selectedView)
        return false;
    // The point is mapped from the view into the scene, then into the item's own coordinates,
    // where contains is tested.
    return m_selectedView->contains(m_selectedView->mapFromScene(m_sceneView->mapToScene(point.toPoint())));
}

// Each item takes its own transform from m_transforms, so all three are set again after any
// gesture.
void DrawingMainViewController::applyTransforms()
{
    allScrollableView->setTraceTransform(m_transforms.transform(TraceTarget::All));
    cameraView->setTraceTransform(m_transforms.transform(TraceTarget::Camera));
    centreScrollView->setTraceTransform(m_transforms.transform(TraceTarget::Picture));
}

void DrawingMainViewController::handlePanGestureWithGesture(Qt::GestureState state, const QPointF& translation)
{
    // Only starting and updating pans move anything; finished or cancelled ones are ignored.
    if (state != Qt::GestureStarted && state != Qt::GestureUpdated)
        return;
    m_transforms.pan(translation);
    applyTransforms();
}

void DrawingMainViewController::scale(Qt::GestureState state, double scale)
{
    switch (state) {
    case Qt::GestureStarted:
        // The pinch start only records the state; updates and the end apply the scale.
        m_transforms.pinchBegan();
        return;
    case Qt::GestureUpdated:
        m_transforms.pinchChanged(scale);
        break;
    case Qt::GestureFinished:
        m_transforms.pinchEnded(scale);
        break;
    default:
        return;
    }
    applyTransforms();
}

void DrawingMainViewController::rotate(Qt::GestureState, double radians)
{
    // Rotation is applied whatever the gesture state.
    m_transforms.rotate(radians);
    applyTransforms();
}

void DrawingMainViewController::draggedWithGestureRecognizer(TraceItem* item, Qt::GestureState state,
                                                             const QPointF& translation)
{
    if (!item || (state != Qt::GestureStarted && state != Qt::GestureUpdated))
        return;
    item->setPos(item->pos() + translation);
}

// ---- Photo -----------------------------------------------------------------------

void DrawingMainViewController::didTapOnButtonCameraPhoto()
{
    // A still is taken only from a configured session that can capture; the sound and haptic play
    // either way.
    if (m_session && m_stillImageOutput && m_session->canCaptureStill()) {
        m_session->captureStillImage(this, [this](const QByteArray& jpeg) {
            if (jpeg.isEmpty())
                return;
            const QImage photo = QImage::fromData(jpeg, "JPEG");
            if (photo.isNull())
                return;
            // A decoded photo opens in the capture result screen with no video file.
            commonNavigator().openCaptureResult(photo, std::nullopt, this);
        });
    }
    SystemSound::play(SystemSound::cameraShutter);
    Haptics::impactSoft();
}

// ---- Video -----------------------------------------------------------------------

void DrawingMainViewController::didTapOnButtonCameraVideo()
{
    Haptics::impactSoft();
    Util::showLoader(QString());
    // Not bound to the screen: the indicator must go even if the screen does.
    MainQueue::asyncAfter(kLoaderDuration, nullptr, [] { Util::hideLoader(); });

    // The step runs after kRecordingStepDelay only if no stopCameraForLeaving happened in between.
    const quint64 generation = m_captureGeneration;
    // Tag 0 starts a recording; any other tag stops it.
    if (cameraVideoButton->tag() == 0) {
        cameraVideoTimeLabel->setText(clockText(0));
        MainQueue::asyncAfter(kRecordingStepDelay, this, [this, generation] {
            if (generation == m_captureGeneration)
                startStep();
        });
    } else {
        MainQueue::asyncAfter(kRecordingStepDelay, this, [this, generation] {
            if (generation == m_captureGeneration)
                stopStep();
        });
    }
}

void DrawingMainViewController::startStep()
{
    // When recording cannot start, the controls stay idle.
    if (!startRecording())
        return;
    m_timer->stop();
    // The timer restarts from scratch; m_count was reset to 0 by the last resetRecordingControls
    // or starts at it.
    m_timer->start(kClockInterval, [this] { clockTick(); });
    cameraVideoButton->setSelected(true);
    cameraVideoButton->setTag(1);
    cameraVideoTimeLabel->show();
    m_isDelegateURLDone = false;
    // The torch is set again to what the button shows.
    setTorch(flashButton->isSelected());
}

bool DrawingMainViewController::startRecording()
{
    // A file still being finished keeps its session: nothing new starts
    // until it is done.
    if (!m_session || !m_session->isRunning() || m_capture->state() != MovieRecorder::State::Idle)
        return false;

    const QString documents = AppPaths::documentsDir();
    if (!QDir().mkpath(documents)) {
        Console::log(QStringLiteral("Cannot create the documents folder: ") + documents);
        Util::showError(QString::fromLatin1(kRecordingFailedMessage));
        return false;
    }

    // The Recording preset stays on this session; setupCamera replaces it with a High-preset one
    // once the file is done.
    m_session->setPreset(CameraSource::Preset::Recording);
    const QString path = QDir(documents).filePath(QString::fromLatin1(kRecordingFileName));
    const QUrl url = QUrl::fromLocalFile(path);
    // Only the newest recording is kept.
    QFile::remove(path);
    // A camera gone since it was asked ends this as a failed recording,
    // which says so.
    if (!m_capture->startRecording(path))
        return false;
    Console::log(QStringLiteral("Start Recording Time URL :  ") + url.toString());
    m_outputFileURL = url;
    // recordingFinished opens the result only while this stays true; leaving or a failure clears
    // it.
    m_openResultWhenFinished = true;
    return true;
}

void DrawingMainViewController::clockTick()
{
    m_count += 1;
    const int seconds = m_count;
    // The tick count goes to clockText as seconds, and the label is updated on the main queue.
    MainQueue::async(this, [this, seconds] { cameraVideoTimeLabel->setText(clockText(seconds)); });
}

void DrawingMainViewController::stopStep()
{
    finishRecordingFile();
    resetRecordingControls();
    // Only when the recorder is not still finishing is the camera replaced here; otherwise
    // recordingFinished replaces it.
    if (!isFinishingRecording())
        setupCamera();
    Console::log(m_outputFileURL ? m_outputFileURL->toString() : QString());
}

void DrawingMainViewController::finishRecordingFile()
{
    // Finishing until the recorder reports (a recording already ended by a
    // failure stays as it is).
    m_capture->stopRecording();
}

void DrawingMainViewController::resetRecordingControls()
{
    m_timer->stop();
    m_count = 0;
    cameraVideoButton->setTag(0);
    cameraVideoButton->setSelected(false);
    cameraVideoTimeLabel->hide();
}

void DrawingMainViewController::recordingFinished(const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    Console::log(QStringLiteral("Delegate URL :  ") + url.toString());
    m_isDelegateURLDone = true;
    // Reading and clearing the flag together means a result opens at most once per recording.
    const bool wanted = std::exchange(m_openResultWhenFinished, false);
    // The session that recorded is replaced only now that its file is done.
    setupCamera();

    const QFileInfo file(path);
    if (!wanted)
        return;
    // A missing or empty file counts as a failed recording.
    if (!file.exists() || file.size() == 0) {
        Util::showError(QString::fromLatin1(kRecordingFailedMessage));
        return;
    }
    commonNavigator().openCaptureResult(std::nullopt, url, this);
}

void DrawingMainViewController::recordingFailed(const QString& path, const QString& error)
{
    Q_UNUSED(path);
    Console::log(error);
    m_openResultWhenFinished = false;
    // A failure can end a recording the user has not stopped yet.
    const bool wasRecording = isRecording();
    // Controls are reset only if the user had not already stopped the recording, which resets
    // them.
    if (wasRecording)
        resetRecordingControls();
    setupCamera();
    // Also when the screen is covered or was left: a lost recording is
    // always told. Without its recorder, trying again would not help.
    Util::showError(RecorderModule::shared().load() ? QString::fromLatin1(kRecordingFailedMessage)
                                                    : RecorderModule::kUnavailableMessage);
}
