/*
 * Holds one background bitmap for the whole process and hands out its handle and size for
 * painting. loadSkinBackground fills the state once, from a picture file under the brand flag and
 * with a plain colour without it; reloadSkinBackground drops and refills it, and
 * releaseSkinBackground empties it. The calls that touch this state take the same lock.
 */
#include "tfUiUtils/skin.h"

#include <mutex>

#include "core/fs/file_operations.h"
#include "os/ui/core/screen.h"
#include "platform/app_identity.h"
#include "platform/debug_options.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/theme.h"

namespace zet::ui {
namespace {

// The skin is process-wide; dialogs of other user-interface threads (the
// wait cursor's) read it too, so it is guarded.
struct SkinState {
  // Recursive because reloadSkinBackground calls loadSkinBackground while it already holds the
  // lock.
  std::recursive_mutex mutex;
  os::HBITMAP bitmap = nullptr;
  os::SIZE size{0, 0};
  uint32_t screenType = 0;
};

SkinState& skin() {
  static SkinState state;
  return state;
}

const char16_t* skinBaseName(uint32_t screenType) {
  switch (screenType) {
    case kScreenPpc:
      return u"/bkgnd_Tarven_ppc";
    case kScreenQvga:
      return u"/bkgnd_Tarven";
    case kScreenPpcWide:
      return u"/bkgnd_Tarven_ppc_wide";
    default:
      return u"/bkgnd_Tarven_IC";
  }
}

os::HBITMAP filledBitmap(os::SIZE size, os::COLORREF colour) {
  os::CBitmap bitmap;
  if (!bitmap.CreateCompatibleBitmap(nullptr, size.cx, size.cy)) return nullptr;
  {
    // The scope ends the drawing context before the bitmap is detached and handed to the caller,
    // who then owns it.
    CBitmapDC dc(bitmap);
    if (!dc.isValid()) return nullptr;
    dc.FillSolidRect(RECT{0, 0, size.cx, size.cy}, colour);
  }
  return static_cast<os::HBITMAP>(bitmap.Detach());
}

// The file's bitmap, stretched once to the nominal screen size when the
// screen does not fit inside it.
os::HBITMAP readSkinFile(const CString& path, os::SIZE* size) {
  if (!core::pathExists(path)) return nullptr;
  os::CBitmap loaded;
  if (!loaded.Attach(os::loadBitmapFromFile(path.c_str()))) return nullptr;
  os::BITMAP info{};
  if (!loaded.GetBitmap(&info) || info.bmWidth <= 0 || info.bmHeight <= 0) return nullptr;
  const os::SIZE nominal = getCurrentNominalScreenSize();
  // Both sides must be covered: a 320 x 240 picture on a 480 x 640 screen is stretched to 480 x
  // 640, without keeping its proportions, while a larger picture stays at its own size.
  if (nominal.cx <= info.bmWidth && nominal.cy <= info.bmHeight) {
    *size = os::SIZE{info.bmWidth, info.bmHeight};
    return static_cast<os::HBITMAP>(loaded.Detach());
  }
  os::CBitmap stretched;
  CBitmapDC source(loaded);
  if (!source.isValid() || !stretched.CreateCompatibleBitmap(source, nominal.cx, nominal.cy)) return nullptr;
  {
    CBitmapDC target(stretched, &source);
    if (!target.isValid() ||
        !target.StretchBlt(0, 0, nominal.cx, nominal.cy, &source, 0, 0, info.bmWidth, info.bmHeight, os::SRCCOPY)) {
      return nullptr;
    }
  }
  *size = nominal;
  return static_cast<os::HBITMAP>(stretched.Detach());
}

void dropSkin(SkinState& state) {
  if (state.bitmap) os::deleteObject(state.bitmap);
  state.bitmap = nullptr;
  state.size = os::SIZE{0, 0};
}

}  // namespace

CString skinFilePath() {
  CString path = platform::getImagesFolder();
  path += skinBaseName(getScreenType());
  path += getColourSchemeSuffix();
  if (toolkitDebugOptions().skinDemo) path += u"_demo";
  path += u".bmp";
  return path;
}

void loadSkinBackground() {
  SkinState& state = skin();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  if (state.bitmap) return;
  // Recorded even when the load then fails, so an unforced reload does not try again until the
  // screen type changes; a direct load still does.
  state.screenType = getScreenType();
  if (!getBrandFlag()) {
    const os::SIZE nominal = getCurrentNominalScreenSize();
    state.bitmap = filledBitmap(nominal, getThemeColor(0));
    if (state.bitmap) state.size = nominal;
    return;
  }
  os::SIZE size{0, 0};
  state.bitmap = readSkinFile(skinFilePath(), &size);
  if (state.bitmap) state.size = size;
}

void reloadSkinBackground(bool force) {
  SkinState& state = skin();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  // Only the screen type is compared. A new colour scheme or brand flag on the same screen needs
  // force.
  if (!force && state.screenType == getScreenType()) return;
  dropSkin(state);
  loadSkinBackground();
}

void refreshSkinBackground() { reloadSkinBackground(false); }

void releaseSkinBackground() {
  SkinState& state = skin();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  dropSkin(state);
}

// The handle stays owned by the skin and is deleted by a release or by a reload that goes through,
// so callers must not delete it or keep it across one.
os::HBITMAP getSkinBitmap() {
  SkinState& state = skin();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  return state.bitmap;
}

os::SIZE getSkinSize() {
  SkinState& state = skin();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  return state.size;
}

}  // namespace zet::ui
