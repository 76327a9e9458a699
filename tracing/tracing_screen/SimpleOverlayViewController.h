#pragma once

#include <QImage>
#include <memory>

#include "components/base/BaseViewController.h"

class CameraSource;
class ImageView;
class QGraphicsOpacityEffect;
class TracingCameraView;
class TracingSlider;

// A minimal tracing screen: the live camera with one fixed picture over it
// and a slider for the picture's opacity. The picture's layer keeps a fixed
// opacity of 0.5, so it shows at half the slider's value.
//
// Nothing in the app opens it; it is registered under the storyboard
// identifier "ViewController" (the platform's base screen class already has
// that name, so the class carries its own).
class SimpleOverlayViewController : public BaseViewController {
    Q_OBJECT
public:
    static constexpr const char* kStoryboardIdentifier = "ViewController";
    static constexpr double kLayerOpacity = 0.5;

    explicit SimpleOverlayViewController(QWidget* parent = nullptr);
    ~SimpleOverlayViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void didChangeValueSliderOpacity();

    // The picture's alpha (the slider's value) and what shows on screen.
    double carImageAlpha() const { return m_carImageAlpha; }
    double shownOpacity() const;
    CameraSource* session() const { return m_session.get(); }

    // ---- The screen's views ----
    TracingCameraView* cameraView = nullptr;
    ImageView* carImageView = nullptr;
    TracingSlider* opacitySlider = nullptr;

protected:
    void viewDidLayoutSubviews() override;

private:
    void setupCamera();
    void layoutViews();

    std::unique_ptr<CameraSource> m_session;
    bool m_stillImageOutput = false;
    QGraphicsOpacityEffect* m_opacityEffect = nullptr;
    double m_carImageAlpha = 1.0;
};
