// Pure text operations on paths: both "\" and "/" separate, nothing touches
// the file system. A few file types have two-part extensions (".shp.zip").
#pragma once

#include <string_view>

#include "os/cstring.h"

namespace zet::core {

// Index of the last "\\" or "/", -1 when there is none.
int findLastPathSeparator(const CString& path);
int fileNameStart(const CString& path);
CString getFileName(const CString& path);
// Up to and including the last separator; empty without one.
CString getFolderPart(const CString& path);
// Up to the last separator, without it; empty without one.
CString getParentFolder(const CString& path);
CString toBackslashes(const CString& path);
CString addTrailingBackslash(const CString& path);
CString removeTrailingSeparator(const CString& path);
CString appendCharacter(const CString& path, char16_t unit);
// Index of the dot that starts the extension, or the length of the path.
int findExtensionStart(const CString& path);
// Without its dot; empty when there is none.
CString getExtension(const CString& path);
CString getNameWithoutExtension(const CString& path);
CString removeExtension(const CString& path);
// The path as the device resolves it: "\" and "/" alike become "\", empty
// and "." parts go, ".." takes away the part before it; one leading "\",
// none at the end ("\" alone is the root). Empty for an empty path and for
// one whose ".." climbs above the root, which the device refuses.
CString normalDevicePath(std::u16string_view path);
// Whether two paths name the same file on the device: compared in their
// normal form, case ignored. Two empty paths are the same.
bool isSamePath(const CString& first, const CString& second);
// Whether the path is the folder or lies below it, compared in their normal
// form, case ignored; everything lies in the root. An empty or invalid path
// or folder is in nothing.
bool isInFolder(std::u16string_view path, std::u16string_view folder);
// For a path in the folder: what follows the folder, from the separator
// after it ("" for the folder itself, and for a path not in the folder).
// Taken from the path's own text when the folder's text starts it, else
// from the path's normal form.
CString pathBelowFolder(std::u16string_view path, std::u16string_view folder);

// What compactPathToWidth needs of the window that shows the path: its
// client width and the width of a text in its font. The UI toolkit's windows
// implement it.
class TextMeasuringWindow {
 public:
  virtual ~TextMeasuringWindow() = default;
  virtual int clientWidth() const = 0;
  virtual int textWidth(const CString& text) const = 0;
};

// Shortens the path with "..." in place of folder names until it fits nine
// tenths of the window's width; the last component always stays. Unless
// keepLastComponent is set, the file name is cut off first.
CString compactPathToWidth(const TextMeasuringWindow* window, const CString& path, bool keepLastComponent);

}  // namespace zet::core
