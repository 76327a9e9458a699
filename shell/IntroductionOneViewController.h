/*
 * Declares the first onboarding page, a picture page with a fixed picture name.
 */
#pragma once

#include "shell/IntroductionPageViewController.h"

class IntroductionOneViewController : public IntroductionPageViewController {
    Q_OBJECT
public:
    explicit IntroductionOneViewController(QWidget* parent = nullptr);
};
