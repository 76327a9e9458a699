#pragma once

#include <QImage>
#include <memory>

#include "components/base/BaseViewController.h"
#include "core/ScreenInputs.h"
#include "platform/ui/ImagePickerController.h"

class CameraSource;
class ImageView;
class TracingButton;
class TracingCameraView;

// Takes the picture to trace with the back camera, or picks one from the
// photo library; shows it, lets the user retake it, and hands it on.
// Without a camera the screen stays open: the camera area says so and the
// photo library still works. The camera runs from the view's set-up until
// the screen is released: the photo library lying over the screen leaves
// the camera and its torch as they were.
class CameraViewController : public BaseViewController,
                             public CameraViewControllerInputs,
                             public ImagePickerControllerDelegate {
    Q_OBJECT
public:
    enum class DisplayState { Live, Preview };

    explicit CameraViewController(QWidget* parent = nullptr);
    ~CameraViewController() override;

    void viewDidLoad() override;
    // Escape is the close button; Enter is Continue on a taken picture.
    bool pressEscape() override;
    bool pressEnter() override;
    void viewDidAppear(bool animated) override;

    void didTapOnButtonRetake();
    void didTapOnButtonGallery();
    void didTapOnButtonCamera();
    void didTapOnButtonFlash();
    void didTapOnButtonContinue();

    void imagePickerControllerDidCancel(ImagePickerController* picker) override;
    void imagePickerControllerDidFinishPicking(ImagePickerController* picker, const QVariantMap& info) override;

    DisplayState displayState() const { return m_state; }
    CameraSource* session() const { return m_session.get(); }

    // ---- The screen's views ----
    TracingCameraView* cameraView = nullptr;
    ImageView* previewImageView = nullptr;
    TracingButton* retakeButton = nullptr;
    QWidget* cameraCaptureView = nullptr;
    TracingButton* continueButton = nullptr;
    TracingButton* galleryButton = nullptr;
    TracingButton* shutterButton = nullptr;
    TracingButton* flashButton = nullptr;
    TracingButton* closeButton = nullptr;

protected:
    void viewDidLayoutSubviews() override;

private:
    void setupView();
    void buildViews();
    void layoutViews();
    void setupCamera();
    void showPreview(const QImage& image);
    void showLive();
    void updateFlashButton();

    std::unique_ptr<CameraSource> m_session;
    bool m_stillImageOutput = false;
    DisplayState m_state = DisplayState::Live;
};
