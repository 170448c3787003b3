// The toolkit's sounds: a table of 20 wave files and the key-click switch.
// Nothing plays on the host: every sound asked for is recorded, so tests
// can see what would have played.
#pragma once

#include <vector>

#include "os/cstring.h"

namespace zet::ui {

constexpr int kSoundCount = 20;
constexpr int kSoundClick = 11;
constexpr int kNoSound = -1;

// The path of sound 0..19; empty for any other index.
CString getSoundPath(int index);
// Plays sound `index` asynchronously, unless the "SilentMode" debug option
// is set or the index is -1.
void playSound(int index);
// Sound 11 when the click switch is on.
void playClickSound();
void setClickSoundEnabled(bool enabled);
bool isClickSoundEnabled();

// What was played (the paths), oldest first, and forgetting it.
std::vector<CString> takePlayedSounds();

}  // namespace zet::ui
