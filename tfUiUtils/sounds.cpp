/*
 * Turns a sound index into a wave file path and records the path as played. playClickSound checks
 * the switch and goes through playSound, which takes the path from getSoundPath and hands it to
 * playAsync. The path table, the click switch and the record share one state under one mutex. That
 * mutex is not recursive, so each function locks for itself and none calls another while holding
 * it.
 */
#include "tfUiUtils/sounds.h"

#include <mutex>

#include "platform/app_identity.h"
#include "platform/debug_options.h"
#include "tfUiUtils/theme.h"

namespace zet::ui {
namespace {

// The position is the sound's index: click.wav stands at 11, which kSoundClick relies on.
constexpr const char16_t* kSoundFiles[18] = {
    u"alarm.wav", u"connected.wav", u"epochaccepted.wav", u"sideshot.wav", u"calccomplete.wav", u"popup.wav",
    u"buzz.wav",  u"fix.wav",       u"float.wav",         u"measure.wav",  u"camera.wav",       u"click.wav",
    u"notify.wav", u"error.wav",    u"beep.wav",          u"above.wav",    u"intol.wav",        u"below.wav",
};

struct SoundState {
  std::mutex mutex;
  bool tableBuilt = false;
  CString table[kSoundCount];
  bool clickEnabled = false;
  std::vector<CString> played;
};

SoundState& sounds() {
  static SoundState state;
  return state;
}

// The host has no speaker for the device: the asynchronous play call is
// recorded instead.
void playAsync(const CString& path) {
  SoundState& state = sounds();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.played.push_back(path);
}

}  // namespace

CString getSoundPath(int index) {
  if (index < 0 || index >= kSoundCount) return CString();
  SoundState& state = sounds();
  std::lock_guard<std::mutex> lock(state.mutex);
  // The table is filled on the first valid request and kept, so the sounds folder is asked for
  // only once. Indices 0 to 17 lie in that folder; 18 and 19 have fixed paths.
  if (!state.tableBuilt) {
    const CString folder = platform::getSoundsFolder();
    for (int i = 0; i < 18; ++i) state.table[i] = folder + u"/" + kSoundFiles[i];
    state.table[18] = u"/Windows/empty.wav";
    state.table[19] = u"/Windows/iconhand.wav";
    state.tableBuilt = true;
  }
  return state.table[index];
}

void playSound(int index) {
  if (index == kNoSound || toolkitDebugOptions().silentMode) return;
  const CString path = getSoundPath(index);
  // An index outside the table has no file; playing it would fail anyway.
  if (path.IsEmpty()) return;
  playAsync(path);
}

void playClickSound() {
  if (isClickSoundEnabled()) playSound(kSoundClick);
}

void setClickSoundEnabled(bool enabled) {
  SoundState& state = sounds();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.clickEnabled = enabled;
}

bool isClickSoundEnabled() {
  SoundState& state = sounds();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.clickEnabled;
}

std::vector<CString> takePlayedSounds() {
  SoundState& state = sounds();
  std::lock_guard<std::mutex> lock(state.mutex);
  std::vector<CString> out;
  // Swapping under the lock empties the record in one step, so a sound played meanwhile lands in
  // this batch or the next, never in both.
  out.swap(state.played);
  return out;
}

}  // namespace zet::ui
