// Splitting a path text into drive, folder, name and extension, and joining
// them again with backslashes.
#pragma once

#include "os/cstring.h"

namespace zet::core {

// Any output may be null. "D:/dir/file.tar.gz" gives "D:", "/dir/",
// "file.tar" and ".gz"; a dot inside a folder name is no extension.
void splitPath(const CString& path, CString* drive, CString* folder, CString* name, CString* extension);
// Joins the given parts (each may be null) with backslashes and folds
// doubled separators.
void makePath(CString& out, const char16_t* drive, const char16_t* folder, const char16_t* name,
              const char16_t* extension);
// The path's drive and folder joined with a new name; the name alone for an
// empty path.
void makeSiblingPath(const CString& path, const CString& name, CString& out);

}  // namespace zet::core
