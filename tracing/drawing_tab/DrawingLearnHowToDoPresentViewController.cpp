/*
 * A presented sheet that only plays the how-to video: it builds the shared page without a back
 * button, lays it out and starts the video at once.
 */
#include "tracing/drawing_tab/DrawingLearnHowToDoPresentViewController.h"

namespace {
constexpr int kSideMargin = 16;
} // namespace

DrawingLearnHowToDoPresentViewController::DrawingLearnHowToDoPresentViewController(QWidget* parent)
    : LearnHowToDoVideoScreen(parent)
{
    setObjectName(QStringLiteral("DrawingLearnHowToDoPresentViewController"));
}

DrawingLearnHowToDoPresentViewController::~DrawingLearnHowToDoPresentViewController() = default;

void DrawingLearnHowToDoPresentViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // Its bar's left button closes the sheet (the base screen's dismiss).
    buildVideoPage(false);
    layoutInterface();
    startVideo();
}

void DrawingLearnHowToDoPresentViewController::layoutInterface()
{
    if (!customNavigationBar())
        return;
    // The card reaches down to 16 above the bottom safe area, since this sheet has no controls
    // under it.
    layoutVideoPage(height() - safeAreaInsets().bottom() - kSideMargin);
}

void DrawingLearnHowToDoPresentViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutInterface();
}
