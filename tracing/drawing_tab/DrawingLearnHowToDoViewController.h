#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "components/base/BaseViewController.h"
#include "core/ScreenInputs.h"

#include "components/base/CustomNavigationBar.h"
#include "tracing/drawing_tab/DrawingCategoryDetailShowViewController.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"
class MediaPlayer;

// The looping how-to video of both how-to screens: the device's video from
// the app's resources, played at once without controls, whole (letterboxed)
// on white, from the start again each time it ends. A missing video leaves
// the area empty and says so on the console.
class LearnHowToDoVideo : public QObject {
    Q_OBJECT
public:
    // Starts playing inside `videoView` (the owner of the picture).
    explicit LearnHowToDoVideo(QWidget* videoView, QObject* parent = nullptr);
    ~LearnHowToDoVideo() override;

    // "LearnHowToDoDraw_iPad" on a tablet, else "LearnHowToDoDraw_iPhone".
    static QString resourceName();
    static inline const QString kResourceType = QStringLiteral("mp4");

    MediaPlayer* player() const { return m_player.get(); }
    QWidget* playerView() const { return m_playerView; }
    bool isAttached() const { return m_attached; }

    // The screen went away or got covered: the video stops for good.
    void pauseAndDetach();
    // Keeps the whole picture in the video area, on white: the player's view
    // takes the aspect-fit part of the area once the video's size is known.
    void layout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_videoView;
    std::unique_ptr<MediaPlayer> m_player;
    QPointer<QWidget> m_playerView;
    bool m_attached = false;
    bool m_placedForVideo = false;
    static constexpr double kPlacementCheckInterval = 0.25;
};

// What both how-to screens are made of: a bar titled "How To Trace" and,
// under it, a white card with the looping video. The screens add their own
// controls below the card and say where the card ends.
class LearnHowToDoVideoScreen : public BaseViewController {
    Q_OBJECT
public:
    explicit LearnHowToDoVideoScreen(QWidget* parent = nullptr);
    ~LearnHowToDoVideoScreen() override;

    QWidget* videoView() const { return m_videoView; }
    CustomNavigationBar* customNavigationBar() const { return m_customNavigationBar; }
    // The player of the video (null when the video is missing).
    MediaPlayer* avPlayer() const;
    LearnHowToDoVideo* avPlayerController() const { return m_avPlayerController; }

    // Leaving the screen stops the video for good.
    void viewDidDisappear(bool animated) override;

protected:
    // The bar (with a back button, or else the close of a presented sheet)
    // and the empty video card.
    void buildVideoPage(bool backButton);
    // The bar under the top safe area, the card from under the bar down to
    // `cardBottom`, the video inside it.
    void layoutVideoPage(int cardBottom);
    // Starts the video in the card.
    void startVideo();

private:
    QPointer<CustomNavigationBar> m_customNavigationBar;
    QPointer<QWidget> m_videoCard;
    QPointer<QWidget> m_videoView;
    QPointer<LearnHowToDoVideo> m_avPlayerController;
};

// The how-to video pushed from the picture preview; its continue goes on to
// the tracing screen through an advert step and asks for a review.
class DrawingLearnHowToDoViewController : public LearnHowToDoVideoScreen,
                                          public DrawingLearnHowToDoViewControllerInputs {
    Q_OBJECT
public:
    explicit DrawingLearnHowToDoViewController(QWidget* parent = nullptr);
    ~DrawingLearnHowToDoViewController() override;

    DrawingTabButton* continueButton() const { return m_continueButton; }

    void viewDidLoad() override;
    // Enter is Continue.
    bool pressEnter() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    virtual void setupView();
    virtual void didTapOnButtonContinue();

    // True from a continue tap until the tracing screen has been asked for
    // and this screen shows again; further taps meanwhile are ignored.
    bool isContinuing() const { return m_continue.isBusy(); }

    // The continue count from which a rewarded advert replaces the interstitial.
    static constexpr int kRewardedFromCount = 3;

private:
    void buildInterface();
    void layoutInterface();
    void openTracing(CategoryModelPtr category, ArtGeneratorModelPtr art, RodaruArtDatabaseModelPtr history);

    QPointer<DrawingTabButton> m_continueButton;
    PictureContinue::Guard m_continue;
};
