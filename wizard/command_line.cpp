/*
 * Turns the installer's command line into an options record, and builds such a line from separate
 * program arguments. parseOptions takes one token at a time with nextToken and hands it to
 * applyKeyword, which sets the matching option and pulls any values it needs from the same text.
 * Both move one shared position, so a token consumed as a value is not looked at again as a
 * keyword. A missing or refused value stops the parse at once, with the options read so far left
 * in place.
 */
#include "wizard/command_line.h"

#include "core/text_traits.h"
#include "model/platform_id.h"

namespace zet::wizard {
namespace {

using engine::InstallerOptions;

// Reads one value after a keyword; a missing one fails the whole parse.
class ValueReader {
 public:
  // Holds references, not copies: reading a value advances the caller's own position, so the
  // keyword loop resumes behind the value. The text and the position must outlive the reader.
  ValueReader(const CString& source, int& position) : source_(source), position_(position) {}
  bool operator()(CString& value) { return nextToken(source_, position_, value); }

 private:
  const CString& source_;
  int& position_;
};

// "%u": leading digits; the number stays 0 when there are none.
void readUnsigned(const CString& text, uint32_t& number) {
  // Leading blanks are skipped and reading stops at the first other character: " 12ab" gives 12,
  // while "ab" leaves the number untouched.
  int index = 0;
  while (index < text.GetLength() && text[index] == u' ') ++index;
  if (index >= text.GetLength() || text[index] < u'0' || text[index] > u'9') return;
  uint32_t value = 0;
  for (; index < text.GetLength() && text[index] >= u'0' && text[index] <= u'9'; ++index) {
    // Unsigned arithmetic wraps at 32 bits without an error: "4294967296" ends as 0.
    value = value * 10 + static_cast<uint32_t>(text[index] - u'0');
  }
  number = value;
}

int hexDigit(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

// "%p": hexadecimal digits, "0x" allowed; the handle stays as it is when
// there are none.
void readHandle(const CString& text, os::Handle& handle) {
  int index = 0;
  // The prefix is skipped only when something follows it. "0x1F" gives 31; a bare "0x" is read
  // from its first character, so the digit 0 counts and the handle becomes 0.
  if (text.GetLength() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) index = 2;
  if (index >= text.GetLength() || hexDigit(text[index]) < 0) return;
  uint32_t value = 0;
  for (; index < text.GetLength() && hexDigit(text[index]) >= 0; ++index) {
    // Each digit shifts the value by four bits, so of more than eight digits only the last eight
    // count.
    value = (value << 4) | static_cast<uint32_t>(hexDigit(text[index]));
  }
  handle = static_cast<os::Handle>(value);
}

// Keywords match without regard to case, and so do the two values of update_mode.
bool is(const CString& token, const char16_t* keyword) { return token.CompareNoCase(keyword) == 0; }

// One keyword; false only when its values are missing or refused. A token
// that is no keyword is ignored.
bool applyKeyword(const CString& token, ValueReader& value, InstallerOptions& o, CString& fullInstallerPath) {
  // Scratch for values that are converted or checked before they reach the options; the others are
  // read straight into their option field. Whatever token comes next is taken as the value:
  // "use_config silent_mode" names a configuration file silent_mode and does not make the run
  // silent.
  CString text;
  if (is(token, u"use_hal_win")) {
    o.useHalWin = true;
  } else if (is(token, u"admin_stub_mode")) {
    if (!value(text)) return false;
    o.adminStubMode = true;
    readUnsigned(text, o.adminStubNumber);
  } else if (is(token, u"use_full_installer")) {
    if (!value(fullInstallerPath)) return false;
    o.useFullInstaller = true;
  } else if (is(token, u"take_times")) {
    o.takeTimes = true;
  } else if (is(token, u"check_for_updates")) {
    if (!value(o.updateReportFolder)) return false;
    o.checkForUpdates = true;
  } else if (is(token, u"update_mode")) {
    if (!value(text)) return false;
    if (is(text, u"newversion")) {
      o.updateMode = engine::kUpdateModeNewVersion;
    } else if (is(text, u"features")) {
      o.updateMode = engine::kUpdateModeFeatures;
    } else {
      return false;
    }
  } else if (is(token, u"formobile")) {
    o.forMobile = true;
  } else if (is(token, u"uninstall_mode")) {
    o.uninstallMode = true;
  } else if (is(token, u"no_welcome")) {
    o.noWelcome = true;
  } else if (is(token, u"no_update")) {
    o.liveUpdate = false;
  } else if (is(token, u"override_live_update_url")) {
    if (!value(o.liveUpdateUrl)) return false;
  } else if (is(token, u"use_config") || is(token, u"make_config")) {
    if (!value(o.configFile)) return false;
    // Both keywords share one file name and one mode, so when both are given the later one decides
    // both.
    o.configMode = is(token, u"use_config") ? engine::kConfigUse : engine::kConfigMake;
  } else if (is(token, u"silent_mode") || is(token, u"/quiet") || is(token, u"/qn")) {
    o.silent = true;
  } else if (is(token, u"tethered")) {
    o.tetheredChoice = engine::kChoiceTethered;
  } else if (is(token, u"untethered")) {
    o.tetheredChoice = engine::kChoiceUntethered;
  } else if (is(token, u"update_silently")) {
    // Implies silent, so the code that reads the options need not test both flags for quietness.
    o.updateSilently = true;
    o.silent = true;
  } else if (is(token, u"reboot_as_admin")) {
    if (!value(text)) return false;
    o.rebootAsAdmin = true;
    o.rebootPlatform = model::parsePlatform(text);
    // An unknown platform name refuses the whole command line, though rebootAsAdmin is already set
    // by then.
    if (o.rebootPlatform == model::kPlatformUnknown) return false;
  } else if (is(token, u"dont_check_unique_instance")) {
    o.dontCheckUniqueInstance = true;
  } else if (is(token, u"wait_for_shutdown")) {
    if (!value(o.shutdownEventName)) return false;
  } else if (is(token, u"query_min_ver_for_uninst")) {
    if (!value(o.minUninstallVersionQuery)) return false;
    o.dontCheckUniqueInstance = true;
  } else if (is(token, u"empty_installer")) {
    if (!value(text)) return false;
    // Two values follow this keyword: a process handle, then a path. A quoted empty handle ("")
    // keeps its place in the order but leaves the stored handle as it is.
    if (!text.IsEmpty()) readHandle(text, o.emptyInstallerProcess);
    o.emptyInstaller = true;
    if (!value(o.emptyInstallerPath)) return false;
  } else if (is(token, u"admin_logname")) {
    if (!value(o.adminLogName)) return false;
  } else if (is(token, u"uninstall_feature")) {
    if (!value(o.uninstallFeature)) return false;
    o.silent = true;
    o.liveUpdate = false;
  } else if (is(token, u"show_message_for_debug")) {
    o.showMessageForDebug = true;
  } else if (is(token, u"check_installer_also_daily")) {
    o.checkInstallerAlsoDaily = true;
  } else if (is(token, u"dont_remove_orig_installer")) {
    o.dontRemoveOrigInstaller = true;
  } else if (is(token, u"finalize_registrations")) {
    o.finalizeRegistrations = true;
  } else if (is(token, u"validate_registrations")) {
    o.validateRegistrations = true;
  } else if (is(token, u"purge_shared_data")) {
    o.purgeSharedData = true;
  } else if (is(token, u"query_version_info")) {
    o.queryVersionInfo = true;
  } else if (is(token, u"create_backup")) {
    if (!value(o.backupArgument1)) return false;
    o.createBackup = true;
    if (!value(o.backupArgument2)) return false;
  } else if (is(token, u"skip_redist")) {
    if (!value(text)) return false;
    // Stored in lower case, so the spelling on the command line does not matter as long as lookups
    // use lower case too.
    o.skippedRedistributables.insert(text.MakeLower());
  } else if (is(token, u"skip_all_redist")) {
    o.skipAllRedist = true;
  } else if (is(token, u"download_before_installing")) {
    o.downloadBeforeInstalling = true;
  } else if (is(token, u"skip_firewall_rules")) {
    o.skipFirewallRules = true;
  }
  return true;
}

}  // namespace

bool nextToken(const CString& source, int& position, CString& token) {
  const int length = source.GetLength();
  // A negative position counts as the end of the text, so the call returns false and sets the
  // position to the length.
  int index = position < 0 ? length : position;
  while (index < length && source[index] == u' ') ++index;
  if (index >= length) {
    position = length;
    return false;
  }
  // A quote is special only at the start of a token. From "a b"c the first token is a b and the
  // next is c, with no blank needed between; ab"c d" splits at the blank into ab"c and d".
  if (source[index] == u'"') {
    int close = source.Find(u'"', index + 1);
    if (close < 0) {
      position = length;
      return false;
    }
    token = source.Mid(index + 1, close - index - 1);
    position = close + 1;
    return true;
  }
  int end = source.Find(u' ', index);
  if (end < 0) end = length;
  token = source.Mid(index, end - index);
  // The position stays on the blank itself; the next call skips it.
  position = end;
  return true;
}

bool parseOptions(const CString& source, int& position, InstallerOptions& options, CString& fullInstallerPath) {
  // Only the options are reset here. fullInstallerPath keeps the caller's value unless
  // use_full_installer is read.
  options = InstallerOptions();
  ValueReader value(source, position);
  CString token;
  while (nextToken(source, position, token)) {
    if (!applyKeyword(token, value, options, fullInstallerPath)) return false;
  }
  // Done after the loop, so it holds whichever of the two keywords came first.
  if (options.updateMode == engine::kUpdateModeNewVersion) options.downloadBeforeInstalling = false;
  return true;
}

bool joinArguments(int count, const char* const* arguments, CString& commandLine) {
  bool usable = true;
  commandLine.Empty();
  for (int i = 0; i < count; ++i) {
    CString argument = core::fromUtf8(arguments[i]);
    // nextToken has no escape for a quote inside a quoted token, so such an argument could not be
    // read back as it was. The flag records this while the joining goes on.
    if (argument.Find(u'"') >= 0) usable = false;
    if (!commandLine.IsEmpty()) commandLine += u' ';
    // The quotes let nextToken return the argument whole: use_config and my file.ini are joined as
    // use_config "my file.ini". An empty argument would otherwise vanish, and the token behind it
    // would be taken for the value.
    if (argument.IsEmpty() || argument.Find(u' ') >= 0) {
      commandLine += u'"' + argument + u'"';
    } else {
      commandLine += argument;
    }
  }
  return usable;
}

}  // namespace zet::wizard
