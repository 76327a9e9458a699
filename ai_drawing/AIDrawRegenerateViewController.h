#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>

#include "ai_drawing/AIDrawWidgets.h"
#include "components/base/BaseViewController.h"
#include "components/base/CustomNavigationBar.h"
#include "core/ArtGeneratorModel.h"
#include "core/ScreenInputs.h"
#include "platform/lists/CollectionView.h"

class BaseResponse;

// Turns the prompt into pictures: one request to the text-to-image service
// when the screen loads and one more per regenerate. Each picture that
// arrives is remembered in the history, added to a horizontal pager and
// selected; the user pages with previous / next or by swiping and continues
// with the selected picture to the preview.
class AIDrawRegenerateViewController : public BaseViewController,
                                       public AIDrawRegenerateViewControllerInputs,
                                       public CollectionViewDelegateFlowLayout,
                                       public CollectionViewDataSource {
    Q_OBJECT
public:
    explicit AIDrawRegenerateViewController(QWidget* parent = nullptr);
    ~AIDrawRegenerateViewController() override;

    void viewDidLoad() override;
    // Enter is Continue.
    bool pressEnter() override;
    void viewDidLayoutSubviews() override;

    // Outlets.
    CustomNavigationBar* customNavigationBar() const { return m_customNavigationBar; }
    CollectionView* resultCollectionView() const { return m_resultCollectionView; }
    QLabel* promptTextLabel() const { return m_promptTextLabel; }
    AIDrawCardView* shadowView() const { return m_shadowView; }
    AIDrawButton* previousButton() const { return m_previousButton; }
    QLabel* indexLabel() const { return m_indexLabel; }
    AIDrawButton* nextButton() const { return m_nextButton; }
    AIDrawButton* promptButton() const { return m_promptButton; }
    AIDrawButton* regenerateButton() const { return m_regenerateButton; }
    AIDrawButton* continueButton() const { return m_continueButton; }
    // Says, in the pager's place, why there is no picture yet; hidden once
    // one has arrived.
    QLabel* resultMessageLabel() const { return m_resultMessageLabel; }

    // The results, oldest first, and the one selected.
    QList<ArtGeneratorModelPtr> rodaruArtArray;
    int selectedIndex = 0;

    void setupView();
    void didTapOnButtonPrompt();
    void didTapOnButtonPrevious();
    void didTapOnButtonNext();
    void didTapOnButtonRegenerate();
    void didTapOnButtonContinue();

    void generateArt();
    void selectResult(int index);
    void addGeneratedImage(const ArtGeneratorModelPtr& model);

    // Pager.
    int numberOfItemsInSection(CollectionView* collectionView, int section) override;
    CollectionViewCell* cellForItemAt(CollectionView* collectionView, const IndexPath& indexPath) override;
    std::optional<QSizeF> sizeForItemAt(CollectionView* collectionView, FlowLayout* layout,
                                        const IndexPath& indexPath) override;
    void scrollViewDidEndDecelerating(KineticScrollArea* scrollView) override;

    // The side of a result in the pager for the current device.
    static double resultSide();
    // The pictures' height on this window: resultSide() where the window
    // has room for it, less on a short one (0 before the first layout).
    int resultHeight() const { return m_resultHeight; }
    // Whether a service answer's image address may be shown and kept: only
    // web addresses (http, https) are.
    static bool isWebImageAddress(const QString& address);

    static constexpr double kPanelCornerRadius = 25;
    static constexpr double kEnabledAlpha = 1.0;
    static constexpr double kDisabledAlpha = 0.5;
    static inline const QString kGeneratingStatus = QStringLiteral("Generating Art...");
    static inline const QString kGenericFailure = QStringLiteral("Something went wrong. Please try again later.");
    static inline const QString kTitle = QStringLiteral("Your Art");
    // The record waits in memory until a later save or the app's quitting
    // writes it. The banner is up for a moment only: one short line there,
    // the details on the console.
    static inline const QString kHistorySaveFailure = QStringLiteral("Not saved to history yet; will retry.");

private:
    void buildViews();
    void layoutViews();
    // What an answer of the service leads to. Runs whether or not the screen
    // still exists: the picture is remembered either way.
    static void handleResponse(const QPointer<AIDrawRegenerateViewController>& screen, const QString& prompt,
                               const BaseResponse& response);
    // One history record for a generated picture; the user hears when it
    // could not be written.
    static void saveToHistory(const ArtGeneratorModel& model, const QString& prompt);
    void setButtonEnabled(AIDrawButton* button, bool enabled);
    // A request that brought no picture: an empty pager keeps saying why, and
    // Regenerate is off where this copy of the app cannot generate at all.
    void generationFailed(const QString& message, bool unavailableHere);

    QPointer<CustomNavigationBar> m_customNavigationBar;
    QPointer<AIDrawCardView> m_promptCard;
    QPointer<QLabel> m_promptCaptionLabel;
    QPointer<QLabel> m_promptTextLabel;
    QPointer<AIDrawButton> m_promptButton;
    QPointer<CollectionView> m_resultCollectionView;
    QPointer<AIDrawCardView> m_shadowView;
    int m_resultHeight = 0;
    QPointer<AIDrawButton> m_previousButton;
    QPointer<QLabel> m_indexLabel;
    QPointer<AIDrawButton> m_nextButton;
    QPointer<AIDrawButton> m_regenerateButton;
    QPointer<AIDrawButton> m_continueButton;
    QPointer<QLabel> m_resultMessageLabel;
};
