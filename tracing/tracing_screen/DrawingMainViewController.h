#pragma once

#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>

#include "core/ScreenInputs.h"
#include "platform/ui/ViewController.h"
#include "tracing/tracing_screen/TraceTransform.h"

class Animation;
class CameraSource;
class CaptureSession;
class MovieRecorder;
class QGraphicsScene;
class QLabel;
class RepeatingTimer;
class RoundedPanel;
class TraceCameraItem;
class TraceItem;
class TracePictureItem;
class TracingButton;
class TracingGestureView;
class TracingSlider;

// The tracing screen: the live camera fills the screen and the chosen
// picture lies over it at the opacity the user sets. The picture, the camera
// image or both move, scale and turn under the user's fingers; the camera
// panel takes a photo or records a video of the camera image.
//
// The camera image and the picture are items of one graphics scene, both
// under a parent item for "all", so a transform or an opacity change is a
// repaint, not a relayout.
class DrawingMainViewController : public ViewController, public DrawingMainViewControllerInputs {
    Q_OBJECT
public:
    explicit DrawingMainViewController(QWidget* parent = nullptr);
    ~DrawingMainViewController() override;

    StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::LightContent; }

    // ---- Actions (what the buttons and the slider call) ----
    void didTapOnButtonBackButton();
    // Escape is the back button.
    bool pressEscape() override;
    void didTapOnButtonLight();
    void didTapOnButtonCameraSegment(TracingButton* sender);
    void didTapOnButtonCameraPhoto();
    void didTapOnButtonCameraVideo();
    void didChangeValueOfSliderOpacity();
    void didTapOnButtonZoomState(TracingButton* sender);
    void didTapOnButtonCamera();
    void didTapOnButtonOpacity();
    void didTapOnButtonZoom();
    void didTapOnButtonFlash();
    // Moves `item` by a drag's translation (for a drag attached to a single
    // item rather than to the current target).
    void draggedWithGestureRecognizer(TraceItem* item, Qt::GestureState state, const QPointF& translation);

    // ---- Gesture handlers (the scene view reports the user's hands) ----
    // Movement since the previous report, in screen points.
    void handlePanGestureWithGesture(Qt::GestureState state, const QPointF& translation);
    // Scale since the pinch began.
    void scale(Qt::GestureState state, double scale);
    // Turn since the previous report, in radians.
    void rotate(Qt::GestureState state, double radians);

    // ---- State a test or a caller may read ----
    const TraceTransformModel& transforms() const { return m_transforms; }
    TraceTarget target() const { return m_transforms.target(); }
    CameraSource* session() const { return m_session.get(); }
    MovieRecorder* videoOutput() const;
    std::optional<QUrl> outputFileURL() const { return m_outputFileURL; }
    bool isDelegateURLDone() const { return m_isDelegateURLDone; }
    int count() const { return m_count; }
    bool isRecording() const;
    // True from a stop until the recording file is finished (or has failed).
    bool isFinishingRecording() const;
    // The address the overlay picture was asked from (empty when none).
    QString overlayAddress() const { return m_overlayAddress; }
    // Leading offset of the photo/video switch indicator as the switch last
    // set it: 0 for photo, 83 for video.
    double cameraVideoSegmentLeadingConstraint() const { return m_cameraVideoSegmentLeading; }
    // The overlay box: screenWidth - 48 square, but never taller than the
    // picture space, so the picture opens whole on a short window.
    double heightConstraint() const { return m_heightConstraint; }
    double widthConstraint() const { return m_widthConstraint; }
    // Where the switch indicator is drawn now (its leading offset).
    double segmentIndicatorOffset() const { return m_segmentIndicatorOffset; }
    // Vertical offsets of the panel sheet and of the switch strip (0 = in place).
    double presentViewTranslation() const { return m_presentTranslation; }
    double segmentViewTranslation() const { return m_segmentTranslation; }
    TracingGestureView* sceneView() const { return m_sceneView; }

    // ---- The screen's views ----
    TraceItem* allScrollableView = nullptr;
    TraceCameraItem* cameraView = nullptr;
    TraceItem* centreScrollView = nullptr;
    TracePictureItem* centreImageView = nullptr;
    RoundedPanel* segmentView = nullptr;
    RoundedPanel* segmentSelectedView = nullptr;
    TracingButton* cameraSegmentPhotoButton = nullptr;
    TracingButton* cameraSegmentVideoButton = nullptr;
    RoundedPanel* presentView = nullptr;
    QWidget* cameraPhotoView = nullptr;
    TracingButton* cameraPhotoButton = nullptr;
    QWidget* cameraVideoView = nullptr;
    TracingButton* cameraVideoButton = nullptr;
    QLabel* cameraVideoTimeLabel = nullptr;
    QWidget* opacityView = nullptr;
    QWidget* zoomView = nullptr;
    RoundedPanel* zoomSegmentSelectedView = nullptr;
    TracingButton* zoomAllButton = nullptr;
    TracingButton* zoomCameraButton = nullptr;
    TracingButton* zoomPictureButton = nullptr;
    TracingSlider* opacitySlider = nullptr;
    QLabel* opacityLabel = nullptr;
    QWidget* tabBarView = nullptr;
    RoundedPanel* tabBarBackgroundView = nullptr;
    TracingButton* cameraButton = nullptr;
    TracingButton* opacityButton = nullptr;
    TracingButton* zoomButton = nullptr;
    TracingButton* flashButton = nullptr;
    TracingButton* backButton = nullptr;
    TracingButton* lightButton = nullptr;

    // ---- Sizes and timings ----
    static constexpr double kPanelCornerRadius = 25;
    static constexpr double kSegmentHiddenExtra = 100;
    static constexpr double kPanelSlideDuration = 0.3;
    static constexpr double kSegmentSwitchDuration = 0.3;
    static constexpr double kZoomIndicatorDuration = 0.2;
    static constexpr double kVideoSegmentLeading = 83;
    static constexpr double kOverlayMargin = 48;
    static constexpr double kPreviewReframeDelay = 1.0;
    static constexpr double kLoaderDuration = 2.0;
    static constexpr double kRecordingStepDelay = 1.0;
    static constexpr double kClockInterval = 1.0;
    static constexpr double kOpacityInitialValue = 50;
    // The zoom panel's hint, for fingers and for a mouse (TracingGestureView's wheel).
    static inline const QString kZoomHintTouch = QStringLiteral(
        "Drag to move \u00B7 pinch to scale \u00B7 twist to rotate");
    static inline const QString kZoomHintMouse = QStringLiteral(
        "Drag to move \u00B7 Ctrl+wheel to scale \u00B7 Shift+wheel to rotate");
    // The opacity in percent that an arrow key and a page key move.
    static constexpr double kOpacityKeyStep = 1;
    static constexpr double kOpacityPageStep = 10;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    enum class Panel { Camera, Opacity, Zoom };

    void setupView();
    void buildScene();
    void buildTopButtons();
    void buildSegmentView();
    void buildPresentView();
    void buildTabBar();
    void layoutAll();
    void layoutPanels();
    void layoutSegmentIndicator();
    void layoutScene();
    // The part of the view the picture opens in: below the top buttons, above
    // the photo/video switch and the panels under it.
    QRectF pictureSpace() const;
    void fitOverlayBox();

    void loadOverlayPicture();
    void loadOverlayFromAddress(const QString& address);
    void askForRateScreen();

    void setupCamera();
    void setTorch(bool on);
    void stopCameraForLeaving();

    void configureGestures(bool camera, bool all);
    bool gestureAreaContains(const QPointF& point) const;
    void applyTransforms();

    void changePanel(TracingButton* tapped, Panel panel);
    void showPanel(Panel panel);
    void slidePanelBack();

    bool startRecording();
    void startStep();
    void stopStep();
    void clockTick();
    void resetRecordingControls();
    void finishRecordingFile();
    void recordingFinished(const QString& path);
    void recordingFailed(const QString& path, const QString& error);

    TraceTransformModel m_transforms;
    QGraphicsScene* m_scene = nullptr;
    TracingGestureView* m_sceneView = nullptr;
    TraceItem* m_selectedView = nullptr;
    QWidget* m_topBar = nullptr;

    std::unique_ptr<CameraSource> m_session;
    bool m_stillImageOutput = false;
    bool m_sessionConfigured = false;
    bool m_leftScreen = false;

    // After the camera, so it lets go of the camera before the camera goes.
    std::unique_ptr<CaptureSession> m_capture;
    std::optional<QUrl> m_outputFileURL;
    bool m_isDelegateURLDone = false;
    bool m_openResultWhenFinished = false;
    // Bumped when the screen is left, so start and stop steps still
    // waiting do not run.
    quint64 m_captureGeneration = 0;
    RepeatingTimer* m_timer = nullptr;
    int m_count = 0;

    QString m_overlayAddress;
    double m_heightConstraint = 0;
    double m_widthConstraint = 0;
    double m_cameraVideoSegmentLeading = 0;
    double m_segmentIndicatorOffset = 0;
    double m_presentTranslation = 0;
    double m_segmentTranslation = 0;
    double m_zoomIndicatorCentreX = -1;
    QPointer<Animation> m_slideAnimation;
};
