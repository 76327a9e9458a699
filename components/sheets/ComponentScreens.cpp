/*
 * Registers ConfirmAlertViewController with the "Main" storyboard through
 * Storyboard::registerClass.
 */
#include "components/sheets/ComponentScreens.h"

#include "components/sheets/ConfirmAlertViewController.h"
#include "platform/ui/Storyboard.h"

void registerComponentScreens()
{
    Storyboard::registerClass<ConfirmAlertViewController>(QStringLiteral("Main"));
}
