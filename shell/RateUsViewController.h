#pragma once

#include "core/ScreenInputs.h"
#include "shell/RateCardViewController.h"

// The first rate card: rating opens the store's write-review page and
// records that the user has rated; closing stores nothing.
class RateUsViewController : public RateCardViewController, public RateUsInputs {
    Q_OBJECT
public:
    explicit RateUsViewController(QWidget* parent = nullptr);

    void viewDidLoad() override;
    void setupView();

    void didTapOnButtonClose() override;
    void didTapOnButtonRateUs() override;
};
