#pragma once

#include <QColor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRect>
#include <optional>

#include "ai_drawing/AIDrawWidgets.h"
#include "components/base/BaseViewController.h"
#include "components/base/CustomNavigationBar.h"
#include "components/pictures/ImageView.h"
#include "core/ScreenInputs.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"

// Where the user writes the prompt for the chosen AI category. A style
// selector (easy, intermediate, pro) moves its indicator only; continue
// checks the prompt, counts the use, shows an advert and then opens the
// generation screen with the trimmed prompt. The continue button rides on
// top of the keyboard.
class AIDrawEnterPromptViewController : public BaseViewController, public AIDrawEnterPromptViewControllerInputs {
    Q_OBJECT
public:
    // What a keyboard change reports: where the keyboard ends up (window
    // coordinates), and the motion's duration and curve when given.
    struct KeyboardNotification {
        QRect endFrame;
        std::optional<double> animationDuration;
        std::optional<int> animationCurve;
    };

    explicit AIDrawEnterPromptViewController(QWidget* parent = nullptr);
    ~AIDrawEnterPromptViewController() override;

    void viewDidLoad() override;
    // Enter is Continue (Shift+Enter is a line break in the prompt).
    bool pressEnter() override;
    void viewDidLayoutSubviews() override;

    // Outlets.
    CustomNavigationBar* customNavigationBar() const { return m_customNavigationBar; }
    AIDrawButton* easyButton() const { return m_easyButton; }
    AIDrawButton* intermediateButton() const { return m_intermediateButton; }
    AIDrawButton* proButton() const { return m_proButton; }
    QWidget* segmentView() const { return m_segmentView; }
    QPlainTextEdit* textTextView() const { return m_textTextView; }
    AIDrawButton* continueButton() const { return m_continueButton; }
    // The continue button's distance from the bottom of the safe area.
    int continueButtonBottomConstraint() const { return m_continueButtonBottomConstraint; }

    void setupView();
    void didTapOnButtonSegment(AIDrawButton* sender);
    void didTapOnButtonContinue();
    void keyboardNotificationWithNotification(const KeyboardNotification& notification);

    // Text view delegate.
    void textViewDidBeginEditing();
    void textViewDidEndEditing();
    bool textViewShouldEndEditing();

    // Ends editing in the screen (the keyboard closes, the placeholder rule runs).
    void endEditing();
    bool validatePrompt();

    // The colour the text view's text is drawn in now.
    QColor textColor() const;

    static constexpr int kContinueBottomDefault = 16;
    static constexpr int kNotchAdjustment = 35;
    static constexpr int kTabletKeyboardGap = 32;
    static constexpr int kPhoneKeyboardGap = 16;
    static constexpr double kSegmentDuration = 0.2;
    static constexpr double kPlaceholderAlpha = 0.3;
    static constexpr int kInterstitialContinueLimit = 3;
    static inline const QString kPlaceholder = QStringLiteral("Enter Prompt");
    static inline const QString kEmptyPromptMessage = QStringLiteral("Please enter prompt.");
    static inline const QString kTitle = QStringLiteral("Create Art");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildViews();
    void layoutViews();
    void placeSegmentIndicator(AIDrawButton* button);
    void setTextColor(const QColor& color);
    AIDrawButton* selectedSegmentButton() const;
    // The continuation of every advert path: the generation screen.
    void openRegenerate(const QString& prompt);
    void replaceTabsInPrompt();

    QPointer<CustomNavigationBar> m_customNavigationBar;
    QPointer<AIDrawCardView> m_categoryCard;
    QPointer<ImageView> m_categoryImageView;
    QPointer<QLabel> m_categoryCaptionLabel;
    QPointer<QLabel> m_categoryTitleLabel;
    QPointer<QLabel> m_promptLabel;
    QPointer<AIDrawCardView> m_textCard;
    bool m_hasCategoryCard = false;
    QPointer<QPlainTextEdit> m_textTextView;
    QPointer<QLabel> m_styleLabel;
    QPointer<AIDrawCardView> m_segmentTrack;
    QPointer<QWidget> m_segmentView;
    QPointer<AIDrawButton> m_easyButton;
    QPointer<AIDrawButton> m_intermediateButton;
    QPointer<AIDrawButton> m_proButton;
    QPointer<AIDrawButton> m_continueButton;
    QPointer<KeyboardObserver> m_keyboardObserver;
    QPointer<Animation> m_segmentAnimation;
    QPointer<Animation> m_keyboardAnimation;

    int m_continueButtonBottomConstraint = kContinueBottomDefault;
    // Where the button is drawn while it follows the keyboard.
    double m_shownContinueBottom = kContinueBottomDefault;
    int m_selectedSegment = 0;
    bool m_isEditing = false;
};
