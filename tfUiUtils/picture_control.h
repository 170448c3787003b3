// The picture control of the wizard's pages: a static that shows one picture
// of a list at a time, moves on to the next on a timer (a slide show), and
// opens the document a picture links to when it is tapped.
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"
#include "os/ui/classlib/controls.h"

namespace zet::ui {

class CPictureCtrl : public os::CStatic {
 public:
  static constexpr uintptr_t kSlideShowTimer = 800;
  // IDC_HAND and IDC_ARROW.
  static constexpr uint32_t kHandCursor = 32649;
  static constexpr uint32_t kArrowCursor = 32512;

  CPictureCtrl() = default;
  ~CPictureCtrl() override;

  void clearImages();
  // Appends a picture; an empty link opens nothing.
  void addImage(const CString& imagePath, const CString& link);
  // With pictures in the list: timer 800 with the period, and the next
  // picture at once.
  void startSlideShow(uint32_t periodMs);
  // Advances (wrapping to the first picture) and loads that picture,
  // cropped to the client area grown by 5 pixels on each side.
  void showNextImage();

  size_t imageCount() const { return entries_.size(); }
  size_t currentIndex() const { return index_; }
  os::HBITMAP currentBitmap() const { return bitmap_; }
  bool isPaused() const { return paused_; }
  uint32_t cursorInUse() const { return cursor_; }

 protected:
  void PreSubclassWindow() override;
  void OnPaint();
  int OnEraseBkgnd(os::CDC* dc);
  void OnTimer(uintptr_t id);
  void OnLButtonDown(os::UINT flags, os::POINT point);
  DECLARE_MESSAGE_MAP()

 private:
  struct Entry {
    CString imagePath;
    CString link;
  };
  void deleteBitmap();

  std::vector<Entry> entries_;
  size_t index_ = 0;
  os::HBITMAP bitmap_ = nullptr;
  uint32_t handCursor_ = kHandCursor;
  uint32_t cursor_ = kArrowCursor;
  uint8_t reserved_ = 0;
  uintptr_t timerId_ = 0;
  bool paused_ = true;
};

}  // namespace zet::ui
