// The names of a folder as the device lookup keeps them: found ignoring
// case, through many additions and removals.
#include "os/device/name_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace zet::os {
namespace {

std::vector<std::string> found(const NameIndex& index, std::u16string_view wanted) {
  std::vector<std::string> names;
  index.collect(wanted, names);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NameIndex, FindsEverySpellingIgnoringCase) {
  NameIndex index;
  for (const char* name : {"File.TXT", "file.txt", "\xC3\x9C" "ber.dat", "other"}) index.insert(name);
  index.insert("other");
  EXPECT_EQ(4u, index.size());
  EXPECT_EQ((std::vector<std::string>{"File.TXT", "file.txt"}), found(index, u"FILE.txt"));
  EXPECT_EQ(std::vector<std::string>{"\xC3\x9C" "ber.dat"}, found(index, u"\u00fcBER.DAT"));
  EXPECT_TRUE(found(index, u"missing").empty());
  index.erase("file.TXT");  // no such spelling
  index.erase("file.txt");
  EXPECT_EQ(std::vector<std::string>{"File.TXT"}, found(index, u"file.txt"));
}

std::u16string upper(const std::string& name) {
  std::u16string wide;
  for (const char c : name) wide.push_back(static_cast<char16_t>(std::toupper(static_cast<unsigned char>(c))));
  return wide;
}

// Removals in the middle and of the name added last, with the table
// growing and the arena compacted on the way: every name left is found,
// no removed one is.
TEST(NameIndex, StaysRightThroughManyChanges) {
  NameIndex index;
  std::set<std::string> held;
  constexpr int kNames = 30000;
  for (int i = 0; i < kNames; ++i) {
    const std::string temporary = "~tmp" + std::to_string(i);
    index.insert(temporary);
    index.erase(temporary);
    const std::string name = "Name" + std::to_string(i) + ".Dat";
    index.insert(name);
    held.insert(name);
    if (i % 3 == 0) {
      const std::string older = "Name" + std::to_string(i / 2) + ".Dat";
      index.erase(older);
      held.erase(older);
    }
  }
  EXPECT_EQ(held.size(), index.size());
  for (int i = 0; i < kNames; ++i) {
    const std::string name = "Name" + std::to_string(i) + ".Dat";
    const auto expected = held.count(name) ? std::vector<std::string>{name} : std::vector<std::string>();
    ASSERT_EQ(expected, found(index, upper(name))) << name;
    ASSERT_TRUE(found(index, upper("~tmp" + std::to_string(i))).empty());
  }
}

}  // namespace
}  // namespace zet::os
