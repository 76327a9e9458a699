/*
 * Builds and runs the screen where the user writes a prompt for the chosen category: a category
 * card, a text editor that shows a faded placeholder when empty, a three-way style selector with a
 * sliding indicator, and a Continue button that follows the keyboard. viewDidLoad builds every
 * widget and then calls setupView, which starts the keyboard observer and may ask for a review.
 * layoutViews recomputes all frames from the window size, safe area and the animated Continue
 * offset, and runs on each layout pass, each keyboard animation tick and the end of each indicator
 * slide. Focus events seen by the event filter drive m_isEditing and swap the placeholder in and
 * out. Continue validates the prompt, bumps a stored counter, shows an advert and opens the
 * generation screen with the trimmed prompt.
 */
#include "ai_drawing/AIDrawEnterPromptViewController.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>

#include "ai_drawing/AIDrawWidgets.h"
#include "components/base/CustomNavigationBar.h"
#include "components/base/ViewExtensions.h"
#include "components/pictures/ImageView.h"
#include "core/AdManager.h"
#include "core/CommonNavigator.h"
#include "core/DefaultsKey.h"
#include "core/Util.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"

namespace {
// These heights are added top to bottom in layoutViews, so changing one moves every section below
// it.
constexpr int kSideMargin = 20;
constexpr int kSectionGap = 20;
constexpr int kLabelHeight = 22;
constexpr int kLabelGap = 10;
constexpr int kCategoryCardHeight = 76;
constexpr int kCategoryImageSide = 60;
constexpr int kTextCardHeight = 200;
// On a window shorter than the phones this screen was drawn for, the prompt
// card gives way so the style choice stays above Continue; a few lines of
// prompt still show.
constexpr int kMinTextCardHeight = 72;
constexpr int kTextPadding = 14;
constexpr int kSegmentHeight = 52;
constexpr int kSegmentPadding = 4;
constexpr int kContinueHeight = 56;
constexpr double kTextFontSize = 16;
constexpr double kSectionFontSize = 16;

// The platform's animation curves, by their raw values.
Animation::Easing easingForCurve(int curve)
{
    // A notification without a curve passes 0, which falls to EaseInOut like any other unlisted
    // value.
    switch (curve) {
    case 1:
        return Animation::Easing::EaseIn;
    case 2:
        return Animation::Easing::EaseOut;
    case 3:
        return Animation::Easing::Linear;
    case 7: // the keyboard's own curve
        return Animation::Easing::EaseOut;
    default:
        return Animation::Easing::EaseInOut;
    }
}

// The label is parented to the given widget, so Qt deletes it with the screen; callers only
// position it.
QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kSectionFontSize));
    AIDrawLook::setTextColor(label, AIDrawLook::heading());
    return label;
}
} // namespace

AIDrawEnterPromptViewController::AIDrawEnterPromptViewController(QWidget* parent)
    : BaseViewController(parent)
{
}

// The QPointer turns null once Qt has deleted the child, so the filter is removed only from a text
// view that still exists.
AIDrawEnterPromptViewController::~AIDrawEnterPromptViewController()
{
    if (m_textTextView)
        m_textTextView->removeEventFilter(this);
}

// The order matters: buildViews creates every widget that setupView and layoutViews dereference.
void AIDrawEnterPromptViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    buildViews();
    setupView();
}

void AIDrawEnterPromptViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutViews();
}

// Widgets are created once here; layoutViews returns at once until m_continueButton exists, so
// layout passes that come before the end of this method do nothing.
void AIDrawEnterPromptViewController::buildViews()
{
    setBackgroundColor(AIDrawLook::page());

    m_customNavigationBar = new CustomNavigationBar(this);
    m_customNavigationBar->setTitle(kTitle);
    m_customNavigationBar->setIsBackButton(true);

    // The chosen category, as a reminder of the style the prompt is for.
    m_categoryCard = new AIDrawCardView(this);
    m_categoryCard->setCornerRadius(18);
    m_categoryImageView = new ImageView(m_categoryCard);
    m_categoryImageView->setContentMode(ImageView::ContentMode::AspectFill);
    QPainterPath imageMask;
    imageMask.addRoundedRect(QRectF(0, 0, kCategoryImageSide, kCategoryImageSide), 12, 12);
    m_categoryImageView->setMaskPath(imageMask);
    m_categoryCaptionLabel = new QLabel(QStringLiteral("Category"), m_categoryCard);
    m_categoryCaptionLabel->setFont(Assets::font(QStringLiteral("Inter-Regular"), 13));
    AIDrawLook::setTextColor(m_categoryCaptionLabel, AIDrawLook::secondary());
    m_categoryTitleLabel = new QLabel(m_categoryCard);
    m_categoryTitleLabel->setFont(Assets::font(QStringLiteral("Inter-Bold"), 18));
    AIDrawLook::setTextColor(m_categoryTitleLabel, AIDrawLook::heading());
    // Without a category model the card stays hidden and m_hasCategoryCard stays false, so
    // layoutViews never shows it and gives its height to the prompt.
    if (aiDrawCategoryModel) {
        m_categoryTitleLabel->setText(aiDrawCategoryModel->title);
        m_categoryImageView->loadImage(aiDrawCategoryModel->url);
        m_hasCategoryCard = true;
    } else {
        m_categoryCard->hide();
    }

    m_promptLabel = sectionLabel(QStringLiteral("Describe your picture"), this);

    m_textCard = new AIDrawCardView(this);
    m_textCard->setCornerRadius(18);
    m_textCard->setBorderColor(AIDrawLook::line());
    m_textCard->setBorderWidth(1);
    m_textTextView = new QPlainTextEdit(m_textCard);
    m_textTextView->setObjectName(QStringLiteral("textTextView"));
    m_textTextView->setFrameShape(QFrame::NoFrame);
    m_textTextView->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    m_textTextView->setFont(Assets::font(QStringLiteral("Inter-Regular"), kTextFontSize));
    m_textTextView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textTextView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textTextView->setTabChangesFocus(true);
    // Tab moves the focus on; a tab pasted or dropped into the prompt
    // becomes a space, so the prompt never holds one.
    connect(m_textTextView, &QPlainTextEdit::textChanged, this, [this] { replaceTabsInPrompt(); });
    // Editing starts with a tap, as on the phone: the window does not hand
    // the text view its focus (which would wipe the placeholder) on its own.
    m_textTextView->setFocusPolicy(Qt::ClickFocus);
    // The interface starts with the placeholder in its faded colour.
    m_textTextView->setPlainText(kPlaceholder);
    QColor placeholder = AIDrawLook::heading();
    placeholder.setAlphaF(kPlaceholderAlpha);
    // The placeholder is real document text, told apart from a prompt only by its colour and by a
    // literal comparison with kPlaceholder.
    setTextColor(placeholder);
    // The filter turns the editor's focus in and focus out into the begin and end editing calls.
    m_textTextView->installEventFilter(this);

    m_styleLabel = sectionLabel(QStringLiteral("Style"), this);
    m_segmentTrack = new AIDrawCardView(this);
    m_segmentTrack->setFillColor(AIDrawLook::tint());
    m_segmentTrack->setShadowVisible(false);
    m_segmentTrack->setCornerRadius(kSegmentHeight / 2.0);
    // The indicator shares the track with the three buttons; layoutViews lowers it so the button
    // titles draw on top.
    auto* indicator = new AIDrawCardView(m_segmentTrack);
    indicator->setObjectName(QStringLiteral("segmentView"));
    indicator->setCornerRadius((kSegmentHeight - 2 * kSegmentPadding) / 2.0);
    m_segmentView = indicator;

    // All three buttons share one handler, which tells them apart by pointer.
    auto makeSegmentButton = [this](const QString& title, const QString& name) {
        auto* button = new AIDrawButton(AIDrawButton::Look::Plain, m_segmentTrack);
        button->setObjectName(name);
        button->setText(title);
        button->setTitleFont(QStringLiteral("Inter-Semibold"), 15);
        button->setTitleColor(AIDrawLook::heading());
        connect(button, &QAbstractButton::clicked, this, [this, button] { didTapOnButtonSegment(button); });
        return button;
    };
    m_easyButton = makeSegmentButton(QStringLiteral("Easy"), QStringLiteral("easyButton"));
    m_intermediateButton = makeSegmentButton(QStringLiteral("Intermediate"), QStringLiteral("intermediateButton"));
    m_proButton = makeSegmentButton(QStringLiteral("Pro"), QStringLiteral("proButton"));
    // Easy starts accented to match m_selectedSegment's starting value of 0.
    m_easyButton->setTitleColor(AIDrawLook::accent());

    m_continueButton = new AIDrawButton(AIDrawButton::Look::Pill, this);
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    m_continueButton->setText(QStringLiteral("Continue"));
    m_continueButton->setIconName(QStringLiteral("ArrowRight"), Qt::white);
    m_continueButton->setFillColor(AIDrawLook::accent());
    m_continueButton->setTitleColor(Qt::white);
    m_continueButton->setTitleFont(QStringLiteral("Inter-Semibold"), 17);
    connect(m_continueButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonContinue(); });
    // Tab leaves the prompt for the style choice and Continue; a click
    // still leaves the focus where it is.
    for (AIDrawButton* button :
         {m_easyButton.data(), m_intermediateButton.data(), m_proButton.data(), m_continueButton.data()})
        button->setFocusPolicy(Qt::TabFocus);

    // Places every widget once, since m_continueButton now exists and the guard in layoutViews
    // lets the pass run.
    layoutViews();
}

void AIDrawEnterPromptViewController::layoutViews()
{
    if (!m_continueButton)
        return;
    const int w = width();
    const int contentWidth = std::max(0, w - 2 * kSideMargin);
    const QMargins safe = safeAreaInsets();
    m_customNavigationBar->setGeometry(0, safe.top(), w, CustomNavigationBar::kDesignedHeight);

    // Measured against Continue at rest: the keyboard raises it over the
    // content as it always has, and the card does not jump with it.
    const int restingContinueTop = height() - safe.bottom() - kContinueBottomDefault - kContinueHeight;
    // The style choice keeps above Continue the gap Continue keeps below.
    const int styleSectionHeight = kSectionGap + kLabelHeight + kLabelGap + kSegmentHeight + kContinueBottomDefault;
    // Content starts 8 pixels below the navigation bar, and y then walks down through each
    // section.
    int y = safe.top() + CustomNavigationBar::kDesignedHeight + 8;
    const int categorySectionHeight = kCategoryCardHeight + kSectionGap;
    // For example, with a 700 pixel window, no insets and y at 100: restingContinueTop is 700 - 16
    // - 56 = 628, styleSectionHeight is 20 + 22 + 10 + 52 + 16 = 120, and the room is 628 - 120 -
    // 132 = 376; less the category's 96 that leaves 280, at least 72, so the card shows.
    const int roomForTextCard = restingContinueTop - styleSectionHeight - (y + kLabelHeight + kLabelGap);
    // Only on the very shortest windows: the category the user just tapped
    // gives way before the prompt or the style choice would be cut.
    m_categoryCard->setVisible(m_hasCategoryCard && roomForTextCard - categorySectionHeight >= kMinTextCardHeight);
    // A hidden card gets no frame and adds nothing to y.
    if (!m_categoryCard->isHidden()) {
        m_categoryCard->setGeometry(kSideMargin, y, contentWidth, kCategoryCardHeight);
        // The image is centred vertically, (76 - 60) / 2 = 8, and the same 8 is its left inset;
        // text starts at 8 + 60 + 14 = 82.
        const int imageTop = (kCategoryCardHeight - kCategoryImageSide) / 2;
        m_categoryImageView->setGeometry(imageTop, imageTop, kCategoryImageSide, kCategoryImageSide);
        const int textLeft = imageTop + kCategoryImageSide + 14;
        m_categoryCaptionLabel->setGeometry(textLeft, imageTop + 6, contentWidth - textLeft - 12, 20);
        m_categoryTitleLabel->setGeometry(textLeft, imageTop + 28, contentWidth - textLeft - 12, 26);
        y += categorySectionHeight;
    }

    m_promptLabel->setGeometry(kSideMargin, y, contentWidth, kLabelHeight);
    y += kLabelHeight + kLabelGap;
    // Continuing the example, y is 100 + 96 + 32 = 228, so 628 - 120 - 228 = 280, clamped down to
    // 200; on a short window the card keeps at least 72 whatever the room.
    const int textCardHeight = std::clamp(restingContinueTop - styleSectionHeight - y, kMinTextCardHeight,
                                          kTextCardHeight);
    m_textCard->setGeometry(kSideMargin, y, contentWidth, textCardHeight);
    // The editor sits kTextPadding - 4 = 10 pixels inside the card on each side, leaving room for
    // its own document margin.
    m_textTextView->setGeometry(
        m_textCard->rect().adjusted(kTextPadding - 4, kTextPadding - 4, -kTextPadding + 4, -kTextPadding + 4));
    y += textCardHeight + kSectionGap;

    m_styleLabel->setGeometry(kSideMargin, y, contentWidth, kLabelHeight);
    y += kLabelHeight + kLabelGap;
    m_segmentTrack->setGeometry(kSideMargin, y, contentWidth, kSegmentHeight);
    // Integer division: a 390 wide window gives a content width of 350 and (350 - 8) / 3 = 114 per
    // button, with any remainder left at the track's right end.
    const int segmentWidth = (contentWidth - 2 * kSegmentPadding) / 3;
    const int buttonHeight = kSegmentHeight - 2 * kSegmentPadding;
    AIDrawButton* buttons[] = {m_easyButton, m_intermediateButton, m_proButton};
    for (int i = 0; i < 3; ++i)
        buttons[i]->setGeometry(kSegmentPadding + i * segmentWidth, kSegmentPadding, segmentWidth, buttonHeight);
    m_segmentView->lower();
    // While a slide runs, layout leaves the indicator where the animation put it; the slide's
    // completion calls layoutViews to settle it on the chosen button.
    if (!m_segmentAnimation || !m_segmentAnimation->isRunning())
        placeSegmentIndicator(selectedSegmentButton());

    const int continueWidth = std::min(contentWidth, 520);
    // The animated m_shownContinueBottom, not the target constraint, places the button, so each
    // keyboard tick moves it a step.
    const int continueBottom = height() - safe.bottom() - int(std::lround(m_shownContinueBottom));
    m_continueButton->setGeometry((w - continueWidth) / 2, continueBottom - kContinueHeight, continueWidth,
                                  kContinueHeight);
    // Raised last so that, lifted by the keyboard, it draws over the prompt and style sections.
    m_continueButton->raise();
}

AIDrawButton* AIDrawEnterPromptViewController::selectedSegmentButton() const
{
    // Any value other than 1 or 2 maps to Easy.
    switch (m_selectedSegment) {
    case 1:
        return m_intermediateButton;
    case 2:
        return m_proButton;
    default:
        return m_easyButton;
    }
}

// The indicator and the buttons share the track as parent, so the button's frame can be copied as
// is.
void AIDrawEnterPromptViewController::placeSegmentIndicator(AIDrawButton* button)
{
    if (!button)
        return;
    const QRect frame = button->geometry();
    m_segmentView->setGeometry(frame);
}

void AIDrawEnterPromptViewController::setupView()
{
    m_keyboardObserver = new KeyboardObserver(this);
    connect(m_keyboardObserver, &KeyboardObserver::frameChanged, this, [this](QRect frame) {
        KeyboardNotification notification;
        // A keyboard that has gone reports an empty frame: it rests below the screen.
        notification.endFrame = frame.isEmpty() ? QRect(0, int(Device::current().screenSize.height()), width(), 0)
                                                : frame;
        keyboardNotificationWithNotification(notification);
    });

    // The category list counts before it opens this screen, so every second
    // opening asks for a review (the system decides whether one shows).
    const std::optional<qint64> changes = UserDefaultsData::getInt(DefaultsKey::KCHANGECATEGORYCOUNT);
    // A key that was never stored asks for nothing; a stored 0 counts as even.
    if (changes && *changes % 2 == 0)
        requestReviewInActiveScene();
}

// The colour goes through the palette's Text role, which is what textColor reads back.
void AIDrawEnterPromptViewController::setTextColor(const QColor& color)
{
    QPalette palette = m_textTextView->palette();
    palette.setColor(QPalette::Text, color);
    m_textTextView->setPalette(palette);
}

QColor AIDrawEnterPromptViewController::textColor() const
{
    return m_textTextView->palette().color(QPalette::Text);
}

void AIDrawEnterPromptViewController::replaceTabsInPrompt()
{
    // find with the previous cursor resumes after that match, so one pass replaces every tab in
    // the document.
    const QString tab = QStringLiteral("\t");
    QTextDocument* document = m_textTextView->document();
    // Replacing changes the text again; that round finds no tab.
    for (QTextCursor found = document->find(tab); !found.isNull(); found = document->find(tab, found))
        found.insertText(QStringLiteral(" "));
}

bool AIDrawEnterPromptViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The event is always passed on to the base filter and never consumed here.
    if (watched == m_textTextView) {
        // m_isEditing makes repeated focus events harmless: each begin pairs with one end.
        if (event->type() == QEvent::FocusIn && !m_isEditing) {
            textViewDidBeginEditing();
        } else if (event->type() == QEvent::FocusOut && m_isEditing) {
            // Called in the same order as endEditing, so both paths leave the same state.
            textViewShouldEndEditing();
            textViewDidEndEditing();
        }
    }
    return BaseViewController::eventFilter(watched, event);
}

void AIDrawEnterPromptViewController::textViewDidBeginEditing()
{
    m_isEditing = true;
    // Text equal to kPlaceholder is cleared whatever its colour; any other text is kept for
    // editing.
    if (m_textTextView->toPlainText() == kPlaceholder) {
        m_textTextView->clear();
        setTextColor(AIDrawLook::heading());
    }
}

void AIDrawEnterPromptViewController::textViewDidEndEditing()
{
    m_isEditing = false;
    // Only empty text brings the placeholder back; text of spaces alone stays as typed.
    if (m_textTextView->toPlainText().isEmpty()) {
        m_textTextView->setPlainText(kPlaceholder);
        QColor placeholder = AIDrawLook::heading();
        placeholder.setAlphaF(kPlaceholderAlpha);
        setTextColor(placeholder);
    }
}

bool AIDrawEnterPromptViewController::textViewShouldEndEditing()
{
    // Always returns true, so ending is never refused, and the callers ignore the result.
    if (m_textTextView->toPlainText().isEmpty()) {
        m_textTextView->setPlainText(kPlaceholder);
        QColor placeholder = AIDrawLook::heading();
        placeholder.setAlphaF(kPlaceholderAlpha);
        setTextColor(placeholder);
    }
    return true;
}

void AIDrawEnterPromptViewController::endEditing()
{
    // Losing focus sends FocusOut, which through the filter usually ends editing already;
    // m_isEditing is then false and the block below is skipped.
    if (m_textTextView->hasFocus())
        m_textTextView->clearFocus();
    // Without a focus change (a window that is not active) the end of
    // editing still has to run.
    if (m_isEditing) {
        textViewShouldEndEditing();
        textViewDidEndEditing();
    }
}

void AIDrawEnterPromptViewController::didTapOnButtonSegment(AIDrawButton* sender)
{
    if (!sender)
        return;
    // All titles go plain for the slide; only the completion handler lights the chosen one.
    for (AIDrawButton* button : {m_easyButton.data(), m_intermediateButton.data(), m_proButton.data()})
        button->setTitleColor(AIDrawLook::heading());
    // The selection is stored before the slide starts, so a layout pass during it already knows
    // the target.
    m_selectedSegment = sender == m_intermediateButton ? 1 : sender == m_proButton ? 2 : 0;

    // A running slide is stopped so two never move the indicator at once; the new one starts from
    // wherever the old one left it.
    if (m_segmentAnimation)
        m_segmentAnimation->cancel();
    const QRect start = m_segmentView->geometry();
    // Centres are interpolated, not left edges: each tick sets the left to the interpolated centre
    // less half the current width.
    const double fromCenter = start.center().x() + 0.5;
    const double toCenter = sender->geometry().center().x() + 0.5;
    // The QPointer lets the completion skip a button that Qt has deleted in the meantime.
    const QPointer<AIDrawButton> tapped(sender);
    m_segmentAnimation = Animation::run(
        this, kSegmentDuration, Animation::Easing::EaseInOut,
        [this, start, fromCenter, toCenter](double t) {
            QRect frame = m_segmentView->geometry();
            frame.moveLeft(int(std::lround(Animation::lerp(fromCenter, toCenter, t) - frame.width() / 2.0)));
            // The top is pinned to the starting frame so the slide is horizontal only.
            frame.moveTop(start.top());
            m_segmentView->setGeometry(frame);
        },
        [this, tapped](bool) {
            // A quicker second tap cancels this run, whose completion still
            // comes: only the button chosen last may light up.
            if (tapped && tapped == selectedSegmentButton())
                tapped->setTitleColor(AIDrawLook::accent());
            // Settles the indicator exactly on the chosen button's frame, covering any rounding
            // left by the last tick.
            layoutViews();
        });
}

void AIDrawEnterPromptViewController::keyboardNotificationWithNotification(const KeyboardNotification& notification)
{
    const double screenHeight = Device::current().screenSize.height();
    const double duration = notification.animationDuration.value_or(0);
    const int curve = notification.animationCurve.value_or(0);

    // A frame starting at or below the screen's bottom means the keyboard is gone, and the button
    // returns to its resting 16.
    if (notification.endFrame.top() >= screenHeight) {
        m_continueButtonBottomConstraint = kContinueBottomDefault;
    } else {
        // For example, a 300 pixel keyboard on a phone with a notch gives 300 - 35 + 16 = 281; on
        // a tablet without a notch it gives 300 + 32 = 332.
        int constant = notification.endFrame.height();
        if (hasNotch())
            constant -= kNotchAdjustment;
        constant += Device::current().isTablet() ? kTabletKeyboardGap : kPhoneKeyboardGap;
        m_continueButtonBottomConstraint = constant;
    }

    // Stopping the earlier run keeps two runs from writing the offset at once; the new run starts
    // from the current drawn offset.
    if (m_keyboardAnimation)
        m_keyboardAnimation->cancel();
    const double from = m_shownContinueBottom;
    const double to = m_continueButtonBottomConstraint;
    m_keyboardAnimation = Animation::run(
        this, duration, easingForCurve(curve),
        [this, from, to](double t) {
            m_shownContinueBottom = Animation::lerp(from, to, t);
            layoutViews();
        },
        [this, to](bool) {
            m_shownContinueBottom = to;
            layoutViews();
            m_textTextView->updateGeometry();
        });
}

bool AIDrawEnterPromptViewController::validatePrompt()
{
    // Ending editing first puts the placeholder back into an empty editor, so the two checks below
    // cover both cases.
    endEditing();
    const QString prompt = m_textTextView->toPlainText().trimmed();
    // Trimming makes a prompt of only spaces or line breaks count as empty.
    if (prompt == kPlaceholder || prompt.isEmpty()) {
        Util::showInfo(kEmptyPromptMessage);
        return false;
    }
    return true;
}

void AIDrawEnterPromptViewController::didTapOnButtonContinue()
{
    if (!validatePrompt())
        return;
    // The stored count returned here chooses the advert: with the limit at 3, counts below 3 show
    // an interstitial, and 3 and above a rewarded advert.
    const qint64 count = UserDefaultsData::incrementCounter(DefaultsKey::KENTERPROMPTCONTINUECOUNT);
    const QString prompt = m_textTextView->toPlainText().trimmed();

    // The advert may finish after the screen has closed; the guarded pointer then skips
    // navigation.
    QPointer<AIDrawEnterPromptViewController> self(this);
    auto continuation = [self, prompt] {
        if (self)
            self->openRegenerate(prompt);
    };
    // The same continuation is given for both callbacks, so the generation screen opens whichever
    // way the advert ends.
    if (count < kInterstitialContinueLimit)
        AdManager::shared().showInterstitialAd(this, continuation, continuation);
    else
        AdManager::shared().showRewardedAd(this, continuation, continuation);
}

bool AIDrawEnterPromptViewController::pressEnter()
{
    return pressIfShown(m_continueButton);
}

void AIDrawEnterPromptViewController::openRegenerate(const QString& prompt)
{
    // The category model is passed along with the prompt, and may be null when none was set.
    commonNavigator().openRegenerate(prompt, aiDrawCategoryModel, this);
}
