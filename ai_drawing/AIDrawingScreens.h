#pragma once

// Registers the AI drawing screens with the "AIDraw" storyboard: the category
// list, the prompt entry, the generator and the history. Called once at
// start-up (and by tests); calling it again changes nothing.
void registerAIDrawingScreens();
