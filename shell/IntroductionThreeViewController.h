/*
 * Declares the third onboarding page, a picture page with a fixed picture name.
 */
#pragma once

#include "shell/IntroductionPageViewController.h"

class IntroductionThreeViewController : public IntroductionPageViewController {
    Q_OBJECT
public:
    explicit IntroductionThreeViewController(QWidget* parent = nullptr);
};
