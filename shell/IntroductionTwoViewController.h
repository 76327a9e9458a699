/*
 * Declares the second onboarding page, a picture page with a fixed picture name.
 */
#pragma once

#include "shell/IntroductionPageViewController.h"

class IntroductionTwoViewController : public IntroductionPageViewController {
    Q_OBJECT
public:
    explicit IntroductionTwoViewController(QWidget* parent = nullptr);
};
