/*
 * Tells whether a font, or one of the fonts linked to it in the registry, has glyphs for a whole
 * text. fontCoversText asks the font selected in the device context first, then selects each
 * linked face in turn. Each check goes through fontHasGlyphs, which gets the character map from
 * readUnicodeCmap and walks its segments. The link list and the reader of font data are shared by
 * all callers; the links stay until they are loaded again or cleared.
 */
#include "tfUiUtils/font_coverage.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "os/device/registry.h"
#include "os/ui/gdi/gdi.h"
#include "platform/platform_services.h"

namespace zet::ui {

namespace {

using os::DWORD;

constexpr DWORD kCmapTag = os::fontTableTag('c', 'm', 'a', 'p');
constexpr uint16_t kPlatformWindows = 3;
constexpr uint16_t kEncodingSymbol = 0;
constexpr uint16_t kEncodingUnicodeBmp = 1;
constexpr uint16_t kFormatSegmentMapping = 4;
// format, length, language, segCountX2, searchRange, entrySelector, rangeShift
constexpr uint32_t kSubtableHeaderWords = 7;
constexpr uint32_t kSubtableHeaderBytes = kSubtableHeaderWords * 2;
constexpr uint8_t kLinkCharSet = 1;  // the default character set

FontDataReader& currentReader() {
  static FontDataReader reader = &os::getFontData;
  return reader;
}

std::vector<CString>& linkList() {
  static std::vector<CString> links;
  return links;
}

uint16_t bigEndian16(const uint8_t* bytes) { return uint16_t(bytes[0] << 8 | bytes[1]); }
uint32_t bigEndian32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Exactly count bytes of the cmap table from offset on; a short table fails.
bool readCmap(os::HDC dc, uint64_t offset, void* out, uint32_t count) {
  // The sum is made in 64 bits, as an offset taken from the font may lie near the 32-bit limit and
  // would wrap.
  if (offset + count > std::numeric_limits<DWORD>::max()) return false;
  return currentReader()(dc, kCmapTag, DWORD(offset), out, count) == count;
}

// The face of a font, up to its terminator.
CString faceOf(os::HFONT font) {
  os::LOGFONT description;
  if (!font || os::getObject(font, sizeof description, &description) != int(sizeof description)) return CString();
  int length = 0;
  while (length < 32 && description.lfFaceName[length]) ++length;
  return CString(description.lfFaceName, length);
}

}  // namespace

// Returns the reader in use until now, so that a caller can put it back; null restores the
// system's own.
FontDataReader setFontDataReader(FontDataReader reader) {
  FontDataReader previous = currentReader();
  currentReader() = reader ? reader : &os::getFontData;
  return previous;
}

// Meant to be called twice: without a buffer, or with one too small, it succeeds and only reports
// the bytes needed. With enough room it copies the subtable and turns its big-endian words into
// native ones. The size is 0 whenever it fails.
bool readUnicodeCmap(os::HDC dc, void* buffer, uint32_t bufferSize, uint32_t& size) {
  size = 0;
  uint8_t header[4];
  if (!readCmap(dc, 0, header, sizeof header)) return false;
  const uint16_t recordCount = bigEndian16(header + 2);
  bool found = false;
  uint32_t subtable = 0;
  for (uint32_t i = 0; i < recordCount; ++i) {
    uint8_t record[8];
    if (!readCmap(dc, 4 + uint64_t(i) * 8, record, sizeof record)) return false;
    const uint16_t platform = bigEndian16(record);
    const uint16_t encoding = bigEndian16(record + 2);
    if (platform == kPlatformWindows && (encoding == kEncodingUnicodeBmp || encoding == kEncodingSymbol)) {
      // The loop goes on after a match, so the last fitting record wins.
      found = true;
      subtable = bigEndian32(record + 4);
    }
  }
  if (!found) return false;

  uint8_t head[kSubtableHeaderBytes];
  if (!readCmap(dc, subtable, head, sizeof head)) return false;
  const uint16_t length = bigEndian16(head + 2);
  // A length shorter than its own header cannot hold a subtable.
  if (bigEndian16(head) != kFormatSegmentMapping || length < kSubtableHeaderBytes) return false;
  if (!buffer || bufferSize < length) {
    size = length;
    return true;
  }
  auto* bytes = static_cast<uint8_t*>(buffer);
  std::memcpy(bytes, head, sizeof head);
  if (!readCmap(dc, uint64_t(subtable) + kSubtableHeaderBytes, bytes + kSubtableHeaderBytes,
                length - kSubtableHeaderBytes))
    return false;
  // Swapped in place word by word; the odd last byte of an uneven length is left as it is.
  for (uint32_t at = 0; at + 1 < length; at += 2) {
    const uint16_t word = bigEndian16(bytes + at);
    std::memcpy(bytes + at, &word, sizeof word);
  }
  size = length;
  return true;
}

bool fontHasGlyphs(os::HDC dc, const CString& text) {
  uint32_t size = 0;
  if (!readUnicodeCmap(dc, nullptr, 0, size) || size == 0) return false;
  // Rounded up so that an uneven byte length still fits.
  std::vector<uint16_t> words((size + 1) / 2);
  // The size goes in by value as the buffer's size and by reference as the result, so setting the
  // result to 0 at the start does not disturb the limit.
  if (!readUnicodeCmap(dc, words.data(), size, size)) return false;
  const uint32_t count = size / 2;
  const uint32_t segments = words[3] / 2;
  // endCode, a reserved word, startCode, idDelta, idRangeOffset: a count the
  // subtable's own length cannot hold is a damaged table, which covers nothing.
  const uint32_t endAt = kSubtableHeaderWords;
  const uint32_t startAt = endAt + segments + 1;
  const uint32_t deltaAt = startAt + segments;
  const uint32_t rangeAt = deltaAt + segments;
  // With 2 segments the arrays start at words 7, 10, 12 and 14, so the subtable needs at least 16
  // words. The loop below reads the four arrays without further checks and depends on this one.
  if (rangeAt + segments > count) return false;

  // Goes by 16-bit units, so the two halves of a surrogate pair are looked up separately. An empty
  // text counts as covered once the table has been read.
  for (char16_t c : text.str()) {
    uint32_t segment = 0;
    while (segment < segments && words[endAt + segment] < c) ++segment;
    if (segment == segments || words[startAt + segment] > c) return false;
    const uint16_t delta = words[deltaAt + segment];
    const uint16_t rangeOffset = words[rangeAt + segment];
    uint16_t glyph = 0;
    if (rangeOffset == 0) {
      // The sum wraps at 65536 on purpose, which is how the table expresses negative steps: 0x41
      // with a delta of 0xFFC2 gives glyph 3.
      glyph = uint16_t(delta + c);
    } else {
      // The offset counts bytes from its own word. With 2 segments, segment 0, an offset of 4 and
      // the second character of the segment, this is 14 + 0 + 2 + 1 = word 17.
      const uint32_t at = rangeAt + segment + rangeOffset / 2 + (c - words[startAt + segment]);
      // An offset that points past the subtable finds no glyph.
      if (at >= count) return false;
      // A 0 in the glyph array means no glyph, so the delta must not be added to it.
      if (words[at] != 0) glyph = uint16_t(delta + words[at]);
    }
    if (glyph == 0) return false;
  }
  return true;
}

void loadFontLinks(platform::PlatformServices& services, os::HFONT font) {
  std::vector<CString>& links = linkList();
  // Emptied before anything can fail, so the links of an earlier font never remain for this one.
  links.clear();
  const CString face = faceOf(font);
  if (face.IsEmpty()) return;
  std::vector<CString> entries;
  if (!services.readRegistryMultiString(os::HKEY_LOCAL_MACHINE, kFontLinkKey, 0, face, entries)) return;
  for (const CString& entry : entries) {
    // "file,face": an entry without a face names nothing to try. Scaling
    // figures some entries carry after the face (",128,96") are not part of it.
    const int comma = entry.Find(u',');
    if (comma < 0) continue;
    // "a.ttf,Some Face,128,96" is cut to "Some Face,128,96" here and to "Some Face" below.
    CString linked = entry.Mid(comma + 1);
    const int next = linked.Find(u',');
    if (next >= 0) linked = linked.Left(next);
    linked.Trim();
    if (!linked.IsEmpty()) links.push_back(linked);
  }
}

bool fontCoversText(platform::PlatformServices& services, os::HDC dc, const CString& text) {
  if (fontHasGlyphs(dc, text)) return true;
  // Loaded only while the list is empty: links already there are used even if another font is
  // selected by now, until clearFontLinks or loadFontLinks is called. A font without links has the
  // registry read each time.
  if (linkList().empty()) loadFontLinks(services, static_cast<os::HFONT>(os::getCurrentObject(dc, os::OBJ_FONT)));
  for (const CString& face : linkList()) {
    os::LOGFONT description;
    description.lfItalic = 1;
    description.lfUnderline = 1;
    description.lfStrikeOut = 1;
    description.lfCharSet = kLinkCharSet;
    // At most 31 characters are copied, which leaves the last of the 32 for the terminator.
    const int length = std::min(face.GetLength(), 31);
    std::memcpy(description.lfFaceName, face.c_str(), size_t(length) * sizeof(char16_t));
    os::HFONT linked = os::createFontIndirect(description);
    if (!linked) continue;
    os::HGDIOBJ previous = os::selectObject(dc, linked);
    const bool covered = fontHasGlyphs(dc, text);
    // The earlier font goes back first, because a font must not be deleted while it is selected in
    // a device context.
    os::selectObject(dc, previous);
    os::deleteObject(linked);
    if (covered) return true;
  }
  return false;
}

// Refers to the live list, so a later load or clear changes what the caller sees.
const std::vector<CString>& fontLinks() { return linkList(); }

void clearFontLinks() { linkList().clear(); }

}  // namespace zet::ui
