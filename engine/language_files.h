// The installer's own language: which language a run starts in, and where
// the dictionary of a language comes from. Three sources, in this order: a
// language file beside the executable ("TARVEN_Installer-de-DE.lng", or
// "TARVEN_Installer-Force.lng" for every language), a language file
// downloaded earlier into the program's data folder, and the translation
// stored in the resource package ("Translation_1031", listed with its
// version in "TranslationMap").
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::model {
class UpdateBulletin;
}
namespace zet::packages {
class DownloadBatch;
}

namespace zet::engine {

class Installer;

constexpr uint16_t kLanguageEnglish = 1033;

// The states of a language in a LanguageFiles set.
constexpr int32_t kLanguageInPackage = 0;
constexpr int32_t kLanguageNewerOffered = 1;
constexpr int32_t kLanguageDownloaded = 2;

// The language a run starts in: the custom language when offered, else the
// device user's language or its nearest offered relative, else English,
// else the first offered language by name; 0 when the definition offers
// none.
uint16_t chooseDefaultLanguage(Installer& installer);

// The device user's language id, the traditional Spanish and the Latin
// Serbian ids taken as their modern forms.
uint16_t deviceUserLanguage();

// The same choice over the offered languages (their ids, in name order) and
// the device user's language id.
uint16_t chooseLanguageFrom(const std::vector<uint16_t>& offered, uint16_t userLanguage);

// Loads the dictionary at the device path as the current one. A file in an
// encoding other than UTF-16LE is refused (the user is told through the
// message hook) and the run goes on in English; a file with a malformed
// text keeps the pairs before it. `source` says in the log where the
// dictionary came from.
bool loadDictionaryFile(platform::PlatformServices& services, const CString& path, const CString& source);

// The language files of one load or one bulletin check.
class LanguageFiles {
 public:
  // The language folder ("lng" in the program's data folder, as the
  // services give it) is made here. With `withBulletin` the set compares
  // itself with an update bulletin.
  LanguageFiles(Installer& installer, std::shared_ptr<platform::PlatformServices> services, bool withBulletin);
  ~LanguageFiles();
  LanguageFiles(const LanguageFiles&) = delete;
  LanguageFiles& operator=(const LanguageFiles&) = delete;

  // Fills the versions and states from the downloaded files and the
  // package's "TranslationMap"; false when the map is missing or damaged
  // (what was read stays).
  bool loadTranslationMap();
  // Makes the dictionary of the language current; English needs none.
  void loadCurrentLanguage(uint16_t languageId);
  // Languages whose version the bulletin gives anew become newer offered
  // ones; of several downloaded files of a language only the current
  // version's stays.
  void checkForUpdate(const model::UpdateBulletin& bulletin);
  // Empties the batch and adds a job for each newer offered language whose
  // file is not here yet and that the bulletin gives an address for,
  // checked against the bulletin's digest; the number of jobs.
  int fetchMissing(packages::DownloadBatch& batch, const model::UpdateBulletin& bulletin);

  const CString& languageFolder() const { return folder_; }
  const std::map<uint16_t, CString>& versions() const { return versions_; }
  const std::map<uint16_t, int32_t>& states() const { return states_; }
  // "lng_5.1_<id>_<version>.lng".
  static CString downloadedFileName(uint16_t languageId, const CString& version);

 private:
  struct DownloadedFile {
    uint16_t languageId;
    CString version;
    CString name;
  };
  std::vector<DownloadedFile> listDownloadedFiles() const;
  bool decodeDownloadedFile(const CString& name, const CString& target);
  bool writePackageTranslation(uint16_t languageId, const CString& target);

  Installer& installer_;
  std::shared_ptr<platform::PlatformServices> services_;
  const bool withBulletin_;
  CString folder_;
  std::map<uint16_t, CString> versions_;
  std::map<uint16_t, int32_t> states_;
};

// Reads the package's "TranslationMap": a count, then for each language its
// id and its version as a length-prefixed text. The first record of a
// language counts; a version that could leave its folder is refused and
// logged. False for a map shorter than its count or its records, keeping
// the records read before.
bool readTranslationMap(const std::vector<uint8_t>& bytes, std::map<uint16_t, CString>& versions);

// A version text or file name from a package or a bulletin may become part
// of a file name only when it cannot leave its folder.
bool isSafeLanguageFilePart(const CString& text);

}  // namespace zet::engine
