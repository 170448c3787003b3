#include "package_stream_writer.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "core/format_text.h"
#include "core/text_traits.h"
#include "model/data_stream.h"
#include "model/feature_sections.h"
#include "model/xml_writer.h"
#include "os/device/files.h"
#include "packages/package_stream_parser.h"
#include "platform/path_functions.h"

namespace zet::tools {
namespace {

constexpr uint32_t kCopyPiece = 1 << 20;

void putU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putU64(std::vector<uint8_t>& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putText(std::vector<uint8_t>& out, const CString& text) {
  out.push_back(static_cast<uint8_t>(text.GetLength()));
  out.push_back(static_cast<uint8_t>(text.GetLength() >> 8));
  for (const char16_t unit : text.view()) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
}

std::string narrow(const CString& text) { return core::toUtf8(text.c_str()); }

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

bool PackageStreamWriter::addFolderTree(const CString& folder, std::string& error) {
  return readFolder(folder, tree_, error);
}

bool PackageStreamWriter::readFolder(const CString& folder, std::vector<Entry>& entries, std::string& error) {
  std::unique_ptr<platform::FileFinderEntry> finder;
  bool isFolder = false;
  if (!services_.pathExists(folder, &isFolder) || !isFolder) {
    error = "no folder " + narrow(folder);
    return false;
  }
  if (services_.createFileFinder(folder, finder)) {
    do {
      Entry entry;
      entry.isFolder = finder->isFolder();
      entry.name = finder->name();
      entry.path = platform::combinePath(folder, entry.name);
      entry.size = finder->size();
      entries.push_back(std::move(entry));
    } while (finder->next());
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const int noCase = core::compareNoCase(a.name, b.name);
    return noCase != 0 ? noCase < 0 : a.name < b.name;
  });
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry& entry = entries[i];
    if (i > 0 && core::compareNoCase(entries[i - 1].name, entry.name) == 0) {
      error = "\"" + narrow(entries[i - 1].path) + "\" and \"" + narrow(entry.name) + "\" differ only in letter case";
      return false;
    }
    if (entry.isFolder) {
      if (!readFolder(entry.path, entry.children, error)) return false;
      continue;
    }
    // The device's own call keeps the time to 100 ns, as the stream does.
    const platform::FileHandleValue file = services_.openFileForRead(entry.path);
    os::FileTime lastWrite;
    const bool timed = file != os::INVALID_HANDLE_VALUE && os::getFileTime(file, nullptr, nullptr, &lastWrite);
    if (file != os::INVALID_HANDLE_VALUE) services_.closeFile(file);
    if (!timed) {
      error = "cannot read the times of " + narrow(entry.path);
      return false;
    }
    entry.lastWrite = lastWrite.value();
  }
  return true;
}

void PackageStreamWriter::addSections(const model::FeatureNode& feature) {
  struct SectionSource {
    uint32_t kind;
    bool present;
    std::function<void(model::XmlWriter&)> write;
  };
  const SectionSource sources[] = {
      {packages::kStreamRegistrySection, feature.hasRegistryEntries(),
       [&feature](model::XmlWriter& writer) { feature.registry()->writeXml(writer); }},
      {packages::kStreamEnvironmentSection, feature.environmentVariableCount() != 0,
       [&feature](model::XmlWriter& writer) { model::writeEnvironmentVars(writer, feature); }},
      {packages::kStreamFileActionSection, feature.fileAssociationCount() != 0,
       [&feature](model::XmlWriter& writer) { model::writeFileAssociations(writer, feature); }},
      {packages::kStreamFeatureScriptSection, feature.featureScriptCount() != 0,
       [&feature](model::XmlWriter& writer) { model::writeFeatureScripts(writer, feature); }},
      {packages::kStreamShortcutSection, feature.shortcutCount() != 0,
       [&feature](model::XmlWriter& writer) { model::writeShortcuts(writer, feature); }},
      {packages::kStreamWebServerSection, feature.iisSettings()->hasEntries(),
       [&feature](model::XmlWriter& writer) { model::writeInternetInformationServices(writer, feature); }},
      {packages::kStreamFirewallSection, feature.firewallRuleCount() != 0,
       [&feature](model::XmlWriter& writer) { model::writeFirewallRules(writer, feature); }},
  };
  for (const SectionSource& source : sources) {
    if (source.present) sections_.push_back({source.kind, sectionDocument(source.write)});
  }
}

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
    putU32(header, packages::kStreamFile);
    putText(header, entry.name);
    putU32(header, 0);  // flags
    putU64(header, entry.size);
    putU64(header, entry.lastWrite);
    putU64(header, 0);  // second stamp
    putU32(header, 0);  // no extension blocks
  }
}

bool PackageStreamWriter::writeFiles(const std::vector<Entry>& entries, packages::OutputStream& output,
                                     std::string& error) {
  std::vector<uint8_t> piece(kCopyPiece);
  for (const Entry& entry : entries) {
    if (entry.isFolder) {
      if (!writeFiles(entry.children, output, error)) return false;
      continue;
    }
    const platform::FileHandleValue file = services_.openFileForRead(entry.path);
    if (file == os::INVALID_HANDLE_VALUE) {
      error = "cannot read " + narrow(entry.path);
      return false;
    }
    uint64_t done = 0;
    bool written = true;
    while (written && done < entry.size) {
      const auto want = static_cast<uint32_t>(std::min<uint64_t>(kCopyPiece, entry.size - done));
      const uint32_t got = services_.readFile(file, piece.data(), want);
      written = got != 0 && output.write(got, piece.data());
      done += got;
    }
    services_.closeFile(file);
    if (done != entry.size) {
      error = "cannot read " + narrow(entry.path) + " as it was listed";
      return false;
    }
    if (!written) {
      error = "cannot write the stream";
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
  putU32(header, static_cast<uint32_t>(tree_.size()));
  putU32(header, 0);
  writeRecords(tree_, header);
  for (const Section& section : sections_) {
    putU32(header, section.kind);
    putU64(header, section.bytes.size());
  }
  putU32(header, packages::kStreamEnd);
  const uint64_t headerSize = header.size();
  for (int i = 0; i < 8; ++i) header[static_cast<std::size_t>(i)] = static_cast<uint8_t>(headerSize >> (8 * i));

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
