/*
 * Gives files their shell type names and keeps one icon per type name in an image list.
 * fileTypeName derives the name from the attributes, then the registry, then the extension.
 * iconIndexFor looks that name up in the map and, when it is new, loads the toolkit's bitmap and
 * has addIcon append it. The first icon creates the image list, fixes its size and hands it to the
 * list window, so the window should be set before any icon is asked for. The cache owns the image
 * list and destroys it at the end.
 */
#include "tfUiUtils/file_icon_cache.h"

#include "core/path_text.h"
#include "core/translation_table.h"
#include "os/device/files.h"
#include "os/device/registry.h"
#include "os/ui/controls/listview.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/dialog/resource_module.h"
#include "os/ui/gdi/gdi.h"
#include "tfUiUtils/screen_type.h"

namespace zet::ui {

namespace {

// Storage cards report this beside the folder bit; they are not plain folders.
constexpr uint32_t kStorageCardAttribute = 0x100;

CString registryDefault(const CString& key) {
  os::HKEY opened = 0;
  if (os::regOpenKeyEx(os::HKEY_CLASSES_ROOT, key.c_str(), 0, &opened) != 0) return CString();
  char16_t text[260] = {};
  // One character less than the buffer is offered, so the zeroed last one ends the text even if
  // the stored value has no terminator.
  uint32_t size = sizeof(text) - sizeof(char16_t);
  uint32_t type = 0;
  const bool read = os::regQueryValueEx(opened, nullptr, &type, text, &size) == 0 && type == os::REG_SZ;
  os::regCloseKey(opened);
  return read ? CString(text) : CString();
}

bool isFolderAttributes(uint32_t attributes) {
  // The invalid value has all bits set and would pass the folder test, so it is ruled out first.
  return attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & kStorageCardAttribute);
}

// A storage card: a folder the device marks as a card.
bool isStorageAttributes(uint32_t attributes) {
  return attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_DIRECTORY) &&
         (attributes & kStorageCardAttribute);
}

// The toolkit's art for a type: folder (a storage card's too), picture,
// text, program, archive, job file, or a plain document.
const char* iconNameFor(const CString& path, bool folder, bool small) {
  if (folder) return small ? "file_folder16" : "file_folder32";
  CString extension = core::getExtension(path);
  extension.MakeLower();
  struct Kind {
    const char16_t* extensions;
    const char* small;
    const char* large;
  };
  static const Kind kinds[] = {
      {u"|jpg|jpeg|bmp|png|gif|", "file_picture16", "file_picture32"},
      {u"|txt|log|ini|xml|csv|lng|", "file_text16", "file_text32"},
      {u"|exe|dll|cab|lua|", "file_program16", "file_program32"},
      {u"|7z|zip|tires|", "file_archive16", "file_archive32"},
      {u"|tjf|", "file_job16", "file_job32"},
  };
  // The bars make the search match whole extensions only: "tx" becomes "|tx|", which is not found
  // in "|txt|log|".
  const CString key = u"|" + extension + u"|";
  if (!extension.IsEmpty())
    for (const Kind& kind : kinds)
      if (CString(kind.extensions).Find(key.c_str()) >= 0) return small ? kind.small : kind.large;
  return small ? "file_document16" : "file_document32";
}

}  // namespace

CString fileTypeName(const CString& path, uint32_t attributes) {
  if (isFolderAttributes(attributes)) return core::translate("Folder");
  if (isStorageAttributes(attributes)) return core::translate("Storage Card");
  const CString extension = core::getExtension(path);
  if (extension.IsEmpty()) return core::translate("File");
  // The lookup takes two steps: the key ".txt" names a class, and that class's key holds the
  // description. If either is missing or empty, the extension in capitals is used, as in "TXT
  // File".
  const CString className = registryDefault(u"." + extension);
  if (!className.IsEmpty()) {
    const CString description = registryDefault(className);
    if (!description.IsEmpty()) return description;
  }
  CString upper = extension;
  upper.MakeUpper();
  return upper + u" " + core::translate("File");
}

FileIconCache::~FileIconCache() {
  if (images_) os::imageListDestroy(images_);
}

int FileIconCache::iconIndexForFile(const CString& path, bool small) {
  if (path.IsEmpty()) return -1;
  // A path that cannot be read gives invalid attributes, which count as neither folder nor card,
  // so its extension decides the type and the icon.
  const uint32_t attributes = os::getFileAttributes(path.c_str());
  return iconIndexFor(path, attributes, fileTypeName(path, attributes), small);
}

int FileIconCache::iconIndexFor(const CString& path, uint32_t attributes, const CString& typeName, bool small) {
  if (path.IsEmpty()) return -1;
  // The size asked for is not part of the key: a type keeps the icon it was first loaded with,
  // whatever `small` says later.
  auto known = indexByType_.find(typeName.str());
  if (known != indexByType_.end()) return known->second;
  const bool smallIcon = small || getScreenType() == kScreenQvga;
  os::HBITMAP icon =
      os::loadBitmap(os::findResourceModule("toolkit"),
                     iconNameFor(path, isFolderAttributes(attributes) || isStorageAttributes(attributes), smallIcon));
  if (!icon) return -1;
  const int index = addIcon(icon);
  os::deleteObject(icon);
  // A failure is not remembered, so the next file of this type tries again.
  if (index < 0) return -1;
  indexByType_[typeName.str()] = index;
  return index;
}

int FileIconCache::addIcon(os::HBITMAP icon) {
  os::BITMAP info{};
  if (!os::getObject(icon, sizeof(info), &info)) return -1;
  // The list is made only now because its image size comes from the first bitmap.
  if (!images_) {
    iconWidth_ = info.bmWidth;
    iconHeight_ = info.bmHeight;
    images_ = os::imageListCreate(iconWidth_, iconHeight_, os::ILC_COLOR32, 0, 32);
    if (!images_) return -1;
    // Sent once, when the list is created; setList on its own does not pass on images that exist
    // already.
    if (list_) os::sendMessage(list_, os::LVM_SETIMAGELIST, os::LVSIL_SMALL, reinterpret_cast<os::LPARAM>(images_));
  }
  return os::imageListAdd(images_, icon, nullptr);
}

}  // namespace zet::ui
