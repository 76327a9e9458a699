#pragma once

// Puts the tracing screens in their storyboards: "Drawing" ->
// DrawingMainViewController, "AIDraw" -> AIDrawImageViewController, "Main" ->
// CameraViewController, and the simple overlay screen under the identifier
// "ViewController" of "Main".
void registerTracingScreens();
