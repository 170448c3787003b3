/*
 * Turns an input kind and a layout into what an on-screen keyboard needs: two key tables (lower
 * and upper), a template number per screen type, and the state of each key. inputKindForFieldType
 * supplies the input kind from a field type, and keyTableKindFor reduces kind and layout to the
 * table choice that both buildKeyTables and keyboardTemplatesFor depend on. keyStateFor then
 * judges one record at a time against the string from keyboardForbiddenCharacters. Accent variants
 * take a separate path, from key id to group number to a list of strings. The only changeable
 * state kept between calls is the registered format provider.
 */
#include "tfUiUtils/soft_keyboard.h"

#include "core/text_utils.h"

namespace zet::ui {

namespace {

// Adds a key whose lower and upper captions are the same literal character(s).
void addSame(std::vector<KeyRecord>& lower, std::vector<KeyRecord>& upper, int id, const char16_t* caption) {
  // The false flag matters later: keyStateFor takes an untranslated caption of one character to be
  // the character the key types.
  lower.push_back({id, caption, kKeyShown, false});
  upper.push_back({id, caption, kKeyShown, false});
}

// All table entries are pushed here or in addSame, one to each table, so the same index in lower
// and upper is the same key id. A push to one table alone would shift every later pair.
void addPair(std::vector<KeyRecord>& lower, std::vector<KeyRecord>& upper, int id, const char16_t* lowerCaption,
             const char16_t* upperCaption, bool translated = false) {
  lower.push_back({id, lowerCaption, kKeyShown, translated});
  upper.push_back({id, upperCaption, kKeyShown, translated});
}

void addTranslated(std::vector<KeyRecord>& lower, std::vector<KeyRecord>& upper, int id, const char16_t* caption) {
  addPair(lower, upper, id, caption, caption, true);
}

// Ids run on from kKeyA in alphabet order, so "c" is kKeyA + 2; accentGroupForKey counts on this.
void addLatinLetters(std::vector<KeyRecord>& lower, std::vector<KeyRecord>& upper) {
  for (int i = 0; i < 26; ++i) {
    char16_t l[2] = {static_cast<char16_t>(u'a' + i), 0};
    char16_t u[2] = {static_cast<char16_t>(u'A' + i), 0};
    addPair(lower, upper, kKeyA + i, l, u);
  }
}

// а to я with ё after е: the 33 letters of the Russian alphabet in order.
void addCyrillicLetters(std::vector<KeyRecord>& lower, std::vector<KeyRecord>& upper) {
  // Spelled out because ё lies outside the а to я run in Unicode, so adding i to а would miss it.
  // Here ё has index 6 and gets kKeyCyrillicFirst + 6.
  static const char16_t kLower[] = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";
  static const char16_t kUpper[] = u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
  for (int i = 0; i < 33; ++i) {
    char16_t l[2] = {kLower[i], 0};
    char16_t u[2] = {kUpper[i], 0};
    addPair(lower, upper, kKeyCyrillicFirst + i, l, u);
  }
}

// `shifted` is null to repeat the digits in the upper table, or holds at least ten characters in
// the order 1 to 9, then 0. With "!@#$%^&_()" the key "8" is at index 7 and gets "_" as its upper
// caption.
void addDigits(std::vector<KeyRecord>& lower, std::vector<KeyRecord>& upper, const char16_t* shifted) {
  static const char16_t kDigits[] = u"1234567890";
  for (int i = 0; i < 10; ++i) {
    char16_t l[2] = {kDigits[i], 0};
    char16_t u[2] = {shifted ? shifted[i] : kDigits[i], 0};
    addPair(lower, upper, kKeyDigit1 + i, l, u);
  }
}

void addCursorKeys(std::vector<KeyRecord>& lower, std::vector<KeyRecord>& upper) {
  addTranslated(lower, upper, kKeyLeft, u"<-");
  addTranslated(lower, upper, kKeyRight, u"->");
}

void buildFirstFull(std::vector<KeyRecord>& lower, std::vector<KeyRecord>& upper) {
  addCursorKeys(lower, upper);
  addPair(lower, upper, kKeyBackspace, u"Bk", u"Del", true);
  addPair(lower, upper, kKeyShift, u"abc", u"ABC", true);
  addTranslated(lower, upper, kKeySpace, u"Space");
  addSame(lower, upper, kKeyUnderscore, u"_");
  addLatinLetters(lower, upper);
  // An id names a key position, not a character: this key types "," in the upper table here but
  // ">" in the default layout. Code that needs the typed character has to read the caption.
  addPair(lower, upper, kKeyApostrophe, u"'", u",");
  addPair(lower, upper, kKeyFullStop, u".", u".");
  addPair(lower, upper, kKeyQuote, u"\"", u";");
  addPair(lower, upper, kKeyAmpersand, u"&", u":");
  addDigits(lower, upper, nullptr);
  addPair(lower, upper, kKeyPlus, u"+", u"+");
  addPair(lower, upper, kKeyMinus, u"-", u"-");
  addPair(lower, upper, kKeyParenOpen, u"(", u"/");
  addPair(lower, upper, kKeyParenClose, u")", u"\\");
  addPair(lower, upper, kKeyNumberSign, u"#", u"@");
  addPair(lower, upper, kKeyAsterisk, u"*", u"*");
  addPair(lower, upper, kKeyDollar, u"$", u"%");
  addPair(lower, upper, kKeyEquals, u"=", u"=");
  addTranslated(lower, upper, kKeyCancel, u"Cal");
  addTranslated(lower, upper, kKeyEnter, u"Enter");
}

// The default full layout; the Cyrillic one differs only in its letters.
void buildDefaultFull(std::vector<KeyRecord>& lower, std::vector<KeyRecord>& upper, bool cyrillic) {
  addPair(lower, upper, kKeyQuestion, u"?", u"|");
  addPair(lower, upper, kKeyBackspace, u"Bk", u"Del", true);
  addTranslated(lower, upper, kKeyClear, u"Clear");
  addTranslated(lower, upper, kKeyShift, u"Shift");
  addTranslated(lower, upper, kKeyCaps, u"Caps");
  addTranslated(lower, upper, kKeyHome, u"Home");
  addTranslated(lower, upper, kKeyEnd, u"End");
  addTranslated(lower, upper, kKeySpace, u"Space");
  if (cyrillic)
    addCyrillicLetters(lower, upper);
  else
    addLatinLetters(lower, upper);
  addDigits(lower, upper, u"!@#$%^&_()");
  addPair(lower, upper, kKeyComma, u",", u";");
  addPair(lower, upper, kKeyFullStop, u".", u":");
  addPair(lower, upper, kKeyQuote, u"\"", u"<");
  addPair(lower, upper, kKeyApostrophe, u"'", u">");
  addPair(lower, upper, kKeySlash, u"/", u"\\");
  addPair(lower, upper, kKeyAsterisk, u"*", u"[");
  addPair(lower, upper, kKeyPlus, u"+", u"]");
  addPair(lower, upper, kKeyMinus, u"-", u"{");
  addPair(lower, upper, kKeyEquals, u"=", u"}");
  addPair(lower, upper, kKeyGrave, u"`", u"~");
  addCursorKeys(lower, upper);
  addTranslated(lower, upper, kKeyEnter, u"Enter");
}

void buildPad(std::vector<KeyRecord>& lower, std::vector<KeyRecord>& upper, KeyTableKind kind) {
  addPair(lower, upper, kKeyBackspace, u"Bk", u"Bk", true);
  addCursorKeys(lower, upper);
  addTranslated(lower, upper, kKeySpace, u"Space");
  addTranslated(lower, upper, kKeyClear, u"Clear");
  addSame(lower, upper, kKeyFullStop, u".");
  addDigits(lower, upper, nullptr);
  // These three have ids of their own, although "'" and the double quote also appear on the full
  // layouts, because isAngleKeyHidden picks keys by id.
  addSame(lower, upper, kKeyDegree, u"\u00B0");
  addSame(lower, upper, kKeyMinute, u"'");
  addSame(lower, upper, kKeySecond, u"\"");
  addSame(lower, upper, kKeyMinus, u"-");
  addSame(lower, upper, kKeyPlus, u"+");
  // A NumberPad matches neither branch and keeps just the common keys above.
  if (kind == KeyTableKind::CoordinatePad) {
    addSame(lower, upper, kKeyNorth, u"N");
    addSame(lower, upper, kKeySouth, u"S");
    addSame(lower, upper, kKeyEast, u"E");
    addSame(lower, upper, kKeyWest, u"W");
  } else if (kind == KeyTableKind::FractionPad) {
    addSame(lower, upper, kKeyHalf, u"/2");
    addSame(lower, upper, kKeyHalf + 1, u"/4");
    addSame(lower, upper, kKeyHalf + 2, u"/8");
    addSame(lower, upper, kKeyHalf + 3, u"/16");
  }
}

// Not owned: nothing here deletes it, so a provider must outlive its registration. Null makes
// inputKindForFieldType fall back to a default-constructed provider.
FormatProvider* g_formatProvider = nullptr;

}  // namespace

// The layout counts only for the full keyboards, kinds 0 to 10 and below 0; pads ignore it. Kind
// 12 gives NumberPad under any layout. The call for negative kinds passes 0, which the first
// branch answers, so it recurses just once.
KeyTableKind keyTableKindFor(int inputKind, unsigned layout) {
  if (inputKind >= 0 && inputKind <= 10) {
    if (layout == kLayoutFirst) return KeyTableKind::FirstFull;
    if (layout == kLayoutCyrillic) return KeyTableKind::Cyrillic;
    return KeyTableKind::DefaultFull;
  }
  if (inputKind == 15) return KeyTableKind::CoordinatePad;
  if (inputKind == 30) return KeyTableKind::FractionPad;
  // Kinds below 0 have no pad of their own; they type like kind 0.
  if (inputKind < 0) return keyTableKindFor(0, layout);
  return KeyTableKind::NumberPad;
}

void buildKeyTables(KeyTableKind kind, std::vector<KeyRecord>& lower, std::vector<KeyRecord>& upper) {
  lower.clear();
  upper.clear();
  switch (kind) {
    case KeyTableKind::FirstFull:
      buildFirstFull(lower, upper);
      break;
    case KeyTableKind::DefaultFull:
      buildDefaultFull(lower, upper, false);
      break;
    case KeyTableKind::Cyrillic:
      buildDefaultFull(lower, upper, true);
      break;
    // The three pads share one builder, which looks at the kind again for its extra keys.
    default:
      buildPad(lower, upper, kind);
      break;
  }
}

KeyboardTemplates keyboardTemplatesFor(int inputKind, unsigned layout) {
  switch (keyTableKindFor(inputKind, layout)) {
    case KeyTableKind::FirstFull:
      return {{101, 100, 102, 103}};
    case KeyTableKind::Cyrillic:
      return {{124, 123, 126, 125}};
    case KeyTableKind::DefaultFull:
      // The default table serves every layout other than the first and the Cyrillic one, but
      // kLayoutDefault has templates of its own, so the layout is tested again.
      if (layout == kLayoutDefault) return {{105, 104, 106, 103}};
      return {{108, 107, 109, 110}};
    case KeyTableKind::CoordinatePad:
      return {{117, 115, 116, 118}};
    case KeyTableKind::FractionPad:
      return {{121, 119, 120, 122}};
    case KeyTableKind::NumberPad:
      break;
  }
  return {{112, 113, 111, 114}};
}

// Screen types from 4 up use the entry of type 0. Input kind 15 gives 116 on screen type 2 and 117
// on type 7.
int keyboardTemplateFor(int inputKind, unsigned layout, uint32_t screenType) {
  return keyboardTemplatesFor(inputKind, layout).byScreenType[screenType < 4 ? screenType : 0];
}

CString keyboardForbiddenCharacters(int inputKind) {
  using zet::core::forbiddenCharacters;
  switch (inputKind) {
    case 1: return forbiddenCharacters(1);
    case 2: return forbiddenCharacters(4);
    case 3: return forbiddenCharacters(10);
    case 4: return forbiddenCharacters(14);
    case 5: return forbiddenCharacters(15);
    case 6: return forbiddenCharacters(2);
    // Kind 7 forbids only what kinds 1 and 6 both forbid, each character once, and the comma in
    // any case. If set 1 were "/:" and set 2 ":*", the result would be ":,".
    case 7: {
      CString first = forbiddenCharacters(1);
      CString second = forbiddenCharacters(2);
      CString both;
      for (int i = 0; i < first.GetLength(); ++i)
        if (second.Find(first[i]) >= 0 && both.Find(first[i]) < 0) both += first[i];
      if (both.Find(u',') < 0) both += u',';
      return both;
    }
    case 8: return forbiddenCharacters(13);
    case 9: return forbiddenCharacters(17);
    case 10: return forbiddenCharacters(18);
    case 32: return forbiddenCharacters(20);
    // An empty string means no restriction; keyStateFor then skips its character test.
    default: return CString();
  }
}

// Kind 13 keeps degree and minute, kinds 14, 18 and 21 keep degree alone, and kind 30 keeps minute
// and second. Kinds not listed, such as 12, 17 and 20, keep all three.
bool isAngleKeyHidden(int keyId, int inputKind) {
  if (keyId != kKeyDegree && keyId != kKeyMinute && keyId != kKeySecond) return false;
  switch (inputKind) {
    case 11: case 19: case 22: case 23: case 24: case 25: case 26: case 27: case 28: case 29: case 31:
      return true;
    case 13:
      return keyId == kKeySecond;
    case 14: case 18: case 21:
      return keyId != kKeyDegree;
    case 30:
      return keyId == kKeyDegree;
    default:
      return false;
  }
}

// The order decides: cursor keys keep the state stored in their record, and hiding wins over
// disabling. For other keys the stored state is ignored and worked out afresh.
int keyStateFor(const KeyRecord& key, int inputKind, const CString& forbidden) {
  if (key.id == kKeyLeft || key.id == kKeyRight) return key.state;
  if (isAngleKeyHidden(key.id, inputKind)) return kKeyHidden;
  if (inputKind >= 1 && inputKind <= 9 && !forbidden.IsEmpty()) {
    // The character a key types: its caption, or one blank for "Space".
    if (key.id == kKeySpace) return forbidden.Find(u' ') >= 0 ? kKeyDisabled : kKeyShown;
    // Translated captions are names such as "Bk", not typed text, so they are left out. With ","
    // forbidden, the first layout's apostrophe key is disabled in the upper table, while its lower
    // record is judged by "'".
    if (!key.translated && key.caption.GetLength() == 1 && forbidden.Find(key.caption[0]) >= 0) return kKeyDisabled;
  }
  return kKeyShown;
}

void setFormatProvider(FormatProvider* provider) { g_formatProvider = provider; }
FormatProvider* formatProvider() { return g_formatProvider; }

// The provider is asked on each call, so a changed format shows at the next one. Field type 20
// with value4() of 1 gives kind 13, which hides the second key; with 2 it gives 14, which leaves
// only degree.
int inputKindForFieldType(int fieldType) {
  static FormatProvider defaults;
  FormatProvider& values = g_formatProvider ? *g_formatProvider : defaults;
  // Types 2 to 11 map straight to kinds 1 to 10, the full keyboards.
  if (fieldType >= 2 && fieldType <= 11) return fieldType - 1;
  switch (fieldType) {
    case 20: case 21: {
      int fourth = values.value4();
      return fourth == 1 ? 13 : fourth == 2 ? 14 : 12;
    }
    case 22: case 23: case 28: case 29: case 30: {
      int fifth = values.value5();
      // Kind 30 brings the fraction pad, 11 the plain number pad without angle keys.
      return (fifth == 3 || fifth == 4) ? 30 : 11;
    }
    case 24:
      return values.value1() != 0 ? 16 : 15;
    case 25: case 27: {
      int third = values.value3();
      return third == 3 ? 20 : third == 4 ? 21 : 22;
    }
    case 26: {
      int second = values.value2();
      return second == 3 ? 17 : second == 4 ? 18 : 19;
    }
    case 38:
      return 32;
    default:
      // Reached by 19, 31 to 37 and 39 upwards, which get the number pad, and by types up to 1 and
      // 12 to 18, which get the full keyboard.
      return fieldType >= 19 ? 11 : 0;
  }
}

unsigned nextKeyboardLayout(unsigned layout, unsigned availableMask, uint32_t screenType) {
  // Four doublings visit every layout bit once; when none of them is
  // available (or only the current one is) the walk stops where it began
  // instead of circling for ever, as a mask of 1 alone on screen type 2 would.
  unsigned next = layout;
  for (int step = 0; step < 4; ++step) {
    // Doubling works because each layout is a single bit with kLayoutCyrillic the highest; past
    // it, or from 0, the walk restarts at the first.
    next = next >= kLayoutCyrillic || next == 0 ? kLayoutFirst : next * 2;
    // Screen type 2 never moves on to the first layout, even when the mask offers it.
    if (screenType == 2 && next == kLayoutFirst) next = kLayoutDefault;
    if (next == layout) break;
    if (availableMask & next) return next;
  }
  // Getting the same layout back tells the caller that there is nothing to switch to.
  return layout;
}

// The group is the position in kGroupKeys plus one, and 0 means no accents. The order must match
// the rows in accentVariants: "e" is kKeyA + 4, the fourth entry, so group 4 reads row 3,
// "èéêëěę".
int accentGroupForKey(int keyId) {
  static const int kGroupKeys[] = {kKeyA,      kKeyA + 2,  kKeyA + 3,  kKeyA + 4,  kKeyA + 6,  kKeyA + 8, kKeyA + 13,
                                   kKeyA + 14, kKeyA + 18, kKeyA + 19, kKeyA + 20, kKeyA + 24, kKeyQuestion};
  for (int i = 0; i < 13; ++i)
    if (kGroupKeys[i] == keyId) return i + 1;
  return 0;
}

std::vector<CString> accentVariants(int group, bool upper) {
  // Lower and upper variants of a, c, d, e, g, i, n, o, s, t, u, y and "?".
  static const char16_t* const kLower[13] = {u"àáâãäåæ", u"çćč", u"ďđ",    u"èéêëěę", u"ğĝ",   u"ìíîïı", u"ñńň",
                                             u"òóôõöøœ", u"ßśšş", u"ťţ",   u"ùúûüůű", u"ýÿ",   u"¿¡«»€"};
  static const char16_t* const kUpper[13] = {u"ÀÁÂÃÄÅÆ", u"ÇĆČ", u"ĎĐ",    u"ÈÉÊËĚĘ", u"ĞĜ",   u"ÌÍÎÏİ", u"ÑŃŇ",
                                             u"ÒÓÔÕÖØŒ", u"ẞŚŠŞ", u"ŤŢ",   u"ÙÚÛÜŮŰ", u"ÝŸ",   u"¿¡«»€"};
  std::vector<CString> variants;
  // Also covers the 0 that accentGroupForKey returns for a key without accents.
  if (group < 1 || group > 13) return variants;
  // Each char16_t becomes a string of its own, which holds as long as every variant fits in one
  // UTF-16 unit. Both cases list their variants in the same order and number, so a position means
  // the same accent in either.
  for (const char16_t* p = (upper ? kUpper : kLower)[group - 1]; *p; ++p) variants.emplace_back(p, 1);
  return variants;
}

}  // namespace zet::ui
