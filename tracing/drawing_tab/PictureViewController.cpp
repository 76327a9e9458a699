/*
 * Shows the drawing catalogue: a horizontal strip of category chips above a table with one row per
 * category, and each row holds a title, a "See All" button and a strip of thumbnails.
 * categoryArray feeds both lists, and each change to it is followed by redrawLists and usually a
 * scroll back to the start. The catalogue comes from the cloud when the stored refresh date is
 * missing or past. Otherwise it is decoded from the cache one category per main-queue turn,
 * starting after the page's first paint. A chip or "See All" marks one category selected and opens
 * the category detail screen. A thumbnail marks one drawing selected and opens its preview, and
 * the header card climbs to the tab frame to switch to the AI tab.
 */
#include "tracing/drawing_tab/PictureViewController.h"

#include <QEvent>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "components/base/ViewExtensions.h"
#include "components/pictures/DrawingCategoryDetailCollectionViewCell.h"
#include "core/CommonNavigator.h"
#include "core/DefaultsKey.h"
#include "core/FirebaseManager.h"
#include "core/Util.h"
#include "platform/base/Assets.h"
#include "platform/base/Console.h"
#include "platform/base/Device.h"
#include "platform/base/MainQueue.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Storyboard.h"
#include "tracing/drawing_tab/DrawingCategoryCollectionViewCell.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"

namespace {

// Row cell.
constexpr int kRowSideMargin = 16;
constexpr int kRowTitleTop = 16;
constexpr int kRowTitleHeight = 26;
constexpr int kRowStripGap = 10;
constexpr double kStripSpacing = 12;
constexpr double kRowTitleFontSize = 18;
constexpr double kSeeAllFontSize = 14;

// Page.
constexpr int kChipStripTop = 14;
constexpr int kChipHeight = 32;
constexpr int kChipStripBottomGap = 6;
constexpr double kChipSpacing = 8;
constexpr int kSideMargin = 16;

// The AI shortcut card in the table header.
constexpr int kHeaderHeight = 146;
constexpr int kCardTop = 12;
constexpr int kCardHeight = 126;
constexpr double kCardRadius = 22;
constexpr int kCardPadding = 18;
constexpr int kCardButtonHeight = 38;
constexpr double kCardTitleFontSize = 20;
constexpr double kCardBodyFontSize = 14;

// The tab frame the shortcut switches, four parents up: the drawing tab's page
// container, the drawing tab, the tab frame's page container, the tab frame.
constexpr int kParentsToTabFrame = 4;
const char* const kTabFrameClassName = "CustomTabBarViewController";

// The cached categories in their display order, "Simple Drawings" first.
const QStringList& cacheOrder()
{
    // For these titles this is the order the cloud path ends with: titles sorted, then "Simple
    // Drawings" moved to the front.
    static const QStringList order{
        QStringLiteral("Simple Drawings"), QStringLiteral("Animals"),  QStringLiteral("Anime Characters"),
        QStringLiteral("Buildings"),       QStringLiteral("Colorful"), QStringLiteral("Doodles"),
        QStringLiteral("Face Objects"),    QStringLiteral("Flowers"),  QStringLiteral("Tattoo"),
    };
    return order;
}

// Builds a single horizontal line of items, with the spacing used both ways and insets on the left
// and right only.
FlowLayout* stripLayout(double spacing, double sideInset)
{
    auto* layout = new FlowLayout;
    layout->setScrollDirection(FlowLayout::ScrollDirection::Horizontal);
    layout->setMinimumLineSpacing(spacing);
    layout->setMinimumInteritemSpacing(spacing);
    layout->setSectionInset(QMarginsF(sideInset, 0, sideInset, 0));
    return layout;
}

} // namespace

// ---------------------------------------------------------------------------
// Row cell

DrawingCategoryListingTableViewCell::DrawingCategoryListingTableViewCell(QWidget* parent)
    : TableViewCell(parent)
{
    m_categoryTitleLabel = new QLabel(contentView());
    m_categoryTitleLabel->setObjectName(QStringLiteral("categoryTitleLabel"));
    m_categoryTitleLabel->setFont(Assets::font(QStringLiteral("Inter-Bold"), kRowTitleFontSize));
    setLabelColor(m_categoryTitleLabel, Assets::color(QStringLiteral("DarkPurple")));

    m_seeAllButton = new DrawingTabButton(DrawingTabButton::Look::Plain, contentView());
    m_seeAllButton->setObjectName(QStringLiteral("seeAllButton"));
    m_seeAllButton->setText(QStringLiteral("See All"));
    m_seeAllButton->setTitleFont(QStringLiteral("Inter-Semibold"), kSeeAllFontSize);
    m_seeAllButton->setIconName(QStringLiteral("ArrowRight"), true);
    connect(m_seeAllButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonSeeAll(); });

    m_categoryCollectionView = new CollectionView(stripLayout(kStripSpacing, kRowSideMargin), contentView());
    m_categoryCollectionView->setObjectName(QStringLiteral("categoryCollectionView"));
    m_categoryCollectionView->setShowsHorizontalScrollIndicator(false);
    m_categoryCollectionView->setShowsVerticalScrollIndicator(false);
}

QAbstractButton* DrawingCategoryListingTableViewCell::seeAllButton() const
{
    return m_seeAllButton;
}

// Cells are reused, so the data source is set again, the strip reloaded and its scroll reset;
// otherwise a row could keep the previous category's offset. A null category gives an empty title
// and no items.
void DrawingCategoryListingTableViewCell::configureCategory(const CategoryModelPtr& category)
{
    categoryModel = category;
    m_categoryTitleLabel->setText(category ? category->title : QString());
    m_categoryCollectionView->setDataSource(this);
    m_categoryCollectionView->setDelegate(this);
    m_categoryCollectionView->reloadData();
    m_categoryCollectionView->setContentOffset(QPointF(0, 0));
}

void DrawingCategoryListingTableViewCell::didTapOnButtonSeeAll()
{
    if (seeAllBlock)
        seeAllBlock();
}

int DrawingCategoryListingTableViewCell::numberOfItemsInSection(CollectionView*, int)
{
    if (!categoryModel)
        return 0;
    // The row strip shows at most a device-dependent number of drawings; "See All" opens the full
    // category.
    const int limit = Device::current().isTablet() ? kTabletStripLimit : kPhoneStripLimit;
    return std::min(int(categoryModel->drawingArray.size()), limit);
}

CollectionViewCell* DrawingCategoryListingTableViewCell::cellForItemAt(CollectionView* collectionView,
                                                                       const IndexPath& indexPath)
{
    auto* cell = dequeueCell<DrawingCategoryDetailCollectionViewCell>(collectionView, indexPath);
    // Past the end or without a model, the dequeued cell is returned unconfigured.
    if (!cell || !categoryModel || indexPath.item >= categoryModel->drawingArray.size())
        return cell;
    cell->configureDrawing(categoryModel->drawingArray.at(indexPath.item));
    return cell;
}

std::optional<QSizeF> DrawingCategoryListingTableViewCell::sizeForItemAt(CollectionView*, FlowLayout*, const IndexPath&)
{
    return QSizeF(kThumbnailSide, kThumbnailSide);
}

void DrawingCategoryListingTableViewCell::didSelectItemAt(CollectionView*, const IndexPath& indexPath)
{
    if (!categoryModel || indexPath.item >= categoryModel->drawingArray.size())
        return;
    // Clearing every flag first leaves exactly one drawing selected, which
    // PictureContinue::selectedDrawing then finds.
    for (const DrawingModelPtr& drawing : categoryModel->drawingArray)
        drawing->isSelected = false;
    categoryModel->drawingArray.at(indexPath.item)->isSelected = true;
    // The screen showing this row opens the preview.
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto* screen = qobject_cast<ViewController*>(widget)) {
            commonNavigator().openCategoryDetailShow(categoryModel, nullptr, nullptr, screen);
            return;
        }
    }
}

void DrawingCategoryListingTableViewCell::resizeEvent(QResizeEvent* event)
{
    TableViewCell::resizeEvent(event);
    const int w = contentView()->width();
    const QSize seeAll = m_seeAllButton->sizeHint();
    // "See All" is right-aligned at its preferred width, and the title takes what is left. With w
    // 390 and a hint 80 wide, the button is at x 294 and the title is 294 − 32 = 262 wide.
    m_seeAllButton->setGeometry(w - kRowSideMargin - seeAll.width(), kRowTitleTop, seeAll.width(), kRowTitleHeight);
    m_categoryTitleLabel->setGeometry(kRowSideMargin, kRowTitleTop,
                                      std::max(0, m_seeAllButton->x() - 2 * kRowSideMargin), kRowTitleHeight);
    const int stripTop = kRowTitleTop + kRowTitleHeight + kRowStripGap;
    // The strip starts at 16 + 26 + 10 = 52 and is one thumbnail tall.
    m_categoryCollectionView->setGeometry(0, stripTop, w, int(kThumbnailSide));
}

// ---------------------------------------------------------------------------
// Catalogue page

PictureViewController::PictureViewController(QWidget* parent)
    : BaseViewController(parent)
{
    setObjectName(QStringLiteral("PictureViewController"));
}

PictureViewController::~PictureViewController()
{
    // Answers for a page that is gone are dropped, so nothing else would
    // take the progress indicator away.
    if (m_pendingCloudReads > 0)
        Util::hideLoader();
}

void PictureViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    buildInterface();
    setupView();
}

void PictureViewController::buildInterface()
{
    setBackgroundColor(Assets::color(QStringLiteral("Color50")));

    m_categoryCollectionView = new CollectionView(stripLayout(kChipSpacing, kSideMargin), this);
    m_categoryCollectionView->setObjectName(QStringLiteral("categoryCollectionView"));
    m_categoryCollectionView->setShowsHorizontalScrollIndicator(false);
    m_categoryCollectionView->setShowsVerticalScrollIndicator(false);
    m_categoryCollectionView->setDataSource(this);
    m_categoryCollectionView->setDelegate(this);

    m_categoryTableView = new TableView(this);
    m_categoryTableView->setObjectName(QStringLiteral("categoryTableView"));
    m_categoryTableView->setShowsVerticalScrollIndicator(false);
    m_categoryTableView->setDataSource(this);
    m_categoryTableView->setDelegate(this);

    // The header: a card that leads to the AI tab.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("categoryTableHeaderView"));
    header->setFixedHeight(kHeaderHeight);
    auto* card = new QWidget(header);
    card->setObjectName(QStringLiteral("aiShortcutCard"));
    setFixRadius(card, kCardRadius);
    setViewBackgroundColor(card, Assets::color(QStringLiteral("LightPurple")));
    auto* title = new QLabel(QStringLiteral("Draw anything with AI"), card);
    title->setObjectName(QStringLiteral("aiShortcutTitleLabel"));
    title->setFont(Assets::font(QStringLiteral("Inter-Bold"), kCardTitleFontSize));
    setLabelColor(title, Qt::white);
    auto* body = new QLabel(QStringLiteral("Describe an idea, get a picture, trace it on paper."), card);
    body->setObjectName(QStringLiteral("aiShortcutBodyLabel"));
    body->setWordWrap(true);
    body->setFont(Assets::font(QStringLiteral("Inter-Regular"), kCardBodyFontSize));
    setLabelColor(body, QColor(255, 255, 255, 225));
    m_openAITabButton = new DrawingTabButton(DrawingTabButton::Look::Filled, card);
    m_openAITabButton->setObjectName(QStringLiteral("openAITabButton"));
    m_openAITabButton->setText(QStringLiteral("Try AI Draw"));
    m_openAITabButton->setFillColor(Qt::white);
    m_openAITabButton->setTitleColor(Assets::color(QStringLiteral("LightPurple")));
    m_openAITabButton->setIconName(QStringLiteral("TabAIDraw"));
    m_openAITabButton->setTitleFont(QStringLiteral("Inter-Semibold"), 15);
    connect(m_openAITabButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonOpenAITab(); });
    m_categoryTableHeaderView = header;

    // The card's contents follow the header's width.
    class HeaderLayout : public QObject {
    public:
        HeaderLayout(QWidget* header, QWidget* card, QLabel* title, QLabel* body, QWidget* button)
            : QObject(header)
            , m_card(card)
            , m_title(title)
            , m_body(body)
            , m_button(button)
        {
            header->installEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Resize) {
                auto* header = static_cast<QWidget*>(watched);
                // For a header 390 wide, the card is 358 wide and its contents are 358 − 36 = 322
                // wide.
                const int w = header->width() - 2 * kSideMargin;
                m_card->setGeometry(kSideMargin, kCardTop, w, kCardHeight);
                const int inner = w - 2 * kCardPadding;
                m_title->setGeometry(kCardPadding, kCardPadding - 2, inner, 26);
                m_body->setGeometry(kCardPadding, kCardPadding + 26, inner, 20);
                const QSize hint = m_button->sizeHint();
                // The button sits on the card's bottom padding: 126 − 18 − 38 = 70 from the card's
                // top, at its preferred width.
                m_button->setGeometry(kCardPadding, kCardHeight - kCardPadding - kCardButtonHeight, hint.width(),
                                      kCardButtonHeight);
            }
            return false;
        }

    private:
        QWidget* m_card;
        QLabel* m_title;
        QLabel* m_body;
        QWidget* m_button;
    };
    new HeaderLayout(header, card, title, body, m_openAITabButton);

    layoutInterface();
}

void PictureViewController::layoutInterface()
{
    // Returns until buildInterface has made the views.
    if (!m_categoryCollectionView)
        return;
    const int w = width();
    m_categoryCollectionView->setGeometry(0, kChipStripTop, w, kChipHeight);
    const int tableTop = kChipStripTop + kChipHeight + kChipStripBottomGap;
    const int tableHeight = std::max(0, height() - tableTop);
    // On a short window the AI card and a whole row of drawings do not both
    // fit above the tab bar (which covers the footer's height): the drawings
    // come first, and the AI tab stays one tap away in the bar. The table
    // reads its header's height again with its new size.
    const bool roomForCard = tableHeight - kTableFooterHeight
        >= kHeaderHeight + DrawingCategoryListingTableViewCell::kRowHeight;
    if (m_categoryTableHeaderView)
        m_categoryTableHeaderView->setFixedHeight(roomForCard ? kHeaderHeight : 0);
    // The table fills everything under the chip strip, which starts 14 + 32 + 6 = 52 from the top.
    m_categoryTableView->setGeometry(0, tableTop, w, tableHeight);
}

void PictureViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutInterface();
}

void PictureViewController::setupView()
{
    m_categoryTableView->setTableHeaderView(m_categoryTableHeaderView);
    auto* footer = new QWidget;
    footer->setFixedHeight(int(kTableFooterHeight));
    m_categoryTableView->setTableFooterView(footer);

    // A missing or past refresh date fetches from the cloud; a future date decodes the cache once
    // the page has painted.
    const std::optional<QDateTime> refreshDate = UserDefaultsData::getDate(DefaultsKey::KLOCALDATASTOREDATE);
    if (!refreshDate || *refreshDate < MainQueue::now())
        loadCatalogueFromCloud();
    else
        loadCatalogueFromCacheOnceShown();
}

void PictureViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Each time the page appears, the category flags are cleared; drawing flags are left as they
    // are.
    for (const CategoryModelPtr& category : categoryArray)
        category->isSelected = false;
    scrollListsToStart();
}

// The refresh date moves 15 days ahead only once the cloud has brought a
// category: a refresh whose reads all fail is tried again the next time the
// page is made instead of leaving the catalogue empty for 15 days.
void PictureViewController::storeRefreshDate()
{
    // The next refresh becomes due kRefreshIntervalDays from now.
    UserDefaults::standard().setObject(MainQueue::now().addDays(kRefreshIntervalDays),
                                       keyText(DefaultsKey::KLOCALDATASTOREDATE));
}

void PictureViewController::loadCatalogueFromCloud()
{
    Util::showLoader();
    FirebaseManager& firebase = FirebaseManager::shared();
    const QPointer<PictureViewController> weakSelf(this);
    // Answers reach the page only while it exists; later answers are dropped, which is why the
    // destructor hides the loader.
    auto answer = [weakSelf](CategoryModelPtr category) {
        if (weakSelf)
            weakSelf->cloudReadAnswered(category);
    };
    // The by-reference captures are only used in the loop below, while answer and firebase are
    // still in scope.
    const std::function<void(FirebaseManager&)> reads[] = {
        [&](FirebaseManager& f) { f.fetchAnimals(answer); },
        [&](FirebaseManager& f) { f.fetchAnimeCharacters(answer); },
        [&](FirebaseManager& f) { f.fetchBuildings(answer); },
        [&](FirebaseManager& f) { f.fetchColorful(answer); },
        [&](FirebaseManager& f) { f.fetchDoodles(answer); },
        [&](FirebaseManager& f) { f.fetchFaceObjects(answer); },
        [&](FirebaseManager& f) { f.fetchFlowers(answer); },
        [&](FirebaseManager& f) { f.fetchSimpleDrawings(answer); },
        [&](FirebaseManager& f) { f.fetchTattoo(answer); },
    };
    // The count is raised before any read starts, so an answer that comes back at once cannot
    // bring it to zero while other reads have not yet been issued.
    m_pendingCloudReads += int(std::size(reads));
    for (const auto& read : reads)
        read(firebase);

    // Only refreshes the AI tab's cache.
    firebase.fetchAIDrawCategories([](QList<AIDrawCategoryModelPtr>) { Console::log(kAICategoriesFetchedLine); });
}

void PictureViewController::cloudReadAnswered(const CategoryModelPtr& category)
{
    // Clamped so an extra answer cannot push the count below zero.
    m_pendingCloudReads = std::max(0, m_pendingCloudReads - 1);
    if (category) {
        // Only the first category brought back stores the date; later ones just append.
        if (!m_cloudBroughtCategory)
            storeRefreshDate();
        m_cloudBroughtCategory = true;
        categoryArray.append(category);
    }
    // Every answer redraws, so categories appear as they arrive.
    refreshCatalogue();

    if (m_pendingCloudReads > 0)
        return;
    // Every read has answered: the indicator goes whatever came back.
    Util::hideLoader();
    if (!m_cloudBroughtCategory) {
        // Show what an earlier refresh left in the cache, as far as it holds
        // drawings (the failed reads did not touch it).
        loadCatalogueFromCache();
        // Cached categories with no drawings would be empty rows, so they are dropped before the
        // lists redraw.
        categoryArray.removeIf([](const CategoryModelPtr& category) { return category->drawingArray.isEmpty(); });
        redrawLists();
        Util::showError(kNothingLoadedMessage);
    }
}

void PictureViewController::refreshCatalogue()
{
    // The loader goes away as soon as one category is showing, even with reads still pending.
    if (!categoryArray.isEmpty())
        Util::hideLoader();
    // A stable sort by title. "Simple Drawings" is moved to the front on a later main-queue turn.
    std::stable_sort(categoryArray.begin(), categoryArray.end(),
                     [](const CategoryModelPtr& a, const CategoryModelPtr& b) { return a->title < b->title; });
    redrawLists();
    scrollListsToStart();
    MainQueue::async(this, [this] { moveSimpleDrawingsFirst(); });
}

void PictureViewController::moveSimpleDrawingsFirst()
{
    const auto it = std::find_if(categoryArray.begin(), categoryArray.end(), [](const CategoryModelPtr& category) {
        // The first title containing the text, ignoring case, goes to index 0. Without a match the
        // order stays alphabetical.
        return category->title.contains(kSimpleDrawingsTitle, Qt::CaseInsensitive);
    });
    if (it == categoryArray.end())
        return;
    const qsizetype index = it - categoryArray.begin();
    // The move is wrapped in an update block, and the full reload then makes both lists agree with
    // the new order.
    m_categoryTableView->beginUpdates();
    categoryArray.move(index, 0);
    m_categoryTableView->endUpdates();
    redrawLists();
    scrollListsToStart();
}

// Starts the cache load only after the page has painted once; the flag lets loadCatalogueFromCache
// cancel it.
void PictureViewController::loadCatalogueFromCacheOnceShown()
{
    categoryArray.clear();
    m_cacheToDecode.clear();
    m_waitingForFirstPaint = true;
    // Watches the page's first paint, then leaves.
    class FirstPaint : public QObject {
    public:
        FirstPaint(PictureViewController* page)
            : QObject(page)
            , m_page(page)
        {
            page->installEventFilter(this);
        }
        // Acts on the first paint only: it removes itself, deletes itself later, and returns false
        // so that paint still happens.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::Paint)
                return false;
            m_page->removeEventFilter(this);
            PictureViewController* page = m_page;
            // The paint under way ends, and reaches the screen, first.
            MainQueue::async(page, [page] {
                // loadCatalogueFromCache clears this flag, so a staged decode that it has replaced
                // does not start.
                if (!page->m_waitingForFirstPaint)
                    return;
                page->m_waitingForFirstPaint = false;
                page->m_cacheToDecode = cacheOrder();
                page->decodeNextCachedCategory();
            });
            deleteLater();
            return false;
        }

    private:
        PictureViewController* m_page;
    };
    new FirstPaint(this);
}

// Decodes one title per call and redraws after each category found. The rest is queued for a later
// turn, so the lists fill gradually and other events run in between.
void PictureViewController::decodeNextCachedCategory()
{
    if (m_cacheToDecode.isEmpty())
        return;
    const QString title = m_cacheToDecode.takeFirst();
    // A title with no matching collection, or with nothing cached, adds nothing.
    for (const FirebaseManager::Collection& collection : FirebaseManager::drawingCollections()) {
        if (collection.name != title)
            continue;
        if (CategoryModelPtr category = FirebaseManager::cachedCategory(collection)) {
            categoryArray.append(category);
            redrawLists();
        }
    }
    if (!m_cacheToDecode.isEmpty()) {
        MainQueue::async(this, [this] { decodeNextCachedCategory(); });
        return;
    }
    // After the last title the lists redraw and scroll to the start, then do it again after
    // kCacheRedrawDelay.
    redrawLists();
    scrollListsToStart();
    MainQueue::asyncAfter(kCacheRedrawDelay, this, [this] {
        redrawLists();
        scrollListsToStart();
    });
}

// The synchronous form: it drops any staged decode and reads every cached category in display
// order at once.
void PictureViewController::loadCatalogueFromCache()
{
    m_cacheToDecode.clear();
    m_waitingForFirstPaint = false;
    categoryArray.clear();
    for (const QString& title : cacheOrder()) {
        for (const FirebaseManager::Collection& collection : FirebaseManager::drawingCollections()) {
            if (collection.name != title)
                continue;
            if (CategoryModelPtr category = FirebaseManager::cachedCategory(collection))
                categoryArray.append(category);
        }
    }
    redrawLists();
    scrollListsToStart();
    MainQueue::asyncAfter(kCacheRedrawDelay, this, [this] {
        redrawLists();
        scrollListsToStart();
    });
}

// Either list may not exist yet, so each one is reloaded only if it exists.
void PictureViewController::redrawLists()
{
    if (m_categoryCollectionView)
        m_categoryCollectionView->reloadData();
    if (m_categoryTableView)
        m_categoryTableView->reloadData();
}

void PictureViewController::scrollListsToStart()
{
    if (m_categoryCollectionView)
        m_categoryCollectionView->setContentOffset(QPointF(0, 0), true);
    if (m_categoryTableView)
        m_categoryTableView->setContentOffset(QPointF(0, 0), true);
}

// Climbs four parents, stopping early on a null parent. It acts only when the class name matches,
// and an empty handler means nothing happens.
void PictureViewController::didTapOnButtonOpenAITab()
{
    ViewController* frame = this;
    for (int step = 0; step < kParentsToTabFrame && frame; ++step)
        frame = frame->parentViewController();
    if (!frame || Storyboard::plainClassName(frame) != QLatin1String(kTabFrameClassName))
        return;
    if (const OpenAITabHandler& handler = openAITabHandler())
        handler(frame);
}

// Out-of-range indices are ignored. Exactly one category is flagged, and the whole array goes to
// the detail screen.
void PictureViewController::openCategory(int index)
{
    if (index < 0 || index >= categoryArray.size())
        return;
    for (const CategoryModelPtr& category : categoryArray)
        category->isSelected = false;
    categoryArray.at(index)->isSelected = true;
    commonNavigator().openCategoryDetail(categoryArray, this);
}

int PictureViewController::numberOfItemsInSection(CollectionView*, int)
{
    return int(categoryArray.size());
}

CollectionViewCell* PictureViewController::cellForItemAt(CollectionView* collectionView, const IndexPath& indexPath)
{
    auto* cell = dequeueCell<DrawingCategoryCollectionViewCell>(collectionView, indexPath);
    if (cell && indexPath.item < categoryArray.size())
        cell->configureCategory(categoryArray.at(indexPath.item));
    return cell;
}

std::optional<QSizeF> PictureViewController::sizeForItemAt(CollectionView*, FlowLayout*, const IndexPath& indexPath)
{
    // An out-of-range item gets an empty size instead of reading past the array.
    if (indexPath.item >= categoryArray.size())
        return QSizeF();
    return DrawingCategoryCollectionViewCell::chipSize(categoryArray.at(indexPath.item)->title);
}

void PictureViewController::didSelectItemAt(CollectionView*, const IndexPath& indexPath)
{
    openCategory(indexPath.item);
}

int PictureViewController::numberOfRowsInSection(TableView*, int)
{
    return int(categoryArray.size());
}

TableViewCell* PictureViewController::cellForRowAt(TableView* tableView, const IndexPath& indexPath)
{
    auto* cell = dequeueCell<DrawingCategoryListingTableViewCell>(tableView);
    if (!cell || indexPath.row() >= categoryArray.size())
        return cell;
    cell->configureCategory(categoryArray.at(indexPath.row()));
    const QPointer<PictureViewController> weakSelf(this);
    const int row = indexPath.row();
    // The block captures the row index as it was when the cell was configured; each reload
    // configures cells again, so the index follows a reorder.
    cell->seeAllBlock = [weakSelf, row] {
        if (weakSelf)
            weakSelf->openCategory(row);
    };
    return cell;
}

// Every row has the same fixed height, which layoutInterface also uses to decide whether the AI
// card fits.
std::optional<double> PictureViewController::heightForRowAt(TableView*, const IndexPath&)
{
    return DrawingCategoryListingTableViewCell::kRowHeight;
}
