/*
 * Runs the prompt-to-picture screen. buildViews creates the navigation bar, the prompt card, a
 * horizontal pager, a message label and a bottom panel holding pager and action buttons, and
 * layoutViews places them on every layout pass. setupView, which runs after buildViews, shows the
 * prompt and sends the first request. Each answer goes through the static handleResponse: it
 * reports a failure, or hands the picture to addGeneratedImage, or only saves it when the screen
 * is gone. selectResult is where selectedIndex, the models' isSelected flags, the pager position,
 * the index label and the button states are brought into line; taps, swipes and new pictures all
 * go through it.
 */
#include "ai_drawing/AIDrawRegenerateViewController.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

#include "ai_drawing/AIDrawWidgets.h"
#include "components/base/CustomNavigationBar.h"
#include "components/base/ViewExtensions.h"
#include "components/pictures/DrawingCategoryDetailCollectionViewCell.h"
#include "core/APIManager.h"
#include "core/CommonNavigator.h"
#include "core/Util.h"
#include "core/history_store/DBManager.h"
#include "platform/base/Assets.h"
#include "platform/base/Console.h"
#include "platform/base/Device.h"
#include "platform/base/MainQueue.h"
#include "platform/ui/Banner.h"
#include "platform/ui/NavigationController.h"

namespace {
constexpr int kSideMargin = 16;
constexpr int kPromptCardHeight = 72;
constexpr int kPromptButtonSide = 44;
constexpr int kGap = 12;
constexpr int kPanelPadding = 20;
constexpr int kPagerButtonSide = 48;
constexpr int kActionHeight = 56;
constexpr int kActionGap = 12;
constexpr double kPagerSpacing = 32;
const QString kLineBreakReplacement = QStringLiteral(", ");

// Each line break becomes ", ", and a CRLF pair counts as one break because the alternation tries
// "\r\n" first, so "a\r\nb" gives "a, b" and not "a, , b"; the expression is compiled once and
// shared by all calls.
QString singleLine(QString text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\r\u2028\u2029]"));
    return text.replace(lineBreak, kLineBreakReplacement);
}
} // namespace

AIDrawRegenerateViewController::AIDrawRegenerateViewController(QWidget* parent)
    : BaseViewController(parent)
{
}

AIDrawRegenerateViewController::~AIDrawRegenerateViewController()
{
    // The view is a child widget and is deleted later, by the base destructor; without this, a
    // callback during that teardown would reach an object whose derived part is already gone.
    if (m_resultCollectionView) {
        m_resultCollectionView->setDelegate(nullptr);
        m_resultCollectionView->setDataSource(nullptr);
    }
}

double AIDrawRegenerateViewController::resultSide()
{
    // Leaves the 16-point side margin on each side, matching the pager's section inset; a 390-wide
    // screen gives 358, and 358 plus the 32 spacing makes one 390 page.
    return Device::current().screenSize.width() - 32;
}

bool AIDrawRegenerateViewController::isWebImageAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void AIDrawRegenerateViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // setupView uses the views built here and starts the first request, so the order cannot be
    // swapped.
    buildViews();
    setupView();
}

void AIDrawRegenerateViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutViews();
}

void AIDrawRegenerateViewController::buildViews()
{
    setBackgroundColor(AIDrawLook::page());

    m_customNavigationBar = new CustomNavigationBar(this);
    m_customNavigationBar->setTitle(kTitle);
    m_customNavigationBar->setIsBackButton(true);

    m_promptCard = new AIDrawCardView(this);
    m_promptCard->setCornerRadius(18);
    m_promptCaptionLabel = new QLabel(QStringLiteral("Prompt"), m_promptCard);
    m_promptCaptionLabel->setFont(Assets::font(QStringLiteral("Inter-Regular"), 12));
    AIDrawLook::setTextColor(m_promptCaptionLabel, AIDrawLook::secondary());
    m_promptTextLabel = new QLabel(m_promptCard);
    m_promptTextLabel->setObjectName(QStringLiteral("promptTextLabel"));
    m_promptTextLabel->setFont(Assets::font(QStringLiteral("Inter-Semibold"), 15));
    m_promptTextLabel->setWordWrap(false);
    AIDrawLook::setTextColor(m_promptTextLabel, AIDrawLook::heading());
    m_promptButton = new AIDrawButton(AIDrawButton::Look::Round, m_promptCard);
    m_promptButton->setObjectName(QStringLiteral("promptButton"));
    m_promptButton->setFillColor(AIDrawLook::tint());
    m_promptButton->setIconName(QStringLiteral("EditPrompt"), AIDrawLook::accent());
    m_promptButton->setToolTip(QStringLiteral("Edit prompt"));
    connect(m_promptButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonPrompt(); });

    m_resultCollectionView = new CollectionView(this);
    m_resultCollectionView->setObjectName(QStringLiteral("resultCollectionView"));
    FlowLayout* layout = m_resultCollectionView->flowLayout();
    layout->setScrollDirection(FlowLayout::ScrollDirection::Horizontal);
    // One result per page: a page is the side of a result plus the spacing,
    // which together make the screen's width.
    layout->setMinimumLineSpacing(kPagerSpacing);
    layout->setMinimumInteritemSpacing(kPagerSpacing);
    layout->setSectionInset(QMarginsF(kSideMargin, 0, kSideMargin, 0));
    m_resultCollectionView->setPagingEnabled(true);
    m_resultCollectionView->setShowsHorizontalScrollIndicator(false);
    m_resultCollectionView->setShowsVerticalScrollIndicator(false);
    // Registered after the layout is configured, so the first reload already pages horizontally.
    m_resultCollectionView->setDataSource(this);
    m_resultCollectionView->setDelegate(this);

    m_resultMessageLabel = new QLabel(this);
    m_resultMessageLabel->setObjectName(QStringLiteral("resultMessageLabel"));
    m_resultMessageLabel->setAlignment(Qt::AlignCenter);
    m_resultMessageLabel->setWordWrap(true);
    m_resultMessageLabel->setFont(Assets::font(QStringLiteral("Inter-Regular"), 15));
    AIDrawLook::setTextColor(m_resultMessageLabel, AIDrawLook::secondary());
    m_resultMessageLabel->hide();

    m_shadowView = new AIDrawCardView(this);
    m_shadowView->setObjectName(QStringLiteral("shadowView"));

    m_previousButton = new AIDrawButton(AIDrawButton::Look::Round, m_shadowView);
    m_previousButton->setObjectName(QStringLiteral("previousButton"));
    m_previousButton->setFillColor(AIDrawLook::tint());
    m_previousButton->setIconName(QStringLiteral("Previous"), AIDrawLook::heading());
    connect(m_previousButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonPrevious(); });

    m_indexLabel = new QLabel(QStringLiteral("0/0"), m_shadowView);
    m_indexLabel->setObjectName(QStringLiteral("indexLabel"));
    m_indexLabel->setAlignment(Qt::AlignCenter);
    m_indexLabel->setFont(Assets::font(QStringLiteral("Inter-Bold"), 18));
    AIDrawLook::setTextColor(m_indexLabel, AIDrawLook::heading());

    m_nextButton = new AIDrawButton(AIDrawButton::Look::Round, m_shadowView);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    m_nextButton->setFillColor(AIDrawLook::tint());
    m_nextButton->setIconName(QStringLiteral("Next"), AIDrawLook::heading());
    connect(m_nextButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonNext(); });

    // Until a result arrives there is nothing to page through.
    setButtonEnabled(m_previousButton, false);
    setButtonEnabled(m_nextButton, false);

    m_regenerateButton = new AIDrawButton(AIDrawButton::Look::Pill, m_shadowView);
    m_regenerateButton->setObjectName(QStringLiteral("regenerateButton"));
    m_regenerateButton->setText(QStringLiteral("Regenerate"));
    m_regenerateButton->setIconName(QStringLiteral("Regenerate"));
    m_regenerateButton->setFillColor(Qt::white);
    m_regenerateButton->setBorderColor(AIDrawLook::accent());
    m_regenerateButton->setTitleColor(AIDrawLook::accent());
    connect(m_regenerateButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonRegenerate(); });

    m_continueButton = new AIDrawButton(AIDrawButton::Look::Pill, m_shadowView);
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    m_continueButton->setText(QStringLiteral("Continue"));
    m_continueButton->setIconName(QStringLiteral("ArrowRight"), Qt::white);
    m_continueButton->setFillColor(AIDrawLook::accent());
    m_continueButton->setTitleColor(Qt::white);
    connect(m_continueButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonContinue(); });
    // Nor anything to continue with.
    setButtonEnabled(m_continueButton, false);

    // Lays the views out once here so they have a geometry even before the first layout pass.
    layoutViews();
}

void AIDrawRegenerateViewController::layoutViews()
{
    // The continue button is the last view buildViews creates, so a layout pass that arrives
    // before buildViews has finished returns here.
    if (!m_continueButton)
        return;
    const int w = width();
    const QMargins safe = safeAreaInsets();
    m_customNavigationBar->setGeometry(0, safe.top(), w, CustomNavigationBar::kDesignedHeight);

    int y = safe.top() + CustomNavigationBar::kDesignedHeight + 4;
    const int cardWidth = w - 2 * kSideMargin;
    m_promptCard->setGeometry(kSideMargin, y, cardWidth, kPromptCardHeight);
    // Leaves a 16 left inset, the edit button, and 28 (14 beside the button on each side). A
    // 390-wide window gives a 358 card, 270 of text ending at 286, and the button at 300.
    const int textWidth = cardWidth - 16 - kPromptButtonSide - 28;
    m_promptCaptionLabel->setGeometry(16, 13, textWidth, 18);
    m_promptTextLabel->setGeometry(16, 33, textWidth, 24);
    // Elided again on every pass because the width can change. singleLine runs first, so a line
    // break cannot push the rest of the prompt out of the one visible line.
    m_promptTextLabel->setText(
        m_promptTextLabel->fontMetrics().elidedText(singleLine(promptText), Qt::ElideRight, textWidth));
    m_promptButton->setGeometry(cardWidth - 14 - kPromptButtonSide, (kPromptCardHeight - kPromptButtonSide) / 2,
                                kPromptButtonSide, kPromptButtonSide);
    y += kPromptCardHeight + kGap;

    // On a window shorter than the phones this screen was drawn for, the
    // picture gives up height (it is drawn to fit its cell) so the pager and
    // the actions below it stay whole.
    const int side = int(std::lround(resultSide()));
    // The height the bottom panel needs: 20+48+20+56+20 = 164, plus the bottom safe inset; with a
    // 34 inset that is 198.
    const int panelMinimumHeight = kPanelPadding + kPagerButtonSide + kPanelPadding + kActionHeight + kPanelPadding
        + safe.bottom();
    // The pictures take what is left, capped at resultSide(). With y at 200, an 844 window and a
    // 198 panel, 844-200-12-198 = 434 is capped to 358; a 600 window gets 190. The value is never
    // below 1.
    m_resultHeight = std::clamp(height() - y - kGap - panelMinimumHeight, 1, side);
    m_resultCollectionView->setGeometry(0, y, w, m_resultHeight);
    // The message shares the pager's rectangle, inset a further 16 on each side, so it appears in
    // the picture's place.
    m_resultMessageLabel->setGeometry(2 * kSideMargin, y, std::max(1, w - 4 * kSideMargin), m_resultHeight);
    y += m_resultHeight + kGap;

    // The panel runs from below the pager to the window's bottom edge, and its height never goes
    // below zero.
    m_shadowView->setGeometry(0, y, w, std::max(0, height() - y));
    const int panelWidth = m_shadowView->width();
    const int panelHeight = m_shadowView->height();

    // The actions sit at the bottom, within reach of the thumb; the pager
    // controls take the middle of what is left above them.
    const int actionsWidth = std::min(panelWidth - 2 * kPanelPadding, 560);
    const int actionWidth = (actionsWidth - kActionGap) / 2;
    const int actionsLeft = (panelWidth - actionsWidth) / 2;
    const int minimumActionsTop = kPanelPadding + kPagerButtonSide + kPanelPadding;
    // The row sits above the safe inset and padding, but never higher than the pager row needs.
    // For a 434 panel with a 34 inset the top is 434-34-20-56 = 324.
    const int actionsTop = std::max(minimumActionsTop, panelHeight - safe.bottom() - kPanelPadding - kActionHeight);
    m_regenerateButton->setGeometry(actionsLeft, actionsTop, actionWidth, kActionHeight);
    m_continueButton->setGeometry(actionsLeft + actionWidth + kActionGap, actionsTop, actionWidth, kActionHeight);

    // The pager is centred in the space above the actions ((324-48)/2 = 138), but at least 20 from
    // the panel's top.
    const int pagerTop = std::max(kPanelPadding, (actionsTop - kPagerButtonSide) / 2);
    m_indexLabel->setGeometry((panelWidth - 120) / 2, pagerTop, 120, kPagerButtonSide);
    // The 120-wide label is centred; each arrow sits 16 beyond one of its edges.
    m_previousButton->setGeometry(panelWidth / 2 - 60 - 16 - kPagerButtonSide, pagerTop, kPagerButtonSide,
                                  kPagerButtonSide);
    m_nextButton->setGeometry(panelWidth / 2 + 60 + 16, pagerTop, kPagerButtonSide, kPagerButtonSide);
}

void AIDrawRegenerateViewController::setupView()
{
    m_shadowView->setCornerRadius(kPanelCornerRadius);
    // Only the top corners are rounded because the panel meets the window's bottom edge.
    m_shadowView->setTopCornersOnly(true);
    // The label shows the prompt on one line (elided to the card when laid out).
    m_promptTextLabel->setText(singleLine(promptText));
    layoutViews();
    // The first picture is requested as soon as the screen has loaded.
    generateArt();
}

void AIDrawRegenerateViewController::didTapOnButtonPrompt()
{
    // Goes back one screen; nothing happens when this screen is not on a navigation stack.
    if (NavigationController* navigation = navigationController())
        navigation->popViewController(true);
}

void AIDrawRegenerateViewController::didTapOnButtonPrevious()
{
    if (selectedIndex > 0)
        selectResult(selectedIndex - 1);
}

void AIDrawRegenerateViewController::didTapOnButtonNext()
{
    // On an empty list the right side is -1, so the initial selectedIndex of 0 fails the test and
    // nothing happens.
    if (selectedIndex < rodaruArtArray.size() - 1)
        selectResult(selectedIndex + 1);
}

void AIDrawRegenerateViewController::didTapOnButtonRegenerate()
{
    generateArt();
}

void AIDrawRegenerateViewController::didTapOnButtonContinue()
{
    // selectedIndex starts at 0 while the list is still empty, so this returns until a picture has
    // arrived.
    if (selectedIndex < 0 || selectedIndex >= rodaruArtArray.size())
        return;
    commonNavigator().openCategoryDetailShow(nullptr, rodaruArtArray.at(selectedIndex), nullptr, this);
}

bool AIDrawRegenerateViewController::pressEnter()
{
    return pressIfShown(m_continueButton);
}

void AIDrawRegenerateViewController::generateArt()
{
    // Both callbacks below hide this loader again.
    Util::showLoader(kGeneratingStatus);
    // The prompt is copied now, so the history records what was actually sent even if promptText
    // changes before the answer.
    const QString prompt = promptText;
    // The QPointer becomes null when the screen is deleted, so the callbacks test it instead of
    // using this.
    QPointer<AIDrawRegenerateViewController> self(this);
    // The answer is bound to the application, not to this screen: a picture
    // that arrives after the screen has gone is still remembered in the
    // history, and the progress indicator still closes.
    APIManager::shared().request(
        APIEndpoint::textToImage(prompt), QCoreApplication::instance(),
        [self, prompt](const BaseResponse& response) { handleResponse(self, prompt, response); },
        [self](const APICallError& error) {
            // The loader and the banner are handled whether or not the screen still exists; only
            // its own state waits on self.
            Util::hideLoader();
            Util::showError(error.message);
            if (self)
                self->generationFailed(error.message, APIManager::isUnavailableHere(error));
        });
}

void AIDrawRegenerateViewController::generationFailed(const QString& message, bool unavailableHere)
{
    // Nothing in this file enables Regenerate again once it is switched off here.
    if (unavailableHere)
        setButtonEnabled(m_regenerateButton, false);
    // When pictures are already shown, the pager keeps them and only the banner reports the
    // failure.
    if (!rodaruArtArray.isEmpty())
        return;
    m_resultMessageLabel->setText(message);
    m_resultMessageLabel->show();
    // The label covers the pager's rectangle; raising it keeps it on top.
    m_resultMessageLabel->raise();
}

void AIDrawRegenerateViewController::handleResponse(const QPointer<AIDrawRegenerateViewController>& screen,
                                                    const QString& prompt, const BaseResponse& response)
{
    Util::hideLoader();
    // The answer counts as a failure when the success flag is false or no payload came back.
    if (!response.success || !response.data) {
        // The service's own explanation, when it gave one.
        const QString message = response.message.trimmed().isEmpty() ? kGenericFailure : response.message;
        Util::showError(message);
        if (screen)
            screen->generationFailed(message, false);
        return;
    }
    // The payload is copied into a shared model, so the pager and the next screen hold the same
    // object.
    auto model = std::make_shared<ArtGeneratorModel>(*response.data);
    // An answer without a web image address is treated like a failure: nothing is shown or saved.
    if (!model->imageUrl || !isWebImageAddress(*model->imageUrl)) {
        Util::showError(kGenericFailure);
        if (screen)
            screen->generationFailed(kGenericFailure, false);
        return;
    }
    // A live screen saves and shows the picture. Otherwise only the history record is written,
    // with the prompt captured when the request was sent.
    if (screen)
        screen->addGeneratedImage(model);
    else
        saveToHistory(*model, prompt);
}

void AIDrawRegenerateViewController::saveToHistory(const ArtGeneratorModel& model, const QString& prompt)
{
    // The record's id is the current time in whole seconds.
    const QString id = QString::number(MainQueue::now().toSecsSinceEpoch());
    const QString address = model.imageUrl.value_or(QString());
    DBManager& store = DBManager::shared();
    // The prompt is stored trimmed; a successful save needs no further step.
    if (store.saveArtImage(id, address, prompt.trimmed()))
        return;
    // The prompt stays off the console (the history is private); the
    // address goes without its user information and query.
    Console::log(
        QStringLiteral("The generated picture %1 (id %2) could not be saved to the history store %3; "
                       "%4 record(s) wait in memory and are written with the next picture or when Velumo quits.")
            .arg(QUrl(address).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), id, store.storePath())
            .arg(store.pendingCount()));
    // A short banner only; the details went to the console above.
    Util::showError(kHistorySaveFailure);
}

void AIDrawRegenerateViewController::addGeneratedImage(const ArtGeneratorModelPtr& model)
{
    // Saves with the screen's current promptText; the captured prompt in handleResponse is used
    // only when the screen is gone.
    saveToHistory(*model, promptText);
    // A picture now fills the pager, so the earlier failure message goes away.
    m_resultMessageLabel->hide();
    rodaruArtArray.append(model);
    // The new picture is selected: the third arrival gets index 2 and the label shows "3/3".
    selectResult(int(rodaruArtArray.size()) - 1);
    // The rate card would lie across a banner saying what became of this
    // picture: it comes once the banner has been read and gone. Banners are
    // shown from the main queue, so the wait begins there too, behind them.
    MainQueue::async(this, [this] { Banner::whenIdle(this, [this] { commonNavigator().showRateUs([] {}, this); }); });
}

void AIDrawRegenerateViewController::selectResult(int index)
{
    // Indexes outside the list are ignored, so callers need not check the range.
    if (index < 0 || index >= rodaruArtArray.size())
        return;
    selectedIndex = index;
    // All flags are cleared first, so exactly one result is marked as selected.
    for (const ArtGeneratorModelPtr& result : rodaruArtArray)
        result->isSelected = false;
    rodaruArtArray.at(index)->isSelected = true;

    // The data is reloaded before scrolling, so a just-appended item exists to scroll to.
    m_resultCollectionView->reloadData();
    m_resultCollectionView->scrollToItem(IndexPath::forItem(index), ScrollPosition::Center, true);

    const int count = int(rodaruArtArray.size());
    m_indexLabel->setText(QStringLiteral("%1/%2").arg(index + 1).arg(count));
    // Index 0 of 3 turns Previous off and Next on; index 2 of 3 does the reverse.
    setButtonEnabled(m_previousButton, index + 1 > 1);
    setButtonEnabled(m_nextButton, index + 1 < count);
    // Any valid selection gives Continue a picture to open.
    setButtonEnabled(m_continueButton, true);
}

void AIDrawRegenerateViewController::setButtonEnabled(AIDrawButton* button, bool enabled)
{
    button->setEnabled(enabled);
    // A disabled button is also dimmed to half opacity, so its state can be seen.
    button->setAlpha(enabled ? kEnabledAlpha : kDisabledAlpha);
}

int AIDrawRegenerateViewController::numberOfItemsInSection(CollectionView*, int)
{
    return int(rodaruArtArray.size());
}

CollectionViewCell* AIDrawRegenerateViewController::cellForItemAt(CollectionView* collectionView,
                                                                  const IndexPath& indexPath)
{
    auto* cell = dequeueCell<DrawingCategoryDetailCollectionViewCell>(collectionView, indexPath);
    // When no cell of the expected type can be dequeued, a plain empty cell is returned, so the
    // view still gets one.
    if (!cell)
        return new CollectionViewCell;
    // An out-of-range index leaves the dequeued cell unconfigured.
    if (indexPath.item >= 0 && indexPath.item < rodaruArtArray.size())
        cell->configureArtImage(rodaruArtArray.at(indexPath.item));
    return cell;
}

std::optional<QSizeF> AIDrawRegenerateViewController::sizeForItemAt(CollectionView*, FlowLayout*, const IndexPath&)
{
    const double side = resultSide();
    // The width is always resultSide(); the height shrinks to the laid-out picture height on short
    // windows. Before the first layout (0) the result is square.
    return QSizeF(side, m_resultHeight > 0 ? std::min<double>(side, m_resultHeight) : side);
}

void AIDrawRegenerateViewController::scrollViewDidEndDecelerating(KineticScrollArea* scrollView)
{
    // Only the pager's end of scrolling matters here; any other scroll area is ignored.
    auto* collectionView = qobject_cast<CollectionView*>(scrollView);
    if (!collectionView)
        return;
    const QSizeF size = collectionView->bounds().size();
    // The centre of the visible area in content coordinates; the item under it is the page the
    // swipe settled on.
    const QPointF center = collectionView->contentOffset() + QPointF(size.width() / 2.0, size.height() / 2.0);
    const std::optional<IndexPath> indexPath = collectionView->indexPathForItemAt(center);
    if (!indexPath)
        return;
    Console::log(QStringLiteral("IndexPath : : [%1, %2]").arg(indexPath->section).arg(indexPath->item));
    // selectResult then updates the label, the buttons and the flags for the settled page, and
    // re-centres it.
    selectedIndex = indexPath->item;
    selectResult(indexPath->item);
}
