// The simulated registry against its files in a temporary device root, with
// real child processes for the sharing between processes.
#include "os/device/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os/device/registry_store.h"
#include "os/last_error.h"
#include "tests/support/temp_device.h"

namespace zet::os {
namespace {

using test::readHostFile;
using test::TempDevice;
using test::writeHostFile;

std::vector<uint8_t> bytesOf(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

uint32_t setValue(HKEY key, const char16_t* name, uint32_t type, const std::vector<uint8_t>& data) {
  return regSetValueEx(key, name, type, data.data(), static_cast<uint32_t>(data.size()));
}

// Type and bytes of a value, or the error as the type when it cannot be read.
std::pair<uint32_t, std::vector<uint8_t>> queryValue(HKEY key, const char16_t* name) {
  uint32_t type = 0, size = 0;
  uint32_t error = regQueryValueEx(key, name, &type, nullptr, &size);
  if (error != ERROR_SUCCESS) return {error + 0x10000, {}};
  std::vector<uint8_t> data(size);
  EXPECT_EQ(ERROR_SUCCESS, regQueryValueEx(key, name, &type, data.data(), &size));
  return {type, data};
}

std::u16string subKeyName(HKEY key, uint32_t index) {
  char16_t name[256];
  uint32_t length = 256;
  if (regEnumKeyEx(key, index, name, &length, nullptr, nullptr) != ERROR_SUCCESS) return u"<none>";
  return std::u16string(name, length);
}

TEST(DeviceRegistry, TypedValuesRoundTripThroughReadableText) {
  TempDevice device;
  HKEY key = 0;
  uint32_t disposition = 0;
  ASSERT_EQ(ERROR_SUCCESS, regCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\App", 0, &key, &disposition));
  EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
  struct Case {
    const char16_t* name;
    uint32_t type;
    std::vector<uint8_t> data;
    const char* line;
  };
  const Case cases[] = {
      {u"Name", REG_SZ, bytesOf(std::u16string(u"Caf\u00E9 \"q\" C:\\x") + u'\0'),
       "\"Name\"=\"Caf\xC3\xA9 \\\"q\\\" C:\\\\x\""},
      {u"", REG_SZ, bytesOf(std::u16string(u"default") + u'\0'), "@=\"default\""},
      {u"Path", REG_EXPAND_SZ, bytesOf(std::u16string(u"%TEMP%\\a") + u'\0'), "\"Path\"=expand:\"%TEMP%\\\\a\""},
      {u"List", REG_MULTI_SZ, bytesOf(std::u16string(u"one\0two\0\0", 9)), "\"List\"=multi:\"one\",\"two\""},
      {u"Count", REG_DWORD, {0x2a, 0, 0, 0}, "\"Count\"=dword:0000002a"},
      {u"Big", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}, "\"Big\"=qword:0807060504030201"},
      {u"Blob", REG_BINARY, {0x00, 0xff, 0x10}, "\"Blob\"=hex:00,ff,10"},
      {u"NoEnd", REG_SZ, {0x41, 0x00}, "\"NoEnd\"=hex(1):41,00"},
      {u"Line\nBreak", REG_SZ, bytesOf(std::u16string(u"a\tb") + u'\0'), "\"Line\\u000aBreak\"=\"a\\u0009b\""},
      {u"ShortDword", REG_DWORD, {1, 2}, "\"ShortDword\"=hex(4):01,02"},
      {u"Empty", REG_BINARY, {}, "\"Empty\"=hex:"},
  };
  for (const auto& c : cases) ASSERT_EQ(ERROR_SUCCESS, setValue(key, c.name, c.type, c.data));
  std::string text = readHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg"));
  EXPECT_NE(std::string::npos, text.find("\n[HKEY_LOCAL_MACHINE\\Software\\App]\n")) << text;
  for (const auto& c : cases) {
    EXPECT_NE(std::string::npos, text.find(std::string("\n") + c.line + "\n")) << c.line << "\n" << text;
  }
  // Read back from the file alone, as another run would.
  writeHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg"), text + "\n");
  for (const auto& c : cases) {
    auto value = queryValue(key, c.name);
    EXPECT_EQ(c.type, value.first) << c.line;
    EXPECT_EQ(c.data, value.second) << c.line;
  }
  EXPECT_EQ(ERROR_SUCCESS, regCloseKey(key));
}

TEST(DeviceRegistry, NamesIgnoreCaseAndKeepTheirCase) {
  TempDevice device;
  HKEY key = 0, again = 0;
  uint32_t disposition = 0;
  ASSERT_EQ(ERROR_SUCCESS, regCreateKeyEx(HKEY_CURRENT_USER, u"Software\\MyApp\\Zeta", 0, &key, nullptr));
  regCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, regCreateKeyEx(HKEY_CURRENT_USER, u"SOFTWARE\\myapp\\alpha", 0, &key, &disposition));
  EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
  regCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, regCreateKeyEx(HKEY_CURRENT_USER, u"software\\MYAPP", 0, &key, &disposition));
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  EXPECT_EQ(u"alpha", subKeyName(key, 0));
  EXPECT_EQ(u"Zeta", subKeyName(key, 1));
  char16_t shortName[3];
  uint32_t length = 3;
  EXPECT_EQ(ERROR_MORE_DATA, regEnumKeyEx(key, 0, shortName, &length, nullptr, nullptr));
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, regEnumKeyEx(key, 2, shortName, &length, nullptr, nullptr));

  ASSERT_EQ(ERROR_SUCCESS, setValue(key, u"Value", REG_DWORD, {1, 0, 0, 0}));
  ASSERT_EQ(ERROR_SUCCESS, setValue(key, u"VALUE", REG_DWORD, {2, 0, 0, 0}));
  std::u16string longName(300, u'n');
  ASSERT_EQ(ERROR_SUCCESS, setValue(key, longName.c_str(), REG_BINARY, {7}));
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(HKEY_CURRENT_USER, u"Software\\MyApp", KEY_READ, &again));
  EXPECT_EQ(2u, queryValue(again, u"value").second[0]);

  // Values enumerate in creation order; a long name reports the length it needs.
  char16_t name[256];
  uint32_t type = 0;
  length = 256;
  ASSERT_EQ(ERROR_SUCCESS, regEnumValue(again, 0, name, &length, &type, nullptr, nullptr));
  EXPECT_EQ(u"Value", std::u16string(name, length));
  length = 256;
  EXPECT_EQ(ERROR_MORE_DATA, regEnumValue(again, 1, name, &length, &type, nullptr, nullptr));
  EXPECT_EQ(300u, length);
  std::vector<char16_t> big(length + 1);
  length = static_cast<uint32_t>(big.size());
  ASSERT_EQ(ERROR_SUCCESS, regEnumValue(again, 1, big.data(), &length, &type, nullptr, nullptr));
  EXPECT_EQ(longName, std::u16string(big.data(), length));
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, regEnumValue(again, 2, name, &length, &type, nullptr, nullptr));

  uint32_t subKeys = 0, values = 0, longestValueName = 0;
  ASSERT_EQ(ERROR_SUCCESS, regQueryInfoKey(again, &subKeys, nullptr, &values, &longestValueName, nullptr));
  EXPECT_EQ(2u, subKeys);
  EXPECT_EQ(2u, values);
  EXPECT_EQ(300u, longestValueName);

  uint8_t small[2];
  uint32_t size = sizeof small;
  ASSERT_EQ(ERROR_SUCCESS, setValue(key, u"Text", REG_SZ, bytesOf(std::u16string(u"abc") + u'\0')));
  EXPECT_EQ(ERROR_MORE_DATA, regQueryValueEx(again, u"text", &type, small, &size));
  EXPECT_EQ(8u, size);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, regQueryValueEx(again, u"missing", &type, nullptr, &size));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, getLastError());
  HKEY none = 0;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, regOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Nothing", 0, &none));
  EXPECT_EQ(ERROR_INVALID_HANDLE, regQueryValueEx(12345, u"x", &type, nullptr, &size));
  regCloseKey(key);
  regCloseKey(again);
}

// A file edited by hand lists keys in any order and spelling: a line names
// the same key as an earlier one ignoring case, and a parent may follow its
// sub-keys.
TEST(DeviceRegistry, KeyLinesInAnyOrderAndCaseFindTheirKeys) {
  TempDevice device;
  std::filesystem::create_directories(device.host(".device"));
  writeHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg"),
                "[HKEY_LOCAL_MACHINE\\Software\\A\\B]\n\"b\"=dword:1\n"
                "[HKEY_LOCAL_MACHINE\\software\\a\\C]\n\"c\"=dword:2\n"
                "[HKEY_LOCAL_MACHINE\\Software]\n\"s\"=dword:3\n"
                "[hkey_local_machine\\SOFTWARE\\A]\n\"a\"=dword:4\n"
                "[HKEY_LOCAL_MACHINE\\Software\\A\\B\\D]\n");
  const struct {
    const char16_t* key;
    const char16_t* value;
    uint8_t expected;
  } cases[] = {{u"Software\\A\\B", u"b", 1}, {u"Software\\A\\C", u"c", 2}, {u"Software", u"s", 3}, {u"Software\\A", u"a", 4}};
  for (const auto& item : cases) {
    HKEY key = 0;
    ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(HKEY_LOCAL_MACHINE, item.key, 0, &key));
    EXPECT_EQ(item.expected, queryValue(key, item.value).second.at(0));
    regCloseKey(key);
  }
  HKEY key = 0;
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\A", 0, &key));
  EXPECT_EQ(u"B", subKeyName(key, 0));
  EXPECT_EQ(u"C", subKeyName(key, 1));
  uint32_t subKeys = 0;
  ASSERT_EQ(ERROR_SUCCESS, regQueryInfoKey(key, &subKeys, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(2u, subKeys);
  regCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(HKEY_LOCAL_MACHINE, u"software\\a\\b\\d", 0, &key));
  regCloseKey(key);
}

TEST(DeviceRegistry, DeletingValuesAndTrees) {
  TempDevice device;
  HKEY key = 0, child = 0;
  ASSERT_EQ(ERROR_SUCCESS, regCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Gone\\Child\\Grandchild", 0, &child, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, setValue(child, u"v", REG_DWORD, {1, 0, 0, 0}));
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software", 0, &key));
  ASSERT_EQ(ERROR_SUCCESS, setValue(key, u"keep", REG_DWORD, {1, 0, 0, 0}));
  ASSERT_EQ(ERROR_SUCCESS, setValue(key, u"drop", REG_DWORD, {1, 0, 0, 0}));
  EXPECT_EQ(ERROR_SUCCESS, regDeleteValue(key, u"DROP"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, regDeleteValue(key, u"drop"));

  EXPECT_EQ(ERROR_SUCCESS, regDeleteKey(key, u"gone"));  // the whole tree, as on the device
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, regDeleteKey(key, u"gone"));
  uint32_t size = 0;
  EXPECT_EQ(ERROR_KEY_DELETED, regQueryValueEx(child, u"v", nullptr, nullptr, &size));
  EXPECT_EQ(ERROR_SUCCESS, regQueryValueEx(key, u"keep", nullptr, nullptr, &size));
  EXPECT_EQ(std::string::npos, readHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg")).find("Gone"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, regDeleteKey(HKEY_LOCAL_MACHINE, u""));
  regCloseKey(child);
  regCloseKey(key);
}

// Runs `body` in a child process; returns its exit status.
template <class Body>
pid_t inChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : 1);
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DeviceRegistry, ProcessesSeeAndKeepEachOthersWrites) {
  TempDevice device;
  pid_t writer = inChild([] {
    HKEY key = 0;
    return regCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Shared", 0, &key, nullptr) == ERROR_SUCCESS &&
           setValue(key, u"FromChild", REG_DWORD, {42, 0, 0, 0}) == ERROR_SUCCESS;
  });
  ASSERT_EQ(0, waitFor(writer));
  HKEY key = 0;
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Shared", 0, &key));
  EXPECT_EQ(42u, queryValue(key, u"FromChild").second.at(0));

  // Several processes writing different keys at once: nothing is lost.
  constexpr int kProcesses = 4;
  constexpr int kKeysEach = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(inChild([p] {
      for (int k = 0; k < kKeysEach; ++k) {
        std::u16string name = u"Software\\Race\\P" + std::u16string(1, u'0' + p) + u"K" + std::u16string(1, u'a' + k);
        HKEY created = 0;
        if (regCreateKeyEx(HKEY_LOCAL_MACHINE, name.c_str(), 0, &created, nullptr) != ERROR_SUCCESS) return false;
        if (setValue(created, u"n", REG_DWORD, {static_cast<uint8_t>(k), 0, 0, 0}) != ERROR_SUCCESS) return false;
        regCloseKey(created);
      }
      return true;
    }));
  }
  for (pid_t child : children) EXPECT_EQ(0, waitFor(child));
  HKEY race = 0;
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Race", 0, &race));
  uint32_t subKeys = 0;
  ASSERT_EQ(ERROR_SUCCESS, regQueryInfoKey(race, &subKeys, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(static_cast<uint32_t>(kProcesses * kKeysEach), subKeys);
  regCloseKey(race);
  regCloseKey(key);
}

// A run of operations under a hold keeps the registry's lock from its
// first operation to the hold's end: another process cannot take it in
// between, and can once the hold is gone.
TEST(DeviceRegistry, AHoldKeepsOneLockForItsOperations) {
  TempDevice device;
  HKEY key = 0;
  ASSERT_EQ(ERROR_SUCCESS, regCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Held", 0, &key, nullptr));
  const std::string lockFile = device.host(".device/registry.lock");
  auto othersMayLock = [&] {
    return waitFor(inChild([&] {
             const int fd = ::open(lockFile.c_str(), O_RDWR);
             return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
           })) == 0;
  };
  {
    RegistryHold hold;
    EXPECT_TRUE(othersMayLock());  // taken by the first operation, not before
    for (uint8_t n = 0; n < 3; ++n) {
      ASSERT_EQ(ERROR_SUCCESS, setValue(key, u"n", REG_DWORD, {n, 0, 0, 0}));
      EXPECT_EQ(n, queryValue(key, u"n").second.at(0));
      EXPECT_FALSE(othersMayLock());
    }
  }
  EXPECT_TRUE(othersMayLock());
  // The saves made under the hold are in the file for other processes.
  EXPECT_EQ(0, waitFor(inChild([] {
              HKEY held = 0;
              return regOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Held", 0, &held) == ERROR_SUCCESS &&
                     queryValue(held, u"n").second.at(0) == 2;
            })));
  regCloseKey(key);
}

// A process keeps the registry it read; a rewrite by another process must
// still show, also one of the same size made within the same clock tick on
// a reused inode, which the file's own state does not tell apart.
TEST(DeviceRegistry, EveryRewriteByAnotherProcessIsSeen) {
  TempDevice device;
  HKEY key = 0;
  ASSERT_EQ(ERROR_SUCCESS, regCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Counter", 0, &key, nullptr));
  const std::string file = device.host(".device/HKEY_LOCAL_MACHINE.reg");
  for (uint8_t round = 1; round <= 20; ++round) {
    ASSERT_EQ(ERROR_SUCCESS, setValue(key, u"n", REG_DWORD, {0, 0, 0, 0}));
    ASSERT_EQ(0, queryValue(key, u"n").second.at(0));
    struct stat before {};
    ASSERT_EQ(0, stat(file.c_str(), &before));
    // Two saves, so that the second may take the inode the first freed,
    // and the time the file had: as a clock of coarse ticks leaves it.
    ASSERT_EQ(0, waitFor(inChild([&] {
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                return setValue(key, u"n", REG_DWORD, {static_cast<uint8_t>(round + 1), 0, 0, 0}) == ERROR_SUCCESS &&
                       setValue(key, u"n", REG_DWORD, {round, 0, 0, 0}) == ERROR_SUCCESS &&
                       utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
              })));
    EXPECT_EQ(round, queryValue(key, u"n").second.at(0));
  }
  regCloseKey(key);
}

// A file edited by hand keeps the lines of every key whose values no
// operation changed, comments and spelling included; a key whose values
// changed, or one named twice, is written anew.
TEST(DeviceRegistry, KeysWhoseValuesDidNotChangeKeepTheirLines) {
  TempDevice device;
  std::filesystem::create_directories(device.host(".device"));
  const std::string kept = "  \"Owner\"=\"Surveyor\"\r\n; the crew's default\r\n\"Units\"=dword:0000000A\r\n";
  writeHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg"),
                "[HKEY_LOCAL_MACHINE\\Software\\Kept]\r\n" + kept +
                    "\r\n[HKEY_LOCAL_MACHINE\\Software\\Twice]\n\"a\"=dword:1\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Changed]\n\"Old\"=hex:0A\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\twice]\n\"b\"=dword:2\n");
  HKEY read = 0, changed = 0;
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Kept", 0, &read));
  EXPECT_EQ(10u, queryValue(read, u"units").second.at(0));
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Changed", 0, &changed));
  ASSERT_EQ(ERROR_SUCCESS, setValue(changed, u"New", REG_DWORD, {1, 0, 0, 0}));

  const std::string text = readHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg"));
  EXPECT_NE(std::string::npos, text.find("\n[HKEY_LOCAL_MACHINE\\Software\\Kept]\n" + kept + "\n[")) << text;
  EXPECT_NE(std::string::npos, text.find("\n[HKEY_LOCAL_MACHINE\\Software\\Changed]\n\"Old\"=hex:0a\n\"New\"=dword:00000001\n"))
      << text;
  EXPECT_NE(std::string::npos, text.find("\n[HKEY_LOCAL_MACHINE\\Software\\Twice]\n\"a\"=dword:00000001\n\"b\"=dword:00000002\n"))
      << text;
  // A value removed from the kept key takes its line along; the others keep theirs.
  ASSERT_EQ(ERROR_SUCCESS, regDeleteValue(read, u"OWNER"));
  EXPECT_NE(std::string::npos,
            readHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg"))
                .find("\n[HKEY_LOCAL_MACHINE\\Software\\Kept]\n; the crew's default\r\n\"Units\"=dword:0000000A\r\n"));
  regCloseKey(read);
  regCloseKey(changed);
}

// Keys of other programs that no operation reaches are saved as the file
// has them, and still read, count and enumerate as the keys they are, also
// after the saves that replaced the file they were read from.
TEST(DeviceRegistry, KeysNoOperationReachesKeepTheirLines) {
  TempDevice device;
  constexpr int kKeys = 3000;
  std::string text = "; kept by hand\n";
  std::string untouched;
  for (int i = 0; i < kKeys; ++i) {
    const std::string name = "Vendor" + std::to_string(i);
    const std::string lines = "[HKEY_LOCAL_MACHINE\\Software\\" + name + "]\n\"Seen\"=dword:" + std::to_string(i % 10) +
                              "\n[HKEY_LOCAL_MACHINE\\Software\\" + name + "\\Cache]\n  \"Points\"=hex:0A,0b\r\n";
    text += lines;
    if (i == 1234) untouched = lines;
  }
  text += "[HKEY_LOCAL_MACHINE\\Software\\vendor7\\Late]\n\"x\"=dword:7\n";  // a key named again, further on
  std::filesystem::create_directories(device.host(".device"));
  const std::string file = device.host(".device/HKEY_LOCAL_MACHINE.reg");
  writeHostFile(file, text);

  HKEY product = 0;
  ASSERT_EQ(ERROR_SUCCESS, regCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Tarven\\Field Notes", 0, &product, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, setValue(product, u"Version", REG_SZ, bytesOf(std::u16string(u"1.2.0") + u'\0')));
  ASSERT_EQ(ERROR_SUCCESS, setValue(product, u"AutoSave", REG_DWORD, {1, 0, 0, 0}));
  const std::string saved = readHostFile(file);
  EXPECT_NE(std::string::npos, saved.find(untouched));
  EXPECT_NE(std::string::npos, saved.find("\n[HKEY_LOCAL_MACHINE\\Software\\Tarven\\Field Notes]\n\"Version\"=\"1.2.0\"\n"));

  HKEY software = 0;
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software", 0, &software));
  uint32_t subKeys = 0, longest = 0;
  ASSERT_EQ(ERROR_SUCCESS, regQueryInfoKey(software, &subKeys, &longest, nullptr, nullptr, nullptr));
  EXPECT_EQ(static_cast<uint32_t>(kKeys + 1), subKeys);
  EXPECT_EQ(10u, longest);  // "Vendor1234"
  HKEY cache = 0, late = 0;
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(software, u"VENDOR2999\\cache", 0, &cache));
  EXPECT_EQ((std::vector<uint8_t>{10, 11}), queryValue(cache, u"Points").second);
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(software, u"Vendor7\\Late", 0, &late));
  EXPECT_EQ(7u, queryValue(late, u"x").second.at(0));
  EXPECT_EQ(u"Tarven", subKeyName(software, 0));
  EXPECT_EQ(u"Vendor999", subKeyName(software, static_cast<uint32_t>(kKeys)));
  // Whole again when read by another process.
  EXPECT_EQ(0, waitFor(inChild([] {
              HKEY key = 0;
              return regOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Vendor1234\\Cache", 0, &key) == ERROR_SUCCESS &&
                     queryValue(key, u"Points").second == std::vector<uint8_t>{10, 11} &&
                     regOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Vendor7\\Late", 0, &key) == ERROR_SUCCESS;
            })));
  regCloseKey(cache);
  regCloseKey(late);
  regCloseKey(software);
  regCloseKey(product);
}

// One key of many values, as a device that kept a log in its registry for
// years may hold: every operation on it finds, enumerates and changes the
// values the file gave.
TEST(DeviceRegistry, AKeyOfManyValues) {
  TempDevice device;
  constexpr int kValues = 20000;
  std::string text = "[HKEY_LOCAL_MACHINE\\Software\\Log]\n";
  for (int i = 0; i < kValues; ++i) text += "\"Entry" + std::to_string(i) + "\"=\"line " + std::to_string(i) + "\"\n";
  std::filesystem::create_directories(device.host(".device"));
  writeHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg"), text);
  HKEY key = 0;
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Log", 0, &key));
  EXPECT_EQ(bytesOf(std::u16string(u"line 17777") + u'\0'), queryValue(key, u"ENTRY17777").second);
  char16_t name[32];
  uint32_t length = 32;
  ASSERT_EQ(ERROR_SUCCESS, regEnumValue(key, 12345, name, &length, nullptr, nullptr, nullptr));
  EXPECT_EQ(u"Entry12345", std::u16string(name, length));
  EXPECT_EQ(ERROR_SUCCESS, regDeleteValue(key, u"Entry0"));
  ASSERT_EQ(ERROR_SUCCESS, setValue(key, u"Entry19999", REG_DWORD, {9, 0, 0, 0}));
  uint32_t values = 0;
  ASSERT_EQ(ERROR_SUCCESS, regQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr));
  EXPECT_EQ(static_cast<uint32_t>(kValues - 1), values);
  length = 32;
  ASSERT_EQ(ERROR_SUCCESS, regEnumValue(key, 0, name, &length, nullptr, nullptr, nullptr));
  EXPECT_EQ(u"Entry1", std::u16string(name, length));
  // Read back from the file alone, as another run would.
  writeHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg"),
                readHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg")) + "\n");
  EXPECT_EQ(9u, queryValue(key, u"entry19999").second.at(0));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND + 0x10000, queryValue(key, u"Entry0").first);
  regCloseKey(key);
}

// A program's own values in a key that other programs filled: they are
// found, ordered, read and removed from the file's lines, and the lines of
// the others stay as the file had them.
TEST(DeviceRegistry, OwnValuesAmongManyOthersGoAndTheOthersKeepTheirLines) {
  TempDevice device;
  std::string foreign;
  for (int i = 0; i < 5000; ++i) foreign += "\"Sync" + std::to_string(i) + "\"=\"station " + std::to_string(i % 97) + "\"\n";
  std::filesystem::create_directories(device.host(".device"));
  const std::string file = device.host(".device/HKEY_LOCAL_MACHINE.reg");
  writeHostFile(file, "[HKEY_LOCAL_MACHINE\\Software\\Notes]\n\"AutoSave\"=dword:1\n" + foreign +
                          "@=\"default\"\n\"Ver\\\"sion\"=\"1.0\"\n\"autosave\"=dword:2\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\Blank]\n; nothing but a note\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\One]\n\"Last\"=dword:1\n");
  HKEY key = 0;
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Notes", 0, &key));
  std::vector<std::u16string> names = {u"VER\"SION", u"Missing", u"", u"AUTOSAVE"};
  ASSERT_EQ(ERROR_SUCCESS, regKeepPresentValues(key, names));
  EXPECT_EQ((std::vector<std::u16string>{u"AutoSave", u"", u"Ver\"sion"}), names);
  // A name given twice holds what its last line says.
  EXPECT_EQ((std::vector<uint8_t>{2, 0, 0, 0}), queryValue(key, u"AutoSave").second);
  EXPECT_EQ(bytesOf(std::u16string(u"default") + u'\0'), queryValue(key, nullptr).second);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND + 0x10000, queryValue(key, u"Sync").first);
  bool empty = true;
  ASSERT_EQ(ERROR_SUCCESS, regKeyIsEmpty(key, &empty));
  EXPECT_FALSE(empty);

  EXPECT_EQ(ERROR_SUCCESS, regDeleteValues(key, names));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, regDeleteValue(key, u"autosave"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, regDeleteValues(key, {u"Ver\"sion"}));
  EXPECT_NE(std::string::npos, readHostFile(file).find("[HKEY_LOCAL_MACHINE\\Software\\Notes]\n" + foreign + "\n"));
  names = {u"AutoSave", u"Sync4999"};
  ASSERT_EQ(ERROR_SUCCESS, regKeepPresentValues(key, names));
  EXPECT_EQ(std::vector<std::u16string>{u"Sync4999"}, names);
  uint32_t values = 0;
  ASSERT_EQ(ERROR_SUCCESS, regQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr));
  EXPECT_EQ(5000u, values);
  regCloseKey(key);
  // A key of nothing but a note, and one whose last value went, are empty.
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Blank", 0, &key));
  ASSERT_EQ(ERROR_SUCCESS, regKeyIsEmpty(key, &empty));
  EXPECT_TRUE(empty);
  regCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, regOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\One", 0, &key));
  ASSERT_EQ(ERROR_SUCCESS, regKeyIsEmpty(key, &empty));
  EXPECT_FALSE(empty);
  ASSERT_EQ(ERROR_SUCCESS, regDeleteValue(key, u"Last"));
  ASSERT_EQ(ERROR_SUCCESS, regKeyIsEmpty(key, &empty));
  EXPECT_TRUE(empty);
  regCloseKey(key);
}

TEST(DeviceRegistry, DamagedFileIsReportedAndNeverOverwritten) {
  TempDevice device;
  HKEY key = 0;
  ASSERT_EQ(ERROR_SUCCESS, regCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software", 0, &key, nullptr));
  const std::string damaged = "[HKEY_LOCAL_MACHINE\\Software]\n\"Count\"=dword:zz\n";
  for (const std::string& text :
       {damaged, std::string("\"orphan\"=\"value\"\n"), std::string("[HKEY_USERS\\x]\n"),
        std::string("[HKEY_LOCAL_MACHINE\\a]\n\"bad\"=\"\xff\"\n")}) {
    writeHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg"), text);
    uint32_t size = 0;
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, regQueryValueEx(key, u"Count", nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, setValue(key, u"Other", REG_DWORD, {1, 0, 0, 0}));
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, getLastError());
    EXPECT_EQ(text, readHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg")));
  }
  // The other roots go on working, and a mended file is read again.
  HKEY user = 0;
  EXPECT_EQ(ERROR_SUCCESS, regCreateKeyEx(HKEY_CURRENT_USER, u"Software", 0, &user, nullptr));
  writeHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg"),
                "; edited by hand\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n  \"Count\" = dword:7\r\n");
  EXPECT_EQ(ERROR_REGISTRY_CORRUPT, regQueryValueEx(key, u"Count", nullptr, nullptr, nullptr));
  writeHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg"),
                "; edited by hand\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n  \"Count\"=dword:7\r\n");
  EXPECT_EQ(7u, queryValue(key, u"count").second.at(0));
  regCloseKey(user);
  regCloseKey(key);
}

// Keys nested deeper than the registry holds (found by fuzzing): each key's
// line names its whole path, so a kilobyte of such keys once took seconds
// to read and saved as megabytes. A file holding them is refused as damaged
// and left as it is; no such key is made.
TEST(DeviceRegistry, KeysNestedTooDeepAreRefused) {
  TempDevice device;
  HKEY key = 0;
  ASSERT_EQ(ERROR_SUCCESS, regCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software", 0, &key, nullptr));
  regCloseKey(key);
  const std::string deep = readHostFile(test::testDataPath("registry/key_too_deep.reg"));
  writeHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg"), deep);
  EXPECT_EQ(ERROR_REGISTRY_CORRUPT, regOpenKeyEx(HKEY_LOCAL_MACHINE, u"k", 0, &key));
  EXPECT_EQ(deep, readHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg")));

  std::u16string path;
  for (std::size_t depth = 0; depth < kMaxKeyDepth; ++depth) path += u"k\\";
  ASSERT_EQ(ERROR_SUCCESS, regCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, &key, nullptr));
  HKEY deeper = 0;
  EXPECT_EQ(ERROR_INVALID_PARAMETER, regCreateKeyEx(key, u"k", 0, &deeper, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, regCreateKeyEx(HKEY_CURRENT_USER, (path + u"k").c_str(), 0, &deeper, nullptr));
  regCloseKey(key);
}

}  // namespace
}  // namespace zet::os
