// Features that carry a language, as the real installer meets them: the
// wizard's start-up language on a German device, an installed language the
// definition does not offer, features of different languages side by side,
// and later unattended runs that remove one of them or update the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/engine_harness.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"
#include "tests/wizard/product_installer.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldlog.exe";
constexpr char kFolder[] = "Program Files/Field Log";

// A feature of the language that installs its folder; hidden ones are
// language variants the user never sees, and a group of variants installs
// nothing itself.
std::string languageFeature(const std::string& name, const std::string& localeId, const std::string& presel,
                            const std::string& mode = "Expanded", const std::string& variants = std::string()) {
  return "<Feature Name=\"" + name + "\" Prompt=\"" + name + "\" FullInst=\"Yes\" ReqSpace=\"" +
         (variants.empty() ? "1024" : "0") + "\" Digest=\"\" Timestamp=\"0\" Version=\"1.0.0\" Desc=\"\" Presel=\"" +
         presel + "\" Mode=\"" + mode + "\" LocaleId=\"" + localeId + "\"><SubFeatures>" + variants +
         "</SubFeatures></Feature>\n";
}

// A language variant and the file it installs below "lang".
struct Variant {
  std::string name;
  std::string localeId;
  std::string file;
  std::string presel = "Not preselected";
  std::string mode = "Not visible";
};

// The program ("log.exe" of version 1) and a language feature, the
// definition's main one, with the variants.
Product languagesProduct(const TempDir& work, const std::vector<Variant>& variants) {
  writeFiles(work.file("program"), {{"log.exe", "version 1"}});
  Product product;
  product.entries = {{"Feature/Program", work.file("program")}};
  std::string hidden;
  for (const Variant& variant : variants) {
    hidden += languageFeature(variant.name, variant.localeId, variant.presel, variant.mode);
    writeFiles(work.file(variant.name), {{"lang/" + variant.file, variant.name}});
    product.entries.push_back({"Feature/Languages/" + variant.name, work.file(variant.name)});
  }
  product.features = productFeature("Program") + languageFeature("Languages", "0", "Required", "Expanded", hidden);
  product.extra =
      "<LanguageTemplates><LanguageTemplate feature=\"Languages\" pattern=\"&lt;TARGETDIR&gt;\\lang\\%5.lng\" "
      "inigen=\"None\" ismain=\"Yes\" installMode=\"SelLanguageOnly\"/></LanguageTemplates>\n";
  return product;
}

// The files of the installation folder, by relative path.
std::set<std::string> installedFiles(const TempDevice& device) {
  std::set<std::string> files;
  for (const auto& [path, content] : engine::readTree(device.host(kFolder))) files.insert(path);
  files.erase("_install.xml");
  files.erase("_config.xml");
  return files;
}

// A definition with an English and a German variant of its language
// feature, run through the wizard on a German device with Enter on every
// page: the language the wizard starts in, which its language box shows,
// is the program's, and stays so.
TEST(LanguageFeaturesProcess, TheWizardsStartLanguageIsInstalled) {
  TempDir work;
  const Product product = languagesProduct(work, {{"English", "1033", "en.lng"}, {"Deutsch", "1031", "de.lng"}});
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, 240, 320, "[System]\nUILanguage=1031\n");
  std::string message;
  ASSERT_TRUE(makeProductInstaller(product, device.host(kInstaller), message)) << message;

  // Prerequisites, welcome, destination: the third Enter installs (every
  // feature is required, so there is no feature page).
  ScriptedWizard wizard;
  const SetupRun run = wizard.run(device, kInstaller, "start-language",
                                  "ready; shot SHOTS/prerequisites.png; key RETURN; ready; key RETURN; ready;"
                                  " key RETURN; ended; shot SHOTS/end.png; key RETURN");
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_NE(std::string::npos, wizard.control("prerequisites.png", 1090).find("Deutsch")) << wizard.tree("prerequisites.png");
  EXPECT_NE(std::string::npos, wizard.control("end.png", 1006).find("Installation completed"));
  EXPECT_EQ((std::set<std::string>{"lang/de.lng", "log.exe"}), installedFiles(device)) << run.log;
  EXPECT_NE(std::string::npos, readHostFile(findInstalledLog(device)).find("<LocaleId>1031</LocaleId>"));
  EXPECT_TRUE(fs::exists(device.host(std::string(kFolder) + "/_config.xml")));

  // An unattended run later keeps the program's language.
  const SetupRun again = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, again.status) << again.output << again.log;
  EXPECT_EQ((std::set<std::string>{"lang/de.lng", "log.exe"}), installedFiles(device)) << again.log;
}

// An English help and a German dictionary, both installed: a later run that
// removes one leaves the other where it is.
TEST(LanguageFeaturesProcess, RemovingOneFeatureOfALanguageKeepsTheOthers) {
  TempDir work;
  writeFiles(work.file("program"), {{"log.exe", "program"}});
  writeFiles(work.file("help"), {{"help_en.htm", "help"}});
  writeFiles(work.file("german"), {{"de.lng", "deutsch"}});
  Product product;
  product.features = productFeature("Program") + languageFeature("Help", "1033", "Default") +
                     languageFeature("German", "1031", "Default");
  product.entries = {{"Feature/Program", work.file("program")},
                     {"Feature/Help", work.file("help")},
                     {"Feature/German", work.file("german")}};
  struct Case {
    const char* removed;
    std::set<std::string> left;
  };
  const Case cases[] = {{"Help", {"de.lng", "log.exe"}}, {"German", {"help_en.htm", "log.exe"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    TempDevice device;
    makeStandardFolders(device);
    std::string message;
    ASSERT_TRUE(makeProductInstaller(product, device.host(kInstaller), message)) << message;
    ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
    ASSERT_EQ((std::set<std::string>{"de.lng", "help_en.htm", "log.exe"}), installedFiles(device));

    const SetupRun run = runSetup(device, kInstaller, {"uninstall_feature", c.removed});
    EXPECT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ(c.left, installedFiles(device)) << run.log;
    const std::string log = readHostFile(findInstalledLog(device));
    EXPECT_EQ(std::string::npos, log.find(std::string("Feature/") + c.removed + "\"")) << log;
  }
}

// The middle of the box's n-th row, for a tap, from the open list's
// rectangle in a dump holding `rows` rows.
std::string listRow(const std::string& dump, int row, int rows) {
  const std::size_t at = dump.find("ComboLBox id=0 ");
  int left = 0, top = 0, right = 0, bottom = 0;
  if (at == std::string::npos ||
      std::sscanf(dump.c_str() + dump.find(" rect=", at), " rect=%d,%d,%d,%d", &left, &top, &right, &bottom) != 4) {
    return "0 0";
  }
  return std::to_string((left + right) / 2) + " " + std::to_string(top + (bottom - top) * (2 * row + 1) / (2 * rows));
}

// A definition whose only language is German, with a German dictionary for
// the wizard, on a German device: the language box offers English too (the
// wizard's own texts), in its place by name; choosing it makes every text of
// the page English, rows included, and German makes them German again. The
// box takes no Return of its own: Return goes on, as the focus starts on Next.
TEST(LanguageFeaturesProcess, TheLanguageBoxOffersEnglishAndSpeaksTheChoice) {
  TempDir work;
  Product product = languagesProduct(work, {{"Deutsch", "1031", "de.lng"}});
  writeHostFile(work.file("de.txt"),
                "[Prerequisites]\r\n[Voraussetzungen]\r\n[Installer data validated]\r\n[Installationsdaten gepr\xC3\xBC" "ft]\r\n"
                "[Next]\r\n[Weiter]\r\n");
  runCommand("iconv -f UTF-8 -t UTF-16LE " + shellQuote(work.file("de.txt")) + " > " + shellQuote(work.file("de.lng")));
  writeHostFile(work.file("map"), std::string("\x01\x00\x00\x00\x07\x04\x01\x00\x00\x00\x33\x00", 12));
  product.storedFiles = {{"TranslationMap", work.file("map")}, {"Translation_1031", work.file("de.lng")}};
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, 240, 320, "[System]\nUILanguage=1031\n");
  std::string message;
  ASSERT_TRUE(makeProductInstaller(product, device.host(kInstaller), message)) << message;

  ScriptedWizard wizard;
  wizard.run(device, kInstaller, "language-box", "ready; shot SHOTS/german.png; key ESCAPE; key SPACE");
  const std::string box = wizard.control("german.png", 1090);
  ASSERT_NE(std::string::npos, box.find("text=\"Deutsch (German)\"")) << wizard.tree("german.png");
  // The box came to life as the checks ended; the focus went to Next.
  EXPECT_NE(std::string::npos, wizard.control("german.png", 1009).find("focus=1")) << wizard.tree("german.png");
  const std::string tapBox = "tap " + dumpLineCentre(box) + "; wait 200;";
  wizard.run(device, kInstaller, "language-box", "ready; " + tapBox + " shot SHOTS/list.png; key ESCAPE; key ESCAPE; key SPACE");
  const std::string list = wizard.tree("list.png");
  wizard.run(
      device, kInstaller, "language-box",
      "ready; " + tapBox + " tap " + listRow(list, 1, 3) + "; wait 200; shot SHOTS/english.png; " + tapBox + " tap " +
          listRow(list, 0, 3) + "; wait 200; shot SHOTS/again.png; key RETURN; ready; shot SHOTS/next.png;"
          " key ESCAPE; key SPACE");
  EXPECT_NE(std::string::npos, wizard.control("english.png", 1090).find("text=\"English\"")) << wizard.tree("english.png");
  EXPECT_NE(std::string::npos, wizard.control("english.png", 1006).find("text=\"Prerequisites\""));
  EXPECT_NE(std::string::npos, wizard.control("english.png", 1073).find("text=\"Installer data validated\""));
  EXPECT_NE(std::string::npos, wizard.control("english.png", 1009).find("text=\"Next\""));
  EXPECT_NE(std::string::npos, wizard.control("again.png", 1073).find("text=\"Installationsdaten gepr\xC3\xBC" "ft\""));
  EXPECT_NE(std::string::npos, wizard.control("again.png", 1006).find("text=\"Voraussetzungen\""));
  EXPECT_EQ(std::string::npos, wizard.tree("next.png").find("Voraussetzungen")) << "Return went on";
}

// A definition offering English, German and French, each a variant of its
// language feature, visible and German preselected: the
// language box starts on the device's language (on a Dutch device, which
// the definition does not offer, on English), and the language the user
// picks from the box is the one the program gets, alone.
TEST(LanguageFeaturesProcess, TheBoxStartsOnTheDevicesLanguageAndTheChoiceIsInstalled) {
  TempDir work;
  const Product product = languagesProduct(
      work, {{"English", "1033", "Field_en-US.lng", "Not preselected", "Expanded"},
             {"Deutsch", "1031", "Field_de-DE.lng", "Default", "Expanded"},
             {"Francais", "1036", "Field_fr-FR.lng", "Not preselected", "Expanded"}});
  struct Case {
    const char* device;  // UILanguage
    const char* shown;   // the box's text at the start
    int pick;            // the row tapped in the open box (-1: none)
    const char* picked;  // the box's text then
    const char* installed;
  };
  // The rows are in the order of the definition's names: Deutsch, English, Francais.
  const Case cases[] = {
      {"1033", "English", -1, "English", "lang/Field_en-US.lng"},
      {"1036", "fran\xC3\xA7" "ais (French)", -1, "fran\xC3\xA7" "ais (French)", "lang/Field_fr-FR.lng"},
      {"1043", "English", -1, "English", "lang/Field_en-US.lng"},
      {"1036", "fran\xC3\xA7" "ais (French)", 1, "English", "lang/Field_en-US.lng"},
      {"1033", "English", 0, "Deutsch (German)", "lang/Field_de-DE.lng"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " picking row " + std::to_string(c.pick));
    TempDevice device;
    makeStandardFolders(device);
    useScreen(device, 240, 320, std::string("[System]\nUILanguage=") + c.device + "\n");
    std::string message;
    ASSERT_TRUE(makeProductInstaller(product, device.host(kInstaller), message)) << message;
    ScriptedWizard wizard;
    std::string pick;
    if (c.pick >= 0) {
      wizard.run(device, kInstaller, "language-pick", "ready; shot SHOTS/start.png; key ESCAPE; key SPACE");
      const std::string tapBox = "tap " + dumpLineCentre(wizard.control("start.png", 1090)) + "; wait 200;";
      wizard.run(device, kInstaller, "language-pick", "ready; " + tapBox + " shot SHOTS/list.png; key ESCAPE; key ESCAPE; key SPACE");
      pick = tapBox + " tap " + listRow(wizard.tree("list.png"), c.pick, 4) + "; wait 200;";
    }
    // Prerequisites, welcome, destination: the third Enter installs (the
    // language feature is required, so there is no feature page).
    const SetupRun run = wizard.run(device, kInstaller, "language-pick",
                                    "ready; shot SHOTS/start.png; " + pick + " shot SHOTS/picked.png; key RETURN;"
                                    " ready; key RETURN; ready; key RETURN; ended; key RETURN");
    EXPECT_EQ(0, run.status) << run.output << run.log;
    EXPECT_NE(std::string::npos, wizard.control("start.png", 1090).find(std::string("text=\"") + c.shown + "\""))
        << wizard.control("start.png", 1090);
    EXPECT_NE(std::string::npos, wizard.control("picked.png", 1090).find(std::string("text=\"") + c.picked + "\""))
        << wizard.control("picked.png", 1090);
    EXPECT_EQ((std::set<std::string>{c.installed, "log.exe"}), installedFiles(device)) << run.log;
  }
}

// A definition whose only language is German: the unattended installation
// speaks English, which the program records as its language, and installs
// the German variant as the nearest it has. Later unattended runs, a
// maintenance run and a features update from a bulletin, take that record
// as it is.
TEST(LanguageFeaturesProcess, AProductInstalledSilentlyIsMaintainedAndUpdatedSilently) {
  TempDir work;
  const Product product = languagesProduct(work, {{"Deutsch", "1031", "de.lng"}});
  TempDevice device;
  makeStandardFolders(device);
  std::string message;
  ASSERT_TRUE(makeProductInstaller(product, device.host(kInstaller), message)) << message;
  SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
  ASSERT_EQ(0, run.status) << run.output << run.log;
  ASSERT_EQ((std::set<std::string>{"lang/de.lng", "log.exe"}), installedFiles(device));
  ASSERT_NE(std::string::npos, readHostFile(findInstalledLog(device)).find("<LocaleId>1033</LocaleId>"));

  run = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_EQ((std::set<std::string>{"lang/de.lng", "log.exe"}), installedFiles(device)) << run.log;

  // Version 2 of the program; the languages stay as they are.
  TempDir served;
  writeFiles(work.file("program2"), {{"log.exe", "version 2"}});
  writeHostFile(served.file("program.lzma"), engine::downloadablePackage(work.file("program2")));
  const std::string digest = runCommand("sha1sum " + shellQuote(served.file("program.lzma"))).substr(0, 40);
  const std::string same = "\" ReqSpace=\"1024\" compressed-size=\"0\" url=\"\" Digest=\"\" Timestamp=\"0\" Version=\"1.0.0\"/>\n";
  writeHostFile(served.file("bulletin.xml"),
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n <Installer InstallerVersion=\"5.1\"/>\n"
                " <Version Ver=\"2.0.0\" RevNum=\"2.0.0\">\n"
                "  <Feature Name=\"Program\" Prompt=\"Program\" ReqSpace=\"1024\" compressed-size=\"" +
                    std::to_string(fs::file_size(served.file("program.lzma"))) + "\" url=\"program.lzma\" Digest=\"" +
                    digest + "\" Timestamp=\"100\" Version=\"2.0.0\"/>\n"
                    "  <Feature Name=\"Languages\" Prompt=\"Languages" + same +
                    "  <Feature Name=\"Languages/Deutsch\" Prompt=\"Deutsch" + same + " </Version>\n</Bulletin>\n");
  HttpTestServer server(served.path());
  run = runSetup(device, kInstaller,
                 {"silent_mode", "update_mode", "features", "override_live_update_url",
                  server.url("/files/bulletin.xml")});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_EQ("version 2", readHostFile(device.host(std::string(kFolder) + "/log.exe"))) << run.log;
  EXPECT_EQ("Deutsch", readHostFile(device.host(std::string(kFolder) + "/lang/de.lng"))) << run.log;
}

}  // namespace
}  // namespace zet::test
