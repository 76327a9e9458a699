#pragma once

// Short system sounds by their mobile-platform number, played from bundled
// clips. Silent where the machine has no audio output; never blocks.
namespace SystemSound {

// The camera shutter click.
constexpr int cameraShutter = 1108;

// Plays the sound once (from the main thread); unknown numbers are ignored.
void play(int soundId);

// Whether a bundled clip stands for this number.
bool isKnown(int soundId);

} // namespace SystemSound
