#pragma once

#include <QPointer>

#include "components/base/BaseViewController.h"
#include "core/Models.h"
#include "core/ScreenInputs.h"
#include "platform/lists/CollectionView.h"

#include "components/base/CustomNavigationBar.h"

// One category in full: the chips of every category over a grid of all the
// current category's drawings. A chip switches the category in place (and
// now and then asks for a rating); a drawing opens the picture preview.
class DrawingCategoryDetailViewController : public BaseViewController,
                                            public DrawingCategoryDetailViewControllerInputs,
                                            public CollectionViewDataSource,
                                            public CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    explicit DrawingCategoryDetailViewController(QWidget* parent = nullptr);
    ~DrawingCategoryDetailViewController() override;

    CustomNavigationBar* customNavigationBar() const { return m_customNavigationBar; }
    CollectionView* categoryCollectionView() const { return m_categoryCollectionView; }
    CollectionView* categoryDetailCollectionView() const { return m_categoryDetailCollectionView; }

    // The category the grid shows.
    CategoryModelPtr selectedCategoryModel;
    // Chip changes of this visit; the rate prompt comes when it turns even.
    int changeCategoryCount = 1;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    virtual void setupView();

    int numberOfItemsInSection(CollectionView* collectionView, int section) override;
    CollectionViewCell* cellForItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;
    std::optional<QSizeF> sizeForItemAt(CollectionView* collectionView, FlowLayout* layout,
                                        const IndexPath& indexPath) override;
    void didSelectItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;

    // The grid's square side for a screen width: four columns on a tablet,
    // two on a phone.
    static double thumbnailSide(double screenWidth, bool tablet);

    static constexpr double kCentreChipDelay = 1.0;

private:
    void buildInterface();
    void layoutInterface();

    QPointer<CustomNavigationBar> m_customNavigationBar;
    QPointer<CollectionView> m_categoryCollectionView;
    QPointer<CollectionView> m_categoryDetailCollectionView;
};
