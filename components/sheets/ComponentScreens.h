#pragma once

// Registers the screens of the shared components with the storyboards
// ("Main" / "ConfirmAlertViewController"). Called once at start-up (and by
// tests); calling it again changes nothing.
void registerComponentScreens();
