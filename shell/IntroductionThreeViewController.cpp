/*
 * Makes the third onboarding page, showing the picture named IntroductionThree.
 */
#include "shell/IntroductionThreeViewController.h"

IntroductionThreeViewController::IntroductionThreeViewController(QWidget* parent)
    : IntroductionPageViewController(QStringLiteral("IntroductionThree"), parent)
{
}
