/*
 * Makes the first onboarding page, showing the picture named IntroductionOne.
 */
#include "shell/IntroductionOneViewController.h"

IntroductionOneViewController::IntroductionOneViewController(QWidget* parent)
    : IntroductionPageViewController(QStringLiteral("IntroductionOne"), parent)
{
}
