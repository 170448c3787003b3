// Shortcuts on the device: link files in the menu and desktop folders, and
// on the onboard controllers of total stations launcher entries instead.
// Some models keep copies of their desktop and menu folders on persistent
// storage (cold-boot and boot copies), so there each link is written twice.
// Where a file goes depends on the device-type code.
#pragma once

#include "os/cstring.h"
#include "platform/platform_services.h"
#include "platform/shortcut_placement.h"

namespace zet::platform {

// Every file the device type asks for; true only when all were written.
bool createDeviceShortcuts(PlatformServices& services, const ShortcutPlacement& shortcut, const CString& target);
// Deletes what createDeviceShortcuts made; see the device rules in the source.
bool removeDeviceShortcuts(PlatformServices& services, const ShortcutPlacement& shortcut);

// Writes folder + "\" + name + ".lnk" with the link text of the target (a
// folder ending in a separator gives a doubled one, which the device
// accepts). False when the file cannot be created or its text not written
// (nothing is left behind then), and for a name that is empty or holds a
// separator: the name must not lead out of the folder.
bool writeShortcutFile(PlatformServices& services, const ShortcutPlacement& shortcut, const CString& folder,
                       const CString& target);
// False for an empty name and for a file that is not there.
bool deleteShortcutFile(PlatformServices& services, const ShortcutPlacement& shortcut, const CString& folder);

// The launcher's INI file for a shortcut name: "/FlashVol2/INI/" + the
// name with blanks turned into '_' + ".ini".
CString launcherEntryPath(const CString& shortcutName);
// Writes the "[Launcher]" entry; false as writeShortcutFile is.
bool writeLauncherEntry(PlatformServices& services, const CString& shortcutName, const CString& target,
                        bool endNotification);
// False for an empty name and for an entry that is not there.
bool deleteLauncherEntry(PlatformServices& services, const ShortcutPlacement& shortcut);

}  // namespace zet::platform
