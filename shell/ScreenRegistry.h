#pragma once

// Registers every screen of the app under its storyboard and identifier.
void registerAllScreens();
