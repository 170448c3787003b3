// The bitmaps of the check and radio buttons and of the check-box tree, by
// the resource ids the controls ask for: each image is a triple by screen
// type {type 1, types 0 and 3, type 2}.
#pragma once

#include <cstdint>

#include "os/ui/gdi/gdi_types.h"
#include "tfUiUtils/screen_type.h"

namespace zet::ui {

// The six images of a check box or radio button, in the order normal,
// checked, disabled, disabled checked, focused, focused checked.
enum ButtonImage : int {
  kImageNormal = 0,
  kImageChecked,
  kImageDisabled,
  kImageDisabledChecked,
  kImageFocused,
  kImageFocusedChecked,
  kButtonImageCount,
};

extern const ResourceTriple kCheckBoxImages[kButtonImageCount];
extern const ResourceTriple kRadioButtonImages[kButtonImageCount];
// The mixed-state image of the check-box tree, whose size the tree's state
// images take.
extern const ResourceTriple kTreeStateImage;

// The bitmap of a control image id (owned by the caller); null when the
// toolkit has no art for it.
os::HBITMAP loadControlImage(uint32_t id);

}  // namespace zet::ui
