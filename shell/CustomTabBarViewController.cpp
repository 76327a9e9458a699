/*
 * Hosts the three main tabs as pages in a horizontal page container whose swiping is turned off,
 * so only the bottom bar changes page. The constructor makes each page from the storyboard table
 * and hides it; viewDidLoad builds the bar, embeds the container in the page frame and only then
 * sets it up with the pages. Tab buttons carry their index as tag, and selectTab uses it with
 * m_lastSelectedIndex to switch pages, move the selection mark and flip the old and new buttons.
 * The camera button opens the camera and then the drawing screen, and flags the return so the
 * rating prompt shows once the tabs reappear.
 */
#include "shell/CustomTabBarViewController.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "ai_drawing/AIDrawViewController.h"
#include "components/base/ViewExtensions.h"
#include "core/APIManager.h"
#include "core/AdManager.h"
#include "core/CommonNavigator.h"
#include "core/DefaultsKey.h"
#include "platform/base/AppConfig.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/base/Haptics.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Storyboard.h"
#include "shell/TabBarButton.h"
#include "tracing/drawing_tab/DrawingViewController.h"

namespace {

// One row per tab: where its screen is made and how its button looks; the row's position is the
// tab's index and its button's tag.
struct TabPage {
    const char* storyboard;
    const char* identifier;
    const char* icon;
    const char* title;
};

// The order matters: scrollPagesToTop casts page 0 to the drawing screen and page 1 to the AI
// drawing screen, and buildInterface names the buttons by index.
constexpr TabPage kTabPages[CustomTabBarViewController::kTabCount] = {
    {"Drawing", "DrawingViewController", "TabDrawing", "Drawing"},
    {"AIDraw", "AIDrawViewController", "TabAIDraw", "AI Draw"},
    {"Settings", "SettingsViewController", "TabSettings", "Settings"},
};

constexpr int kBarContentHeight = 72;
constexpr int kBarSideMargin = 12;
constexpr int kBarMaxContentWidth = 560;
constexpr int kCameraButtonSize = 52;
constexpr double kCameraIconSize = 26;

} // namespace

// The container starts empty and hidden; it is given the pages only in setupView, after
// viewDidLoad has embedded it.
CustomTabBarViewController::CustomTabBarViewController(QWidget* parent)
    : BaseViewController(parent)
    , m_pageContainer(new PageContainer({}, PageContainer::TransitionStyle::Scroll,
                                        PageContainer::NavigationOrientation::Horizontal, this))
{
    setObjectName(QStringLiteral("CustomTabBarViewController"));
    m_pageContainer->hide();
    for (const TabPage& tab : kTabPages) {
        ViewController* page = Storyboard::instantiate(QString::fromLatin1(tab.storyboard),
                                                       QString::fromLatin1(tab.identifier));
        // A tab whose screen is not in the build stays an empty page.
        if (!page)
            page = new BaseViewController;
        // Parented to this screen and kept hidden until the container shows them.
        page->setParent(this);
        page->hide();
        m_viewControllerList << page;
    }
}

CustomTabBarViewController::~CustomTabBarViewController() = default;

TabBarButton* CustomTabBarViewController::tabButton(int index) const
{
    // An index outside the table gives null, and so does a button that has been deleted, through
    // its guarded pointer.
    return index >= 0 && index < kTabCount ? m_tabButtons[index].data() : nullptr;
}

void CustomTabBarViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    buildInterface();
    // Between building and setup: the frame view must exist to embed into, and setup fills the
    // container only once it is embedded.
    m_pageContainer->embedIn(this, m_pageFrameView);
    setupView();
}

// The pages fill the screen down to the bar, reaching under its rounded
// corners; the bar holds the three tabs and the camera button.
void CustomTabBarViewController::buildInterface()
{
    setBackgroundColor(Qt::white);

    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("pageFrameView"));
    m_pageFrameView = frame;

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("shadowView"));
    setViewBackgroundColor(bar, Qt::white);
    m_shadowView = bar;

    auto* row = new QHBoxLayout(bar);
    // The bottom margin keeps the buttons above the device's bottom safe area, the same inset
    // viewDidLayoutSubviews adds to the bar's height.
    row->setContentsMargins(kBarSideMargin, 0, kBarSideMargin, int(Device::current().bottomSafeAreaInset));
    row->setSpacing(0);
    // Stretches of 1 on each side of the buttons' 100 keep the row centred once it reaches its
    // 560-wide cap on wide screens.
    row->addStretch(1);
    auto* buttons = new QWidget(bar);
    buttons->setMaximumWidth(kBarMaxContentWidth);
    buttons->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(0);
    for (int index = 0; index < kTabCount; ++index) {
        const TabPage& tab = kTabPages[index];
        auto* button = new TabBarButton(QString::fromLatin1(tab.icon), QString::fromLatin1(tab.title), index, buttons);
        button->setObjectName(index == 0       ? QStringLiteral("drawingButton")
                                  : index == 1 ? QStringLiteral("aiDrawButton")
                                               : QStringLiteral("settingsButton"));
        // The button itself is handed over, so the handler can read its tag as the tab index.
        connect(button, &QAbstractButton::clicked, this, [this, button] { didTapOnButtonSegmentBar(button); });
        buttonRow->addWidget(button, 1);
        m_tabButtons[index] = button;
    }
    // The first tab's page is the one shown first, so its button starts selected.
    m_tabButtons[0]->setSelected(true);

    auto* camera = new QPushButton(buttons);
    camera->setObjectName(QStringLiteral("cameraButton"));
    camera->setFixedSize(kCameraButtonSize, kCameraButtonSize);
    camera->setCursor(Qt::PointingHandCursor);
    camera->setFocusPolicy(Qt::NoFocus);
    camera->setToolTip(QStringLiteral("Camera"));
    camera->setIcon(Assets::icon(QStringLiteral("Camera"), QSizeF(kCameraIconSize, kCameraIconSize), Qt::white));
    camera->setIconSize(QSize(int(kCameraIconSize), int(kCameraIconSize)));
    const QColor accent = Assets::color(QStringLiteral("LightPurple"));
    camera->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; }"
                                         "QPushButton:pressed { background: %3; }")
                              .arg(accent.name())
                              .arg(kCameraButtonSize / 2)
                              .arg(accent.darker(115).name()));
    addShadow(camera, accent, 0.35f, 0, 3, 8);
    connect(camera, &QPushButton::clicked, this, &CustomTabBarViewController::didTapOnButtonCamera);
    auto* cameraSlot = new QWidget(buttons);
    auto* cameraSlotLayout = new QHBoxLayout(cameraSlot);
    cameraSlotLayout->setContentsMargins(0, 0, 0, 0);
    cameraSlotLayout->addWidget(camera, 0, Qt::AlignCenter);
    // The camera takes a fourth slot with the same stretch as each tab, centred there at its fixed
    // size.
    buttonRow->addWidget(cameraSlot, 1);
    m_cameraButton = camera;

    row->addWidget(buttons, 100);
    row->addStretch(1);
}

void CustomTabBarViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    if (!m_shadowView || !m_pageFrameView)
        return;
    // Example: with a bottom inset of 34 in an 844-high view, the bar is 106 high and starts at
    // 738.
    const int barHeight = kBarContentHeight + int(Device::current().bottomSafeAreaInset);
    const int barTop = height() - barHeight;
    // The page frame reaches kBarCornerRadius below the bar's top, so pages show under its rounded
    // corners; the bar is raised to stay above them.
    m_pageFrameView->setGeometry(0, 0, width(), barTop + int(kBarCornerRadius));
    m_shadowView->setGeometry(0, barTop, width(), barHeight);
    m_shadowView->raise();
}

void CustomTabBarViewController::setupView()
{
    // Rounded at the top; the shadow needs the clipping off again, so it
    // shows above the bar.
    setRoundTopRadius(m_shadowView, kBarCornerRadius);
    addShadow(m_shadowView, kLightGrayColor, kBarShadowOpacity, 0, kBarShadowOffsetY, kBarShadowRadius);

    // From now on the app starts here instead of in the onboarding.
    UserDefaults::standard().setBool(true, keyText(DefaultsKey::KSKIPINTRO));

    m_pageContainer->setPageDelegate(this);
    // Swiping is off: pages change only through the bar's buttons.
    m_pageContainer->setScrollEnabled(false);
    m_pageContainer->setup(m_viewControllerList);

    AdManager::shared().loadRewardedAd();
    AdManager::shared().loadInterstitialAd();

    // The key comes from the settings; without one no header is installed
    // and the service answers with its own refusal.
    APIManager::shared().setAuthorization(AppConfig::current().apiKey);
}

void CustomTabBarViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Set when the drawing screen was opened from the camera; cleared here, so the rating prompt
    // comes once per return to the tabs.
    if (m_isPushFromCamera) {
        m_isPushFromCamera = false;
        commonNavigator().showRateUs([] {}, this);
    }
}

void CustomTabBarViewController::didTapOnButtonSegmentBar(QAbstractButton* sender)
{
    auto* button = qobject_cast<TabBarButton*>(sender);
    if (!button)
        return;
    // The tag is the tab's index, given when the button was made.
    selectTab(button->tag(), button);
}

void CustomTabBarViewController::selectTab(int index)
{
    selectTab(index, tabButton(index));
}

void CustomTabBarViewController::selectTab(int index, QAbstractButton* button)
{
    // Done before the early return, so tapping the current tab again still scrolls its page to the
    // top.
    scrollPagesToTop();
    // A repeated or out-of-range tab stops here, with no page change, haptic or flip.
    if (index == m_lastSelectedIndex || index < 0 || index >= kTabCount)
        return;
    m_pageContainer->setPage(index, true);
    Haptics::impactSoft();
    // Every button is cleared before the tapped one is marked, so the mark moves rather than being
    // added.
    for (const QPointer<TabBarButton>& tab : m_tabButtons)
        if (tab)
            tab->setSelected(false);
    if (auto* selected = qobject_cast<TabBarButton*>(button))
        selected->setSelected(true);
    // The new tab's button flips in from the right and the old one from the left;
    // m_lastSelectedIndex is updated only afterwards, since here it still names the old tab.
    ButtonFlip::flip(tabButton(index), ButtonFlip::Direction::FromRight, kFlipDuration);
    ButtonFlip::flip(tabButton(m_lastSelectedIndex), ButtonFlip::Direction::FromLeft, kFlipDuration);
    m_lastSelectedIndex = index;
}

void CustomTabBarViewController::scrollPagesToTop()
{
    // Every tab starts at its top when the user comes to it (or taps it again).
    if (auto* drawing = qobject_cast<DrawingViewController*>(m_viewControllerList.value(0)))
        drawing->scrollPagesToTop();
    // Page 1's collection, when it has one, is scrolled back to offset zero with animation.
    if (auto* aiDraw = qobject_cast<AIDrawViewController*>(m_viewControllerList.value(1))) {
        if (CollectionView* collection = aiDraw->aiDrawCollectionView())
            collection->setContentOffset(QPointF(0, 0), true);
    }
}

// Page changes come only from selectTab, which already does the bookkeeping, so nothing is needed
// here.
void CustomTabBarViewController::didChangePage(PageContainer*, int)
{
}

void CustomTabBarViewController::didTapOnButtonCamera()
{
    // The camera answers later; the guard drops the answer if this screen has been deleted by
    // then.
    QPointer<CustomTabBarViewController> self(this);
    commonNavigator().openCamera(
        [self](const QImage& image) {
            if (!self)
                return;
            // Marked before the drawing screen is pushed, so viewWillAppear shows the rating
            // prompt when the user comes back.
            self->m_isPushFromCamera = true;
            commonNavigator().openDrawing(image, nullptr, nullptr, nullptr, self);
        },
        this);
}
