/*
 * Pins the text-level path helpers and the folders that AppPaths derives from a module path. Most
 * tests walk a table of literal inputs and expected outputs, so a new rule is usually one more
 * row. Both slashes count as separators throughout. The splitting helpers keep the caller's
 * spelling, while the folder comparisons work on resolved paths and ignore case. An empty string
 * stands for "no such part" or "no such path", so the empty rows matter as much as the full ones.
 */
#include "core/path_text.h"

#include <gtest/gtest.h>

#include "core/app_paths.h"

namespace {

using namespace zet::core;

// The extension is normally what follows the last dot of the file name, so "c.tar.gz" gives "gz".
// Certain pairs stay together instead: "map.shp.zip" gives "shp.zip" and leaves "map", and upper
// case "TJF.ZIP" does the same. A dot in a folder name is ignored, and a dot that starts the file
// name belongs to the name. "file." has an empty extension, yet removeExtension still drops its
// dot.
TEST(PathText, SplittingTable) {
  struct {
    const char16_t* path;
    const char16_t* fileName;
    const char16_t* folderPart;
    const char16_t* parent;
    const char16_t* extension;
    const char16_t* nameOnly;
    const char16_t* withoutExtension;
  } cases[] = {
      {u"\\a\\b\\c.txt", u"c.txt", u"\\a\\b\\", u"\\a\\b", u"txt", u"c", u"\\a\\b\\c"},
      {u"c.txt", u"c.txt", u"", u"", u"txt", u"c", u"c"},
      {u"/x/archive.TJF.ZIP", u"archive.TJF.ZIP", u"/x/", u"/x", u"TJF.ZIP", u"archive", u"/x/archive"},
      {u"\\a\\b\\map.shp.zip", u"map.shp.zip", u"\\a\\b\\", u"\\a\\b", u"shp.zip", u"map", u"\\a\\b\\map"},
      {u"d.icm.dgn", u"d.icm.dgn", u"", u"", u"icm.dgn", u"d", u"d"},
      {u"file.", u"file.", u"", u"", u"", u"file", u"file"},
      {u"\\dir.d\\file", u"file", u"\\dir.d\\", u"\\dir.d", u"", u"file", u"\\dir.d\\file"},
      {u"\\dir\\.hidden", u".hidden", u"\\dir\\", u"\\dir", u"", u".hidden", u"\\dir\\.hidden"},
      {u"a/b\\c.tar.gz", u"c.tar.gz", u"a/b\\", u"a/b", u"gz", u"c.tar", u"a/b\\c.tar"},
      {u"", u"", u"", u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    CString path(c.path);
    // Six expectations share a row, so the trace names the path that failed.
    SCOPED_TRACE(::testing::PrintToString(path));
    EXPECT_EQ(getFileName(path), c.fileName);
    EXPECT_EQ(getFolderPart(path), c.folderPart);
    EXPECT_EQ(getParentFolder(path), c.parent);
    EXPECT_EQ(getExtension(path), c.extension);
    EXPECT_EQ(getNameWithoutExtension(path), c.nameOnly);
    EXPECT_EQ(removeExtension(path), c.withoutExtension);
  }
  // The leading dot rule also wins when the rest is a known suffix; otherwise the name would come
  // out empty.
  EXPECT_EQ(getNameWithoutExtension(u".zip"), u".zip");
}

// Adding appends a backslash unless the text is empty or already ends in either separator, so
// "\a\b/" keeps its slash. Removing leaves a lone "\" intact, since stripping it would turn the
// root into an empty path.
TEST(PathText, Separators) {
  struct {
    const char16_t* path;
    const char16_t* withTrailing;
    const char16_t* withoutTrailing;
  } cases[] = {
      {u"\\a\\b/", u"\\a\\b/", u"\\a\\b"},
      {u"\\", u"\\", u"\\"},
      {u"\\a", u"\\a\\", u"\\a"},
      {u"a/b", u"a/b\\", u"a/b"},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(addTrailingBackslash(c.path), c.withTrailing);
    EXPECT_EQ(removeTrailingSeparator(c.path), c.withoutTrailing);
  }
  EXPECT_EQ(toBackslashes(u"/a/b\\c"), u"\\a\\b\\c");
  EXPECT_EQ(appendCharacter(u"a", u'/'), u"a/");
  // The index is zero-based and either slash may win: in "a\b/c" the backslash is at 1 and the
  // slash at 3. No separator gives -1.
  EXPECT_EQ(findLastPathSeparator(u"a\\b/c"), 3);
  EXPECT_EQ(findLastPathSeparator(u""), -1);
}

// Containment goes by whole components, so "\Program Files\Apps" is outside "\Program Files\App"
// although the text begins alike. A folder lies inside itself, and an empty path or folder matches
// nothing. Paths that climb above the root are inside nothing, not even "\".
TEST(PathText, InFolderTable) {
  struct {
    const char16_t* path;
    const char16_t* folder;
    bool inside;
  } cases[] = {
      {u"\\Program Files\\App", u"\\Program Files\\App", true},
      {u"\\program files\\APP\\a.txt", u"\\Program Files\\App", true},
      {u"/Program Files/App/sub/a.txt", u"\\Program Files\\App\\", true},
      {u"\\Program Files\\Apps\\a.txt", u"\\Program Files\\App", false},
      {u"\\Program Files", u"\\Program Files\\App", false},
      {u"\\Program Files\\Other\\a.txt", u"\\Program Files\\App", false},
      {u"\\a", u"", false},
      {u"", u"\\", false},
      // Everything lies in the root, however either is spelt.
      {u"\\Windows\\Fonts", u"\\", true},
      {u"\\", u"\\", true},
      {u"\\", u"/.", true},
      {u"Windows", u"//", true},
      // As the device resolves them.
      {u"\\Program Files\\App\\..", u"\\Program Files", true},
      {u"\\Program Files", u"\\Program Files\\App\\..", true},
      {u"\\Program Files", u"\\Program Files\\App\\..\\..", true},
      {u"\\My Documents\\..\\Windows\\x", u"\\My Documents", false},
      {u"\\My Documents\\.\\survey.txt", u"/my documents//", true},
      {u"\\a\\.\\b\\c", u"\\a\\b", true},
      {u"\\a\\..\\..\\b", u"\\", false},
      {u"\\a", u"\\..", false},
      {u"\\a\\.hidden", u"\\a\\.", true},
      {u"\\a\\...", u"\\a", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(CString(c.path)) + " in " + ::testing::PrintToString(CString(c.folder)));
    EXPECT_EQ(isInFolder(c.path, c.folder), c.inside);
  }
}

// The normal form has one leading backslash, single separators and no trailing one except for the
// root. "." vanishes and ".." removes the component before it: two of them after two folders reach
// "\", but "\a\..\.." climbs one too far and gives an empty string. "..." and ".b" are ordinary
// names.
TEST(PathText, NormalFormTable) {
  struct {
    const char16_t* path;
    const char16_t* normal;
  } cases[] = {
      {u"\\Windows", u"\\Windows"},
      {u"/Windows/", u"\\Windows"},
      {u"Windows\\Fonts", u"\\Windows\\Fonts"},
      {u"\\Windows\\.", u"\\Windows"},
      {u"\\\\Windows//Fonts\\\\", u"\\Windows\\Fonts"},
      {u"\\My Documents\\..\\Windows", u"\\Windows"},
      {u"\\Program Files\\Field Notes\\..\\..", u"\\"},
      {u"\\", u"\\"},
      {u"/./", u"\\"},
      {u"\\a\\..\\..", u""},
      {u"..", u""},
      {u"", u""},
      {u"\\a\\...\\.b", u"\\a\\...\\.b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalDevicePath(c.path), c.normal) << ::testing::PrintToString(CString(c.path));
  }
}

TEST(PathText, SamePathAndWhatFollowsTheFolder) {
  EXPECT_TRUE(isSamePath(u"\\Program Files\\App", u"/program files/app/"));
  EXPECT_TRUE(isSamePath(u"\\My Documents\\.", u"\\My Documents"));
  EXPECT_TRUE(isSamePath(u"\\Storage Card\\..\\Storage Card", u"\\Storage Card"));
  EXPECT_TRUE(isSamePath(u"", u""));
  EXPECT_FALSE(isSamePath(u"\\Program Files\\App", u"\\Program Files"));
  EXPECT_FALSE(isSamePath(u"\\", u""));
  // Identical text is not enough here: both sides climb above the root and have no normal form to
  // compare.
  EXPECT_FALSE(isSamePath(u"\\..", u"\\.."));

  // The path's own text when it starts with the folder's, else its normal form.
  EXPECT_EQ(pathBelowFolder(u"\\App\\sub/a.txt", u"\\app"), u"\\sub/a.txt");
  EXPECT_EQ(pathBelowFolder(u"\\App", u"\\App\\"), u"");
  EXPECT_EQ(pathBelowFolder(u"\\App\\.\\sub\\a.txt", u"\\App"), u"\\sub\\a.txt");
  EXPECT_EQ(pathBelowFolder(u"\\a\\b", u"\\"), u"\\a\\b");
  // Empty is the answer both for a path outside the folder and for the folder itself, so a caller
  // that must tell them apart needs isInFolder as well.
  EXPECT_EQ(pathBelowFolder(u"\\Other\\a.txt", u"\\App"), u"");
}

// One pixel per character, so widths are lengths.
class FixedWidthWindow : public TextMeasuringWindow {
 public:
  explicit FixedWidthWindow(int width) : width_(width) {}
  int clientWidth() const override { return width_; }
  int textWidth(const CString& text) const override { return text.GetLength(); }

 private:
  int width_;
};

// Folders give way to "..." from the left until the text fits. The full path has 33 characters;
// dropping "Program Files" leaves 23, then 19, 14 and 9. The last component survives even when 9
// characters exceed the 2 available.
TEST(PathText, CompactPathShortensFolderByFolder) {
  const CString path(u"\\Program Files\\App\\Data\\Jobs\\job1");
  // Available width is the client width less a tenth of it.
  auto compact = [&](int available, bool keepLast, const CString& p) {
    // Finds the smallest client width that leaves the wanted space: for 40 it stops at 44, because
    // 44 less the truncated tenth, 4, is 40.
    int client = available;
    while (client - static_cast<int>(client * 0.1) < available) ++client;
    FixedWidthWindow window(client);
    return compactPathToWidth(&window, p, keepLast);
  };
  EXPECT_EQ(compact(40, true, path), path);
  EXPECT_EQ(compact(30, true, path), u"\\...\\App\\Data\\Jobs\\job1");
  EXPECT_EQ(compact(22, true, path), u"\\...\\Data\\Jobs\\job1");
  EXPECT_EQ(compact(18, true, path), u"\\...\\Jobs\\job1");
  EXPECT_EQ(compact(13, true, path), u"\\...\\job1");
  EXPECT_EQ(compact(2, true, path), u"\\...\\job1");
  // With keepLast false the last component is dropped even though the whole path would fit.
  EXPECT_EQ(compact(40, false, path), u"\\Program Files\\App\\Data\\Jobs");
  // Short leading folders can stay in front of the dots. This result has 11 characters against 10
  // available, so a caller cannot count on the text fitting.
  EXPECT_EQ(compact(10, true, u"\\a\\bb\\cccc\\dddd\\e"), u"\\a\\bb\\...\\e");
  EXPECT_EQ(compact(10, true, u"/x/.../y/z"), u"\\x\\...\\y\\z");
  // Without a window there is nothing to measure against, so the slashes are converted and the
  // length is left alone.
  EXPECT_EQ(compactPathToWidth(nullptr, u"/a/b/c/", true), u"\\a\\b\\c\\");
  EXPECT_EQ(compact(5, true, u"\\Program Files\\App\\"), u"\\...\\App\\");
}

// The module path is cut at its last separator. Derived paths are joined with "/", which is why
// the expected texts mix both slashes.
TEST(AppPaths, BuiltFromTheModulePath) {
  AppPaths paths(u"\\Program Files\\App\\setup.exe");
  EXPECT_EQ(paths.applicationFolder(), u"\\Program Files\\App");
  EXPECT_EQ(paths.executablePath(), u"\\Program Files\\App/setup.exe");
  EXPECT_EQ(paths.geoFolder(), u"\\Program Files\\App/geo");
  EXPECT_EQ(paths.userDataFolder(), u"\\Program Files\\App");
  EXPECT_EQ(paths.fileDialogFolder(), u"\\Program Files\\App");
  EXPECT_EQ(paths.defaultApplicationFolder(), u"\\Program Files\\App");

  paths.setFileDialogFolder(u"\\My Documents", 0);
  EXPECT_EQ(paths.fileDialogFolder(), u"\\My Documents");
  paths.resetFileDialogFolder();
  EXPECT_EQ(paths.fileDialogFolder(), u"\\Program Files\\App");
  // Moving the application folder carries the executable and geo paths with it, while the default
  // folder keeps the value from construction.
  paths.setApplicationFolder(u"\\Other", 0);
  EXPECT_EQ(paths.executablePath(), u"\\Other/setup.exe");
  EXPECT_EQ(paths.geoFolder(), u"\\Other/geo");
  EXPECT_EQ(paths.defaultApplicationFolder(), u"\\Program Files\\App");

  // A module path without a folder leaves the derived paths empty rather than producing
  // "/setup.exe" or "/geo".
  AppPaths bare(u"setup.exe");
  EXPECT_EQ(bare.applicationFolder(), u"");
  EXPECT_EQ(bare.executablePath(), u"");
  EXPECT_EQ(bare.geoFolder(), u"");
}

// Reads the path of the running test program, so renaming that binary from test_core breaks this
// test.
TEST(AppPaths, ProcessInstanceSeesItsOwnExecutable) {
  CString executable = getExecutablePath();
  EXPECT_EQ(getFileName(executable), u"test_core");
  EXPECT_EQ(getUserDataFolder(), getApplicationFolder());
}

}  // namespace
