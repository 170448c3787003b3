/*
 * Takes path texts apart and joins them by text alone, without looking at the disk.
 * makeSiblingPath chains the two: "D:/dir/a.txt" with "b.txt" splits into "D:" and "/dir/" and is
 * joined to "D:\dir\b.txt".
 */
#include "core/fs/path_split.h"

namespace zet::core {

void splitPath(const CString& path, CString* drive, CString* folder, CString* name, CString* extension) {
  CString rest = path;
  rest.Replace(u'\\', u'/');
  CString driveText, extensionText;
  int colon = rest.Find(u':');
  if (colon >= 0) {
    driveText = rest.Left(colon + 1);
    rest = rest.Mid(colon + 1);
  }
  int slash = rest.ReverseFind(u'/');
  int dot = rest.ReverseFind(u'.');
  // A name that starts with its only dot is all extension: "dir/.cfg" gives an empty name and
  // ".cfg".
  if (dot >= 0 && dot > slash) {
    extensionText = rest.Mid(dot);
    rest = rest.Left(dot);
  }
  if (drive) *drive = driveText;
  if (extension) *extension = extensionText;
  if (name) *name = slash >= 0 ? rest.Mid(slash + 1) : rest;
  if (folder) *folder = slash >= 0 ? rest.Left(slash + 1) : CString();
}

void makePath(CString& out, const char16_t* drive, const char16_t* folder, const char16_t* name,
              const char16_t* extension) {
  // Built in a local and assigned last, so a part may point into the text of out.
  CString path;
  if (drive) path += drive;
  for (const char16_t* part : {folder, name}) {
    if (!part) continue;
    if (!path.IsEmpty()) path += u'\\';
    path += part;
  }
  if (extension && *extension) {
    if (*extension != u'.') path += u'.';
    path += extension;
  }
  path.Replace(u'/', u'\\');
  // One pass can leave pairs behind, as four separators become two, so it repeats until nothing is
  // replaced.
  while (path.Replace(u"\\\\", u"\\") > 0) {
  }
  out = path;
}

void makeSiblingPath(const CString& path, const CString& name, CString& out) {
  if (path.IsEmpty()) {
    out = name;
    return;
  }
  CString drive, folder;
  splitPath(path, &drive, &folder, nullptr, nullptr);
  makePath(out, drive, folder, name, nullptr);
}

}  // namespace zet::core
