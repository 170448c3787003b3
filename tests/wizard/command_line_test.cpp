/*
 * Checks the installer's command line in both directions: text read into an InstallerOptions
 * record, and a record or argument list written back as text. The reading tests go through one
 * helper that starts at the first character, then compare the whole record with an expected one,
 * so a keyword that sets a field too many fails as surely as one that sets too few. Further tests
 * cover refused lines, the splitting into tokens and the quoting of joined arguments. The last
 * test closes the circle: a real Installer writes its restart line and the same parser must give
 * the record back.
 */
#include "wizard/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "engine/installer.h"
#include "model/platform_id.h"
#include "platform/ce_platform_services.h"
#include "tests/support/temp_device.h"

namespace {

using zet::engine::InstallerOptions;
using zet::wizard::joinArguments;
using zet::wizard::nextToken;
using zet::wizard::parseOptions;

struct OptionCase {
  const char16_t* commandLine;
  // Edits a default record into the one the line should produce; whatever it leaves alone must
  // still have its default after the parse.
  std::function<void(InstallerOptions&)> expect;
  // Compared for every row, so a row that leaves it out also claims that its line yields no full
  // installer path.
  const char16_t* fullInstallerPath = u"";
};

// Each call starts at position 0, and the end position is dropped. The options are filled in
// place, so a caller that wants defaults for the unnamed fields must pass a fresh record.
bool parse(const CString& line, InstallerOptions& options, CString& fullInstallerPath) {
  int position = 0;
  return parseOptions(line, position, options, fullInstallerPath);
}

TEST(CommandLine, EveryKeywordFillsItsField) {
  using namespace zet::engine;
  // Values are converted as well as stored. The process number of empty_installer is hexadecimal,
  // so 000000A4 gives 0xA4, or 164, and an empty quoted one leaves the default. The number of
  // admin_stub_mode is decimal, and a word in its place still sets the mode. Names after
  // skip_redist are lower-cased and kept once: VCRedist, vcredist and NetCF leave two entries.
  const std::vector<OptionCase> cases = {
      {u"", [](InstallerOptions&) {}},
      {u"use_hal_win", [](InstallerOptions& o) { o.useHalWin = true; }},
      {u"admin_stub_mode 42", [](InstallerOptions& o) { o.adminStubMode = true; o.adminStubNumber = 42; }},
      {u"admin_stub_mode x", [](InstallerOptions& o) { o.adminStubMode = true; }},
      {u"use_full_installer \\Storage\\full.exe", [](InstallerOptions& o) { o.useFullInstaller = true; },
       u"\\Storage\\full.exe"},
      {u"take_times", [](InstallerOptions& o) { o.takeTimes = true; }},
      {u"check_for_updates \\Temp", [](InstallerOptions& o) { o.checkForUpdates = true; o.updateReportFolder = u"\\Temp"; }},
      {u"update_mode NewVersion", [](InstallerOptions& o) { o.updateMode = kUpdateModeNewVersion; }},
      {u"update_mode features", [](InstallerOptions& o) { o.updateMode = kUpdateModeFeatures; }},
      {u"formobile", [](InstallerOptions& o) { o.forMobile = true; }},
      {u"uninstall_mode", [](InstallerOptions& o) { o.uninstallMode = true; }},
      {u"no_welcome", [](InstallerOptions& o) { o.noWelcome = true; }},
      {u"no_update", [](InstallerOptions& o) { o.liveUpdate = false; }},
      {u"override_live_update_url http://h/b.xml", [](InstallerOptions& o) { o.liveUpdateUrl = u"http://h/b.xml"; }},
      {u"use_config a.xml", [](InstallerOptions& o) { o.configMode = kConfigUse; o.configFile = u"a.xml"; }},
      {u"make_config b.xml", [](InstallerOptions& o) { o.configMode = kConfigMake; o.configFile = u"b.xml"; }},
      {u"silent_mode", [](InstallerOptions& o) { o.silent = true; }},
      {u"/quiet", [](InstallerOptions& o) { o.silent = true; }},
      {u"/QN", [](InstallerOptions& o) { o.silent = true; }},
      {u"tethered", [](InstallerOptions& o) { o.tetheredChoice = kChoiceTethered; }},
      {u"untethered", [](InstallerOptions& o) { o.tetheredChoice = kChoiceUntethered; }},
      {u"update_silently", [](InstallerOptions& o) { o.updateSilently = true; o.silent = true; }},
      {u"reboot_as_admin Win32",
       [](InstallerOptions& o) { o.rebootAsAdmin = true; o.rebootPlatform = zet::model::kPlatformWin32; }},
      {u"dont_check_unique_instance", [](InstallerOptions& o) { o.dontCheckUniqueInstance = true; }},
      {u"wait_for_shutdown AppEvent", [](InstallerOptions& o) { o.shutdownEventName = u"AppEvent"; }},
      {u"query_min_ver_for_uninst 5.1",
       [](InstallerOptions& o) { o.minUninstallVersionQuery = u"5.1"; o.dontCheckUniqueInstance = true; }},
      {u"empty_installer 000000A4 \\Temp\\web.exe",
       [](InstallerOptions& o) { o.emptyInstaller = true; o.emptyInstallerProcess = 0xA4; o.emptyInstallerPath = u"\\Temp\\web.exe"; }},
      {u"empty_installer \"\" \\Temp\\web.exe",
       [](InstallerOptions& o) { o.emptyInstaller = true; o.emptyInstallerPath = u"\\Temp\\web.exe"; }},
      {u"admin_logname admin", [](InstallerOptions& o) { o.adminLogName = u"admin"; }},
      {u"uninstall_feature Maps",
       [](InstallerOptions& o) { o.uninstallFeature = u"Maps"; o.silent = true; o.liveUpdate = false; }},
      {u"show_message_for_debug", [](InstallerOptions& o) { o.showMessageForDebug = true; }},
      {u"check_installer_also_daily", [](InstallerOptions& o) { o.checkInstallerAlsoDaily = true; }},
      {u"dont_remove_orig_installer", [](InstallerOptions& o) { o.dontRemoveOrigInstaller = true; }},
      {u"finalize_registrations", [](InstallerOptions& o) { o.finalizeRegistrations = true; }},
      {u"validate_registrations", [](InstallerOptions& o) { o.validateRegistrations = true; }},
      {u"purge_shared_data", [](InstallerOptions& o) { o.purgeSharedData = true; }},
      {u"query_version_info", [](InstallerOptions& o) { o.queryVersionInfo = true; }},
      {u"create_backup \\b1 \\b2",
       [](InstallerOptions& o) { o.createBackup = true; o.backupArgument1 = u"\\b1"; o.backupArgument2 = u"\\b2"; }},
      {u"skip_redist VCRedist skip_redist vcredist skip_redist NetCF",
       [](InstallerOptions& o) { o.skippedRedistributables = {u"vcredist", u"netcf"}; }},
      {u"skip_all_redist", [](InstallerOptions& o) { o.skipAllRedist = true; }},
      {u"download_before_installing", [](InstallerOptions& o) { o.downloadBeforeInstalling = true; }},
      {u"skip_firewall_rules", [](InstallerOptions& o) { o.skipFirewallRules = true; }},
      // Upper-case keywords, runs of blanks, unknown words.
      {u"  SILENT_MODE   Features  NO_UPDATE ", [](InstallerOptions& o) { o.silent = true; o.liveUpdate = false; }},
      // A tab does not separate: "silent_mode\tno_update" is one unknown word.
      {u"silent_mode\tno_update", [](InstallerOptions&) {}},
      // A quoted value keeps its blanks and loses its quotes.
      {u"use_config \"\\My Documents\\site config.xml\" silent_mode",
       [](InstallerOptions& o) { o.configMode = kConfigUse; o.configFile = u"\\My Documents\\site config.xml"; o.silent = true; }},
      // The clearing of "download_before_installing" comes after the last token.
      {u"update_mode newversion download_before_installing",
       [](InstallerOptions& o) { o.updateMode = kUpdateModeNewVersion; }},
  };
  for (const OptionCase& c : cases) {
    // The rows share the assertions below, so the trace is what tells which command line failed.
    SCOPED_TRACE(zet::core::toUtf8(c.commandLine));
    InstallerOptions options;
    CString fullInstallerPath;
    // A refused row ends the whole test here, and the rows after it are not tried.
    ASSERT_TRUE(parse(c.commandLine, options, fullInstallerPath));
    InstallerOptions expected;
    c.expect(expected);
    EXPECT_TRUE(options == expected);
    // The path is an output of its own beside the record, so the comparison of the records does
    // not cover it.
    EXPECT_EQ(fullInstallerPath, CString(c.fullInstallerPath));
  }
}

TEST(CommandLine, MissingOrRefusedValuesFailTheParse) {
  // The lines fail for three reasons: a value is absent, a value is not among the known ones, or a
  // quote is not closed. create_backup and empty_installer need two values each, so one alone is
  // refused.
  for (const char16_t* line : {u"update_mode", u"silent_mode update_mode", u"update_mode everything",
                               u"reboot_as_admin Mars", u"use_config", u"create_backup \\b1",
                               u"empty_installer 000000A4", u"check_for_updates \"unclosed"}) {
    SCOPED_TRACE(zet::core::toUtf8(line));
    InstallerOptions options;
    CString fullInstallerPath;
    EXPECT_FALSE(parse(line, options, fullInstallerPath));
  }
  // What was read before the failure stays applied.
  InstallerOptions options;
  CString fullInstallerPath;
  EXPECT_FALSE(parse(u"silent_mode update_mode", options, fullInstallerPath));
  // A caller that gets false must therefore not take its record for untouched.
  EXPECT_TRUE(options.silent);
}

TEST(CommandLine, TokensAndQuotes) {
  // The loop reads one, then two words without its quotes, then an empty token from the bare pair
  // of quotes, then three, which follows that pair directly. The open quote before the last word
  // makes the fifth call return false.
  const CString source = u"  one \"two words\" \"\"three \"open";
  int position = 0;
  CString token;
  std::vector<CString> tokens;
  while (nextToken(source, position, token)) tokens.push_back(token);
  // A closing quote ends its token even without a blank after it, and a
  // quote that is never closed ends the command line.
  EXPECT_EQ(tokens, (std::vector<CString>{u"one", u"two words", u"", u"three"}));
  // The failed call also uses up the rest: the position ends at 31, the length of the source, and
  // not at the open quote.
  EXPECT_EQ(position, source.GetLength());
}

TEST(CommandLine, ArgumentsJoinedAsTheDeviceWouldHandThem) {
  // The empty argument must come out as a pair of quotes. Left out, it would vanish, and the word
  // after it would be read in its place.
  const char* const arguments[] = {"use_config", "/My Documents/a b.xml", "", "silent_mode"};
  CString line;
  EXPECT_TRUE(joinArguments(4, arguments, line));
  EXPECT_EQ(line, CString(u"use_config \"/My Documents/a b.xml\" \"\" silent_mode"));

  // A quote ends a quoted token, so an argument that contains one is refused instead of being
  // split in two when read back.
  const char* const quoted[] = {"use_config", "a\"b.xml"};
  EXPECT_FALSE(joinArguments(2, quoted, line));
}

// What the installer writes when it starts itself again reads back into the
// options it was written from, blanks in paths included.
TEST(CommandLine, RestartLineReadsBackIntoTheSameRecord) {
  zet::test::TempDevice device;
  InstallerOptions options;
  options.updateMode = zet::engine::kUpdateModeFeatures;
  options.forMobile = true;
  options.uninstallMode = true;
  options.createBackup = true;
  // The paths contain blanks on purpose: written without quotes, this one would be read as two
  // values and shift everything behind it.
  options.backupArgument1 = u"\\My Documents\\backup one";
  options.backupArgument2 = u"\\Temp\\b 2";
  options.liveUpdateUrl = u"http://updates.example/bulletin.xml";
  options.configMode = zet::engine::kConfigUse;
  options.configFile = u"\\My Documents\\site config.xml";
  options.silent = true;
  options.checkForUpdates = true;
  options.updateReportFolder = u"\\Temp\\report folder";
  options.dontRemoveOrigInstaller = true;
  options.purgeSharedData = true;
  options.showMessageForDebug = true;
  // The process number keeps its default, so the line must also carry an absent number without
  // moving the path into its place.
  options.emptyInstaller = true;
  options.emptyInstallerPath = u"\\Temp\\web installer.exe";
  auto services = std::make_shared<zet::platform::CePlatformServices>();
  zet::engine::Installer installer(options, services, services);

  const CString line = installer.buildRestartCommandLine(u"dont_check_unique_instance");
  // No value set above has two blanks in a row, so a double blank could only come from the joining
  // of the pieces.
  EXPECT_EQ(line.Find(u"  "), -1);
  EXPECT_NE(line.Right(1), CString(u" "));
  InstallerOptions parsed;
  CString fullInstallerPath;
  ASSERT_TRUE(parse(line, parsed, fullInstallerPath));
  // The prefix is the caller's; the rest is the record again.
  EXPECT_TRUE(parsed.dontCheckUniqueInstance);
  // The record the line was written from lacks this flag, so it is cleared before the two are
  // compared.
  parsed.dontCheckUniqueInstance = false;
  EXPECT_TRUE(parsed == options) << zet::core::toUtf8(line.c_str());

  CString emptyLine;
  ASSERT_TRUE(installer.buildEmptyInstallerCommandLine(0x1234, emptyLine));
  // The number is written as eight hexadecimal digits, 0x1234 as 00001234, and the quote after it
  // opens the path, which has a blank.
  EXPECT_EQ(0, emptyLine.Find(u"empty_installer 00001234 \""));
  ASSERT_TRUE(parse(emptyLine, parsed, fullInstallerPath));
  EXPECT_EQ(parsed.emptyInstallerProcess, 0x1234);
  EXPECT_TRUE(parsed.emptyInstaller);
}

}  // namespace
