#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>

#include "components/base/BaseViewController.h"
#include "core/ScreenInputs.h"

#include "components/base/CustomNavigationBar.h"
#include "platform/ui/Keyboard.h"
#include "tracing/drawing_tab/TextTypeEnum.h"

// The text editor of text art: the text large in the chosen font, the text
// area riding above the keyboard; save renders the text area into a clear
// picture and opens the tracing screen with it.
class TextEditViewController : public BaseViewController, public TextEditViewControllerInputs {
    Q_OBJECT
public:
    explicit TextEditViewController(QWidget* parent = nullptr);
    ~TextEditViewController() override;

    // The text area (what becomes the picture) and the text in it.
    QWidget* shadowView() const { return m_shadowView; }
    TextArtView* textTextView() const { return m_textTextView; }
    CustomNavigationBar* customNavigationBar() const { return m_customNavigationBar; }
    // Distance from the text area's bottom to the screen's bottom.
    double textBottomConstraint() const { return m_textBottomConstraint; }

    void viewDidLoad() override;
    // Enter is Save (Shift+Enter is a line break in the text).
    bool pressEnter() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // A keyboard frame change: where the keyboard will end (screen
    // coordinates; an empty frame means no keyboard), how long it moves and
    // its animation curve.
    struct KeyboardChange {
        QRect endFrame;
        double duration = 0;
        int curve = 0;
    };
    void keyboardNotification(const KeyboardChange& change);
    // The bottom distance a keyboard end frame asks for.
    static double bottomConstantFor(const QRect& keyboardEndFrame);

    virtual void didTapOnButtonSave();

    // Whether keyboard changes reach the screen now.
    bool isObservingKeyboard() const { return m_keyboardObserver != nullptr; }

    // The text area as a picture with a clear background, at the device's
    // scale; null when the area has no size.
    QImage renderTextArea() const;

    static constexpr double kFocusDelay = 1.0;
    static constexpr double kSaveDelay = 1.0;
    // Pixels a point of the saved text picture, at the least.
    static constexpr double kMinimumTextPictureScale = 3.0;
    static constexpr double kHiddenKeyboardConstant = 16;
    static constexpr double kNotchAdjustment = 35;
    static constexpr double kPhoneKeyboardMargin = 16;
    static constexpr double kTabletKeyboardMargin = 32;
    static constexpr double kRecentreDuration = 0.2;
    // The desktop's keyboard reports no motion; it moves like the phone's.
    static constexpr double kDefaultKeyboardDuration = 0.25;
    static inline const QString kEmptyTextMessage = QStringLiteral("Please enter text");
    static inline const QString kNoPictureMessage = QStringLiteral("Something went wrong. Please try again later.");

private:
    void buildInterface();
    void layoutInterface();
    void registerForKeyboard();
    void unregisterFromKeyboard();
    void finishSave();

    QPointer<CustomNavigationBar> m_customNavigationBar;
    QPointer<QWidget> m_shadowView;
    QPointer<TextArtView> m_textTextView;
    QPointer<KeyboardObserver> m_keyboardObserver;
    double m_textBottomConstraint = kHiddenKeyboardConstant;
    // Bumped to call off a focus step that has not run yet.
    quint64 m_focusGeneration = 0;
    bool m_saving = false;
};
