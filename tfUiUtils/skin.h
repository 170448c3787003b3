// The process-wide skin: the background bitmap dialogs are painted with,
// read from the images folder by screen type, colour scheme and brand.
#pragma once

#include "os/cstring.h"
#include "os/ui/gdi/gdi.h"

namespace zet::ui {

// Loads the skin when none is loaded: "bkgnd_Tarven*.bmp" from the images
// folder with the brand flag (stretched once to the nominal screen size
// when smaller than it), a plain bitmap of theme colour 0 without it.
void loadSkinBackground();
// Loads again when forced or when the screen type changed since the load.
void reloadSkinBackground(bool force);
// After a screen-type change.
void refreshSkinBackground();
// Drops the skin (tests, shut-down).
void releaseSkinBackground();

// The skin bitmap (null when there is none) and its size.
os::HBITMAP getSkinBitmap();
os::SIZE getSkinSize();
// The file the skin would be read from for the current screen type, scheme
// and debug options.
CString skinFilePath();

}  // namespace zet::ui
