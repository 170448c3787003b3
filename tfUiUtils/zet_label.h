// The toolkit's labels: an image static that paints its image itself (and
// may own it), and a text label that tells whether its text was set.
#pragma once

#include "os/ui/classlib/controls.h"

namespace zet::ui {

using os::CStatic;
using os::LPARAM;
using os::LRESULT;
using os::UINT;
using os::WPARAM;

constexpr UINT kMsgLabelTextSet = 1025;  // WM_USER + 1

class CZetStatic : public CStatic {
  DECLARE_DYNAMIC(CZetStatic)

 public:
  explicit CZetStatic(bool ownsImage = false) : ownsImage_(ownsImage) {}
  ~CZetStatic() override;
  bool ownsImage() const { return ownsImage_; }
  os::HGDIOBJ currentImage() const { return image_; }

 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnPaintMessage(WPARAM, LPARAM);
  LRESULT OnSetImage(WPARAM, LPARAM);
  LRESULT OnDestroyMessage(WPARAM, LPARAM);
  LRESULT OnEraseBackground(WPARAM, LPARAM);

 private:
  bool ownsImage_;
  os::HGDIOBJ image_ = nullptr;
};

class CZetLabel : public CStatic {
  DECLARE_DYNAMIC(CZetLabel)

 public:
  bool isTextSet() const { return textSet_; }

 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnSetTextMessage(WPARAM, LPARAM);
  LRESULT OnTextSetQuery(WPARAM, LPARAM) { return textSet_ ? 1 : 0; }

 private:
  bool textSet_ = false;
};

// Auto-deleting forms, for the controls the dialog base wraps.
class CZetAutoStatic : public CZetStatic {
 public:
  explicit CZetAutoStatic(bool ownsImage = true) : CZetStatic(ownsImage) {}
  void PostNcDestroy() override { delete this; }
};
class CZetAutoLabel : public CZetLabel {
 public:
  void PostNcDestroy() override { delete this; }
};

}  // namespace zet::ui
