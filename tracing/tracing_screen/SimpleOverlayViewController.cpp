/*
 * Builds a screen with a live camera view, one fixed picture laid over it and an opacity slider
 * along the bottom. viewDidLoad creates and wires the views, opens the camera, sets the starting
 * opacity and lays everything out. The slider's value is stored as the picture's alpha, and the
 * opacity effect shows kLayerOpacity times that alpha. The session is started on load or on appear
 * when it can capture stills, and stopped on disappear and in the destructor.
 */
#include "tracing/tracing_screen/SimpleOverlayViewController.h"

#include <QGraphicsOpacityEffect>

#include "components/pictures/ImageView.h"
#include "platform/base/Assets.h"
#include "platform/media/CameraSource.h"
#include "tracing/tracing_screen/TracingCameraView.h"
#include "tracing/tracing_screen/TracingWidgets.h"

namespace {
// The picture the screen was designed with.
const char* const kPictureName = "PlaceholderImage";
constexpr int kPictureMargin = 24;
constexpr int kSliderHeight = 32;
constexpr int kSliderBottomMargin = 24;
constexpr int kSliderSideMargin = 24;
} // namespace

SimpleOverlayViewController::SimpleOverlayViewController(QWidget* parent)
    : BaseViewController(parent)
{
}

SimpleOverlayViewController::~SimpleOverlayViewController()
{
    // The destructor body runs before the unique_ptr member is destroyed, so the session is
    // stopped while it still exists.
    if (m_session)
        m_session->stopRunning();
}

void SimpleOverlayViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setBackgroundColor(Qt::black);

    cameraView = new TracingCameraView(this);
    carImageView = new ImageView(this);
    carImageView->setContentMode(ImageView::ContentMode::AspectFit);
    // The picture is asked for at a square of its own width; AspectFit then fits it into the
    // square box set in layoutViews.
    const double side = Assets::imageSize(QString::fromLatin1(kPictureName)).width();
    carImageView->setImage(Assets::image(QString::fromLatin1(kPictureName), QSizeF(side, side)).toImage());
    // Presses on the picture go through to whatever lies beneath it.
    carImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_opacityEffect = new QGraphicsOpacityEffect(carImageView);
    carImageView->setGraphicsEffect(m_opacityEffect);

    opacitySlider = new TracingSlider(this);
    opacitySlider->setRange(0, 1);
    opacitySlider->setValue(1.0);
    // The lambda ignores the signal's argument and reads the slider's value again.
    connect(opacitySlider, &TracingSlider::valueChanged, this, [this] { didChangeValueSliderOpacity(); });

    setupCamera();
    // The layer's own opacity stays at one half under the picture's alpha.
    m_carImageAlpha = 1.0;
    // With the alpha at 1.0, the picture starts at 0.5 opacity.
    m_opacityEffect->setOpacity(shownOpacity());
    layoutViews();
}

void SimpleOverlayViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // m_stillImageOutput stays false when no camera is available, so a session without a camera is
    // never started here.
    if (m_session && m_stillImageOutput && !m_session->isRunning())
        m_session->startRunning();
    layoutViews();
}

void SimpleOverlayViewController::viewDidDisappear(bool animated)
{
    BaseViewController::viewDidDisappear(animated);
    if (m_session)
        m_session->stopRunning();
}

void SimpleOverlayViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutViews();
}

void SimpleOverlayViewController::setupCamera()
{
    m_session = CameraSource::create();
    m_session->setPreset(CameraSource::Preset::High);
    // The view gets the source before the availability check, so it can draw the "no camera"
    // notice for an unavailable source.
    cameraView->setSource(m_session.get());
    // Without a camera the picture shows over an empty camera area.
    if (!m_session->available())
        return;
    m_stillImageOutput = m_session->canCaptureStill();
    if (m_stillImageOutput)
        m_session->startRunning();
}

double SimpleOverlayViewController::shownOpacity() const
{
    // A slider value of 0.6 gives 0.5 × 0.6 = 0.3 on screen.
    return kLayerOpacity * m_carImageAlpha;
}

void SimpleOverlayViewController::didChangeValueSliderOpacity()
{
    m_carImageAlpha = opacitySlider->value();
    m_opacityEffect->setOpacity(shownOpacity());
}

void SimpleOverlayViewController::layoutViews()
{
    // Layout can be asked for before viewDidLoad has created the views; until then there is
    // nothing to place.
    if (!cameraView)
        return;
    const QMargins safe = safeAreaInsets();
    cameraView->setGeometry(rect());
    // On a 390 × 844 view the box side is 390 − 48 = 342 and its top is (844 − 342) / 2 = 251. A
    // view narrower than the margins gives a negative side.
    const int side = width() - 2 * kPictureMargin;
    carImageView->setGeometry(kPictureMargin, (height() - side) / 2, side, side);
    // With a bottom inset of 34 on an 844-high view, the slider's top is 844 − 34 − 24 − 32 = 754
    // and its width is 390 − 48 = 342.
    opacitySlider->setGeometry(kSliderSideMargin, height() - safe.bottom() - kSliderBottomMargin - kSliderHeight,
                               width() - 2 * kSliderSideMargin, kSliderHeight);
}
