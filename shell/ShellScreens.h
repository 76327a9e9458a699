#pragma once

// Puts the app shell's screens in their storyboards: "Introduction" (the
// onboarding, initial, and its three pages), "Main" (initial: a navigation
// controller holding the tab frame; the tab frame itself and the web page
// screen) and "Settings" (the settings list and the two rate screens).
// It also connects the catalogue's shortcut to the AI tab. Calling it
// again changes nothing.
void registerShellScreens();
