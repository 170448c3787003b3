/*
 * Converts platform ids to and from texts, bit masks and detected device types through one table
 * and fixed switches. A concrete id owns one bit of a mask, kPlatformAll stands for the mask -1,
 * and the group ids and the unknown id give no bits, so naming them in a list adds nothing to its
 * mask. Text parsers answer unmatched input with a fallback value instead of an error. The one
 * piece of mutable state is the alias switch, which the device mapping reads at the time of the
 * call.
 */
#include "model/platform_id.h"

#include <atomic>

#include "core/format_text.h"

namespace zet::model {
namespace {

struct PlatformText {
  int32_t id;
  const char16_t* text;
};

// The first nine entries must stay in id order, because platformMaskText uses the id as an index.
// The other functions search the table, so the order of the entries after them is free.
constexpr PlatformText kPlatformTexts[] = {
    {kPlatformWm6, u"Wm6"},          {kPlatformQr4Tz4, u"Qr4Tz4"},     {kPlatformKq40i, u"Kq40i"},
    {kPlatform7QWinCE, u"7QWinCE"},  {kPlatformWin32, u"Win32"},       {kPlatformWin64, u"Win64"},
    {kPlatformQWB, u"QWB"},          {kPlatformBQ70, u"BQ70"},         {kPlatformQWC, u"QWC"},
    {kPlatformAll, u"All"},          {kPlatformWindows, u"Windows"},   {kPlatformControllers, u"Controllers"},
    {kPlatformUnknown, u"Unknown"},
};

constexpr int32_t kDesktopMask = (1 << kPlatformWin32) | (1 << kPlatformWin64);

// Atomic, so one thread may set the switch while another maps a device type.
std::atomic<bool> treatBq70AsKq40i{false};

bool equalsNoCase(const CString& text, const char16_t* word) { return core::compareNoCase(text, word) == 0; }

}  // namespace

int32_t platformMask(int32_t id) {
  // The range test must come before the shift: shifting a 32-bit value by an id such as 1000 is
  // undefined.
  if (id >= 0 && id < kConcretePlatformCount) return 1 << id;
  return id == kPlatformAll ? kAllPlatformsMask : 0;
}

bool platformFromMask(int32_t mask, bool exact, int32_t& id) {
  id = kPlatformUnknown;
  if (exact && mask == kAllPlatformsMask) return false;
  for (int32_t candidate = 0; candidate < kConcretePlatformCount; ++candidate) {
    const int32_t bit = platformMask(candidate);
    // For mask 48 (Win32 and Win64) the inexact search stops at id 4, while the exact search finds
    // nothing, since no single bit equals 48.
    if (exact ? bit == mask : (bit & mask) != 0) {
      id = candidate;
      return true;
    }
  }
  return false;
}

bool platformInMask(int32_t mask, int32_t id) {
  // kPlatformAll is in any mask, even 0. The group ids have no bits, so they are found in the mask
  // -1 and no other.
  if (id == kPlatformAll || mask == kAllPlatformsMask) return true;
  return (mask & platformMask(id)) != 0;
}

bool isWindowsPlatform(int32_t id) { return id == kPlatformWin32 || id == kPlatformWin64; }

bool isMultiPlatformMask(int32_t mask, bool countDesktopApart) {
  if (!countDesktopApart && (mask == (1 << kPlatformWin32) || mask == (1 << kPlatformWin64) || mask == kDesktopMask)) {
    return false;
  }
  // Unsigned arithmetic keeps the subtraction defined for each mask; 0 wraps round and still gives
  // false. For 48 the test is 48 & 47 = 32, so two platforms are reported.
  const auto bits = static_cast<uint32_t>(mask);
  return (bits & (bits - 1)) != 0;  // a second bit is left after clearing the lowest
}

int32_t parsePlatform(const CString& text) {
  for (const PlatformText& entry : kPlatformTexts) {
    if (equalsNoCase(text, entry.text)) return entry.id;
  }
  return kPlatformUnknown;
}

CString platformName(int32_t id, bool concreteOnly) {
  if (concreteOnly && (id < 0 || id >= kConcretePlatformCount)) return CString();
  for (const PlatformText& entry : kPlatformTexts) {
    if (entry.id == id) return entry.text;
  }
  return CString();
}

int32_t parsePlatformMask(const CString& text) {
  if (equalsNoCase(text, u"All")) return kAllPlatformsMask;
  int32_t mask = 0;
  int start = 0;
  // The "<=" also takes the empty piece of an empty text or after a final comma; it parses as
  // unknown and adds 0. "Win32,Win64" has length 11: the pieces start at 0 and 6, start then
  // becomes 12 and ends the loop, and the mask is 16 | 32 = 48.
  while (start <= text.GetLength()) {
    int comma = text.Find(u',', start);
    if (comma < 0) comma = text.GetLength();
    mask |= platformMask(parsePlatform(text.Mid(start, comma - start)));
    start = comma + 1;
  }
  return mask;
}

CString platformMaskText(int32_t mask) {
  if (mask == kAllPlatformsMask) return u"All";
  CString text;
  for (int32_t id = 0; id < kConcretePlatformCount; ++id) {
    if ((mask & platformMask(id)) == 0) continue;
    if (!text.IsEmpty()) text += u',';
    text += kPlatformTexts[id].text;
  }
  return text;
}

int32_t platformFromDeviceModel(int32_t deviceType) {
  switch (deviceType) {
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 18:
    case 26:
      return kPlatformWm6;
    case 15:
      return kPlatformQr4Tz4;
    case 16:
    case 17:
      return kPlatformKq40i;
    case 5:
      return kPlatform7QWinCE;
    case 21:
    case 25:
      return kPlatformWin32;
    case 22:
    case 23:
      return kPlatformWin64;
    case 19:
      return kPlatformQWB;
    case 20:
      return treatBq70AsKq40i ? kPlatformKq40i : kPlatformBQ70;
    case 24:
      return kPlatformQWC;
    default:
      return kPlatformUnknown;
  }
}

bool isDesktopWindowsModel(int32_t deviceType) { return deviceType >= 21 && deviceType <= 23; }

void setTreatBq70AsKq40i() { treatBq70AsKq40i = true; }

void resetTreatBq70AsKq40i() { treatBq70AsKq40i = false; }

int32_t parseInstallerPlatform(const CString& text) {
  if (equalsNoCase(text, u"PC")) return kInstallerPlatformPC;
  if (equalsNoCase(text, u"Controller")) return kInstallerPlatformController;
  if (equalsNoCase(text, u"All")) return kInstallerPlatformAll;
  // None has no text of its own: installerPlatformName gives an empty text for it, which parses
  // back to None here.
  return kInstallerPlatformNone;
}

CString installerPlatformName(int32_t value) {
  switch (value) {
    case kInstallerPlatformPC:
      return u"PC";
    case kInstallerPlatformController:
      return u"Controller";
    case kInstallerPlatformAll:
      return u"All";
    default:
      return CString();
  }
}

int32_t parseInstallerKind(const CString& text) {
  if (equalsNoCase(text, u"Web")) return kInstallerWeb;
  if (equalsNoCase(text, u"Both")) return kInstallerBoth;
  return kInstallerFull;
}

CString installerKindName(int32_t value) {
  switch (value) {
    case kInstallerWeb:
      return u"Web";
    case kInstallerBoth:
      return u"Both";
    default:
      return u"Full";
  }
}

}  // namespace zet::model
