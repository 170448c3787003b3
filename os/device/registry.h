// The device's registry over text files in the device root. Each of the
// four roots is kept in ".device/<root name>.reg", a .reg-style text that a
// person can read and edit:
//
//   [HKEY_LOCAL_MACHINE\Software\App]
//   "Name"="text"            @="default value"
//   "Count"=dword:0000002a   "Big"=qword:000000000000002a
//   "Path"=expand:"%TEMP%"   "List"=multi:"one","two"
//   "Blob"=hex:01,02,ff      "Odd"=hex(1):41,00   (any other type or shape)
//
// In texts, '\' and '"' are escaped with '\', and control characters as
// \uXXXX. Every change rewrites the file whole (temporary file, fsync,
// rename; a key whose values did not change keeps its lines as the file had
// them) under an exclusive lock of ".device/registry.lock", and reads take
// a shared lock, so that processes sharing a device root never lose each
// other's writes. A process keeps the keys it read and reads a file again
// only after another process saved it (the lock file counts the saves) or
// it was edited. A file that cannot be read gives ERROR_REGISTRY_CORRUPT
// (with the reason on the standard error stream) and is never overwritten.
//
// Names are matched ignoring case and keep the case they were created with.
// Sub-keys enumerate in name order, values in the order they were created.
// As on the device, access masks are not enforced and regDeleteKey removes
// the key with everything below it. The functions return the device's error
// number (ERROR_SUCCESS on success) and set it as the last error too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/last_error.h"

namespace zet::os {

using HKEY = uint32_t;

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr HKEY HKEY_USERS = 0x80000003;

constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;
constexpr uint32_t REG_QWORD = 11;

constexpr uint32_t KEY_QUERY_VALUE = 0x1;
constexpr uint32_t KEY_SET_VALUE = 0x2;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x4;
constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x8;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// While one lives, this process's registry operations share one exclusive
// lock of the registry, taken by the first of them and given back when the
// last hold ends, and each root's file is checked for another process's
// save once: a run of many operations (a removal walking a key of many
// values) locks once instead of once for each. Hold it around such a run
// only, never while waiting for another process that uses the registry.
class RegistryHold {
 public:
  RegistryHold();
  ~RegistryHold();
  RegistryHold(const RegistryHold&) = delete;
  RegistryHold& operator=(const RegistryHold&) = delete;
};

// Opens the sub-key, creating it and the keys on its way when missing;
// *disposition (may be null) tells which.
uint32_t regCreateKeyEx(HKEY key, const char16_t* subKey, uint32_t access, HKEY* result, uint32_t* disposition);
// Opens an existing sub-key (null or empty: the key itself); ERROR_FILE_NOT_FOUND when missing.
uint32_t regOpenKeyEx(HKEY key, const char16_t* subKey, uint32_t access, HKEY* result);
// Closes an opened key; the predefined roots need no closing.
uint32_t regCloseKey(HKEY key);
// Stores the bytes as given under the name (null or empty: the default value).
uint32_t regSetValueEx(HKEY key, const char16_t* name, uint32_t type, const void* data, uint32_t size);
// Type and bytes of a value; with data null only the size; ERROR_MORE_DATA
// with the size needed when the buffer is too small.
uint32_t regQueryValueEx(HKEY key, const char16_t* name, uint32_t* type, void* data, uint32_t* size);
// The name of the sub-key at the index; lengths count characters without
// the terminator (in: the capacity with it). ERROR_NO_MORE_ITEMS past the
// end, ERROR_MORE_DATA when the name does not fit. Classes are empty.
uint32_t regEnumKeyEx(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength, char16_t* className,
                      uint32_t* classLength);
// The value at the index; as regEnumKeyEx for the name (the length needed is
// reported when it does not fit) and as regQueryValueEx for the data.
uint32_t regEnumValue(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t* type, void* data,
                      uint32_t* dataSize);
// Counts and longest lengths (characters, bytes) of the key's sub-keys and values; each output may be null.
uint32_t regQueryInfoKey(HKEY key, uint32_t* subKeys, uint32_t* maxSubKeyLength, uint32_t* values,
                         uint32_t* maxValueNameLength, uint32_t* maxValueLength);
// Whether the key has neither sub-keys nor values, and which of the names
// are those of its values, in its order and case: unlike the enumerations above,
// neither reads every value of a key of many.
uint32_t regKeyIsEmpty(HKEY key, bool* empty);
uint32_t regKeepPresentValues(HKEY key, std::vector<std::u16string>& names);
uint32_t regDeleteValue(HKEY key, const char16_t* name);
// Deletes the values named in one change of the registry;
// ERROR_FILE_NOT_FOUND when one was not there (the others go).
uint32_t regDeleteValues(HKEY key, const std::vector<std::u16string>& names);
// Deletes the sub-key and everything below it.
uint32_t regDeleteKey(HKEY key, const char16_t* subKey);

}  // namespace zet::os
