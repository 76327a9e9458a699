/*
 * Registers the confirm-alert screen class under the storyboard named "Main".
 */
#include "components/ComponentScreens.h"

#include "components/ConfirmAlertViewController.h"
#include "platform/ui/Storyboard.h"

void registerComponentScreens()
{
    Storyboard::registerClass<ConfirmAlertViewController>(QStringLiteral("Main"));
}
