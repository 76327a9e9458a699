#pragma once

#include "core/ScreenInputs.h"
#include "shell/RateCardViewController.h"

// The second rate card. Its maybe-later button shows only after a few
// seconds. Rating asks for the system's review prompt for the first uses
// and opens the store's write-review page afterwards; every close and every
// rating is counted.
class RateUsNewViewController : public RateCardViewController, public RateUsInputs {
    Q_OBJECT
public:
    explicit RateUsNewViewController(QWidget* parent = nullptr);

    void viewDidLoad() override;
    void setupView();

    void didTapOnButtonClose() override;
    void didTapOnButtonRateUs() override;

    QPushButton* btnMayBeLater() const { return mayBeLaterButton(); }
    double mayBeLaterAlpha() const;

    static constexpr double kMayBeLaterDelay = 5.0;
    // Below this many earlier uses, the system prompt; from then on the
    // store's page.
    static constexpr qint64 kInAppPromptUses = 3;

private:
    void setMayBeLaterAlpha(double alpha);
    double m_mayBeLaterAlpha = 1.0;
};
