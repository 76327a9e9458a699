#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <functional>

#include "components/base/BaseViewController.h"

class Animation;

// What the two rate screens share: a card over the dimmed screen that
// slides in from the right each time the screen appears and slides out to
// the right before the screen closes; the closure handed in by the caller
// runs once the screen has been dismissed.
class RateCardViewController : public BaseViewController {
    Q_OBJECT
public:
    struct CardTexts {
        QString pictureName;
        QString title;
        QString message;
        QString rateTitle;
        QString mayBeLaterTitle; // empty: no maybe-later button
    };

    RateCardViewController(CardTexts texts, QWidget* parent = nullptr);
    ~RateCardViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    virtual void didTapOnButtonClose() = 0;
    virtual void didTapOnButtonRateUs() = 0;
    // Escape is the close control.
    bool pressEscape() override;

    // Outlets.
    QWidget* presentView() const { return m_presentView; }
    QPushButton* closeButton() const { return m_closeButton; }
    QPushButton* rateButton() const { return m_rateButton; }

    // The card's horizontal translation from its resting place (0: shown).
    double cardTranslation() const { return m_translation; }
    // True from the first close or rate until the screen is gone.
    bool isClosing() const { return m_closing; }

    static constexpr double kSlideDuration = 0.3;
    static constexpr double kCardCornerRadius = 24;

protected:
    void viewDidLayoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;

    // Moves the card out of sight to the right, at once.
    void moveCardOutOfSight();
    // Claims the one close of this screen; false when a close has begun.
    bool beginClosing();
    // Slides the card out, dismisses the screen, then runs `dismissBlock`.
    void slideOutAndClose(std::function<void()> dismissBlock);

    QPushButton* mayBeLaterButton() const { return m_mayBeLaterButton; }

private:
    void buildCard();
    void layoutCard();
    void animateTranslation(double to);

    CardTexts m_texts;
    QPointer<QWidget> m_presentView;
    QPointer<QPushButton> m_closeButton;
    QPointer<QPushButton> m_rateButton;
    QPointer<QPushButton> m_mayBeLaterButton;
    QPointer<Animation> m_slide;
    double m_translation = 0;
    bool m_closing = false;
};

// The app-wide screen width, in points.
double screenWidth();
