#include "tfUiUtils/font_coverage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "os/device/registry.h"
#include "os/ui/gdi/gdi.h"
#include "platform/ce_platform_services.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"

namespace zet::ui {
namespace {

// Builds the fixture fonts with fontTools and writes each one's raw "cmap"
// table beside it. Latin: A-Z on consecutive glyphs (an idDelta segment),
// Cyrillic letters on glyphs out of order (an idRangeOffset segment).
// Han: three ideographs only.
const char kMakeFonts[] = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

def build(path, family, cmap):
    names = ['.notdef'] + sorted(set(cmap.values()))
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(cmap)
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0)); pen.lineTo((0, 500)); pen.lineTo((400, 500)); pen.closePath()
    box = pen.glyph()
    fb.setupGlyf({n: box for n in names})
    fb.setupHorizontalMetrics({n: (500, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': family, 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    fb.save(path)
    with open(path + '.cmap', 'wb') as out:
        out.write(TTFont(path).reader['cmap'])

out = sys.argv[1]
latin = {c: 'g%03d' % (c - 0x41) for c in range(0x41, 0x5B)}
latin[0x20] = 'space'
for i, c in enumerate([0x0416, 0x0417, 0x0418, 0x0419]):
    latin[c] = 'cyr%d' % (3 - i)
build(out + '/latin.ttf', 'Fixture Latin', latin)
build(out + '/han.ttf', 'Fixture Han', {0x65E5: 'ri', 0x672C: 'ben', 0x8A9E: 'yu'})
)PY";

// The cmap tables the test reader serves, by face name; other faces are the
// screen's own fonts.
std::map<std::u16string, std::string>& servedTables() {
  static std::map<std::u16string, std::string> tables;
  return tables;
}

std::u16string selectedFace(os::HDC dc) {
  os::LOGFONT description;
  os::getObject(os::getCurrentObject(dc, os::OBJ_FONT), sizeof description, &description);
  return std::u16string(description.lfFaceName);
}

os::DWORD fixtureReader(os::HDC dc, os::DWORD table, os::DWORD offset, void* buffer, os::DWORD size) {
  auto found = servedTables().find(selectedFace(dc));
  if (found == servedTables().end()) return os::getFontData(dc, table, offset, buffer, size);
  const std::string& bytes = found->second;
  if (table != os::fontTableTag('c', 'm', 'a', 'p') || offset > bytes.size()) return os::GDI_ERROR;
  const os::DWORD available = os::DWORD(bytes.size() - offset);
  if (!buffer) return available;
  const os::DWORD n = std::min(available, size);
  std::memcpy(buffer, bytes.data() + offset, n);
  return n;
}

// A format-4 cmap of the given segments, with the usual final segment at
// 0xFFFF (mapped to glyph 0) unless told otherwise.
struct Segment {
  uint16_t start, end, delta, rangeOffset;
};
std::string makeCmap(std::vector<Segment> segments, const std::vector<uint16_t>& glyphs = {},
                     bool finalSegment = true) {
  if (finalSegment) segments.push_back({0xFFFF, 0xFFFF, 1, 0});
  std::string bytes;
  auto word = [&](uint32_t w) {
    bytes += char(w >> 8 & 0xFF);
    bytes += char(w & 0xFF);
  };
  const uint16_t n = uint16_t(segments.size());
  word(0), word(1), word(3), word(1), word(0), word(12);  // one record: 3/1 at 12
  word(4), word(uint16_t(16 + n * 8 + glyphs.size() * 2)), word(0), word(n * 2), word(0), word(0), word(0);
  for (auto& s : segments) word(s.end);
  word(0);
  for (auto& s : segments) word(s.start);
  for (auto& s : segments) word(s.delta);
  for (auto& s : segments) word(s.rangeOffset);
  for (uint16_t g : glyphs) word(g);
  return bytes;
}

class FontCoverage : public ::testing::Test {
 protected:
  void SetUp() override {
    previousReader_ = setFontDataReader(&fixtureReader);
    clearFontLinks();
    dc_ = os::createCompatibleDC(nullptr);
    ASSERT_NE(dc_, nullptr);
  }
  void TearDown() override {
    selectFace(nullptr);
    os::deleteDC(dc_);
    setFontDataReader(previousReader_);
    servedTables().clear();
    clearFontLinks();
  }

  // Selects a new font of that face (null: none of ours) into the DC.
  void selectFace(const char16_t* face) {
    if (font_) {
      os::selectObject(dc_, previous_);
      os::deleteObject(font_);
      font_ = nullptr;
    }
    if (!face) return;
    os::LOGFONT description;
    description.lfHeight = -12;
    std::memcpy(description.lfFaceName, face, std::char_traits<char16_t>::length(face) * 2);
    font_ = os::createFontIndirect(description);
    ASSERT_NE(font_, nullptr);
    previous_ = os::selectObject(dc_, font_);
  }

  // Serves a table under a face of its own and selects that face.
  void useTable(const std::string& cmap) {
    servedTables()[u"Served"] = cmap;
    selectFace(u"Served");
  }

  static void buildFixtureFonts(const test::TempDir& dir) {
    test::writeHostFile(dir.file("make_fonts.py"), kMakeFonts);
    int status = -1;
    // Debian's interpreter, which has python3-fonttools.
    std::string output = test::runCommand("/usr/bin/python3 " + test::shellQuote(dir.file("make_fonts.py")) + " " +
                                              test::shellQuote(dir.path()) + " 2>&1",
                                          &status);
    ASSERT_EQ(status, 0) << "fontTools (python3-fonttools) is needed: " << output;
    servedTables()[u"Fixture Latin"] = test::readHostFile(dir.file("latin.ttf.cmap"));
    servedTables()[u"Fixture Han"] = test::readHostFile(dir.file("han.ttf.cmap"));
  }

  os::HDC dc_ = nullptr;
  os::HFONT font_ = nullptr;
  os::HGDIOBJ previous_ = nullptr;
  FontDataReader previousReader_ = nullptr;
};

TEST_F(FontCoverage, FixtureFontsAnswerByTheirCharacterMaps) {
  test::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(buildFixtureFonts(dir));
  selectFace(u"Fixture Latin");
  uint32_t size = 0;
  ASSERT_TRUE(readUnicodeCmap(dc_, nullptr, 0, size));
  EXPECT_GT(size, 14u);
  struct Case {
    const char16_t* text;
    bool covered;
  } cases[] = {
      {u"", true},           {u"HELLO WORLD", true}, {u"\u0416\u0419", true},  // out-of-order glyphs
      {u"Hello", false},     {u"\u0415", false},     {u"\u65E5", false},       {u"\uFFFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fontHasGlyphs(dc_, c.text), c.covered) << std::u16string(c.text).size();
  selectFace(u"Fixture Han");
  EXPECT_TRUE(fontHasGlyphs(dc_, u"\u65E5\u672C\u8A9E"));
  EXPECT_FALSE(fontHasGlyphs(dc_, u"\u65E5A"));
}

TEST_F(FontCoverage, TheScreensOwnFontIsRead) {
  selectFace(u"Tahoma");  // DejaVu Sans on this screen
  EXPECT_TRUE(fontHasGlyphs(dc_, u"Grüße, Жук!"));
  EXPECT_FALSE(fontHasGlyphs(dc_, u"\u65E5\u672C"));
}

TEST_F(FontCoverage, SegmentRules) {
  // 'A'..'C' by delta; 'a'..'c' through the glyph array, 'b' mapped to 0.
  useTable(makeCmap({{0x41, 0x43, uint16_t(0x10000 - 0x41), 0}, {0x61, 0x63, 5, 4}}, {1, 0, 3}));
  EXPECT_FALSE(fontHasGlyphs(dc_, u"A"));  // idDelta + c is 0 modulo 65536
  EXPECT_TRUE(fontHasGlyphs(dc_, u"BC"));
  EXPECT_TRUE(fontHasGlyphs(dc_, u"ac"));
  EXPECT_FALSE(fontHasGlyphs(dc_, u"b"));  // no glyph in the array
  EXPECT_FALSE(fontHasGlyphs(dc_, u"D"));  // between segments
  EXPECT_FALSE(fontHasGlyphs(dc_, u"\uFFFF"));  // the final segment gives glyph 0
  // A character above every segment's end.
  useTable(makeCmap({{0x41, 0x43, 1, 0}}, {}, false));
  EXPECT_TRUE(fontHasGlyphs(dc_, u"ABC"));
  EXPECT_FALSE(fontHasGlyphs(dc_, u"z"));
}

TEST_F(FontCoverage, DamagedTablesAreRefusedCleanly) {
  const std::string good = makeCmap({{0x41, 0x43, 1, 0}, {0x61, 0x63, 5, 4}}, {1, 2, 3});
  useTable(good);
  ASSERT_TRUE(fontHasGlyphs(dc_, u"Ab"));

  // Cut anywhere: inside the records, the subtable header or its arrays.
  for (size_t cut : {size_t(0), size_t(3), size_t(10), size_t(14), size_t(20), size_t(30), good.size() - 1}) {
    useTable(good.substr(0, cut));
    uint32_t size = 99;
    EXPECT_FALSE(fontHasGlyphs(dc_, u"Ab")) << cut;
    if (cut < 26) {
      EXPECT_FALSE(readUnicodeCmap(dc_, nullptr, 0, size)) << cut;
      EXPECT_EQ(size, 0u) << cut;
    }
  }
  auto patched = [&](size_t at, uint16_t value) {
    std::string bytes = good;
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value & 0xFF);
    return bytes;
  };
  const size_t sub = 12;
  struct Case {
    const char* what;
    std::string table;
  } cases[] = {
      {"record count beyond the table", patched(2, 40)},
      {"subtable offset beyond the table", patched(8, 0x7FFF)},
      {"length shorter than the header", patched(sub + 2, 6)},
      {"length beyond the table", patched(sub + 2, 0x4000)},
      {"segment count beyond the length", patched(sub + 6, 0x2000)},
      {"range offset past the end", patched(sub + 16 + 3 * 2 * 3 + 2, 0x7FF0)},
      {"not format 4", patched(sub, 6)},
      {"no Windows Unicode record", patched(4, 1)},
  };
  for (const Case& c : cases) {
    useTable(c.table);
    EXPECT_FALSE(fontHasGlyphs(dc_, u"b")) << c.what;
  }
}

// Counts the registry keys opened, to see the links read once.
class CountingServices : public platform::CePlatformServices {
 public:
  bool regOpenKey(platform::RegistryKey root, const CString& keyPath, uint32_t viewFlags, int mode,
                  platform::RegistryKey& key) override {
    ++opens;
    return CePlatformServices::regOpenKey(root, keyPath, viewFlags, mode, key);
  }
  int opens = 0;
};

void writeLinks(platform::PlatformServices& services, const char16_t* face, std::u16string entries) {
  entries.push_back(0);
  ASSERT_TRUE(services.writeRegistryValue(os::HKEY_LOCAL_MACHINE, kFontLinkKey, 0, face, os::REG_MULTI_SZ,
                                          entries.data(), uint32_t(entries.size() * 2)));
}

TEST_F(FontCoverage, LinkedFacesCoverWhatTheFontLacks) {
  test::TempDevice device;
  test::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(buildFixtureFonts(dir));
  CountingServices services;
  writeLinks(services, u"Fixture Latin",
             std::u16string(u"nolink.ttf\0missing.ttf,Not There\0han.ttf,Fixture Han,128,96\0", 60));
  selectFace(u"Fixture Latin");
  services.opens = 0;
  EXPECT_TRUE(fontCoversText(services, dc_, u"ABC"));  // the font itself: no registry
  EXPECT_EQ(services.opens, 0);
  EXPECT_TRUE(fontCoversText(services, dc_, u"\u65E5\u672C"));
  EXPECT_EQ(fontLinks(), (std::vector<CString>{u"Not There", u"Fixture Han"}));
  EXPECT_FALSE(fontCoversText(services, dc_, u"A\u65E5"));  // no single face has both
  // The DC keeps its own font after trying the links.
  EXPECT_EQ(selectedFace(dc_), u"Fixture Latin");

  EXPECT_GT(services.opens, 0);

  // Read once per process, even for another font that has links of its own.
  writeLinks(services, u"Fixture Han", u"latin.ttf,Fixture Latin");
  selectFace(u"Fixture Han");
  services.opens = 0;
  EXPECT_TRUE(fontCoversText(services, dc_, u"ABC"));  // by "Not There", the screen's font
  EXPECT_EQ(services.opens, 0);
  EXPECT_EQ(fontLinks().size(), 2u);
  clearFontLinks();  // a new run reads them for its own font
  EXPECT_TRUE(fontCoversText(services, dc_, u"ABC"));
  EXPECT_EQ(fontLinks(), std::vector<CString>{u"Fixture Latin"});
}

TEST_F(FontCoverage, WithoutLinksOnlyTheFontCounts) {
  test::TempDevice device;
  platform::CePlatformServices services;
  useTable(makeCmap({{0x41, 0x43, 1, 0}}));
  EXPECT_FALSE(fontCoversText(services, dc_, u"Z"));
  EXPECT_TRUE(fontLinks().empty());
  EXPECT_TRUE(fontCoversText(services, dc_, u"ABC"));
}

}  // namespace
}  // namespace zet::ui
