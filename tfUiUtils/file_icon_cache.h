// The file dialog's icons: one image per file type, in an image list the
// dialog's list shows. The type of a file is the name the shell gives it:
// the description of its class in the device registry, else "<EXT> File".
#pragma once

#include <cstdint>
#include <map>

#include "os/cstring.h"
#include "os/ui/gdi/image_list.h"
#include "os/ui/types.h"

namespace zet::ui {

// The shell's type name of a file or folder.
CString fileTypeName(const CString& path, uint32_t attributes);

class FileIconCache {
 public:
  // `list` null: the image list is kept here only.
  explicit FileIconCache(os::HWND list = 0) : list_(list) {}
  ~FileIconCache();
  FileIconCache(const FileIconCache&) = delete;
  FileIconCache& operator=(const FileIconCache&) = delete;

  void setList(os::HWND list) { list_ = list; }
  // The image index of the file's type, -1 for an empty path.
  int iconIndexForFile(const CString& path, bool small);
  // The same for a file whose attributes and type name (fileTypeName's) are known.
  int iconIndexFor(const CString& path, uint32_t attributes, const CString& typeName, bool small);
  os::HIMAGELIST imageList() const { return images_; }
  int iconWidth() const { return iconWidth_; }
  int iconHeight() const { return iconHeight_; }

 private:
  int addIcon(os::HBITMAP icon);

  std::map<std::u16string, int> indexByType_;
  os::HIMAGELIST images_ = nullptr;
  int iconWidth_ = 0;
  int iconHeight_ = 0;
  os::HWND list_ = 0;
};

}  // namespace zet::ui
