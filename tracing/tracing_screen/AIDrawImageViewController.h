#pragma once

#include <QString>
#include <memory>

#include "components/base/BaseViewController.h"
#include "core/ScreenInputs.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ShareSheet.h"

class CustomNavigationBar;
class ImageView;
class MediaPlayer;
class QLabel;
class RoundedPanel;
class TracingButton;

// The capture result: shows the photo or plays the recording (looping, at
// twice the normal speed), saves either to the photo library and shares a
// photo. Closing by the title bar asks first.
class AIDrawImageViewController : public BaseViewController, public AIDrawImageViewControllerInputs {
    Q_OBJECT
public:
    explicit AIDrawImageViewController(QWidget* parent = nullptr);
    ~AIDrawImageViewController() override;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    void didTapOnButtonPlayPause();
    void didTapOnButtonShare();
    void didTapOnButtonDownload();

    // Photo mode: a photo was given; video mode: only a recording file.
    bool isPhotoMode() const { return selectedImage.has_value(); }
    bool isVideoMode() const { return !selectedImage && outputFileURL.has_value(); }
    MediaPlayer* avPlayer() const { return m_avPlayer.get(); }
    // Where saves go (tests point it elsewhere); set before a save.
    void setPhotoLibrary(const PhotoLibrary& library) { m_photoLibrary = library; }

    // ---- The screen's views ----
    CustomNavigationBar* customNavigationBar = nullptr;
    QWidget* videoView = nullptr;
    QWidget* videoInteractionView = nullptr;
    TracingButton* playPauseButton = nullptr;
    QLabel* videoTimeLabel = nullptr;
    ImageView* selectedImageView = nullptr;
    TracingButton* shareButton = nullptr;
    TracingButton* downloadButton = nullptr;

    static constexpr double kPlaybackRate = 2.0;
    static constexpr double kTimeObserverInterval = 0.5;

    static inline const QString kPhotoTitle = QStringLiteral("Photo");
    static inline const QString kVideoTitle = QStringLiteral("Video");
    // The share sheet's Save Image says the same.
    static inline const QString kImageSavedMessage = ShareSheetViewController::kImageSavedMessage;
    static inline const QString kVideoSavedMessage = QStringLiteral("Your video has been saved to your photo library.");
    static inline const QString kImageNotSavedMessage = ShareSheetViewController::kImageNotSavedMessage;
    static inline const QString kVideoNotSavedMessage = QStringLiteral(
        "Your video could not be saved to your photo library.");
    static inline const QString kCloseTitle = QStringLiteral("ATTENTION!");
    static inline const QString kCloseDescription = QStringLiteral(
        "Are you sure you want to close this screen? Please save this video before leaving this screen.");
    static inline const QString kCloseYes = QStringLiteral("YES");
    static inline const QString kCloseCancel = QStringLiteral("CANCEL");

protected:
    void viewDidLayoutSubviews() override;

private:
    void setupView();
    void buildViews();
    void layoutViews();
    void askBeforeClosing();
    void lookUpRecordingFile();
    void setupPlayer();

    RoundedPanel* m_mediaCard = nullptr;
    std::unique_ptr<MediaPlayer> m_avPlayer;
    int m_timeObserver = 0;
    PhotoLibrary m_photoLibrary;
};
