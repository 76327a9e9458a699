#pragma once

#include "tracing/drawing_tab/DrawingLearnHowToDoViewController.h"

// The how-to video over the tracing screen (its light button): it only
// plays the video, until it is closed.
class DrawingLearnHowToDoPresentViewController : public LearnHowToDoVideoScreen {
    Q_OBJECT
public:
    explicit DrawingLearnHowToDoPresentViewController(QWidget* parent = nullptr);
    ~DrawingLearnHowToDoPresentViewController() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void layoutInterface();
};
