#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "components/base/BaseViewController.h"
#include "core/Models.h"
#include "platform/lists/CollectionView.h"
#include "platform/lists/TableView.h"

#include "tracing/drawing_tab/DrawingTabScreens.h"

// One catalogue row: the category's title, its see-all button and a strip
// of its first drawings (5 on a phone, 8 on a tablet).
class DrawingCategoryListingTableViewCell : public TableViewCell,
                                            public CollectionViewDataSource,
                                            public CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DrawingCategoryListingTableViewCell(QWidget* parent = nullptr);

    QLabel* categoryTitleLabel() const { return m_categoryTitleLabel; }
    QAbstractButton* seeAllButton() const;
    CollectionView* categoryCollectionView() const { return m_categoryCollectionView; }

    CategoryModelPtr categoryModel;
    // Run by the see-all button; holds its screen weakly.
    std::function<void()> seeAllBlock;

    void configureCategory(const CategoryModelPtr& category);
    void didTapOnButtonSeeAll();

    static constexpr int kPhoneStripLimit = 5;
    static constexpr int kTabletStripLimit = 8;
    static constexpr double kThumbnailSide = 135;
    // Title line, strip and the gaps around them.
    static constexpr double kRowHeight = 16 + 26 + 10 + kThumbnailSide + 14;

    // Strip.
    int numberOfItemsInSection(CollectionView* collectionView, int section) override;
    CollectionViewCell* cellForItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;
    std::optional<QSizeF> sizeForItemAt(CollectionView* collectionView, FlowLayout* layout,
                                        const IndexPath& indexPath) override;
    void didSelectItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QLabel> m_categoryTitleLabel;
    QPointer<DrawingTabButton> m_seeAllButton;
    QPointer<CollectionView> m_categoryCollectionView;
};

// The catalogue page of the drawing tab: category chips over a table of
// category rows. Each time it is made it either refreshes the catalogue from
// the cloud (no refresh date yet, or the date has passed) or rebuilds it from
// the cached documents.
class PictureViewController : public BaseViewController,
                              public CollectionViewDataSource,
                              public CollectionViewDelegateFlowLayout,
                              public TableViewDataSource,
                              public TableViewDelegate {
    Q_OBJECT
public:
    explicit PictureViewController(QWidget* parent = nullptr);
    ~PictureViewController() override;

    // Outlets; null until the view has loaded (reading them never loads it).
    CollectionView* categoryCollectionView() const { return m_categoryCollectionView; }
    QWidget* categoryTableHeaderView() const { return m_categoryTableHeaderView; }
    TableView* categoryTableView() const { return m_categoryTableView; }

    // The catalogue, shared with the screens it opens (selection travels in
    // the models' isSelected flags).
    QList<CategoryModelPtr> categoryArray;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    virtual void setupView();
    virtual void didTapOnButtonOpenAITab();

    void loadCatalogueFromCloud();
    void refreshCatalogue();
    void moveSimpleDrawingsFirst();
    // Rebuilds every cached category at once.
    void loadCatalogueFromCache();
    // The same, one category per turn of the main queue, starting once the
    // page has been painted: decoding the cache never holds the first frame.
    void loadCatalogueFromCacheOnceShown();
    // Cached categories still waiting to be decoded.
    bool isDecodingCache() const { return !m_cacheToDecode.isEmpty() || m_waitingForFirstPaint; }

    // Scrolls the chips and the rows back to their start (animated).
    void scrollListsToStart();

    // Cloud reads still unanswered (0 when none is under way).
    int pendingCloudReads() const { return m_pendingCloudReads; }

    static constexpr int kRefreshIntervalDays = 15;
    static constexpr double kCacheRedrawDelay = 1.0;
    static constexpr double kTableFooterHeight = 25;
    static inline const QString kSimpleDrawingsTitle = QStringLiteral("Simple Drawings");
    static inline const QString kAICategoriesFetchedLine = QStringLiteral("AI Draw Category Fetched Successfully");
    static inline const QString kNothingLoadedMessage = QStringLiteral("Something went wrong. Please try again later.");

    // Chip strip.
    int numberOfItemsInSection(CollectionView* collectionView, int section) override;
    CollectionViewCell* cellForItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;
    std::optional<QSizeF> sizeForItemAt(CollectionView* collectionView, FlowLayout* layout,
                                        const IndexPath& indexPath) override;
    void didSelectItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;

    // Rows.
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAt(TableView* tableView, const IndexPath& indexPath) override;
    std::optional<double> heightForRowAt(TableView* tableView, const IndexPath& indexPath) override;

private:
    void buildInterface();
    void layoutInterface();
    void openCategory(int index);
    void redrawLists();
    void cloudReadAnswered(const CategoryModelPtr& category);
    void storeRefreshDate();
    void decodeNextCachedCategory();

    QPointer<CollectionView> m_categoryCollectionView;
    QPointer<QWidget> m_categoryTableHeaderView;
    QPointer<TableView> m_categoryTableView;
    QPointer<DrawingTabButton> m_openAITabButton;

    int m_pendingCloudReads = 0;
    bool m_cloudBroughtCategory = false;
    QStringList m_cacheToDecode; // titles, in the order they are shown
    bool m_waitingForFirstPaint = false;
};
