#include "core/path_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zet::core::PathList;

// Paths that share much, little or nothing with the one before, across
// several groups, including an empty one and one longer than a number unit.
std::vector<std::u16string> samplePaths() {
  std::vector<std::u16string> paths;
  for (int i = 0; i < 70; ++i) {
    std::u16string path = u"\\Program Files\\App\\d" + std::u16string(1, static_cast<char16_t>(u'a' + i % 7)) +
                          u"\\file" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u".dat";
    paths.push_back(path);
    if (i == 20) paths.push_back(u"");
    if (i == 33) paths.push_back(std::u16string(40000, u'x'));
    if (i == 40) paths.push_back(u"\\Other");
  }
  return paths;
}

TEST(PathList, KeepsEveryPathInOrder) {
  const auto paths = samplePaths();
  PathList list;
  for (const auto& path : paths) list.push_back(path);
  ASSERT_EQ(paths.size(), list.size());
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(paths[i], list[i].str()) << i;
  EXPECT_TRUE(list.contains(u"\\Other"));
  EXPECT_TRUE(list.contains(paths[69]));
  EXPECT_FALSE(list.contains(u"\\Program Files\\App\\da"));
  EXPECT_EQ(u"", list[paths.size()].str());

  PathList copy;
  copy.push_back(u"\\first");
  copy.append(list);
  ASSERT_EQ(paths.size() + 1, copy.size());
  EXPECT_EQ(paths.back(), copy[paths.size()].str());
}

TEST(PathList, TruncatesAtAnyCountAndGrowsOnCorrectly) {
  const auto paths = samplePaths();
  for (std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                           std::size_t{40}, paths.size()}) {
    PathList list;
    for (const auto& path : paths) list.push_back(path);
    list.truncate(keep);
    ASSERT_EQ(keep, list.size());
    // The next path shares its text with the new last one, not the old.
    list.push_back(u"\\Program Files\\App\\dz\\new.dat");
    for (std::size_t i = 0; i < keep; ++i) EXPECT_EQ(paths[i], list[i].str()) << keep << " " << i;
    EXPECT_EQ(u"\\Program Files\\App\\dz\\new.dat", list[keep].str()) << keep;
  }
}

}  // namespace
