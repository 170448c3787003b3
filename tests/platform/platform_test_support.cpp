/*
 * Prepares the simulated device for a test: writing a file first makes its missing parent folders,
 * and registry text goes under the local machine key. File helpers return false on failure, while
 * the registry helper fails the running test itself.
 */
#include "tests/platform/platform_test_support.h"

#include <gtest/gtest.h>

#include "core/path_text.h"
#include "os/device/files.h"
#include "os/device/handle.h"
#include "os/device/registry.h"

namespace zet::platform {

bool makeFolders(const CString& devicePath) {
  CString folder = core::removeTrailingSeparator(devicePath);
  // The recursion ends at an empty path or at the first parent that exists.
  if (folder.IsEmpty() || os::getFileAttributes(folder) != os::INVALID_FILE_ATTRIBUTES) return true;
  return makeFolders(core::getParentFolder(folder)) && os::createDirectory(folder);
}

bool writeDeviceFile(const CString& devicePath, const std::string& bytes) {
  if (!makeFolders(core::getParentFolder(devicePath))) return false;
  os::UniqueHandle file(os::createFile(devicePath, os::GENERIC_WRITE, 0, os::CREATE_ALWAYS, 0));
  uint32_t written = 0;
  // A short write counts as a failure.
  return file.valid() && os::writeFile(file.get(), bytes.data(), static_cast<uint32_t>(bytes.size()), &written) &&
         written == bytes.size();
}

void setMachineText(const char16_t* key, const char16_t* name, const char16_t* text) {
  os::HKEY opened = 0;
  ASSERT_EQ(os::ERROR_SUCCESS, os::regCreateKeyEx(os::HKEY_LOCAL_MACHINE, key, os::KEY_WRITE, &opened, nullptr));
  CString value(text);
  // The size is in bytes and includes the terminator: "1" takes (1 + 1) * 2 = 4.
  uint32_t size = static_cast<uint32_t>(value.GetLength() + 1) * sizeof(char16_t);
  EXPECT_EQ(os::ERROR_SUCCESS, os::regSetValueEx(opened, name, os::REG_SZ, value.c_str(), size));
  os::regCloseKey(opened);
}

}  // namespace zet::platform
