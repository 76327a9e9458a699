/*
 * Shows a sheet with a navigation bar over a rounded, clipped white card that holds a video view.
 * The view is built in viewDidLoad, which then creates the video controller over the video view;
 * layout runs again on each subview layout and also lays out the player controller once it exists.
 * When the sheet disappears, the player is paused and detached.
 */
#include "tracing/DrawingLearnHowToDoPresentViewController.h"

#include "components/CustomNavigationBar.h"
#include "components/ViewExtensions.h"
#include "platform/Assets.h"
#include "tracing/DrawingLearnHowToDoViewController.h"

namespace {
constexpr int kSideMargin = 16;
constexpr int kCardGap = 12;
constexpr double kCardRadius = 24;
} // namespace

DrawingLearnHowToDoPresentViewController::DrawingLearnHowToDoPresentViewController(QWidget* parent)
    : BaseViewController(parent)
{
    setObjectName(QStringLiteral("DrawingLearnHowToDoPresentViewController"));
}

DrawingLearnHowToDoPresentViewController::~DrawingLearnHowToDoPresentViewController() = default;

MediaPlayer* DrawingLearnHowToDoPresentViewController::avPlayer() const
{
    return m_avPlayerController ? m_avPlayerController->player() : nullptr;
}

void DrawingLearnHowToDoPresentViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    buildInterface();
    // Created after buildInterface, so the first layoutInterface call inside it runs without a
    // player controller.
    m_avPlayerController = new LearnHowToDoVideo(m_videoView, this);
}

void DrawingLearnHowToDoPresentViewController::buildInterface()
{
    setBackgroundColor(Assets::color(QStringLiteral("Color50")));

    // Its left button closes the sheet (the base screen's dismiss).
    m_customNavigationBar = new CustomNavigationBar(this);
    m_customNavigationBar->setObjectName(QStringLiteral("customNavigationBar"));
    m_customNavigationBar->setIsBackButton(false);
    m_customNavigationBar->setTitle(QStringLiteral("How To Trace"));

    m_videoCard = new QWidget(this);
    m_videoCard->setObjectName(QStringLiteral("videoCard"));
    setFixRadius(m_videoCard, kCardRadius);
    setViewBackgroundColor(m_videoCard, Qt::white);
    ViewStyle::of(m_videoCard)->setClipsToBounds(true);

    m_videoView = new QWidget(m_videoCard);
    m_videoView->setObjectName(QStringLiteral("videoView"));
    layoutInterface();
}

void DrawingLearnHowToDoPresentViewController::layoutInterface()
{
    // Layout can be asked for before viewDidLoad has built the views; nothing is placed until
    // then.
    if (!m_customNavigationBar)
        return;
    const int w = width();
    const QMargins safe = safeAreaInsets();
    m_customNavigationBar->setGeometry(0, safe.top(), w, CustomNavigationBar::kDesignedHeight);
    const int cardTop = safe.top() + CustomNavigationBar::kDesignedHeight + kCardGap;
    const int cardBottom = height() - safe.bottom() - kSideMargin;
    // Example, 390 by 844 with safe insets 47 top and 34 bottom and bar height H: the card is 358
    // wide, from 59 + H down to 794. If the view is too short for that, the height is clamped to
    // 0.
    m_videoCard->setGeometry(kSideMargin, cardTop, w - 2 * kSideMargin, std::max(0, cardBottom - cardTop));
    m_videoView->setGeometry(m_videoCard->rect());
    if (m_avPlayerController)
        m_avPlayerController->layout();
}

void DrawingLearnHowToDoPresentViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutInterface();
}

void DrawingLearnHowToDoPresentViewController::viewDidDisappear(bool animated)
{
    BaseViewController::viewDidDisappear(animated);
    // Null until viewDidLoad has run.
    if (m_avPlayerController)
        m_avPlayerController->pauseAndDetach();
}
