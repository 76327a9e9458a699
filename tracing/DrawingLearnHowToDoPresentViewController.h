/*
 * Declares the screen that plays the how-to video over the tracing screen: a navigation bar, a
 * video card and a video view, plus a LearnHowToDoVideo object and a MediaPlayer accessor.
 */
#pragma once

#include <QPointer>

#include "components/BaseViewController.h"

#include "components/CustomNavigationBar.h"
#include "tracing/DrawingLearnHowToDoViewController.h"
class MediaPlayer;

// The how-to video over the tracing screen (its light button): it only
// plays the video, until it is closed.
class DrawingLearnHowToDoPresentViewController : public BaseViewController {
    Q_OBJECT
public:
    explicit DrawingLearnHowToDoPresentViewController(QWidget* parent = nullptr);
    ~DrawingLearnHowToDoPresentViewController() override;

    QWidget* videoView() const { return m_videoView; }
    CustomNavigationBar* customNavigationBar() const { return m_customNavigationBar; }
    MediaPlayer* avPlayer() const;
    LearnHowToDoVideo* avPlayerController() const { return m_avPlayerController; }

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void buildInterface();
    void layoutInterface();

    // The widgets are held by QPointer, so each reads null once its widget is deleted rather than
    // dangling.
    QPointer<CustomNavigationBar> m_customNavigationBar;
    QPointer<QWidget> m_videoCard;
    QPointer<QWidget> m_videoView;
    QPointer<LearnHowToDoVideo> m_avPlayerController;
};
