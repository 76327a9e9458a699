#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>

#include "ai_drawing/AIDrawWidgets.h"
#include "components/base/BaseViewController.h"
#include "core/Models.h"
#include "platform/lists/CollectionView.h"

// The AI tab's page: the AI drawing categories as a grid of picture cards.
// A tap marks the card, waits a second under the progress indicator and opens
// the prompt entry for that category; the history button opens the list of
// generated images.
class AIDrawViewController : public BaseViewController,
                             public CollectionViewDelegateFlowLayout,
                             public CollectionViewDataSource {
    Q_OBJECT
public:
    explicit AIDrawViewController(QWidget* parent = nullptr);
    ~AIDrawViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Outlets.
    CollectionView* aiDrawCollectionView() const { return m_aiDrawCollectionView; }
    AIDrawButton* historyButton() const { return m_historyButton; }

    // The categories in display order.
    QList<AIDrawCategoryModelPtr> aiDrawCategoryArray;

    void setupView();
    void didTapOnButtonAIDrawHistory();

    // Grid.
    int numberOfItemsInSection(CollectionView* collectionView, int section) override;
    CollectionViewCell* cellForItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;
    std::optional<QSizeF> sizeForItemAt(CollectionView* collectionView, FlowLayout* layout,
                                        const IndexPath& indexPath) override;
    void didSelectItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;

    // The card size for the current device.
    static QSizeF itemSize();

    static constexpr double kOpenPromptDelay = 1.0;
    static constexpr double kPhoneCardHeight = 218;
    static constexpr double kTabletCardHeight = 300;
    static inline const QString kTitle = QStringLiteral("AI Drawing");
    static inline const QString kSubtitle = QStringLiteral("Pick a style, then describe your picture");

private:
    void buildViews();
    void layoutViews();

    QPointer<CollectionView> m_aiDrawCollectionView;
    QPointer<AIDrawButton> m_historyButton;
    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_subtitleLabel;
};
