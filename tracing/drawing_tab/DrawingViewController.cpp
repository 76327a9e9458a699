/*
 * Builds the drawing tab: a white top panel holding a heading, two plain segment buttons and an
 * underline indicator, with a frame below it where a horizontal page container shows the catalogue
 * page or the text page. The constructor makes the container and both pages, and viewDidLoad
 * builds the widgets and hands the pages to the container with swiping turned off. A segment tap
 * and a page change reported by the container both go through selectPage, which recolours the
 * titles and slides the indicator. layoutInterface runs on every layout pass, and while an
 * indicator animation is running it leaves the indicator's position alone.
 */
#include "tracing/drawing_tab/DrawingViewController.h"

#include <QLabel>

#include "components/base/ViewExtensions.h"
#include "platform/base/Assets.h"
#include "platform/base/Console.h"
#include "platform/base/Haptics.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Storyboard.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"
#include "tracing/drawing_tab/PictureViewController.h"
#include "tracing/drawing_tab/TextViewController.h"

namespace {
constexpr int kHeadingTop = 6;
constexpr int kHeadingHeight = 40;
constexpr double kHeadingFontSize = 26;
// The segment row starts 4 px under the heading: 6 + 40 + 4 = 50 below the safe area top.
constexpr int kSegmentTop = kHeadingTop + kHeadingHeight + 4;
constexpr int kSegmentHeight = 44;
constexpr int kIndicatorWidth = 56;
constexpr int kIndicatorHeight = 4;
constexpr int kPanelBottomPadding = 10;
constexpr int kSideMargin = 16;
constexpr double kSegmentFontSize = 16;
// The masked corners of the panel: bottom left and bottom right only.
constexpr unsigned kBottomCornersMask = ViewStyle::MinXMaxYCorner | ViewStyle::MaxXMaxYCorner;

// Asks the storyboard for the page first. If that gives nothing, it logs the storyboard and class
// name and falls back to a default-constructed page, so the tab always has both pages.
template <class Page>
ViewController* makePage(const char* storyboard)
{
    if (Page* page = Storyboard::instantiateAs<Page>(QString::fromLatin1(storyboard)))
        return page;
    // The storyboards are the app's own; a missing registration still gets
    // a working page.
    Console::log(QStringLiteral("%1 is not registered in the \"%2\" storyboard")
                     .arg(QString::fromLatin1(Page::staticMetaObject.className()), QString::fromLatin1(storyboard)));
    return new Page;
}
} // namespace

DrawingViewController::DrawingViewController(QWidget* parent)
    : BaseViewController(parent)
{
    setObjectName(QStringLiteral("DrawingViewController"));
    // The container starts with an empty page list; setup in viewDidLoad fills it.
    m_pageContainer = new PageContainer({}, PageContainer::TransitionStyle::Scroll,
                                        PageContainer::NavigationOrientation::Horizontal, this);
    m_pageContainer->hide();
    // The list order is the page index, and it must match the segment tags: kPicturePage (0) is
    // the catalogue and kTextPage (1) is the text page.
    m_viewControllerList = {makePage<PictureViewController>("Drawing"), makePage<TextViewController>("Text")};
    // Owned by the tab until the container takes them at set-up.
    for (const QPointer<ViewController>& page : m_viewControllerList) {
        page->setParent(this);
        page->hide();
    }
}

DrawingViewController::~DrawingViewController() = default;

// Each entry is copied as it stands, so a page deleted elsewhere shows up as null at its index
// instead of shifting the text page to index 0.
QList<ViewController*> DrawingViewController::viewControllerList() const
{
    QList<ViewController*> pages;
    for (const QPointer<ViewController>& page : m_viewControllerList)
        pages.append(page.data());
    return pages;
}

void DrawingViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    buildInterface();

    // Only the bottom corners are rounded (radius 25), so the panel's top stays square against the
    // top of the screen.
    ViewStyle* panel = ViewStyle::of(m_shadowView);
    panel->setCornerRadius(kPanelCornerRadius);
    panel->setClipsToBounds(true);
    panel->setMaskedCorners(kBottomCornersMask);

    m_pageContainer->setPageDelegate(this);
    // With scrolling off, setPage from selectPage is the only way to change pages.
    m_pageContainer->setScrollEnabled(false);
    m_pageContainer->setup(viewControllerList());
}

void DrawingViewController::buildInterface()
{
    setBackgroundColor(Assets::color(QStringLiteral("Color50")));

    m_shadowView = new QWidget(this);
    m_shadowView->setObjectName(QStringLiteral("shadowView"));
    setViewBackgroundColor(m_shadowView, Qt::white);

    auto* heading = new QLabel(QStringLiteral("Let's Draw"), m_shadowView);
    heading->setObjectName(QStringLiteral("headingLabel"));
    heading->setFont(Assets::font(QStringLiteral("Inter-Bold"), kHeadingFontSize));
    setLabelColor(heading, Assets::color(QStringLiteral("DarkPurple")));

    // Both buttons report through one slot, and each click passes its own button's tag, which is
    // its page index.
    auto makeSegment = [this](const QString& title, const QString& icon, int tag) {
        auto* button = new DrawingTabButton(DrawingTabButton::Look::Plain, m_shadowView);
        button->setText(title);
        button->setIconName(icon);
        button->setTitleFont(QStringLiteral("Inter-Semibold"), kSegmentFontSize);
        button->setTag(tag);
        connect(button, &QAbstractButton::clicked, this, [this, button] { didTapOnButtonSegmentBar(button->tag()); });
        return button;
    };
    m_pictureButton = makeSegment(QStringLiteral("Picture"), QStringLiteral("Gallery"), kPicturePage);
    m_pictureButton->setObjectName(QStringLiteral("pictureButton"));
    m_textButton = makeSegment(QStringLiteral("Text"), QStringLiteral("Text"), kTextPage);
    m_textButton->setObjectName(QStringLiteral("textButton"));
    // The starting look: the picture segment selected.
    m_pictureButton->setTitleColor(Assets::color(QStringLiteral("LightPurple")));
    m_textButton->setTitleColor(Assets::color(QStringLiteral("GreyColor")));

    m_segmentSelectedView = new QWidget(m_shadowView);
    m_segmentSelectedView->setObjectName(QStringLiteral("segmentSelectedView"));
    setFixRadius(m_segmentSelectedView, kIndicatorHeight / 2.0);
    setViewBackgroundColor(m_segmentSelectedView, Assets::color(QStringLiteral("LightPurple")));

    m_pageFrameView = new QWidget(this);
    m_pageFrameView->setObjectName(QStringLiteral("pageFrameView"));
    m_pageContainer->embedIn(this, m_pageFrameView);

    layoutInterface();
}

void DrawingViewController::layoutInterface()
{
    // Returns until buildInterface has made the panel, so a layout pass that comes earlier does
    // nothing.
    if (!m_shadowView)
        return;
    const int w = width();
    const int top = safeAreaInsets().top();
    // With a top inset of 20 the panel is 20 + 50 + 44 + 10 = 124 px tall, and the page frame
    // begins there.
    const int panelHeight = top + kSegmentTop + kSegmentHeight + kPanelBottomPadding;
    m_shadowView->setGeometry(0, 0, w, panelHeight);
    if (auto* heading = m_shadowView->findChild<QLabel*>(QStringLiteral("headingLabel")))
        heading->setGeometry(kSideMargin + 4, top + kHeadingTop, w - 2 * kSideMargin, kHeadingHeight);
    // The two buttons split the width inside the side margins. For a width of 390: (390 − 32) / 2
    // = 179, so picture sits at x 16 and text at x 195.
    const int segmentWidth = (w - 2 * kSideMargin) / 2;
    m_pictureButton->setGeometry(kSideMargin, top + kSegmentTop, segmentWidth, kSegmentHeight);
    m_textButton->setGeometry(kSideMargin + segmentWidth, top + kSegmentTop, segmentWidth, kSegmentHeight);
    m_segmentSelectedView->resize(kIndicatorWidth, kIndicatorHeight);
    // A running animation owns the indicator's x, and snapping it here would make it jump. When no
    // animation runs, the indicator is placed back under the selected button, for example after a
    // resize.
    if (!m_indicatorAnimation || !m_indicatorAnimation->isRunning()) {
        const QPointF centre = indicatorCentreFor(m_indicatorIndex);
        m_segmentSelectedView->move(int(std::lround(centre.x() - kIndicatorWidth / 2.0)),
                                    int(std::lround(centre.y() - kIndicatorHeight / 2.0)));
    }
    // Clamped at zero so a window shorter than the panel gives the page frame no negative height.
    m_pageFrameView->setGeometry(0, panelHeight, w, std::max(0, height() - panelHeight));
}

QPointF DrawingViewController::indicatorCentreFor(int index) const
{
    // Any index other than kPicturePage maps to the text button.
    const DrawingTabButton* button = index != kPicturePage ? m_textButton.data() : m_pictureButton.data();
    const QRect frame = button->geometry();
    // QRect::center rounds down, so adding 0.5 gives the true middle: a button at x 16 with width
    // 179 gives 105 + 0.5 = 105.5. bottom() + 1 − 2 places the 4 px bar flush with the button's
    // bottom edge.
    return QPointF(frame.center().x() + 0.5, frame.bottom() + 1 - kIndicatorHeight / 2.0);
}

void DrawingViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutInterface();
}

void DrawingViewController::didTapOnButtonSegmentBar(int tag)
{
    selectPage(tag);
}

void DrawingViewController::didChangePage(PageContainer*, int page)
{
    selectPage(page);
}

void DrawingViewController::selectPage(int index)
{
    Haptics::impactSoft();
    // Reports didChangePage when the page really changes, which runs this
    // step once more; setPage then has nothing to do.
    m_pageContainer->setPage(index, true);

    m_pictureButton->setTitleColor(Assets::color(QStringLiteral("GreyColor")));
    m_textButton->setTitleColor(Assets::color(QStringLiteral("GreyColor")));

    // A tap during a slide cancels it; the new slide starts from where the indicator stopped,
    // because fromX is read from its current geometry.
    if (m_indicatorAnimation && m_indicatorAnimation->isRunning())
        m_indicatorAnimation->cancel();
    // The index is clamped to one of the two pages, matching indicatorCentreFor.
    m_indicatorIndex = index != kPicturePage ? kTextPage : kPicturePage;
    const double fromX = m_segmentSelectedView->geometry().center().x() + 0.5;
    const double toX = indicatorCentreFor(m_indicatorIndex).x();
    // The step checks this weak reference, so an indicator destroyed mid-slide is left alone.
    const QPointer<QWidget> indicator = m_segmentSelectedView;
    m_indicatorAnimation = Animation::run(
        this, kIndicatorDuration, Animation::Easing::EaseInOut, [indicator, fromX, toX](double t) {
            if (!indicator)
                return;
            const double x = Animation::lerp(fromX, toX, t);
            // Only x moves, converted from centre to left edge. Going from 105.5 to 284.5, t = 0.5
            // gives x = 195, so the left edge is 195 − 28 = 167.
            indicator->move(int(std::lround(x - indicator->width() / 2.0)), indicator->y());
        });
    DrawingTabButton* selected = m_indicatorIndex == kTextPage ? m_textButton.data() : m_pictureButton.data();
    selected->setTitleColor(Assets::color(QStringLiteral("LightPurple")));
}

void DrawingViewController::scrollPagesToTop()
{
    // value() gives a null pointer for a missing index. The isViewLoaded check keeps this call
    // from loading the catalogue just to scroll it.
    auto* picture = qobject_cast<PictureViewController*>(m_viewControllerList.value(kPicturePage).data());
    if (!picture || !picture->isViewLoaded())
        return;
    CollectionView* chips = picture->categoryCollectionView();
    TableView* rows = picture->categoryTableView();
    if (!chips || !rows)
        return;
    chips->setContentOffset(QPointF(0, 0), true);
    rows->setContentOffset(QPointF(0, 0), true);
}
