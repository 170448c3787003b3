/*
 * Picks the language a run starts in and makes the matching dictionary current. LanguageFiles
 * keeps two maps keyed by language id, versions_ and states_, which loadTranslationMap fills first
 * from downloaded files and then from the package's map. loadCurrentLanguage consults them unless
 * a local file beside the executable applies, so loadTranslationMap has to run before it.
 * checkForUpdate lays a bulletin's versions over the same maps, and fetchMissing then turns the
 * languages it marked into download jobs. Downloaded and packaged dictionaries go through a
 * temporary file in the working folder, which loadDictionaryFile checks and parses.
 */
#include "engine/language_files.h"

#include <algorithm>

#include "core/app_paths.h"
#include "core/lng_dictionary.h"
#include "core/locale_table.h"
#include "core/message_hooks.h"
#include "core/path_text.h"
#include "core/translation_table.h"
#include "engine/admin_log.h"
#include "engine/installer.h"
#include "model/data_stream.h"
#include "model/install_data.h"
#include "model/update_bulletin.h"
#include "os/device/system.h"
#include "packages/download_batch.h"
#include "packages/entry_decoders.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"
#include "platform/program_data_path.h"

namespace zet::engine {
namespace {

constexpr char16_t kInstallerVersion[] = u"5.1";
// Has to match what downloadedFileName writes before the id. If kInstallerVersion changed alone,
// listDownloadedFiles would no longer recognise the files saved under the new names.
constexpr char16_t kDownloadedPrefix[] = u"lng_5.1_";
constexpr char16_t kLanguageExtension[] = u".lng";
constexpr char16_t kCurrentLanguageFile[] = u"CurrentLang.lng";
constexpr char16_t kTranslationMapEntry[] = u"TranslationMap";
constexpr char16_t kUnknownEncoding[] = u"Unknown encoding of lng file: ";

bool endsWithNoCase(const CString& text, const char16_t* suffix) {
  const CString end(suffix);
  return text.GetLength() >= end.GetLength() && text.Right(end.GetLength()).CompareNoCase(end) == 0;
}

bool startsWithNoCase(const CString& text, const char16_t* prefix) {
  const CString start(prefix);
  return text.GetLength() >= start.GetLength() && text.Left(start.GetLength()).CompareNoCase(start) == 0;
}

// A decimal language id of one to five digits, not 0.
bool parseLanguageId(const CString& text, uint16_t& id) {
  // Five digits keep the sum below at 99999 or less, so the 32-bit value cannot overflow.
  if (text.IsEmpty() || text.GetLength() > 5) return false;
  uint32_t value = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    value = value * 10 + static_cast<uint32_t>(text[i] - u'0');
  }
  // Five digits can still exceed 16 bits: 70000 is refused here instead of being cut to 4464. On
  // every false return id keeps its former value.
  if (value == 0 || value > 0xFFFF) return false;
  id = static_cast<uint16_t>(value);
  return true;
}

// A dictionary is UTF-16LE. A file in another encoding would parse into no
// pair at all without a word to anyone, so it is named as such.
bool hasDictionaryEncoding(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return true;
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return false;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return false;
  bool anyBracket = false;
  // Without a byte order mark the first characters decide. In UTF-16LE a '[' is the byte 5B at an
  // even offset followed by 00; in big-endian text the 5B falls on an odd offset, and in
  // single-byte text a printable character follows it.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '[') continue;
    if (i % 2 == 0 && i + 1 < bytes.size() && bytes[i + 1] == 0) return true;
    anyBracket = true;
  }
  // A file with no '[' at all, an empty one included, gives no evidence against UTF-16LE and is
  // left to the parser.
  return !anyBracket;
}

// Both replacements keep the primary language in the low ten bits (1034 and 3082 both give 10,
// 3098 and 2074 both give 26), so the search for relatives in chooseLanguageFrom is unaffected.
uint16_t modernLanguageId(uint16_t id) {
  if (id == 1034) return 3082;
  if (id == 3098) return 2074;
  return id;
}

}  // namespace

// The dot names are refused only as the whole text: with separators and the colon excluded, "..a"
// is an ordinary file name.
bool isSafeLanguageFilePart(const CString& text) {
  if (text.IsEmpty() || text == u"." || text == u"..") return false;
  for (int i = 0; i < text.GetLength(); ++i) {
    const char16_t unit = text[i];
    if (unit < 0x20 || unit == u'/' || unit == u'\\' || unit == u':' || unit == u'*' || unit == u'?' ||
        unit == u'"' || unit == u'<' || unit == u'>' || unit == u'|') {
      return false;
    }
  }
  return true;
}

uint16_t chooseLanguageFrom(const std::vector<uint16_t>& offered, uint16_t userLanguageId) {
  if (offered.empty()) return 0;
  auto isOffered = [&offered](uint16_t id) { return std::find(offered.begin(), offered.end(), id) != offered.end(); };
  if (isOffered(core::kCustomLanguageId)) return core::kCustomLanguageId;
  const uint16_t id = modernLanguageId(userLanguageId);
  if (isOffered(id)) return id;
  // A language id holds the primary language in its low ten bits and the sublanguage above them.
  // 3079 splits into 7 and 3, so 1031 (7 with sublanguage 1) is tried next, then the neutral id 7.
  const uint16_t primary = id & 0x3FF;
  const uint16_t sublanguage = id >> 10;
  if (sublanguage != 1 && isOffered(primary | 0x400)) return primary | 0x400;
  if (sublanguage != 0 && isOffered(primary)) return primary;
  // Sorting a copy makes the lowest related id win whatever the order offered: for user id 3079
  // with 4103 and 2055 offered, the result is 2055. The original order is still needed for the
  // last fallback, front().
  std::vector<uint16_t> ascending(offered);
  std::sort(ascending.begin(), ascending.end());
  for (uint16_t candidate : ascending) {
    if (candidate != 0 && (candidate & 0x3FF) == primary) return candidate;
  }
  if (isOffered(kLanguageEnglish)) return kLanguageEnglish;
  return offered.front();
}

// The order in which the installer collects its languages matters just for the last fallback of
// chooseLanguageFrom, which takes the first one.
uint16_t chooseDefaultLanguage(Installer& installer) {
  std::vector<std::shared_ptr<model::FeatureNode>> languages;
  installer.collectInstallerLanguages(languages);
  std::vector<uint16_t> offered;
  for (const auto& language : languages) offered.push_back(language->localeId());
  return chooseLanguageFrom(offered, deviceUserLanguage());
}

// The low 16 bits of an LCID are the language id; the bits above carry the sort order and would
// spoil the comparison with offered ids.
uint16_t deviceUserLanguage() { return modernLanguageId(static_cast<uint16_t>(os::getUserDefaultLCID() & 0xFFFF)); }

bool loadDictionaryFile(platform::PlatformServices& services, const CString& path, const CString& source) {
  std::vector<uint8_t> bytes;
  if (!platform::readFileToBuffer(services, bytes, path)) {
    adminLogSection(u"Cannot read the language file " + source);
    return false;
  }
  // The bytes are read just for this check; loadLanguageFile below opens the path again itself.
  // Checking first keeps a file in a wrong encoding from reaching the parser.
  if (!hasDictionaryEncoding(bytes)) {
    const CString message = kUnknownEncoding + source;
    adminLogSection(message);
    core::getMessageNotifier()->showError(message);
    return false;
  }
  const bool loaded = core::loadLanguageFile(path, 0);
  const auto dictionary = core::getTranslationTable().getDictionary();
  const int errorLine = dictionary ? dictionary->errorLine() : 0;
  // The user was shown the error; the pairs before it still translate.
  if (errorLine > 0) {
    adminLogSection(CString::Formatted(u"Language file %s has an error at line %d; the texts after it stay in English",
                                       source.c_str(), errorLine));
  }
  if (!loaded) {
    adminLogSection(u"No translation in the language file " + source);
    return false;
  }
  adminLog(u"Dictionary loaded from " + source);
  return true;
}

LanguageFiles::LanguageFiles(Installer& installer, std::shared_ptr<platform::PlatformServices> services,
                             bool withBulletin)
    : installer_(installer), services_(std::move(services)), withBulletin_(withBulletin) {
  const model::ProjectSettings& settings = installer_.projectSettings();
  const CString dataFolder =
      platform::buildProgramDataPath(*services_, settings.isMergeProject(), settings.programUuid());
  // An empty folder_ marks that there is no data folder; listDownloadedFiles then returns an empty
  // list and the other sources still work.
  if (dataFolder.IsEmpty()) return;
  // Made only when a file is to go there: a run that ends before would
  // leave the folder empty.
  folder_ = platform::combinePath(dataFolder, u"lng");
}

LanguageFiles::~LanguageFiles() = default;

// The version comes last, so listDownloadedFiles can split at the first underscore after the
// prefix even if the version contains underscores itself.
CString LanguageFiles::downloadedFileName(uint16_t languageId, const CString& version) {
  return CString::Formatted(u"lng_%s_%d_%s.lng", kInstallerVersion, static_cast<int>(languageId), version.c_str());
}

std::vector<LanguageFiles::DownloadedFile> LanguageFiles::listDownloadedFiles() const {
  std::vector<DownloadedFile> files;
  std::unique_ptr<platform::FileFinderEntry> entry;
  if (folder_.IsEmpty() || !services_->createFileFinder(folder_, entry)) return files;
  const int prefixLength = CString(kDownloadedPrefix).GetLength();
  const int extensionLength = CString(kLanguageExtension).GetLength();
  // The finder already stands on its first entry once created, hence the test at the end. A
  // continue inside the loop jumps to that test and so still advances.
  do {
    const CString name = entry->name();
    if (entry->isFolder() || !startsWithNoCase(name, kDownloadedPrefix) || !endsWithNoCase(name, kLanguageExtension) ||
        name.GetLength() <= prefixLength + extensionLength) {
      continue;
    }
    // For "lng_5.1_1031_2.0.lng" the prefix takes 8 characters and the extension 4 of 20, leaving
    // "1031_2.0"; the split at 4 gives id 1031 and version "2.0".
    const CString middle = name.Mid(prefixLength, name.GetLength() - prefixLength - extensionLength);
    const int split = middle.Find(u'_');
    uint16_t id = 0;
    if (split < 0 || !parseLanguageId(middle.Left(split), id)) continue;
    // The name is kept as found on disk, since the prefix and extension match without regard to
    // case and a rebuilt name could differ.
    files.push_back({id, middle.Mid(split + 1), name});
  } while (entry->next());
  return files;
}

bool readTranslationMap(const std::vector<uint8_t>& bytes, std::map<uint16_t, CString>& versions) {
  if (bytes.size() < 4) return false;
  model::MemoryStream stream(bytes);
  uint32_t count = 0;
  if (!stream.read(&count, sizeof count, nullptr)) return false;
  // The count merely limits the loop and reserves no memory; a count larger than the data ends at
  // the first record that cannot be read.
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t id = 0;
    uint32_t got = 0;
    CString version;
    if (!stream.read(&id, sizeof id, &got) || got != sizeof id || !model::readLengthPrefixedString(stream, version)) {
      adminLogSection(CString::Formatted(u"TranslationMap damaged at record %u", i + 1));
      return false;
    }
    if (!isSafeLanguageFilePart(version)) {
      adminLogSection(CString::Formatted(u"TranslationMap: version of language %d refused", static_cast<int>(id)));
      // The refused record has been read completely, so the stream already stands at the next one.
      continue;
    }
    versions.emplace(id, version);
  }
  return true;
}

bool LanguageFiles::loadTranslationMap() {
  // Both maps are emptied together and filled with the same keys, which lets loadCurrentLanguage
  // look up a version for any language that has a state.
  versions_.clear();
  states_.clear();
  for (const DownloadedFile& file : listDownloadedFiles()) {
    // Plain assignment: with several files of one language the last one listed sets the version.
    versions_[file.languageId] = file.version;
    states_[file.languageId] = kLanguageDownloaded;
  }
  std::vector<uint8_t> bytes;
  if (!installer_.resourcePackage().extractEntryToBuffer(kTranslationMapEntry, bytes)) return false;
  // A downloaded file keeps its version and state; the package's version of
  // a language is the first record of it.
  std::map<uint16_t, CString> packaged;
  // The result is held back until the records are merged, so the languages read before a damaged
  // record remain usable although false is returned.
  const bool read = readTranslationMap(bytes, packaged);
  for (const auto& [id, version] : packaged) {
    if (versions_.emplace(id, version).second) states_[id] = kLanguageInPackage;
  }
  return read;
}

// The steps run in order and stop at the first failure, so a file that cannot be read or unpacked
// leaves the target untouched.
bool LanguageFiles::decodeDownloadedFile(const CString& name, const CString& target) {
  std::vector<uint8_t> packed;
  std::vector<uint8_t> decoded;
  if (!platform::readFileToBuffer(*services_, packed, platform::combinePath(folder_, name)) ||
      !packages::decodeLzmaBufferToBuffer(packed, 0, decoded) ||
      !platform::writeBufferToFile(*services_, decoded, target)) {
    adminLogSection(u"Cannot unpack the language file " + name);
    return false;
  }
  return true;
}

bool LanguageFiles::writePackageTranslation(uint16_t languageId, const CString& target) {
  std::vector<uint8_t> bytes;
  const CString entry = CString::Formatted(u"Translation_%d", static_cast<int>(languageId));
  return installer_.resourcePackage().extractEntryToBuffer(entry, bytes) &&
         platform::writeBufferToFile(*services_, bytes, target);
}

void LanguageFiles::loadCurrentLanguage(uint16_t languageId) {
  // The old dictionary goes first; a return further down that loads nothing therefore leaves the
  // texts in English, not in the previous language.
  core::unloadLanguageFile();
  installer_.scanApplicationLanguages();
  CString localName;
  CString code;
  // The forced file beats the one for the language. This stands before the English test below, so
  // a local file can replace the English texts too.
  if (installer_.hasForcedLanguageFile()) {
    localName = kForcedLanguageFile;
  } else if (installer_.hasLocalLanguageFile(languageId) && core::languageIdToCode(languageId, code)) {
    localName = u"TARVEN_Installer-" + code + u".lng";
  }
  if (!localName.IsEmpty()) {
    const CString path = platform::combinePath(core::getApplicationFolder(), localName);
    loadDictionaryFile(*installer_.getInputServices(), path, path);
    // A local file ends the search even if it failed to load; the downloaded and packaged
    // dictionaries are not tried in its place.
    return;
  }
  const auto state = states_.find(languageId);
  if (languageId == kLanguageEnglish || state == states_.end()) return;
  const CString target = platform::combinePath(installer_.getWorkingFolder(), kCurrentLanguageFile);

  CString source;
  // A newer offered language is tried as a file too, because its download may have arrived since
  // the bulletin was checked. A non-empty source marks success from here on.
  if (state->second != kLanguageInPackage) {
    const CString name = downloadedFileName(languageId, versions_[languageId]);
    if (decodeDownloadedFile(name, target)) source = name;
    // A damaged file: any other downloaded version of the language serves.
    for (const DownloadedFile& file : listDownloadedFiles()) {
      if (!source.IsEmpty()) break;
      if (file.languageId == languageId && file.name != name && decodeDownloadedFile(file.name, target)) {
        source = file.name;
      }
    }
  }
  // The package serves as the last resort for downloaded languages as well, when none of their
  // files could be unpacked.
  if (source.IsEmpty() && writePackageTranslation(languageId, target)) {
    source = CString::Formatted(u"Translation_%d", static_cast<int>(languageId));
  }
  if (source.IsEmpty()) return;
  loadDictionaryFile(*services_, target, source);
  // The target is a working copy needed just for parsing, so it goes whether or not the load
  // succeeded.
  services_->deleteFile(target);
}

void LanguageFiles::checkForUpdate(const model::UpdateBulletin& bulletin) {
  if (!withBulletin_ || bulletin.installerVersionText() != kInstallerVersion) return;
  for (int i = 0; i < bulletin.languageCount(); ++i) {
    const auto language = bulletin.languageAt(i);
    // Checked before the cast, which would otherwise turn 65537 into language 1.
    if (language->localeId <= 0 || language->localeId > 0xFFFF) continue;
    const auto id = static_cast<uint16_t>(language->localeId);
    // The digest serves as the version and becomes part of a file name in downloadedFileName.
    if (!isSafeLanguageFilePart(language->digest)) {
      adminLogSection(CString::Formatted(u"Bulletin: version of language %d refused", static_cast<int>(id)));
      continue;
    }
    const auto known = versions_.find(id);
    // An unchanged version keeps its state, so a language already downloaded or packaged in that
    // version is not fetched again.
    if (known != versions_.end() && known->second == language->digest) continue;
    versions_[id] = language->digest;
    states_[id] = kLanguageNewerOffered;
  }
  std::map<uint16_t, int> fileCounts;
  const std::vector<DownloadedFile> files = listDownloadedFiles();
  for (const DownloadedFile& file : files) ++fileCounts[file.languageId];
  for (const DownloadedFile& file : files) {
    // A single file stays even when outdated, since loadCurrentLanguage can fall back on it until
    // a newer one arrives. With files of versions A and B and B current, A is deleted.
    if (fileCounts[file.languageId] > 1 && file.version != versions_[file.languageId]) {
      services_->deleteFile(platform::combinePath(folder_, file.name));
    }
  }
}

int LanguageFiles::fetchMissing(packages::DownloadBatch& batch, const model::UpdateBulletin& bulletin) {
  batch.clear();
  for (const auto& [id, state] : states_) {
    if (state != kLanguageNewerOffered) continue;
    const CString path = platform::combinePath(folder_, downloadedFileName(id, versions_[id]));
    const CString url = bulletin.languageUrl(id);
    if (url.IsEmpty() || services_->pathExists(path, nullptr)) continue;
    // The folder is made once a file is due to go there. All jobs share it, so a failure ends the
    // loop; jobs added before remain counted.
    if (!platform::createFolderPath(*services_, folder_)) break;
    // The version of a bulletin's language is the digest of its file.
    batch.addJob(path, id, versions_[id], url);
  }
  return batch.jobCount();
}

}  // namespace zet::engine
