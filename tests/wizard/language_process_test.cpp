// The installer's language as a user meets it: the sample installer with a
// German translation in its package, run silently on a device whose user
// language is German, and dictionaries that are malformed or refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

constexpr char kInstaller[] = "fieldnotes.exe";

// Dictionaries are written as translators' tools do: UTF-8 text turned into
// UTF-16LE by iconv.
std::string toUtf16le(const TempDir& dir, const std::string& utf8) {
  const std::string source = dir.file("source.txt");
  writeHostFile(source, utf8);
  int status = -1;
  const std::string bytes = runCommand("iconv -f UTF-8 -t UTF-16LE " + shellQuote(source), &status);
  EXPECT_EQ(0, status);
  return bytes;
}

// "TranslationMap": a count, then per language its id and its version as a
// length-prefixed UTF-16LE text.
std::string translationMap(uint16_t languageId, const std::u16string& version) {
  std::string bytes{1, 0, 0, 0};
  bytes.push_back(static_cast<char>(languageId & 0xFF));
  bytes.push_back(static_cast<char>(languageId >> 8));
  const auto length = static_cast<uint32_t>(version.size());
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
  for (char16_t unit : version) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// The sample installer with the dictionary as its German translation.
void makeTranslatedSample(const TempDevice& device, const TempDir& work, const std::string& dictionary) {
  makeStandardFolders(device);
  writeHostFile(work.file("de.lng"), dictionary);
  writeHostFile(work.file("map"), translationMap(1031, u"3"));
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller), "",
                                  {"--add", "TranslationMap=" + work.file("map"), "--add",
                                   "Translation_1031=" + work.file("de.lng")}));
}

bool logHas(const SetupRun& run, const std::string& part) {
  for (const std::string& line : logLines(run.log)) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

const char kGerman[] =
    "; Deutsch\r\n"
    "[Installing...]\r\n[Installation läuft...]\r\n"
    "[Checking packages availability...]\r\n[Pakete werden geprüft...]\r\n";

TEST(LanguageProcess, AGermanDeviceGetsTheGermanStatusLines) {
  struct Case {
    const char* what;
    std::string dictionary;  // UTF-8, turned into UTF-16LE unless raw
    bool raw;
    bool german;
    std::string logged;
  };
  const Case cases[] = {
      {"a German dictionary", kGerman, false, true, "Dictionary loaded from Translation_1031"},
      // The pairs before a malformed text still translate.
      {"a text without its closing bracket on line 6", std::string(kGerman) + "[Removing files...\r\n[x]\r\n", false,
       true, "Translation_1031 has an error at line 6"},
      {"a dictionary in UTF-8", kGerman, true, false, "Unknown encoding of lng file: Translation_1031"},
      {"an overlong text", std::string(kGerman) + "[" + std::string(70000, 'x') + "]\r\n[y]\r\n", false, true,
       "Translation_1031 has an error at line 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDevice device;
    device.writeProfile("[System]\nUILanguage=1031\n");
    TempDir work;
    makeTranslatedSample(device, work, c.raw ? c.dictionary : toUtf16le(work, c.dictionary));

    const SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
    EXPECT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ(c.german, run.output.find("Installation läuft...") != std::string::npos) << run.output;
    EXPECT_NE(c.german, run.output.find("Installing...") != std::string::npos) << run.output;
    EXPECT_TRUE(logHas(run, c.logged)) << run.log;
  }
}

TEST(LanguageProcess, AnEnglishDeviceStaysInEnglish) {
  TempDevice device;
  TempDir work;
  makeTranslatedSample(device, work, toUtf16le(work, kGerman));
  const SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_NE(std::string::npos, run.output.find("Installing...")) << run.output;
  EXPECT_FALSE(logHas(run, "Dictionary loaded")) << run.log;
}

}  // namespace
}  // namespace zet::test
