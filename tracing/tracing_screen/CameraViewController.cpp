/*
 * Builds and drives the camera screen: a live preview with gallery, shutter and flash controls in
 * a bottom panel, which switches to a still preview with Retake and Continue. In viewDidLoad the
 * views are built, the live state is shown, the camera session is created and started, and
 * everything is laid out. A shutter shot or a photo-library pick goes through showPreview. Retake
 * returns through showLive and restarts the session if it has stopped. Continue dismisses the
 * screen and then hands the previewed image to successBlock. The destructor turns the torch off
 * and stops the session in m_session.
 */
#include "tracing/tracing_screen/CameraViewController.h"

#include <QPointer>

#include "components/pictures/ImageView.h"
#include "platform/base/Assets.h"
#include "platform/base/Console.h"
#include "platform/base/MainQueue.h"
#include "platform/media/CameraSource.h"
#include "platform/media/SystemSound.h"
#include "tracing/tracing_screen/TracingCameraView.h"
#include "tracing/tracing_screen/TracingWidgets.h"

namespace {
// Pixel sizes for the bottom controls panel and its buttons; layoutViews centres every row on half
// of kControlsHeight.
constexpr int kControlsHeight = 148;
constexpr int kSideMargin = 28;
constexpr int kTopMargin = 8;
constexpr int kRoundSide = 52;
constexpr int kShutterSide = 76;
constexpr int kActionHeight = 52;
constexpr int kActionGap = 12;
constexpr int kCloseSide = 44;

const QColor kControlsBackground(0x12, 0x10, 0x1A);
} // namespace

CameraViewController::CameraViewController(QWidget* parent)
    : BaseViewController(parent)
{
}

CameraViewController::~CameraViewController()
{
    // The torch is turned off before the session stops so the light does not stay lit once the
    // screen is gone; a failure to turn it off is only logged, and stopping still goes ahead.
    if (m_session) {
        if (m_session->isTorchOn())
            if (QString error; !m_session->setTorch(false, &error))
                Console::log(error);
        m_session->stopRunning();
    }
}

void CameraViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setupView();
}

void CameraViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // The deferred layout runs after the appearance has finished, with the geometry the view has
    // by then; the QPointer makes it do nothing if the screen was deleted before the main queue
    // got to it.
    QPointer<CameraViewController> self(this);
    MainQueue::async(this, [self] {
        if (self)
            self->layoutViews();
    });
}

void CameraViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutViews();
}

void CameraViewController::setupView()
{
    // Order matters: buildViews creates every widget that showLive, setupCamera (through
    // cameraView and flashButton) and layoutViews use.
    buildViews();
    showLive();
    setupCamera();
    layoutViews();
}

void CameraViewController::buildViews()
{
    setBackgroundColor(Qt::black);

    // The live feed and the still preview take the same rectangle; showLive and showPreview keep
    // exactly one of them visible.
    cameraView = new TracingCameraView(this);
    previewImageView = new ImageView(this);
    previewImageView->setContentMode(ImageView::ContentMode::AspectFill);

    closeButton = new TracingButton(TracingButton::Look::Round, this);
    closeButton->setIconName(QStringLiteral("Close"));
    connect(closeButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonDismiss(); });

    // No member keeps this panel; layoutViews finds it again by this object name among the direct
    // children.
    auto* controls = new RoundedPanel(kControlsBackground, 0, this);
    controls->setObjectName(QStringLiteral("cameraControls"));

    // The live controls share one parent, so showPreview and showLive hide or show all three at
    // once; Retake and Continue sit in the same panel, in the same band.
    cameraCaptureView = new QWidget(controls);
    galleryButton = new TracingButton(TracingButton::Look::Round, cameraCaptureView);
    galleryButton->setIconName(QStringLiteral("Gallery"));
    galleryButton->setFillColor(QColor(255, 255, 255, 36));
    connect(galleryButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonGallery(); });
    shutterButton = new TracingButton(TracingButton::Look::Shutter, cameraCaptureView);
    connect(shutterButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonCamera(); });
    flashButton = new TracingButton(TracingButton::Look::Round, cameraCaptureView);
    flashButton->setIconName(QStringLiteral("FlashOff"), QStringLiteral("FlashOn"));
    flashButton->setFillColor(QColor(255, 255, 255, 36));
    connect(flashButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonFlash(); });

    retakeButton = new TracingButton(TracingButton::Look::Pill, controls);
    retakeButton->setText(QStringLiteral("Retake"));
    retakeButton->setIconName(QStringLiteral("Retake"));
    retakeButton->setBorderColor(QColor(255, 255, 255, 200));
    retakeButton->setTitleColor(Qt::white);
    retakeButton->setFontSpec(QStringLiteral("Inter-Semibold"), 16);
    connect(retakeButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonRetake(); });

    continueButton = new TracingButton(TracingButton::Look::Pill, controls);
    continueButton->setText(QStringLiteral("Continue"));
    continueButton->setIconName(QStringLiteral("ArrowRight"));
    continueButton->setFillColor(Assets::color(QStringLiteral("LightPurple")));
    continueButton->setTitleColor(Qt::white);
    continueButton->setFontSpec(QStringLiteral("Inter-Semibold"), 16);
    connect(continueButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonContinue(); });
}

void CameraViewController::layoutViews()
{
    // A layout call that comes before buildViews finds cameraView null and does nothing.
    if (!cameraView)
        return;
    const int w = width();
    const int h = height();
    const QMargins safe = safeAreaInsets();
    // Example: height 844 with a bottom inset of 34 gives controlsTop = 844 − 34 − 148 = 662; the
    // preview fills 0–662 and the panel takes the remaining 182 pixels, inset included.
    const int controlsTop = h - safe.bottom() - kControlsHeight;

    cameraView->setGeometry(0, 0, w, controlsTop);
    previewImageView->setGeometry(0, 0, w, controlsTop);
    closeButton->setGeometry(16, safe.top() + kTopMargin, kCloseSide, kCloseSide);

    if (auto* controls = findChild<RoundedPanel*>(QStringLiteral("cameraControls"), Qt::FindDirectChildrenOnly))
        controls->setGeometry(0, controlsTop, w, h - controlsTop);
    cameraCaptureView->setGeometry(0, 0, w, kControlsHeight);
    // middle is 74, so the 52-pixel round buttons start at 48 and the 76-pixel shutter at 36.
    const int middle = kControlsHeight / 2;
    galleryButton->setGeometry(kSideMargin, middle - kRoundSide / 2, kRoundSide, kRoundSide);
    shutterButton->setGeometry((w - kShutterSide) / 2, middle - kShutterSide / 2, kShutterSide, kShutterSide);
    flashButton->setGeometry(w - kSideMargin - kRoundSide, middle - kRoundSide / 2, kRoundSide, kRoundSide);

    // Retake and Continue split the width left after two 20-pixel margins and the gap: at w = 390
    // each is (390 − 40 − 12) / 2 = 169 wide, and Continue starts at 20 + 169 + 12 = 201.
    const int actionWidth = (w - 2 * 20 - kActionGap) / 2;
    retakeButton->setGeometry(20, middle - kActionHeight / 2, actionWidth, kActionHeight);
    continueButton->setGeometry(20 + actionWidth + kActionGap, middle - kActionHeight / 2, actionWidth, kActionHeight);
    // Raised last so it stays above the preview widgets that share its corner.
    closeButton->raise();
}

void CameraViewController::setupCamera()
{
    // The session is created even without a camera, so cameraView gets a source and can show that
    // no camera is there; the flash button is still updated, which leaves it off.
    m_session = CameraSource::create();
    m_session->setPreset(CameraSource::Preset::High);
    cameraView->setSource(m_session.get());
    if (!m_session->available()) {
        // No camera: the screen stays, showing so, with the photo library.
        updateFlashButton();
        return;
    }
    // Records whether stills can be taken; the session is started only then, and the shutter and
    // Retake both check this flag.
    m_stillImageOutput = m_session->canCaptureStill();
    if (m_stillImageOutput)
        m_session->startRunning();
    updateFlashButton();
}

void CameraViewController::showPreview(const QImage& image)
{
    // The session is not stopped here; Retake only restarts it if something else has stopped it.
    m_state = DisplayState::Preview;
    cameraView->setHidden(true);
    cameraCaptureView->setHidden(true);
    previewImageView->setImage(image);
    previewImageView->setHidden(false);
    retakeButton->setHidden(false);
    continueButton->setHidden(false);
}

void CameraViewController::showLive()
{
    m_state = DisplayState::Live;
    cameraView->setHidden(false);
    cameraCaptureView->setHidden(false);
    // Clearing the picture means Continue, which reads this view's image, finds nothing to hand on
    // after a retake.
    previewImageView->setImage(QImage());
    previewImageView->setHidden(true);
    retakeButton->setHidden(true);
    continueButton->setHidden(true);
}

void CameraViewController::updateFlashButton()
{
    // Selected only when there is a session and its torch is really on.
    flashButton->setSelected(m_session && m_session->isTorchOn());
}

void CameraViewController::didTapOnButtonCamera()
{
    // The sound and the AspectFill mode come before the checks, so they happen even when no still
    // can be taken; camera shots fill the area, while library picks are shown whole with
    // AspectFit.
    SystemSound::play(SystemSound::cameraShutter);
    previewImageView->setContentMode(ImageView::ContentMode::AspectFill);
    if (!m_session || !m_stillImageOutput || !m_session->canCaptureStill())
        return;
    QPointer<CameraViewController> self(this);
    m_session->captureStillImage(this, [self](const QByteArray& jpeg) {
        // Empty or undecodable JPEG data leaves the live view as it is; the QPointer drops a
        // result that arrives after the screen has gone.
        if (!self || jpeg.isEmpty())
            return;
        const QImage photo = QImage::fromData(jpeg, "JPEG");
        if (!photo.isNull())
            self->showPreview(photo);
    });
}

void CameraViewController::didTapOnButtonGallery()
{
    // The picker is presented over this screen, and the session keeps running beneath it.
    auto* picker = new ImagePickerController;
    picker->setDelegate(this);
    picker->setSourceType(ImagePickerController::SourceType::PhotoLibrary);
    picker->setAllowsEditing(true);
    present(picker, true);
}

void CameraViewController::imagePickerControllerDidFinishPicking(ImagePickerController* picker, const QVariantMap& info)
{
    previewImageView->setContentMode(ImageView::ContentMode::AspectFit);
    const QImage edited = info.value(QString::fromLatin1(ImagePickerInfo::kEditedImage)).value<QImage>();
    const QImage original = info.value(QString::fromLatin1(ImagePickerInfo::kOriginalImage)).value<QImage>();
    // The edited image wins because editing is allowed; when both are null the state stays as it
    // was, and the picker is dismissed either way.
    if (!edited.isNull())
        showPreview(edited);
    else if (!original.isNull())
        showPreview(original);
    picker->dismiss(true);
}

void CameraViewController::imagePickerControllerDidCancel(ImagePickerController* picker)
{
    picker->dismiss(true);
}

void CameraViewController::didTapOnButtonRetake()
{
    showLive();
    // Restarts only a session that can take stills and is not already running.
    if (m_session && m_stillImageOutput && !m_session->isRunning())
        m_session->startRunning();
}

void CameraViewController::didTapOnButtonFlash()
{
    // Without a session or a torch the tap does nothing and the button keeps its look.
    if (!m_session || !m_session->hasTorch())
        return;
    QString error;
    // Follows the torch itself, whatever turned it on.
    if (!m_session->setTorch(!m_session->isTorchOn(), &error))
        Console::log(error);
    updateFlashButton();
}

void CameraViewController::didTapOnButtonContinue()
{
    const QImage picture = previewImageView->image();
    // In the live state the preview holds a null image, so Continue does nothing.
    if (picture.isNull())
        return;
    QPointer<CameraViewController> self(this);
    // The screen is dismissed first, without animation, and the picture goes to successBlock
    // afterwards; it is captured by value, and the QPointer skips the call if the screen was
    // deleted in between.
    dismiss(false, [self, picture] {
        if (self && self->successBlock)
            self->successBlock(picture);
    });
}

bool CameraViewController::pressEscape()
{
    return pressIfShown(closeButton);
}

bool CameraViewController::pressEnter()
{
    return pressIfShown(continueButton);
}
