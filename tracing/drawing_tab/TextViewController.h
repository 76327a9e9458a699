#pragma once

#include <QFont>
#include <QList>
#include <QPointer>
#include <optional>

#include "components/base/BaseViewController.h"
#include "platform/lists/CollectionView.h"
#include "tracing/drawing_tab/TextTypeEnum.h"

#include "tracing/drawing_tab/DrawingTabScreens.h"

// The text-art page of the drawing tab: a line of text shown in the chosen
// font over a grid of the 34 fonts; "start drawing" hands text and font to
// the text editor.
class TextViewController : public BaseViewController,
                           public CollectionViewDataSource,
                           public CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    explicit TextViewController(QWidget* parent = nullptr);
    ~TextViewController() override;

    TextArtView* textTextView() const { return m_textTextView; }
    QWidget* shadowView() const { return m_shadowView; }
    CollectionView* textTypeCollectionView() const { return m_textTypeCollectionView; }
    DrawingTabButton* startDrawingButton() const { return m_startDrawingButton; }

    // All 34 cases in declaration order.
    const QList<TextTypeEnum> textTypeArray = TextType::allCases();
    // The chosen font, and the case it came from.
    std::optional<QFont> selectedTextType;
    TextTypeEnum selectedTextTypeCase = TextTypeEnum::DirectorsScriptBigCaps;
    bool firstTimeTextUpdate = true;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    virtual void didTapOnButtonStartDrawing();
    // True from the tap that opened the editor until this page shows again;
    // further taps meanwhile are ignored.
    bool isOpeningEditor() const { return m_openingEditor; }

    int numberOfItemsInSection(CollectionView* collectionView, int section) override;
    CollectionViewCell* cellForItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;
    std::optional<QSizeF> sizeForItemAt(CollectionView* collectionView, FlowLayout* layout,
                                        const IndexPath& indexPath) override;
    void didSelectItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;

    // A grid cell's size for a screen width: three columns on a tablet, two
    // on a phone, 40 high.
    static QSizeF fontCellSize(double screenWidth, bool tablet);

    static inline const QString kEmptyTextMessage = QStringLiteral("Please enter text");
    static constexpr double kPanelCornerRadius = 25;

private:
    void buildInterface();
    void layoutInterface();

    QPointer<QWidget> m_shadowView;
    QPointer<TextArtView> m_textTextView;
    QPointer<CollectionView> m_textTypeCollectionView;
    QPointer<DrawingTabButton> m_startDrawingButton;
    bool m_openingEditor = false;
};
