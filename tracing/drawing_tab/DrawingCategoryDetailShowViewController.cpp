/*
 * Shows the chosen picture large and starts tracing or the how-to video from it. viewDidLoad
 * builds the widgets, then fills the title and image from the first set of categoryModel,
 * rodaruArtModel or rodaruArtDatabaseModel. Continue goes through a PictureContinue::Guard: a
 * catalogue drawing waits for a rewarded advert, while generated or history images open tracing at
 * once.
 */
#include "tracing/drawing_tab/DrawingCategoryDetailShowViewController.h"

#include "components/base/CustomNavigationBar.h"
#include "components/base/ViewExtensions.h"
#include "components/pictures/ImageView.h"
#include "core/AdManager.h"
#include "core/ArtGeneratorModel.h"
#include "core/CommonNavigator.h"
#include "core/DefaultsKey.h"
#include "core/history_store/RodaruArtDatabaseModel.h"
#include "platform/base/Assets.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"

namespace {
constexpr int kSideMargin = 16;
constexpr int kCardGap = 12;
constexpr int kCardPadding = 16;
constexpr double kCardRadius = 24;
constexpr int kButtonHeight = 54;
constexpr int kButtonGap = 12;
constexpr double kButtonFontSize = 17;
} // namespace

DrawingCategoryDetailShowViewController::DrawingCategoryDetailShowViewController(QWidget* parent)
    : BaseViewController(parent)
{
    setObjectName(QStringLiteral("DrawingCategoryDetailShowViewController"));
}

DrawingCategoryDetailShowViewController::~DrawingCategoryDetailShowViewController() = default;

void DrawingCategoryDetailShowViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    buildInterface();
    setupView();
}

void DrawingCategoryDetailShowViewController::buildInterface()
{
    setBackgroundColor(Assets::color(QStringLiteral("Color50")));

    m_customNavigationBar = new CustomNavigationBar(this);
    m_customNavigationBar->setObjectName(QStringLiteral("customNavigationBar"));
    m_customNavigationBar->setIsBackButton(true);

    m_imageCard = new QWidget(this);
    m_imageCard->setObjectName(QStringLiteral("imageCard"));
    setFixRadius(m_imageCard, kCardRadius);
    setViewBackgroundColor(m_imageCard, Qt::white);
    setBorderColor(m_imageCard, Assets::color(QStringLiteral("Color200")));
    setBorderWidth(m_imageCard, 1);

    m_selectedImageView = new ImageView(m_imageCard);
    m_selectedImageView->setObjectName(QStringLiteral("selectedImageView"));
    m_selectedImageView->setContentMode(ImageView::ContentMode::AspectFit);

    m_learnHowToDrawButton = new DrawingTabButton(DrawingTabButton::Look::Outlined, this);
    m_learnHowToDrawButton->setObjectName(QStringLiteral("learnHowToDrawButton"));
    m_learnHowToDrawButton->setText(QStringLiteral("Learn How To Draw"));
    m_learnHowToDrawButton->setIconName(QStringLiteral("PlayCircle"));
    m_learnHowToDrawButton->setFillColor(Qt::white);
    m_learnHowToDrawButton->setTitleFont(QStringLiteral("Inter-Semibold"), kButtonFontSize);
    connect(m_learnHowToDrawButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonLearnHowToDraw(); });

    m_continueButton = PictureContinue::makeButton(this);
    connect(m_continueButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonContinue(); });

    layoutInterface();
}

void DrawingCategoryDetailShowViewController::layoutInterface()
{
    // Until buildInterface has run the bar is null and nothing is placed.
    if (!m_customNavigationBar)
        return;
    const int w = width();
    const QMargins safe = safeAreaInsets();
    m_customNavigationBar->setGeometry(0, safe.top(), w, CustomNavigationBar::kDesignedHeight);

    // Layout runs bottom-up: the continue button's top anchors the learn button 12 above it with a
    // height of 54, so a continueTop of 700 puts the learn button at 634.
    const int continueTop = PictureContinue::layoutButton(m_continueButton, *this);
    const int learnTop = continueTop - kButtonGap - kButtonHeight;
    m_learnHowToDrawButton->setGeometry(kSideMargin, learnTop, w - 2 * kSideMargin, kButtonHeight);

    // The card takes the space between the bar and the learn button, 12 below the bar and 24 above
    // the button, clamped at zero: cardTop 100 and learnTop 634 give a height of 510.
    const int cardTop = safe.top() + CustomNavigationBar::kDesignedHeight + kCardGap;
    const int cardHeight = std::max(0, learnTop - 2 * kCardGap - cardTop);
    m_imageCard->setGeometry(kSideMargin, cardTop, w - 2 * kSideMargin, cardHeight);
    m_selectedImageView->setGeometry(
        m_imageCard->rect().adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding));
}

void DrawingCategoryDetailShowViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutInterface();
}

void DrawingCategoryDetailShowViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Per isContinuing, the busy state lasts until this screen shows again; this call is where the
    // guard learns of it.
    m_continue.screenAppeared();
}

void DrawingCategoryDetailShowViewController::setupView()
{
    // Only the first set input is used; with none set, the title and image stay empty.
    if (categoryModel) {
        m_customNavigationBar->setTitle(categoryModel->title);
        // A category shows only its selected drawing; with none selected the image stays empty.
        if (const DrawingModelPtr drawing = PictureContinue::selectedDrawing(categoryModel))
            m_selectedImageView->loadImage(drawing->url);
    } else if (rodaruArtModel) {
        m_customNavigationBar->setTitle(kGeneratedTitle);
        if (rodaruArtModel->imageUrl)
            m_selectedImageView->loadImage(*rodaruArtModel->imageUrl);
    } else if (rodaruArtDatabaseModel) {
        m_customNavigationBar->setTitle(kHistoryTitle);
        m_selectedImageView->loadImage(rodaruArtDatabaseModel->src.value_or(QString()));
    }
}

void DrawingCategoryDetailShowViewController::didTapOnButtonLearnHowToDraw()
{
    UserDefaultsData::incrementCounter(DefaultsKey::KCATEGORYDETAILSHOWCOUNT);
    commonNavigator().openLearnHowToDo(categoryModel, rodaruArtModel, rodaruArtDatabaseModel, this);
}

void DrawingCategoryDetailShowViewController::didTapOnButtonContinue()
{
    // A second tap while the first one is still on its way (advert loading or
    // on screen, tracing screen sliding in) would open the tracing screen twice.
    if (m_continue.isBusy())
        return;
    UserDefaultsData::incrementCounter(DefaultsKey::KCATEGORYDETAILSHOWCOUNT);

    // Without a category the generated or history image opens tracing at once, with no advert, and
    // the guard is marked so further taps are ignored.
    if (!categoryModel) {
        m_continue.markOpened();
        openTracing(nullptr, rodaruArtModel, rodaruArtDatabaseModel);
        return;
    }
    // A category with no selected drawing does nothing more, though the counter has already been
    // bumped.
    if (!PictureContinue::selectedDrawing(categoryModel))
        return;

    // The callback acts only if the guard still awaits this attempt number.
    const quint64 attempt = m_continue.beginWaiting();
    // The weak pointer lets an advert callback arriving after this screen is deleted return
    // without touching it.
    const QPointer<DrawingCategoryDetailShowViewController> weakSelf(this);
    // Success and failure do the same; whichever comes first opens the
    // tracing screen, once.
    auto proceed = [weakSelf, attempt] {
        if (!weakSelf || !weakSelf->m_continue.isAwaited(attempt))
            return;
        weakSelf->m_continue.markOpened();
        // Tracing gets only the category; the other two inputs are passed as null.
        weakSelf->openTracing(weakSelf->categoryModel, nullptr, nullptr);
    };
    AdManager::shared().showRewardedAd(this, proceed, proceed);
}

bool DrawingCategoryDetailShowViewController::pressEnter()
{
    return pressIfShown(m_continueButton);
}

void DrawingCategoryDetailShowViewController::openTracing(CategoryModelPtr category, ArtGeneratorModelPtr art,
                                                          RodaruArtDatabaseModelPtr history)
{
    commonNavigator().openDrawing(std::nullopt, std::move(category), std::move(art), std::move(history), this);
}
