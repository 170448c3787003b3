/*
 * Maps between Windows names, version numbers and ids through one table whose index is the id.
 * Lookups by id read the table directly, and the name lookup scans it. The way from a version to
 * an id does not search the table: it works with literal ids, because workstation and server
 * entries share version texts. Inserting or reordering rows therefore means changing those
 * literals as well.
 */
#include "platform/os_names.h"

#include "core/version.h"

namespace zet::platform {
namespace {

struct OsEntry {
  const char16_t* name;
  const char16_t* version;
};

// Indexed by id.
constexpr OsEntry kOsTable[] = {
    {u"Unknown Windows version", u""},
    {u"Windows 2000", u"5.0.0"},
    {u"Windows 2000 Service Pack 1", u"5.0.1"},
    {u"Windows 2000 Service Pack 2", u"5.0.2"},
    {u"Windows 2000 Service Pack 3", u"5.0.3"},
    {u"Windows 2000 Service Pack 4", u"5.0.4"},
    {u"Windows XP", u"5.1.0"},
    {u"Windows XP Service Pack 1", u"5.1.1"},
    {u"Windows XP Service Pack 2", u"5.1.2"},
    {u"Windows XP Service Pack 3", u"5.1.3"},
    {u"Windows XP 64bit Edition", u"5.2.0"},
    {u"Windows XP 64bit Edition Service Pack 1", u"5.2.1"},
    {u"Windows XP 64bit Edition Service Pack 2", u"5.2.2"},
    {u"Windows Server 2003", u"5.2.0"},
    {u"Windows Server 2003 Service Pack 1", u"5.2.1"},
    {u"Windows Server 2003 Service Pack 2", u"5.2.2"},
    {u"Windows Vista", u"6.0.0"},
    {u"Windows Vista Service Pack 1", u"6.0.1"},
    {u"Windows Vista Service Pack 2", u"6.0.2"},
    {u"Windows Server 2008", u"6.0.0"},
    {u"Windows Server 2008 Service Pack 1", u"6.0.1"},
    {u"Windows Server 2008 Service Pack 2", u"6.0.2"},
    {u"Windows 7", u"6.1.0"},
    {u"Windows 7 Service Pack 1", u"6.1.1"},
    {u"Windows Server 2008 R2", u"6.1.0"},
    {u"Windows Server 2008 R2 Service Pack 1", u"6.1.1"},
    {u"Windows 8", u"6.2.0"},
    {u"Windows Server 2012", u"6.2.0"},
    {u"Windows 8.1", u"6.3.0"},
    {u"Windows Server 2012 R2", u"6.3.0"},
    {u"Windows 10", u"10.0.0"},
    {u"Windows 10 Server", u"10.0.0"},
};
// Keeps the bound checks below in step with the table, as they compare against the constant and
// not the array's size.
static_assert(sizeof kOsTable / sizeof kOsTable[0] == kOsLastNamed + 1, "one entry per named id");

// Id 0 passes, so it has a display name although it has no version.
bool isNamed(int32_t id) { return id >= 0 && id <= kOsLastNamed; }

// The id of a service pack from the first id of its version, when the
// service pack is at most `last`; 0 otherwise.
int32_t servicePackId(int32_t first, int32_t servicePack, int32_t last) {
  // Works because the service packs of one system follow each other in the table: 5.1.2 gives 6 +
  // 2 = 8, "Windows XP Service Pack 2".
  return servicePack >= 0 && servicePack <= last ? first + servicePack : kOsUnknown;
}

}  // namespace

int32_t parseOsName(const CString& name) {
  for (int32_t id = 1; id <= kOsLastNamed; ++id) {
    if (name.CompareNoCase(kOsTable[id].name) == 0) return id;
  }
  return kOsUnknown;
}

CString osName(int32_t id) { return isNamed(id) ? kOsTable[id].name : u""; }

core::Version osVersion(int32_t id) {
  return id >= 1 && id <= kOsLastNamed ? core::Version::fromText(kOsTable[id].version) : core::Version();
}

CString osVersionText(int32_t id) { return id >= 1 && id <= kOsLastNamed ? kOsTable[id].version : u""; }

int32_t osIdFromVersion(const core::Version& version, bool workstation) {
  // All three components are read below, so a shorter version is turned away first.
  if (version.count() < 3) return kOsUnknown;
  int32_t major = version.component(0), minor = version.component(1), servicePack = version.component(2);
  // Each pair: the workstation's id, then the server's.
  auto pick = [&](int32_t workstationId, int32_t serverId) { return workstation ? workstationId : serverId; };
  if (major == 5 && minor == 0) return servicePackId(1, servicePack, 4);
  if (major == 5 && minor == 1) return servicePackId(6, servicePack, 3);
  if (major == 5 && minor == 2) return servicePackId(pick(10, 13), servicePack, 2);
  if (major == 6 && minor == 0) return servicePackId(pick(16, 19), servicePack, 2);
  // From here on the service pack no longer adds to the id: in 6.1 any value but 0 selects the
  // Service Pack 1 entry, and later versions ignore it.
  if (major == 6 && minor == 1) return servicePack == 0 ? pick(22, 24) : pick(23, 25);
  if (major == 6 && minor == 2) return pick(26, 27);
  if (major == 6 && minor == 3) return pick(28, 29);
  if (major == 10 && minor == 0) return pick(30, 31);
  // Only versions above 10.0 count as newer; gaps below it, such as 6.4 or 7.0, fall through to
  // unknown.
  if (major > 10 || (major == 10 && minor > 0)) return kOsNewer;
  return kOsUnknown;
}

}  // namespace zet::platform
