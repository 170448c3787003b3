/*
 * Answers lookups between language ids, culture names and language names from one constant table,
 * and compares names so that numbers inside them count by value. The lookups rest on two linear
 * searches that give a row index or -1; the functions around them turn the index into a value and
 * a success flag. The custom language has no row, so the code and name functions handle its id
 * separately. The comparison does not use the locale table: it walks two texts in step, weighs
 * characters by a small punctuation table and holds back the verdict on a number until its digit
 * run ends.
 */
#include "core/locale_table.h"

#include "core/format_text.h"
#include "core/fs/platform_text.h"

namespace zet::core {
namespace {

// In the order of the English language names.
constexpr LocaleEntry kLocales[] = {
    {u"af-ZA", 1078, u"Afrikaans", u"South Africa", u"Afrikaans"},
    {u"sq-AL", 1052, u"Albanian", u"Albania", u"shqipe"},
    {u"ar-DZ", 5121, u"Arabic", u"Algeria", u"العربية"},
    {u"ar-BH", 15361, u"Arabic", u"Bahrain", u"العربية"},
    {u"ar-EG", 3073, u"Arabic", u"Egypt", u"العربية"},
    {u"ar-IQ", 2049, u"Arabic", u"Iraq", u"العربية"},
    {u"ar-JO", 11265, u"Arabic", u"Jordan", u"العربية"},
    {u"ar-KW", 13313, u"Arabic", u"Kuwait", u"العربية"},
    {u"ar-LB", 12289, u"Arabic", u"Lebanon", u"العربية"},
    {u"ar-LY", 4097, u"Arabic", u"Libya", u"العربية"},
    {u"ar-MA", 6145, u"Arabic", u"Morocco", u"العربية"},
    {u"ar-OM", 8193, u"Arabic", u"Oman", u"العربية"},
    {u"ar-QA", 16385, u"Arabic", u"Qatar", u"العربية"},
    {u"ar-SA", 1025, u"Arabic", u"Saudi Arabia", u"العربية"},
    {u"ar-SY", 10241, u"Arabic", u"Syria", u"العربية"},
    {u"ar-TN", 7169, u"Arabic", u"Tunisia", u"العربية"},
    {u"ar-AE", 14337, u"Arabic", u"U.A.E.", u"العربية"},
    {u"ar-YE", 9217, u"Arabic", u"Yemen", u"العربية"},
    {u"hy-AM", 1067, u"Armenian", u"Armenia", u"Հայերեն"},
    {u"Cy-az-AZ", 2092, u"Azeri (Cyrillic)", u"Azerbaijan", u"Азәрбајҹан"},
    {u"Lt-az-AZ", 1068, u"Azeri (Latin)", u"Azerbaijan", u"Azərbaycanılı"},
    {u"eu-ES", 1069, u"Basque", u"Basque", u"euskara"},
    {u"be-BY", 1059, u"Belarusian", u"Belarus", u"Беларускі"},
    {u"bg-BG", 1026, u"Bulgarian", u"Bulgaria", u"български"},
    {u"ca-ES", 1027, u"Catalan", u"Catalan", u"català"},
    {u"zh-CN", 2052, u"Chinese", u"People's Republic of China", u"中文"},
    {u"zh-HK", 3076, u"Chinese", u"Hong Kong S.A.R.", u"中文"},
    {u"zh-MO", 5124, u"Chinese", u"Macao S.A.R.", u"中文"},
    {u"zh-Hans", 4, u"Chinese (Simplified)", u"", u"中文"},
    {u"zh-SG", 4100, u"Chinese", u"Singapore", u"中文"},
    {u"zh-TW", 1028, u"Chinese", u"Taiwan", u"中文"},
    {u"zh-Hant", 31748, u"Chinese (Traditional)", u"", u"中文"},
    {u"hr-HR", 1050, u"Croatian", u"Croatia", u"hrvatski"},
    {u"cs-CZ", 1029, u"Czech", u"Czech Republic", u"čeština"},
    {u"da-DK", 1030, u"Danish", u"Denmark", u"dansk"},
    {u"div-MV", 1125, u"Dhivehi", u"Maldives", u"ދިވެހިބަސް"},
    {u"nl-BE", 2067, u"Dutch", u"Belgium", u"Nederlands"},
    {u"nl-NL", 1043, u"Dutch", u"Netherlands", u"Nederlands"},
    {u"en-AU", 3081, u"English", u"Australia", u"English"},
    {u"en-BZ", 10249, u"English", u"Belize", u"English"},
    {u"en-CA", 4105, u"English", u"Canada", u"English"},
    {u"en-CB", 9225, u"English", u"Caribbean", u"English"},
    {u"en-IE", 6153, u"English", u"Ireland", u"English"},
    {u"en-JM", 8201, u"English", u"Jamaica", u"English"},
    {u"en-NZ", 5129, u"English", u"New Zealand", u"English"},
    {u"en-PH", 13321, u"English", u"Republic of the Philippines", u"English"},
    {u"en-ZA", 7177, u"English", u"South Africa", u"English"},
    {u"en-TT", 11273, u"English", u"Trinidad and Tobago", u"English"},
    {u"en-GB", 2057, u"English", u"United Kingdom", u"English"},
    {u"en-US", 1033, u"English", u"United States", u"English"},
    {u"en-ZW", 12297, u"English", u"Zimbabwe", u"English"},
    {u"et-EE", 1061, u"Estonian", u"Estonia", u"eesti"},
    {u"fo-FO", 1080, u"Faroese", u"Faroe Islands", u"føroyskt"},
    {u"fa-IR", 1065, u"Persian", u"Iran", u"فارسى"},
    {u"fi-FI", 1035, u"Finnish", u"Finland", u"suomi"},
    {u"fr-BE", 2060, u"French", u"Belgium", u"français"},
    {u"fr-CA", 3084, u"French", u"Canada", u"français"},
    {u"fr-FR", 1036, u"French", u"France", u"français"},
    {u"fr-LU", 5132, u"French", u"Luxembourg", u"français"},
    {u"fr-MC", 6156, u"French", u"Principality of Monaco", u"français"},
    {u"fr-CH", 4108, u"French", u"Switzerland", u"français"},
    {u"gd-GD", 1084, u"Gaelic", u"Scotland", u"Gàidhlig"},
    {u"gd-IE", 2108, u"Gaelic", u"Ireland", u"Gaeilge"},
    {u"gl-ES", 1110, u"Galician", u"Galician", u"galego"},
    {u"ka-GE", 1079, u"Georgian", u"Georgia", u"ქართული"},
    {u"de-AT", 3079, u"German", u"Austria", u"Deutsch"},
    {u"de-DE", 1031, u"German", u"Germany", u"Deutsch"},
    {u"de-LI", 5127, u"German", u"Liechtenstein", u"Deutsch"},
    {u"de-LU", 4103, u"German", u"Luxembourg", u"Deutsch"},
    {u"de-CH", 2055, u"German", u"Switzerland", u"Deutsch"},
    {u"el-GR", 1032, u"Greek", u"Greece", u"ελληνικά"},
    {u"gu-IN", 1095, u"Gujarati", u"India", u"ગુજરાતી"},
    {u"he-IL", 1037, u"Hebrew", u"Israel", u"עברית"},
    {u"hi-IN", 1081, u"Hindi", u"India", u"हिंदी"},
    {u"hu-HU", 1038, u"Hungarian", u"Hungary", u"magyar"},
    {u"is-IS", 1039, u"Icelandic", u"Iceland", u"íslenska"},
    {u"id-ID", 1057, u"Indonesian", u"Indonesia", u"Bahasa Indonesia"},
    {u"xh-ZA", 1076, u"isiXhosa", u"South Africa", u"isiXhosa"},
    {u"zu-ZA", 1077, u"isiZulu", u"South Africa", u"isiZulu"},
    {u"it-IT", 1040, u"Italian", u"Italy", u"italiano"},
    {u"it-CH", 2064, u"Italian", u"Switzerland", u"italiano"},
    {u"ja-JP", 1041, u"Japanese", u"Japan", u"日本語"},
    {u"kn-IN", 1099, u"Kannada", u"India", u"ಕನ್ನಡ"},
    {u"kk-KZ", 1087, u"Kazakh", u"Kazakhstan", u"Қазақ"},
    {u"sw-KE", 1089, u"Kiswahili", u"Kenya", u"Kiswahili"},
    {u"kok-IN", 1111, u"Konkani", u"India", u"कोंकणी"},
    {u"ko-KR", 1042, u"Korean", u"Korea", u"한국어"},
    {u"ky-KZ", 1088, u"Kyrgyz", u"Kyrgyzstan", u"Кыргыз"},
    {u"lv-LV", 1062, u"Latvian", u"Latvia", u"latviešu"},
    {u"lt-LT", 1063, u"Lithuanian", u"Lithuania", u"lietuvių"},
    {u"mk-MK", 1071, u"Macedonian", u"Macedonia (FYROM)", u"македонски јазик"},
    {u"ms-BN", 2110, u"Malay", u"Brunei Darussalam", u"Bahasa Malaysia"},
    {u"ms-MY", 1086, u"Malay", u"Malaysia", u"Bahasa Malaysia"},
    {u"mt-MT", 1082, u"Maltese", u"Malta", u"Malti"},
    {u"mr-IN", 1102, u"Marathi", u"India", u"मराठी"},
    {u"mn-MN", 1104, u"Mongolian", u"Mongolia", u"Монгол хэл"},
    {u"nb-NO", 1044, u"Norwegian (Bokmål)", u"Norway", u"norsk (bokmål)"},
    {u"nn-NO", 2068, u"Norwegian (Nynorsk)", u"Norway", u"norsk (nynorsk)"},
    {u"pl-PL", 1045, u"Polish", u"Poland", u"polski"},
    {u"pt-BR", 1046, u"Portuguese", u"Brazil", u"Português"},
    {u"pt-PT", 2070, u"Portuguese", u"Portugal", u"português"},
    {u"pa-IN", 1094, u"Punjabi", u"India", u"ਪੰਜਾਬੀ"},
    {u"ro-RO", 1048, u"Romanian", u"Romania", u"română"},
    {u"ro-MO", 2072, u"Romanian", u"Moldova", u"română"},
    {u"ru-RU", 1049, u"Russian", u"Russia", u"русский"},
    {u"ru-MO", 2073, u"Russian", u"Moldova", u"русский"},
    {u"sa-IN", 1103, u"Sanskrit", u"India", u"संस्कृत"},
    {u"Cy-sr-SP", 3098, u"Serbian (Cyrillic)", u"Serbia", u"српски"},
    {u"Lt-sr-SP", 2074, u"Serbian (Latin)", u"Serbia", u"srpski"},
    {u"sk-SK", 1051, u"Slovak", u"Slovakia", u"slovenčina"},
    {u"sl-SI", 1060, u"Slovenian", u"Slovenia", u"slovenski"},
    {u"tn-ZA", 1074, u"Setswana", u"South Africa", u"Setswana"},
    {u"es-AR", 11274, u"Spanish", u"Argentina", u"Español"},
    {u"es-BO", 16394, u"Spanish", u"Bolivia", u"Español"},
    {u"es-CL", 13322, u"Spanish", u"Chile", u"Español"},
    {u"es-CO", 9226, u"Spanish", u"Colombia", u"Español"},
    {u"es-CR", 5130, u"Spanish", u"Costa Rica", u"Español"},
    {u"es-DO", 7178, u"Spanish", u"Dominican Republic", u"Español"},
    {u"es-EC", 12298, u"Spanish", u"Ecuador", u"Español"},
    {u"es-SV", 17418, u"Spanish", u"El Salvador", u"Español"},
    {u"es-GT", 4106, u"Spanish", u"Guatemala", u"Español"},
    {u"es-HN", 18442, u"Spanish", u"Honduras", u"Español"},
    {u"es-MX", 2058, u"Spanish", u"Mexico", u"Español"},
    {u"es-NI", 19466, u"Spanish", u"Nicaragua", u"Español"},
    {u"es-PA", 6154, u"Spanish", u"Panama", u"Español"},
    {u"es-PY", 15370, u"Spanish", u"Paraguay", u"Español"},
    {u"es-PE", 10250, u"Spanish", u"Peru", u"Español"},
    {u"es-PR", 20490, u"Spanish", u"Puerto Rico", u"Español"},
    {u"es-ES", 3082, u"Spanish", u"Spain", u"Español"},
    {u"es-UY", 14346, u"Spanish", u"Uruguay", u"Español"},
    {u"es-VE", 8202, u"Spanish", u"Venezuela", u"Español"},
    {u"sv-FI", 2077, u"Swedish", u"Finland", u"svenska"},
    {u"sv-SE", 1053, u"Swedish", u"Sweden", u"svenska"},
    {u"syr-SY", 1114, u"Syriac", u"Syria", u"ܣܘܪܝܝܐ"},
    {u"ta-IN", 1097, u"Tamil", u"India", u"தமிழ்"},
    {u"tt-RU", 1092, u"Tatar", u"Russia", u"Татар"},
    {u"te-IN", 1098, u"Telugu", u"India", u"తెలుగు"},
    {u"th-TH", 1054, u"Thai", u"Thailand", u"ไทย"},
    {u"tr-TR", 1055, u"Turkish", u"Turkey", u"Türkçe"},
    {u"uk-UA", 1058, u"Ukrainian", u"Ukraine", u"україньска"},
    {u"wen-DE", 1070, u"Upper Sorbian", u"Germany", u"Hornjoserbšćina"},
    {u"ur-PK", 1056, u"Urdu", u"Islamic Republic of Pakistan", u"اُردو"},
    {u"Cy-uz-UZ", 2115, u"Uzbek (Cyrillic)", u"Uzbekistan", u"Ўзбек"},
    {u"Lt-uz-UZ", 1091, u"Uzbek (Latin)", u"Uzbekistan", u"U'zbek"},
    {u"vi-VN", 1066, u"Vietnamese", u"Vietnam", u"Tiếng Việt"},
};
// The searches and the index check run up to kLocaleCount, which the header states by hand. A row
// added or removed here without changing that constant stops the build instead of leaving rows
// unreachable or reading past the end.
static_assert(sizeof kLocales / sizeof kLocales[0] == kLocaleCount);

constexpr uint16_t kSpanishTraditionalSort = 1034;
constexpr uint16_t kSpanishModernSort = 3082;
constexpr char16_t kCustomLanguageCode[] = u"custm";
constexpr char16_t kCustomLanguageName[] = u"Custom language";

// Replaces the character code of one punctuation character in the comparison, since the codes
// themselves would scatter punctuation before, between and after digits and letters.
struct PunctuationWeight {
  char16_t unit;
  // On the same scale as the raw codes of digits and letters. A weight from 48 to 57 would equal
  // the code of some digit, and the comparison would take the two for a match.
  char16_t weight;
};

// The characters a file name may hold that are neither letters nor digits
// sort by these weights: all before the digits ('0' is 48) except the
// apostrophe and the minus sign, which sort between digits and letters.
constexpr PunctuationWeight kPunctuationWeights[] = {
    {u' ', 0},  {u'!', 1},  {u'#', 2},  {u'$', 3},  {u'%', 4},  {u'&', 5},  {u'(', 6},   {u')', 7},
    {u',', 8},  {u'.', 9},  {u';', 10}, {u'@', 11}, {u'[', 12}, {u']', 13}, {u'^', 14},  {u'_', 15},
    {u'`', 16}, {u'{', 17}, {u'}', 18}, {u'~', 19}, {u'+', 20}, {u'=', 21}, {u'\'', 60}, {u'-', 62},
};

// Takes the character as it is, without folding case. The pointer leads into the constant table
// and stays valid for the whole run.
const PunctuationWeight* findPunctuation(char16_t unit) {
  for (const PunctuationWeight& row : kPunctuationWeights)
    if (row.unit == unit) return &row;
  return nullptr;
}

// What a character that is not a digit compares as.
int collationValue(char16_t unit) {
  // Folding comes first so that both cases of a letter end up with one value; "File" and "file"
  // therefore compare as equal.
  char16_t lower = mapCharCase(unit);
  const PunctuationWeight* punctuation = findPunctuation(lower);
  // A character without a row keeps its folded code, which puts the ASCII letters (from 97) after
  // the digits and after both late weights, 60 and 62.
  return punctuation ? punctuation->weight : lower;
}

// Skips the leading zeros of the digit run at `position` (one zero stays
// when the run is all zeros) and gives how many were skipped.
int skipLeadingZeros(const char16_t* text, int length, int& position) {
  // The caller has checked that `position` is inside the text and on a digit. `position` is the
  // caller's own loop index, so the skip moves its walk as well.
  int skipped = 0;
  // A zero is dropped only when another digit follows it. "007" stops at the 7 after two skips,
  // "00" stops at its last zero after one, so a number still has a digit to compare.
  while (text[position] == u'0' && position + 1 < length && isAsciiDigit(text[position + 1])) {
    ++position;
    ++skipped;
  }
  return skipped;
}

// The custom language's name, or one of the names of the id's row.
bool languageIdToName(uint16_t id, const char16_t* LocaleEntry::*name, CString& text) {
  // Tested before the search, which would not find this id. The same text is given whichever name
  // the caller asked for.
  if (id == kCustomLanguageId) {
    text = kCustomLanguageName;
    return true;
  }
  int index = findLocaleByLcid(id);
  if (index < 0) return false;
  // `name` is a pointer to a member and picks the column, so one function serves both the English
  // and the native names. When no row is found, `text` keeps what it held.
  text = kLocales[index].*name;
  return true;
}

}  // namespace

// The result points into the constant table, so the caller must not free it. An index of -1 from a
// failed search gives null here and can be passed on unchecked.
const LocaleEntry* getLocaleEntry(int index) {
  if (index < 0 || index >= kLocaleCount) return nullptr;
  return &kLocales[index];
}

int findLocaleByLcid(uint16_t id) {
  // Two ids stand for Spanish of Spain but only 3082 has a row. The way back is therefore not
  // exact: 1034 gives "es-ES", and "es-ES" gives 3082.
  if (id == kSpanishTraditionalSort) id = kSpanishModernSort;
  for (int i = 0; i < kLocaleCount; ++i)
    if (kLocales[i].languageId == id) return i;
  return -1;
}

int findLocaleByName(const char16_t* cultureName) {
  // A null name counts as not found, which lets localeNameToLcid and languageCodeToId accept null
  // too.
  if (!cultureName) return -1;
  for (int i = 0; i < kLocaleCount; ++i)
    if (compareNoCase(kLocales[i].cultureName, cultureName) == 0) return i;
  return -1;
}

bool localeNameToLcid(const char16_t* cultureName, uint16_t& id) {
  int index = findLocaleByName(cultureName);
  // `id` is written in both cases. After a failure it is 0, which no row uses, so an old value
  // cannot pass for a result.
  id = index < 0 ? 0 : kLocales[index].languageId;
  return index >= 0;
}

bool lcidToLocaleName(uint16_t id, CString& cultureName) {
  // Unlike the opposite direction, a failure leaves the output untouched; languageIdToCode relies
  // on nothing being written before it tries the custom language.
  int index = findLocaleByLcid(id);
  if (index < 0) return false;
  cultureName = kLocales[index].cultureName;
  return true;
}

bool languageCodeToId(const char16_t* code, uint16_t& id) {
  if (localeNameToLcid(code, id)) return true;
  // The table search has already turned down a null code without reading it, but the comparison
  // here needs its own check.
  if (code && compareNoCase(code, kCustomLanguageCode) == 0) {
    id = kCustomLanguageId;
    return true;
  }
  id = 0;
  return false;
}

bool languageIdToCode(uint16_t id, CString& code) {
  // The table goes first and the custom id second; the order does not change the result, because
  // the custom id 972 has no row. For any other unknown id `code` stays as it was.
  if (lcidToLocaleName(id, code)) return true;
  if (id != kCustomLanguageId) return false;
  code = kCustomLanguageCode;
  return true;
}

// The name is that of the language without its region: 1031 (Germany) and 3079 (Austria) both give
// "German".
bool languageIdToDisplayName(uint16_t id, CString& text) {
  return languageIdToName(id, &LocaleEntry::englishName, text);
}

bool languageIdToNativeName(uint16_t id, CString& text) {
  return languageIdToName(id, &LocaleEntry::nativeName, text);
}

bool isAsciiDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// True for exactly the characters that have a weight, the space among them. Adding a row to the
// weights therefore changes this answer as well as the sort order.
bool isNamePunctuation(char16_t unit) { return findPunctuation(unit) != nullptr; }

int compareLogical(int firstLength, const char16_t* first, int secondLength, const char16_t* second) {
  // A null text is treated as empty, so its pointer is not read. It orders before a text that has
  // characters and equals another empty one.
  if (!first) firstLength = 0;
  if (!second) secondLength = 0;
  int i = 0;
  int j = 0;
  // True from the first digit pair until both runs have ended. While it is set zeros are no longer
  // skipped, since a zero inside a number such as 105 counts.
  bool inNumber = false;
  int digitDifference = 0;  // the first digit that differs inside the current number
  int zeroDifference = 0;   // zeros skipped in the second text minus those in the first
  int skippedFirst = 0;
  int skippedSecond = 0;
  for (; i < firstLength && j < secondLength; ++i, ++j) {
    int runZerosFirst = 0;
    int runZerosSecond = 0;
    if (!inNumber) {
      // Each index moves on its own, so i and j may differ from here on. For "a007" and "a7" the
      // first index goes from 1 to 3 and the second stays at 1, and both then stand on the 7.
      if (isAsciiDigit(first[i])) runZerosFirst = skipLeadingZeros(first, firstLength, i);
      if (isAsciiDigit(second[j])) runZerosSecond = skipLeadingZeros(second, secondLength, j);
      skippedFirst += runZerosFirst;
      skippedSecond += runZerosSecond;
    }
    bool digitFirst = isAsciiDigit(first[i]);
    bool digitSecond = isAsciiDigit(second[j]);
    // Digits keep their codes, 48 to 57, on the scale of the weights. An underscore (15) thus
    // orders before '1' (49), and a minus sign (62) after it.
    int a = digitFirst ? first[i] : collationValue(first[i]);
    int b = digitSecond ? second[j] : collationValue(second[j]);
    if (!inNumber) {
      if (digitFirst && digitSecond) {
        inNumber = true;
        // Only noted, not returned, because the length of the runs matters more: in "file10" and
        // "file2" the first digits give -1, yet 10 is the greater number.
        digitDifference = a - b;
        // Used only when the values are equal. "a01" and "a1" give 0 - 1 = -1, so the number with
        // more leading zeros orders first.
        zeroDifference = runZerosSecond - runZerosFirst;
      } else if (a != b) {
        return a - b;
      }
      continue;
    }
    if (digitFirst != digitSecond) return digitFirst ? 1 : -1;  // the longer number is greater
    if (digitFirst) {
      // Only the first difference may count, as it has the highest place value. For 192 and 201
      // the leading digits give -1, and the later 9 against 0 must not replace it.
      if (digitDifference == 0) digitDifference = a - b;
      continue;
    }
    // Both runs ended at the same step, so the numbers have equally many digits and the noted
    // difference decides. Leading zeros come next, ahead of the text that follows: "a01z" orders
    // before "a1b".
    if (digitDifference != 0) return digitDifference;
    if (zeroDifference != 0) return zeroDifference;
    if (a != b) return a - b;
    // The characters after the number have just been compared and are equal. Clearing the flag
    // lets a later number in the same text start afresh with its own zeros.
    inNumber = false;
  }
  int remainingFirst = firstLength - skippedFirst;
  int remainingSecond = secondLength - skippedSecond;
  // One text ran out with no difference found, so the shorter one orders first: "file" against
  // "file2" gives 4 - 5 = -1. Texts that differ only in case give 0.
  if (!inNumber) return remainingFirst - remainingSecond;
  // The loop stopped inside a number. If one text still has a digit here, its run is longer and
  // its value greater, whatever the noted difference says: "file10" against "file2" returns 1.
  if (i < firstLength && isAsciiDigit(first[i])) return 1;
  if (j < secondLength && isAsciiDigit(second[j])) return -1;
  // Both numbers are complete, so the order of tests from inside the loop applies again: value,
  // then leading zeros, then whatever text is left over. "a2" against "a1b" is settled by the
  // digits and gives 1.
  if (digitDifference != 0) return digitDifference;
  if (zeroDifference != 0) return zeroDifference;
  return remainingFirst - remainingSecond;
}

}  // namespace zet::core
