#pragma once

#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include "components/base/BaseViewController.h"
#include "components/base/CustomNavigationBar.h"
#include "components/paging/PageContainer.h"
#include "platform/lists/CollectionView.h"

// A workbench screen for the shared components (not part of the app's
// navigation): a title bar, pages that swipe, a grid of bundled pictures
// loaded through the image loader, an empty state, a confirm sheet and a
// pushed screen to go back from.
class ComponentsDemoViewController : public BaseViewController,
                                     public PageContainerDelegate,
                                     public CollectionViewDataSource,
                                     public CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    explicit ComponentsDemoViewController(QWidget* parent = nullptr);
    ~ComponentsDemoViewController() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setupView();

    // PageContainerDelegate
    void didChangePage(PageContainer* container, int page) override;

    // The grid of pictures.
    int numberOfItemsInSection(CollectionView* collectionView, int section) override;
    CollectionViewCell* cellForItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;
    std::optional<QSizeF> sizeForItemAt(CollectionView* collectionView, FlowLayout* layout,
                                        const IndexPath& indexPath) override;

    void didTapOnButtonConfirm();
    void didTapOnButtonPush();
    void didTapOnButtonShake();

    CustomNavigationBar* navigationBar() const { return m_navigationBar; }
    PageContainer* pageContainer() const { return m_pageContainer; }
    CollectionView* gridView() const { return m_gridView; }
    CollectionView* emptyView() const { return m_emptyView; }
    QList<QPushButton*> segmentButtons() const;
    QStringList pictureAddresses() const { return m_pictureAddresses; }
    // The text of the last confirm-sheet answer ("" until one).
    QString lastAnswer() const { return m_lastAnswer; }

private:
    void selectSegment(int index);

    QPointer<CustomNavigationBar> m_navigationBar;
    QPointer<QWidget> m_segmentBar;
    QList<QPointer<QPushButton>> m_segmentButtons;
    QPointer<QWidget> m_pageFrameView;
    PageContainer* m_pageContainer = nullptr;
    QPointer<QWidget> m_card;
    QPointer<CollectionView> m_gridView;
    QPointer<CollectionView> m_emptyView;
    QStringList m_pictureAddresses;
    QString m_lastAnswer;
};
