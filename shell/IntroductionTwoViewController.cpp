/*
 * Makes the second onboarding page, showing the picture named IntroductionTwo.
 */
#include "shell/IntroductionTwoViewController.h"

IntroductionTwoViewController::IntroductionTwoViewController(QWidget* parent)
    : IntroductionPageViewController(QStringLiteral("IntroductionTwo"), parent)
{
}
