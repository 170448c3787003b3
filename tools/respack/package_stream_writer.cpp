/*
 * Turns a folder on the host and the items of a feature into one package stream. addFolderTree
 * reads names, sizes and times into a sorted tree and refuses what the device could not hold;
 * addSections turns the items into XML bytes. write then puts out a header that describes
 * everything, the contents of the files, and the sections. The contents carry no marks of their
 * own, so their order and sizes must match the header exactly. Both therefore walk the same tree,
 * and a file whose size has changed since it was listed stops the writing.
 */
#include "package_stream_writer.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string_view>

#include "core/format_text.h"
#include "core/text_traits.h"
#include "model/data_stream.h"
#include "model/feature_sections.h"
#include "model/xml_writer.h"
#include "host_files.h"
#include "os/device/clock.h"
#include "os/device/device_types.h"
#include "packages/package_stream_parser.h"

namespace zet::tools {
namespace {

constexpr uint32_t kCopyPiece = 1 << 20;
// A device path holds at most this many characters; below the shortest
// installation folder ("\X\"), a path in the package has three less.
constexpr int kLongestDevicePath = static_cast<int>(os::MAX_PATH) - 1;
constexpr int kLongestPathInPackage = kLongestDevicePath - 3;

// Lowest byte first, whatever the byte order of the host: 0x01020304 is stored as 04 03 02 01.
void putU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putU64(std::vector<uint8_t>& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 16-bit count of UTF-16 units, then the units, each lowest byte first and with no closing zero:
// "AB" becomes 02 00 41 00 42 00. The count has room for 65535 units; the path limit in readFolder
// keeps names within it.
void putText(std::vector<uint8_t>& out, const CString& text) {
  out.push_back(static_cast<uint8_t>(text.GetLength()));
  out.push_back(static_cast<uint8_t>(text.GetLength() >> 8));
  for (const char16_t unit : text.view()) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
}

std::string narrow(const CString& text) { return core::toUtf8(text.c_str()); }

// Why the device would not take a file or folder of that name as it is;
// empty when it would.
std::string nameFault(const CString& name) {
  // Every unit is checked before the ending, so a name with several faults is reported for the
  // first of these.
  for (const char16_t unit : name.view()) {
    if (unit == u'\t') return "holds a tab";
    if (unit == u'\n' || unit == u'\r') return "holds a line break";
    if (unit < 0x20) return "holds a control character";
    if (std::u16string_view(u"\\:*?\"<>|").find(unit) != std::u16string_view::npos) {
      return std::string("holds '") + static_cast<char>(unit) + "', which the device does not allow in names";
    }
  }
  // back() needs a name that is not empty; readFolder refuses empty names before it calls this.
  const char16_t last = name.view().back();
  if (last == u'.') return "ends in a dot, which the device drops";
  if (last == u' ') return "ends in a space, which the device drops";
  return std::string();
}

// One kind of the feature's items and its section.
struct SectionSource {
  uint32_t kind;
  // The words for messages, which itemSectionNames hands out.
  const char* items;
  bool present;
  // Holds a reference to the feature it was made for, so a SectionSource must not be kept longer
  // than that feature.
  std::function<void(model::XmlWriter&)> write;
};

// The one table behind both itemSectionNames and addSections, so what is reported as present is
// also what gets written. Its order is the order of the sections in the stream.
std::vector<SectionSource> sectionSources(const model::FeatureNode& feature) {
  return {
      {packages::kStreamRegistrySection, "registry keys", feature.hasRegistryEntries(),
       [&feature](model::XmlWriter& writer) { feature.registry()->writeXml(writer); }},
      {packages::kStreamEnvironmentSection, "environment variables", feature.environmentVariableCount() != 0,
       [&feature](model::XmlWriter& writer) { model::writeEnvironmentVars(writer, feature); }},
      {packages::kStreamFileActionSection, "file associations", feature.fileAssociationCount() != 0,
       [&feature](model::XmlWriter& writer) { model::writeFileAssociations(writer, feature); }},
      {packages::kStreamFeatureScriptSection, "feature scripts", feature.featureScriptCount() != 0,
       [&feature](model::XmlWriter& writer) { model::writeFeatureScripts(writer, feature); }},
      {packages::kStreamShortcutSection, "shortcuts", feature.shortcutCount() != 0,
       [&feature](model::XmlWriter& writer) { model::writeShortcuts(writer, feature); }},
      {packages::kStreamWebServerSection, "web server settings", feature.iisSettings()->hasEntries(),
       [&feature](model::XmlWriter& writer) { model::writeInternetInformationServices(writer, feature); }},
      {packages::kStreamFirewallSection, "firewall rules", feature.firewallRuleCount() != 0,
       [&feature](model::XmlWriter& writer) { model::writeFirewallRules(writer, feature); }},
  };
}

// One XML section: the byte-order mark, the declaration and the section element.
std::vector<uint8_t> sectionDocument(const std::function<void(model::XmlWriter&)>& body) {
  std::vector<uint8_t> bytes;
  model::MemoryStream stream(bytes);
  model::XmlWriter writer(&stream, true);
  body(writer);
  writer.flush();
  return bytes;
}

}  // namespace

bool PackageStreamWriter::addFolderTree(const std::string& folder, std::string& error) {
  struct stat status {};
  // stat follows links, so the folder given may itself be a symbolic link to a folder.
  if (stat(folder.c_str(), &status) != 0) {
    error = "no folder " + folder + ": " + systemReason();
    return false;
  }
  char resolved[PATH_MAX];
  if (!S_ISDIR(status.st_mode) || !realpath(folder.c_str(), resolved)) {
    error = "no folder " + folder + ": it is " + kindOfFile(status.st_mode);
    return false;
  }
  // Must be set before the tree is read: readEntry measures the targets of symbolic links against
  // this resolved path.
  root_ = resolved;
  return readFolder(folder, CString(), tree_, error);
}

bool PackageStreamWriter::readFolder(const std::string& folder, const CString& prefix, std::vector<Entry>& entries,
                                     std::string& error) {
  {
    // The listing lives in its own block, so it is closed before the recursion below. Otherwise a
    // deep tree would hold one open directory per level.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
    if (!listing) {
      error = "cannot read the folder " + folder + ": " + systemReason();
      return false;
    }
    while (const dirent* item = readdir(listing.get())) {
      const std::string name = item->d_name;
      if (name == "." || name == "..") continue;
      Entry entry;
      entry.hostPath = folder + "/" + name;
      entry.name = core::fromUtf8(name);
      if (entry.name.IsEmpty()) {
        error = entry.hostPath + ": the name is not UTF-8 text";
        return false;
      }
      const std::string fault = nameFault(entry.name);
      if (!fault.empty()) {
        error = entry.hostPath + ": the name " + fault;
        return false;
      }
      // Counts the separator only below a folder: "App.exe" in "Bin" has 3 + 1 + 7 = 11
      // characters. The check comes before the entry is added, so every path in the tree is within
      // the limit.
      const int length = (prefix.IsEmpty() ? 0 : prefix.GetLength() + 1) + entry.name.GetLength();
      if (length > kLongestPathInPackage) {
        error = entry.hostPath + ": its path in the package has " + std::to_string(length) +
                " characters, more than a device path below the installation folder can have (" +
                std::to_string(kLongestPathInPackage) + ")";
        return false;
      }
      if (!readEntry(entry, error)) return false;
      entries.push_back(std::move(entry));
    }
  }
  // Sorting makes the stream independent of the order in which the host lists the folder. It also
  // brings names that differ only in letter case next to each other, which the check below relies
  // on; the exact comparison settles their order.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const int noCase = core::compareNoCase(a.name, b.name);
    return noCase != 0 ? noCase < 0 : a.name < b.name;
  });
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry& entry = entries[i];
    // Comparing with the neighbour is enough after the sort: "README" and "Readme" stand side by
    // side. The device could not keep both in one folder.
    if (i > 0 && core::compareNoCase(entries[i - 1].name, entry.name) == 0) {
      error = "\"" + entries[i - 1].hostPath + "\" and \"" + narrow(entry.name) + "\" differ only in letter case";
      return false;
    }
    if (entry.isFolder &&
        !readFolder(entry.hostPath, prefix.IsEmpty() ? entry.name : prefix + u"\\" + entry.name, entry.children,
                    error)) {
      return false;
    }
  }
  return true;
}

bool PackageStreamWriter::readEntry(Entry& entry, std::string& error) {
  const std::string& path = entry.hostPath;
  struct stat status {};
  // lstat shows a link as a link, so that it can be resolved and checked here instead of being
  // followed unseen.
  if (lstat(path.c_str(), &status) != 0) {
    error = "cannot read " + path + ": " + systemReason();
    return false;
  }
  if (S_ISLNK(status.st_mode)) {
    // The package holds no links: a link inside the folder becomes a copy
    // of its file, and nothing from outside slips in through one.
    char resolved[PATH_MAX];
    // The second stat replaces the status of the link with that of its target, so the kind, size
    // and time used below are the target's.
    if (!realpath(path.c_str(), resolved) || stat(resolved, &status) != 0) {
      error = path + (errno == ELOOP ? ": a symbolic link in a loop of links" : ": a symbolic link to nothing");
      return false;
    }
    const std::string target = resolved;
    // The added slash keeps "/pkg2/x" from passing as part of "/pkg". A root of "/" contains every
    // path and is left out, as "//" would match none.
    if (root_ != "/" && target != root_ && target.compare(0, root_.size() + 1, root_ + "/") != 0) {
      error = path + ": a symbolic link to " + target + ", outside " + root_;
      return false;
    }
    // Refusing these also means that readFolder cannot be led round in a circle by a link to a
    // folder above it.
    if (S_ISDIR(status.st_mode)) {
      error = path + ": a symbolic link to the folder " + target + " (the package holds no links)";
      return false;
    }
    warnings_.push_back(path + ": a symbolic link, packed as a copy of " + target);
  }
  if (S_ISDIR(status.st_mode)) {
    entry.isFolder = true;
    return true;
  }
  if (!S_ISREG(status.st_mode)) {
    error = path + ": it is " + kindOfFile(status.st_mode) + ", neither a file nor a folder";
    return false;
  }
  // This size goes into the header, and writeFiles later holds the file to it.
  entry.size = static_cast<uint64_t>(status.st_size);
  // The device's own time, to 100 ns, as the stream keeps it.
  entry.lastWrite = os::fileTimeOfUnix(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
  return true;
}

std::vector<std::string> itemSectionNames(const model::FeatureNode& feature) {
  std::vector<std::string> names;
  for (const SectionSource& source : sectionSources(feature)) {
    if (source.present) names.push_back(source.items);
  }
  return names;
}

void PackageStreamWriter::addSections(const model::FeatureNode& feature) {
  for (const SectionSource& source : sectionSources(feature)) {
    // The XML is made here and stored as bytes, so the feature need not exist any more when write
    // is called, and the section's size is known for the header.
    if (source.present) sections_.push_back({source.kind, sectionDocument(source.write)});
  }
}

// Writes a folder's record and then its children at once, depth first. The number of direct
// children in the record is what tells a reader where the folder ends, so it must match the
// records that follow.
void PackageStreamWriter::writeRecords(const std::vector<Entry>& entries, std::vector<uint8_t>& header) const {
  for (const Entry& entry : entries) {
    if (entry.isFolder) {
      putU32(header, packages::kStreamFolder);
      putText(header, entry.name);
      putU32(header, 0);  // flags
      putU32(header, static_cast<uint32_t>(entry.children.size()));
      putU32(header, 0);  // no extension blocks
      writeRecords(entry.children, header);
      continue;
    }
    // A file record takes 38 bytes plus two per character of its name, so "App.exe" takes 52. The
    // size is the only thing that later separates this file's bytes from the next one's.
    putU32(header, packages::kStreamFile);
    putText(header, entry.name);
    putU32(header, 0);  // flags
    putU64(header, entry.size);
    putU64(header, entry.lastWrite);
    putU64(header, 0);  // second stamp
    putU32(header, 0);  // no extension blocks
  }
}

// Visits the entries in the same order as writeRecords, since the stream names no file in front of
// its contents. When it fails, the header and perhaps some contents are already out, so the output
// must not be kept.
bool PackageStreamWriter::writeFiles(const std::vector<Entry>& entries, packages::OutputStream& output,
                                     std::string& error) {
  std::vector<uint8_t> piece(kCopyPiece);
  for (const Entry& entry : entries) {
    if (entry.isFolder) {
      if (!writeFiles(entry.children, output, error)) return false;
      continue;
    }
    HostInputFile file;
    if (!file.open(entry.hostPath, error)) return false;
    uint64_t done = 0;
    bool written = true;
    while (written && done < entry.size) {
      std::size_t got = 0;
      // Asks for no more than the listed size, so a file that has grown cannot push extra bytes
      // into the stream. A file of 2.5 MiB goes in pieces of 1, 1 and 0.5 MiB. A failed read or an
      // early end leaves the loop with `done` too small.
      if (!file.read(piece.data(), std::min<uint64_t>(kCopyPiece, entry.size - done), got) || got == 0) break;
      written = output.write(static_cast<uint32_t>(got), piece.data());
      done += got;
    }
    if (!written) {
      error = "cannot write the stream";
      return false;
    }
    // `done` shows a file that became shorter, the size at opening one that became longer. An
    // empty file skips the loop but is still opened and compared here.
    if (done != entry.size || file.size() != entry.size) {
      error = "cannot read " + entry.hostPath + " as it was listed: its size changed";
      return false;
    }
  }
  return true;
}

bool PackageStreamWriter::write(packages::OutputStream& output, std::string& error) {
  std::vector<uint8_t> header;
  putU64(header, 0);  // the header size, known at the end
  putU32(header, packages::kPackageStreamVersion);
  putU32(header, packages::kStreamFolder);
  putText(header, u"<TARGETDIR>");
  putU32(header, 0);
  // Counts only the entries directly in the folder; those further down are counted in their own
  // folders' records.
  putU32(header, static_cast<uint32_t>(tree_.size()));
  putU32(header, 0);
  writeRecords(tree_, header);
  // Each section is announced with its kind and length, 12 bytes in all. Its bytes come after all
  // file contents, in the same order as here.
  for (const Section& section : sections_) {
    putU32(header, section.kind);
    putU64(header, section.bytes.size());
  }
  putU32(header, packages::kStreamEnd);
  const uint64_t headerSize = header.size();
  // The size covers the whole header, these eight bytes and the end mark included. With an empty
  // folder and no sections it is 56, so the first byte becomes 0x38 and the other seven stay 0.
  for (int i = 0; i < 8; ++i) header[static_cast<std::size_t>(i)] = static_cast<uint8_t>(headerSize >> (8 * i));

  // The header goes out in one piece once it is complete, so the output is only ever appended to
  // and may be a pipe.
  if (!output.write(static_cast<uint32_t>(header.size()), header.data())) {
    error = "cannot write the stream";
    return false;
  }
  if (!writeFiles(tree_, output, error)) return false;
  for (const Section& section : sections_) {
    if (!output.write(static_cast<uint32_t>(section.bytes.size()), section.bytes.data())) {
      error = "cannot write the stream";
      return false;
    }
  }
  return true;
}

}  // namespace zet::tools
