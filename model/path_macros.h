// Path macros in angle brackets ("<TARGETDIR>\data", "<PROGRAMNAME>"): a
// macro stands for a device folder, a part of the program's name or
// version, or an installer variable. A macro may carry a prefix and a
// suffix ("<NAME/prefix/suffix>") that surround a non-empty value.
//
// Each macro name may be expanded only once per text, which also stops
// every cycle of variables (or a program name) that refer to themselves.
// Only one folder may be expanded per text, unless the text or a value put
// in its place starts with the folder macro.
#pragma once

#include <cstdint>
#include <set>

#include "model/install_data_base.h"
#include "model/project_settings.h"
#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::model {

// Upper-cased macro names already expanded in one text.
using UsedMacroNames = std::set<CString>;

// Expands for the device the platform services report. The holder may be
// null. On success the path separators are collapsed; on failure `out`
// holds what was expanded before the failing macro.
bool expandMacrosForDevice(const CString& text, const InstallDataBase* holder, bool allUsers,
                           platform::PlatformServices& services, const CString& targetFolder, CString& out);

// Whether the text expands for the platform (all users, no target folder);
// the names it uses are added to the set. Without platform services the
// folder macros are looked up as installer variables.
bool checkMacrosForPlatform(const CString& text, const InstallDataBase* holder, platform::PlatformServices* services,
                            int32_t platform, UsedMacroNames& usedNames);

// The settings' own expansion: only the program-name and version macros.
// On success the separators are collapsed.
bool expandMacrosInPlace(const CString& text, const ProjectSettings& settings, CString& out);

// Drops every path separator that follows another, except the two after a
// leading "http:", "https:" or "ftp:".
void collapseSeparators(CString& text);

// The name is upper-cased first.
bool isFolderMacroName(const CString& name);
bool isSettingsMacroName(const CString& name);
// "TARGETDIR", "INSTALLDIR", with or without brackets, ignoring case.
bool isTargetDirName(const CString& name);

}  // namespace zet::model
