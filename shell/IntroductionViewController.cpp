/*
 * Builds and drives the onboarding screen. The constructor makes the three pages from the
 * Introduction storyboard, and viewDidLoad lays out the picture frame, texts, indicator and
 * button, then hands the pages to the PageContainer. A swipe arrives through the container
 * delegate and a Continue tap through didTapOnButtonContinue. Both end in didChangePage(int),
 * which records the page, refreshes the texts and button from pageContents and slides the three
 * indicator marks from where they are drawn to the new page's offsets. Continue on the last page
 * instead makes the main storyboard's first controller the window's root, and does this only once.
 */
#include "shell/IntroductionViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "components/base/ViewExtensions.h"
#include "core/AppDelegate.h"
#include "core/Util.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

namespace {

// These are the storyboard and the identifiers the constructor instantiates, in page order; that
// order must match the order of pageContents(), since both are indexed by page.
const QString kStoryboard = QStringLiteral("Introduction");
const QStringList kPageIdentifiers = {QStringLiteral("IntroductionOneViewController"),
                                      QStringLiteral("IntroductionTwoViewController"),
                                      QStringLiteral("IntroductionThreeViewController")};

constexpr int kSideMargin = 24;
// This height is the frame's fixed height when it is built on a tablet, and it is also the cap
// that viewDidLayoutSubviews clamps to.
constexpr int kTallScreenPictureHeight = 600;
constexpr int kMaxContentWidth = 560;
constexpr int kTitleMinHeight = 64;
constexpr int kDescriptionTopGap = 12;
constexpr int kDescriptionMinHeight = 66;
constexpr int kBottomRowTopGap = 28;
constexpr int kBottomGap = 24;
constexpr double kDescriptionFontSize = 15;

// The indicator: the current page's mark is longer than the other two.
constexpr int kIndicatorWidth = 54;
// The widths add up: one 18-wide mark, two 12-wide marks and two 6-wide gaps fill the 54-wide
// indicator, as the offsets in pageContents show.
constexpr int kMarkHeight = 6;
constexpr int kSelectedMarkWidth = 18;
constexpr int kOtherMarkWidth = 12;

constexpr int kButtonHeight = 54;
constexpr int kButtonMinWidth = 150;
constexpr double kButtonFontSize = 16;
constexpr int kButtonIconSize = 20;

// Makes one styled piece of a title: the named font at the shared title size, the named asset
// colour and the text. showContents joins the pieces into rich text.
FontModel run(const char* text, const char* font, const char* color)
{
    return FontModel{Assets::font(QString::fromLatin1(font), IntroductionViewController::kTitleFontSize),
                     Assets::color(QString::fromLatin1(color)), QString::fromUtf8(text)};
}

// Builds the stylesheet for Continue: a LightPurple fill, a radius of 27 (half of 54) for round
// ends, and a pressed fill darkened with QColor::darker(115).
QString buttonStyle()
{
    const QColor fill = Assets::color(QStringLiteral("LightPurple"));
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: %2px;"
                          " padding: 0 26px; }"
                          "QPushButton:pressed { background: %3; }")
        .arg(fill.name())
        .arg(kButtonHeight / 2)
        .arg(fill.darker(115).name());
}

} // namespace

// The container starts empty with a horizontal scroll transition and stays hidden; viewDidLoad
// embeds it and gives it the pages.
IntroductionViewController::IntroductionViewController(QWidget* parent)
    : BaseViewController(parent)
    , m_pageContainer(new PageContainer({}, PageContainer::TransitionStyle::Scroll,
                                        PageContainer::NavigationOrientation::Horizontal, this))
{
    setObjectName(QStringLiteral("IntroductionViewController"));
    m_pageContainer->hide();
    // Exactly one controller is appended per identifier, so the list always holds three entries,
    // matching the three PageContents.
    for (const QString& identifier : kPageIdentifiers) {
        ViewController* page = Storyboard::instantiate(kStoryboard, identifier);
        // A page missing from the build still takes its place, empty.
        if (!page)
            page = new BaseViewController;
        // Each page is owned by this controller and stays hidden until the container shows it.
        page->setParent(this);
        page->hide();
        m_viewControllerList << page;
    }
}

IntroductionViewController::~IntroductionViewController() = default;

// The list is built anew on each call. Each entry holds the title runs, the description, the three
// mark offsets (selected, first other, second other), the button title and the icon name; the
// third page has no icon. Example: page 2 puts the other marks at 0 and 18 and the selected mark
// at 36, so the selected mark spans 36 to 54, the indicator's right end.
QList<IntroductionViewController::PageContents> IntroductionViewController::pageContents()
{
    return {
        {{run("Draw ", "Kalam-Bold", "LightPurple"),
          run("like a PRO with your smartphone camera", "Inter-Bold", "DarkPurple")},
         QStringLiteral("Drawing beautifully on your very first attempt no longer requires extensive practice."),
         0,
         24,
         42,
         QStringLiteral("Continue"),
         QStringLiteral("IntroductionRightArrowWhite")},
        {{run("Draw ", "Kalam-Bold", "LightPurple"), run("your first\npicture today", "Inter-Bold", "DarkPurple")},
         QStringLiteral("With your smartphone camera and AR technology, you'll be drawing like a pro in just hours!"),
         18,
         0,
         42,
         QStringLiteral("Continue"),
         QStringLiteral("IntroductionRightArrowWhite")},
        {{run("Use your camera\nto", "Inter-Bold", "DarkPurple"), run(" draw ", "Kalam-Bold", "LightPurple"),
          run("a typography", "Inter-Bold", "DarkPurple")},
         QStringLiteral("Create stunning drawings effortlessly right from the start, eliminating the need for "
                        "lengthy learning processes."),
         36,
         0,
         18,
         QStringLiteral("Get Started"),
         QString()},
    };
}

void IntroductionViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // buildInterface must run first, because embedIn needs the frame view and showContents writes
    // to the labels and the button it creates.
    buildInterface();
    m_pageContainer->embedIn(this, m_pageFrameView);
    m_pageContainer->setPageDelegate(this);
    m_pageContainer->setup(m_viewControllerList);
    // What the screen shows before the first page change.
    const PageContents first = pageContents().at(0);
    showContents(first);
    // Copying the offsets makes the first page's marks appear in place instead of sliding in from
    // zero.
    m_displayedLeading = m_leading;
    layoutIndicator();
}

// Top to bottom: the swipeable pictures, then the texts, then the page
// indicator beside the button.
void IntroductionViewController::buildInterface()
{
    setBackgroundColor(Qt::white);
    const DeviceProfile& device = Device::current();

    // The safe-area insets pad the column at top and bottom, with a further 24 at the bottom.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, int(device.topSafeAreaInset), 0, int(device.bottomSafeAreaInset) + kBottomGap);
    column->setSpacing(0);

    // A tall screen keeps the picture and its texts together in the middle.
    const bool tall = device.isTablet();
    // The stretches before the frame and after the bottom row share the spare height equally,
    // which centres the fixed 600-high frame together with the texts.
    if (tall)
        column->addStretch(1);
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("pageFrameView"));
    if (tall)
        frame->setFixedHeight(kTallScreenPictureHeight);
    // On other screens the frame takes stretch 1, so the pictures get all the height that the
    // texts and the button leave.
    column->addWidget(frame, tall ? 0 : 1);
    m_pageFrameView = frame;

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("introductionContentView"));
    // The column of texts and button is at most 560 wide and keeps 24 from each side.
    content->setMaximumWidth(kMaxContentWidth);
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    centred->addWidget(content);
    column->addLayout(centred);

    auto* texts = new QVBoxLayout(content);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);

    auto* title = new QLabel(content);
    title->setObjectName(QStringLiteral("introductionTitleLabel"));
    // The label uses rich text because showContents sets HTML built from several styled runs. The
    // title sits on its bottom edge, so short titles stay next to the description.
    title->setTextFormat(Qt::RichText);
    title->setWordWrap(true);
    title->setMinimumHeight(kTitleMinHeight);
    title->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    texts->addWidget(title);
    m_titleLabel = title;

    texts->addSpacing(kDescriptionTopGap);
    auto* description = new QLabel(content);
    description->setObjectName(QStringLiteral("introductionDescriptionLabel"));
    description->setWordWrap(true);
    // The minimum height keeps room for the description on pages with shorter text.
    description->setMinimumHeight(kDescriptionMinHeight);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description->setFont(Assets::font(QStringLiteral("Inter-Regular"), kDescriptionFontSize));
    QPalette descriptionPalette = description->palette();
    descriptionPalette.setColor(QPalette::WindowText, Assets::color(QStringLiteral("GreyColor")));
    description->setPalette(descriptionPalette);
    texts->addWidget(description);
    m_descriptionLabel = description;

    texts->addSpacing(kBottomRowTopGap);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(0, 0, 0, 0);

    // The indicator has no layout. Its three marks are placed by move() in layoutIndicator, so
    // anything that changes their offsets must call it.
    auto* indicator = new QWidget(content);
    indicator->setObjectName(QStringLiteral("introductionIndicatorView"));
    indicator->setFixedSize(kIndicatorWidth, kMarkHeight);
    for (int mark = 0; mark < 3; ++mark) {
        auto* view = new QWidget(indicator);
        // Mark 0 stands for the current page wherever it sits; marks 1 and 2 are the other two
        // pages.
        view->setObjectName(mark == 0 ? QStringLiteral("introductionSelectedMark")
                                      : QStringLiteral("introductionSegmentMark%1").arg(mark));
        view->setFixedSize(mark == 0 ? kSelectedMarkWidth : kOtherMarkWidth, kMarkHeight);
        setViewBackgroundColor(view,
                               Assets::color(mark == 0 ? QStringLiteral("LightPurple") : QStringLiteral("Color200")));
        // A radius of half the 6-pixel height rounds both ends of each mark.
        setFixRadius(view, kMarkHeight / 2.0);
        m_marks[mark] = view;
    }
    m_indicatorView = indicator;
    bottomRow->addWidget(indicator, 0, Qt::AlignVCenter);
    bottomRow->addStretch(1);

    auto* button = new QPushButton(content);
    button->setObjectName(QStringLiteral("introductionContinueButton"));
    button->setFixedHeight(kButtonHeight);
    button->setMinimumWidth(kButtonMinWidth);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kButtonFontSize));
    button->setStyleSheet(buttonStyle());
    button->setIconSize(QSize(kButtonIconSize, kButtonIconSize));
    // The arrow follows the title.
    button->setLayoutDirection(Qt::RightToLeft);
    connect(button, &QPushButton::clicked, this, &IntroductionViewController::didTapOnButtonContinue);
    bottomRow->addWidget(button);
    m_continueButton = button;
    texts->addLayout(bottomRow);
    if (tall)
        column->addStretch(1);
}

// This is the container's swipe callback; the container argument is ignored.
void IntroductionViewController::didChangePage(PageContainer*, int page)
{
    didChangePage(page);
}

void IntroductionViewController::didChangePage(int page)
{
    m_selectedIndex = page;
    // Asks the container to show the page, animated, so a Continue tap moves the pictures just as
    // a swipe would.
    m_pageContainer->setPage(page, true);
    const QList<PageContents> pages = pageContents();
    // An index outside 0..2 leaves the texts and marks as they were.
    if (page < 0 || page >= pages.size())
        return;
    showContents(pages.at(page));

    // The marks slide to their new places.
    if (m_indicatorAnimation)
        m_indicatorAnimation->cancel();
    const std::array<double, 3> from = m_displayedLeading;
    const std::array<double, 3> to = m_leading;
    // Each frame interpolates all three marks. Example: going from page 0 to page 1, the selected
    // mark moves from 0 to 18 and the first other mark from 24 to 0, crossing over during the
    // 0.2-second slide, while the second other mark stays at 42.
    m_indicatorAnimation = Animation::run(this, kIndicatorDuration, Animation::Easing::EaseInOut,
                                          [this, from, to](double t) {
                                              for (int mark = 0; mark < 3; ++mark)
                                                  m_displayedLeading[mark] = Animation::lerp(from[mark], to[mark], t);
                                              layoutIndicator();
                                          });
}

void IntroductionViewController::showContents(const PageContents& contents)
{
    // The title runs become an attributed string whose HTML fills the rich-text label.
    m_titleLabel->setText(Util::makeAttributedString(contents.titleRuns).toHtml());
    m_descriptionLabel->setText(contents.description);
    // Only the target offsets are set here; the drawn ones follow through the animation, or
    // through viewDidLoad's copy for the first page.
    m_leading = {contents.selectedLeading, contents.segmentOneLeading, contents.segmentTwoLeading};
    m_continueButton->setText(contents.buttonTitle);
    // The icon name is kept for continueButtonImageName(), and an empty name clears the icon.
    m_buttonImageName = contents.buttonImage;
    m_continueButton->setIcon(contents.buttonImage.isEmpty()
                                  ? QIcon()
                                  : Assets::icon(contents.buttonImage, QSizeF(kButtonIconSize, kButtonIconSize)));
}

void IntroductionViewController::layoutIndicator()
{
    // Offsets are rounded to whole pixels with lround, and marks that are already destroyed are
    // skipped.
    for (int mark = 0; mark < 3; ++mark)
        if (m_marks[mark])
            m_marks[mark]->move(int(std::lround(m_displayedLeading[mark])), 0);
}

void IntroductionViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    // A tablet window shorter than any tablet gives the picture only what the
    // texts and the button leave, so nothing lies over them.
    auto* content = findChild<QWidget*>(QStringLiteral("introductionContentView"));
    // This runs only on tablets, where the frame has a fixed height; elsewhere the layout's
    // stretch sizes the frame.
    if (Device::current().isTablet() && m_pageFrameView && content && layout()) {
        const QMargins margins = layout()->contentsMargins();
        // The texts' height comes from heightForWidth when the content supports it, because
        // wrapped labels grow taller at narrower widths.
        const int texts = content->hasHeightForWidth() ? content->heightForWidth(content->width())
                                                       : content->sizeHint().height();
        // Example: a 1000-high window with margins of 24 and 44 and texts 260 high leaves 672,
        // which is clamped to 600; a 700-high window leaves 372; a negative room becomes 0.
        const int room = height() - margins.top() - margins.bottom() - texts;
        m_pageFrameView->setFixedHeight(std::clamp(room, 0, kTallScreenPictureHeight));
    }
    // The marks are re-placed after layout, since they sit outside any layout.
    layoutIndicator();
}

void IntroductionViewController::didTapOnButtonContinue()
{
    // Pages 0 and 1 step to the next page; on page 2 (kLastPage) the tap opens the main frame.
    if (m_selectedIndex < kLastPage) {
        didChangePage(m_selectedIndex + 1);
        return;
    }
    openMainFrame();
}

bool IntroductionViewController::pressEnter()
{
    // Enter is handed to the Continue button through pressIfShown, and its result is returned.
    return pressIfShown(m_continueButton);
}

// The main frame replaces the onboarding once; a second tap while the old
// root is on its way out must not build another one.
void IntroductionViewController::openMainFrame()
{
    if (m_mainFrameOpened)
        return;
    // The flag is set before anything can fail, so even when the Main storyboard yields nothing,
    // later taps do nothing.
    m_mainFrameOpened = true;
    ViewController* main = Storyboard::instantiateInitial(QStringLiteral("Main"));
    if (!main)
        return;
    AppDelegate& delegate = appDelegate();
    // Only a NavigationController becomes the delegate's global navigation controller.
    auto* navigation = qobject_cast<NavigationController*>(main);
    if (navigation) {
        QPointer<NavigationController> previous = delegate.globalNavigationController;
        delegate.globalNavigationController = navigation;
        // The replaced navigation controller is deleted later only when it is a different one and
        // has no parent owning it.
        if (previous && previous != navigation && !previous->parent())
            previous->deleteLater();
    }
    if (Window* window = delegate.window()) {
        // The window's new root replaces this onboarding screen.
        window->setRootViewController(main);
        return;
    }
    // Without a window nothing is shown; the delegate keeps a navigation
    // controller, anything else has no owner.
    if (!navigation)
        delete main;
}
