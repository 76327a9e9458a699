#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "ai_drawing/AIDrawWidgets.h"
#include "components/base/BaseViewController.h"
#include "components/base/CustomNavigationBar.h"
#include "core/history_store/RodaruArtDatabaseModel.h"
#include "platform/lists/CollectionView.h"

// Every image generated on this device, newest first, as a grid of cards
// (picture, prompt, date and time). A card opens the picture preview; each
// card can be deleted, or the whole history cleared, after a confirmation.
class AIDrawHistoryViewController : public BaseViewController,
                                    public CollectionViewDelegateFlowLayout,
                                    public CollectionViewDataSource {
    Q_OBJECT
public:
    // Reads the records from the history store.
    explicit AIDrawHistoryViewController(QWidget* parent = nullptr);
    ~AIDrawHistoryViewController() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Outlets.
    CustomNavigationBar* customNavigationBar() const { return m_customNavigationBar; }
    AIDrawCardView* shadowView() const { return m_shadowView; }
    CollectionView* historyCollectionView() const { return m_historyCollectionView; }
    AIDrawButton* clearAllHistoryButton() const { return m_clearAllHistoryButton; }

    // The records shown, newest first.
    QList<RodaruArtDatabaseModelPtr> rodaruArtDatabaseArray;

    void didTapOnButtonClearAllHistory();
    // Reads the store again and brings the grid, the clear-all button and the
    // empty state up to date.
    void reloadHistory();

    // Grid.
    int numberOfItemsInSection(CollectionView* collectionView, int section) override;
    CollectionViewCell* cellForItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;
    std::optional<QSizeF> sizeForItemAt(CollectionView* collectionView, FlowLayout* layout,
                                        const IndexPath& indexPath) override;
    void didSelectItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;

    // The card size for the current device (height 1.5 times the width).
    static QSizeF itemSize();

    static constexpr double kPanelCornerRadius = 25;
    static constexpr double kEmptyViewHeight = 150;
    static inline const QString kTitle = QStringLiteral("History");
    static inline const QString kClearAllTitle = QStringLiteral("Clear All");
    static inline const QString kEmptyMessage = QStringLiteral("No Data Found.");
    // Shown instead when the history store could not be read.
    static inline const QString kReadFailedMessage = QStringLiteral(
        "Your history could not be read. Please try again later.");
    static inline const QString kClearAllAlertTitle = QStringLiteral("Clear All History");
    static inline const QString kClearAllAlertDescription = QStringLiteral(
        "Are you sure you want to clear all your history?");
    static inline const QString kDeleteButtonName = QStringLiteral("Delete");
    static inline const QString kCancelButtonName = QStringLiteral("Cancel");
    static inline const QString kClearedMessage = QStringLiteral("All history deleted successfully.");
    // How many of the listed entries are still stored, of how many.
    static inline const QString kClearFailedMessage = QStringLiteral(
        "%1 of %2 history entries could not be deleted. Please try again later.");

private:
    void buildViews();
    void layoutViews();
    void clearAllHistory();
    // Reads the store; remembers whether it could be read.
    QList<RodaruArtDatabaseModelPtr> storedRecords();

    QPointer<CustomNavigationBar> m_customNavigationBar;
    QPointer<AIDrawCardView> m_shadowView;
    QPointer<CollectionView> m_historyCollectionView;
    QPointer<AIDrawButton> m_clearAllHistoryButton;
    QString m_emptyMessage;
    bool m_readFailed = false;
};

// Pushes the generated-image history on the caller's navigation stack
// (animated). Nothing happens when the caller has no navigation controller or
// the storyboard has no history screen. Any screen may use it.
void pushAIDrawHistory(ViewController* from);
void pushAIDrawHistory(ViewController* from, const QString& storyboard);
