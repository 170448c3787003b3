// The languages of the installed program: the language features that the
// definition's language templates name, whose children are the variants of
// each language; the "AdditionalLanguages" group through which the user
// adds languages; the custom language file and the language files dropped
// into the "update" folder; and the installer's own language files beside
// the executable.
#include <algorithm>
#include <set>

#include "core/app_paths.h"
#include "core/locale_table.h"
#include "core/path_text.h"
#include "engine/installer.h"
#include "engine/language_files.h"
#include "model/language_template.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::engine {
namespace {

constexpr char16_t kAdditionalLanguages[] = u"AdditionalLanguages";
constexpr char16_t kAdditionalLanguagesPrompt[] = u"Additional Languages";
constexpr char16_t kLocalLanguagePattern[] = u"TARVEN_Installer-%5.lng";
constexpr char16_t kLocalCustomLanguageFile[] = u"TARVEN_Installer-custm.lng";
// A package found beside the installer is never older than an installed one.
constexpr int64_t kNewestTimestamp = 0x7FFFFFFFFFFFFFFF;

// Every file of the folder (not its sub-folders), in enumeration order.
std::vector<CString> filesIn(platform::PlatformServices& services, const CString& folder) {
  // A folder that cannot be opened gives an empty list, just as one without files does. After a
  // successful open the entry already stands on the first item, hence the loop that tests at its
  // end.
  std::vector<CString> names;
  std::unique_ptr<platform::FileFinderEntry> entry;
  if (!services.createFileFinder(folder, entry)) return names;
  do {
    if (!entry->isFolder()) names.push_back(entry->name());
  } while (entry->next());
  return names;
}

// The variant's content becomes the template's folder holding the one file,
// which comes from `path`.
bool placeLanguageFile(model::FeatureNode& variant, const model::LanguageTemplate& entry, const CString& path) {
  std::shared_ptr<model::FileNode> file;
  // A build that succeeds without handing back a file also counts as failure, since there would be
  // nothing to give the source path to.
  if (!entry.buildContent(variant, path, file) || !file) return false;
  file->setSourcePath(path);
  return true;
}

// The first file of a depth-first walk of the folder.
std::shared_ptr<model::FileNode> firstFile(const model::FileSystemNode& folder) {
  // A sub-folder is searched as soon as it is reached, so a file inside it wins over a file listed
  // after it in the parent.
  for (int i = 0; i < folder.childCount(); ++i) {
    const auto child = folder.childAt(i);
    if (child->isFile()) return std::static_pointer_cast<model::FileNode>(child);
    if (auto file = firstFile(*child)) return file;
  }
  return nullptr;
}

std::shared_ptr<model::FeatureNode> makeFeature(const CString& name, uint16_t localeId) {
  auto feature = std::make_shared<model::FeatureNode>();
  feature->rename(name);
  feature->setLocaleId(localeId);
  return feature;
}

}  // namespace

// --- the installer's own language files -----------------------------------------

void Installer::scanApplicationLanguages() {
  if (applicationLanguagesScanned_) return;
  // Set before the scan, so the folder is read once per installer object, and language files added
  // later are not noticed.
  applicationLanguagesScanned_ = true;
  const CString folder = core::getApplicationFolder();
  for (const CString& name : filesIn(*inputServices_, folder)) {
    if (core::getExtension(name).CompareNoCase(u"lng") != 0) continue;
    // The forced file is tested before the patterns and its dictionary is loaded at once; it adds
    // no id to the local languages.
    if (name.CompareNoCase(kForcedLanguageFile) == 0) {
      forcedLanguageFile_ = true;
      const CString path = platform::combinePath(folder, name);
      loadDictionaryFile(*inputServices_, path, path);
      continue;
    }
    uint16_t id = 0;
    if (model::matchLanguagePattern(name, kLocalLanguagePattern, id) && id != 0) {
      localLanguageIds_.insert(id);
    } else if (name.CompareNoCase(kLocalCustomLanguageFile) == 0) {
      localLanguageIds_.insert(core::kCustomLanguageId);
    }
  }
}

// Replaces the caller's list with the children of the main feature in order of name. The stable
// sort leaves equal names in the order of the definition, and without a main feature the list is
// empty.
void Installer::collectInstallerLanguages(std::vector<std::shared_ptr<model::FeatureNode>>& languages) const {
  languages.clear();
  const auto main = definition_->getMainFeatureNode();
  if (!main) return;
  for (int i = 0; i < main->getChildCount(); ++i) languages.push_back(main->getChild(i));
  std::stable_sort(languages.begin(), languages.end(),
                   [](const auto& first, const auto& second) { return first->name() < second->name(); });
}

// --- language templates and their features ---------------------------------------

void Installer::mapLanguageTemplateFeatures() {
  // Rebuilds the pairs from nothing, which invalidates any pointer from mainLanguageTemplate. The
  // methods below work on these pairs, so this has to run before them.
  languageTemplates_.clear();
  for (int i = 0; i < definition_->getLanguageTemplateCount(); ++i) {
    const auto entry = definition_->getLanguageTemplate(i);
    const auto node = definition_->findNodeByPath(u"feature/" + entry->feature());
    if (!node) continue;
    // Keeps the pairing one to one: a feature or a template that already has a partner is passed
    // over, so the first template naming a feature wins.
    const bool taken = std::any_of(languageTemplates_.begin(), languageTemplates_.end(), [&](const auto& pair) {
      return pair.first == node || pair.second == entry;
    });
    if (!taken) languageTemplates_.emplace_back(node, entry);
  }
}

// The pointer leads into languageTemplates_ and is valid only until that list changes; null means
// that no mapped template is the main one.
const LanguageTemplatePair* Installer::mainLanguageTemplate() const {
  for (const auto& pair : languageTemplates_) {
    if (pair.second->isMain()) return &pair;
  }
  return nullptr;
}

void Installer::recordLanguagePackage(const std::shared_ptr<model::FeatureNode>& feature, int32_t kind,
                                      const CString& location, uint64_t size) {
  availablePackages_.add(*feature, kind, location, size);
}

// Turns the variants of several features into one choice per language. If two such features both
// have variants 1031 and 1033, the set holds two ids and the group gets two children, each naming
// the matching variant of both features as its components. The custom language and variants
// without an id are left out.
void Installer::buildAdditionalLanguagesFeature() {
  std::vector<std::shared_ptr<model::FeatureNode>> languageFeatures;
  std::set<uint16_t> languageIds;
  for (const auto& [feature, entry] : languageTemplates_) {
    if (entry->selectionMode() != model::kUserSelectOthers) continue;
    languageFeatures.push_back(feature);
    for (int i = 0; i < feature->getChildCount(); ++i) {
      const uint16_t id = feature->getChild(i)->localeId();
      if (id != 0 && id != core::kCustomLanguageId) languageIds.insert(id);
    }
  }
  // With one language there is nothing to add, so no group is made; a group already in the tree is
  // left untouched.
  if (languageIds.size() < 2) return;

  const auto root = getFeaturesRoot();
  if (!root) return;
  std::shared_ptr<model::FeatureNode> group;
  for (int i = 0; i < root->getChildCount() && !group; ++i) {
    if (root->getChild(i)->name().CompareNoCase(kAdditionalLanguages) == 0) group = root->getChild(i);
  }
  if (!group) {
    group = makeFeature(kAdditionalLanguages, 0);
    group->setPrompt(kAdditionalLanguagesPrompt);
    // The package is recorded only after the tree has accepted the node. Size 0 fits a group that
    // carries no content of its own.
    if (!root->addChild(group)) return;
    recordLanguagePackage(group, kSourceResourceEntry, group->fullName(), 0);
  }
  for (uint16_t id : languageIds) {
    auto child = group->findChildByLocaleId(id);
    CString name;
    // An existing child is reused, which makes a repeated call harmless to the tree. A language
    // that has neither a child nor a display name is skipped.
    if (!child && core::languageIdToDisplayName(id, name)) {
      child = makeFeature(name, id);
      if (!group->addChild(child)) continue;
      recordLanguagePackage(child, kSourceResourceEntry, child->fullName(), 0);
    }
    if (!child) continue;
    // The list is rebuilt on every call; without clearing it, a second call would add the same
    // variants again.
    child->clearComponentFeatures();
    for (const auto& feature : languageFeatures) {
      if (const auto variant = feature->findChildForLanguage(id)) child->addComponentFeature(variant->fullName());
    }
  }
}

// Moves the selection from the old language to the new one and then checks the agreement. An id of
// 0 changes neither language nor selection and runs only the agreement part.
void Installer::applyLanguage(uint16_t languageId, const CString& name) {
  if (languageId != 0) {
    // The variants of the old language leave the selection, except those
    // an additional language the user chose stands for. The same language
    // applied again has no old variants: every step of a run that applies
    // the run's language keeps what the user or the installed program chose.
    if (languageId_ != 0 && languageId_ != languageId) {
      std::set<CString> kept;
      const auto root = getFeaturesRoot();
      const auto group = root ? root->findChild(kAdditionalLanguages) : nullptr;
      if (group) {
        for (const auto& selected : selection_) {
          if (selected->parent() != group) continue;
          // Both the chosen language and the variants it stands for are kept, by full name, so
          // that the loop below does not remove a variant the user still wants in addition.
          kept.insert(selected->fullName());
          for (int i = 0; i < selected->componentFeatureCount(); ++i) kept.insert(selected->componentFeatureAt(i));
        }
      }
      // Collected first and deselected afterwards, because deselecting changes selection_ and must
      // not happen while it is being walked.
      std::vector<std::shared_ptr<model::FeatureNode>> leaving;
      for (const auto& selected : selection_) {
        if (selected->hasLocaleId() && kept.count(selected->fullName()) == 0) leaving.push_back(selected);
      }
      for (const auto& feature : leaving) deselectFeatureTree(feature);
    }
    languageId_ = languageId;
    languageName_ = name;
    for (const auto& [feature, entry] : languageTemplates_) {
      // A template that installs all selects each of its variants whatever the language. The other
      // modes select the one variant found for the language, or nothing if there is none.
      if (entry->selectionMode() == model::kInstallAll) {
        for (int i = 0; i < feature->getChildCount(); ++i) selectFeature(feature->getChild(i));
      } else if (const auto variant = feature->findChildForLanguage(languageId)) {
        selectFeature(variant);
      }
    }
  }
  // An agreement accepted in another language is no longer the one shown.
  if (eula_ && eula_ != eulaItems() && !isFeatureSelected(eula_)) eula_.reset();
  // Also reached when the agreement has just been reset above, so one already accepted for the
  // present state can take its place.
  if (!eula_ && isEulaAlreadyAccepted()) restoreAcceptedEula();
}

std::shared_ptr<model::FeatureNode> Installer::currentAdditionalLanguage() const {
  const auto root = getFeaturesRoot();
  const auto group = root && languageId_ != 0 ? root->findChild(kAdditionalLanguages) : nullptr;
  return group ? group->findChildByLocaleId(languageId_) : nullptr;
}

// Sets a language only while none is set, so it never overrides an earlier choice; an id without a
// display name is ignored.
void Installer::applyLanguageIfNone(uint16_t languageId) {
  CString name;
  if (languageId_ != 0 || !core::languageIdToDisplayName(languageId, name)) return;
  applyLanguage(languageId, name);
}

void Installer::addLanguageFeatures() {
  const uint16_t id = installedProduct_->getLanguageId();
  if (id == 0) return;
  CString name = installedProduct_->getLanguageName();
  // The name recorded with the installed product has priority. If neither it nor the locale table
  // gives one, no variant is added, but the language is still applied with an empty name.
  if (name.IsEmpty()) core::languageIdToDisplayName(id, name);
  const auto main = definition_->getMainFeatureNode();
  if (main && !name.IsEmpty()) {
    const auto child = main->findChildForLanguage(id);
    // The lookup may answer with a variant of a different id, so the id is compared before the
    // language counts as offered.
    if (!child || child->localeId() != id) {
      // The installed language this installer does not offer stays the
      // program's: its variant has nothing to install, as the variants of
      // the additional languages have not.
      const auto variant = makeFeature(name, id);
      if (main->addChild(variant)) recordLanguagePackage(variant, kSourceResourceEntry, variant->fullName(), 0);
    }
  }
  applyLanguage(id, name);
}

// --- the custom language --------------------------------------------------------

CString Installer::customLanguageExtension() const {
  const LanguageTemplatePair* main = mainLanguageTemplate();
  if (!main) return CString();
  // The extension comes without its dot, as the comparison with "lng" in the scan above shows, so
  // the dot is put back. An empty result means that there is no main template.
  return u"." + core::getExtension(main->second->pattern());
}

CString Installer::customLanguageFileName() const {
  const LanguageTemplatePair* main = mainLanguageTemplate();
  if (main) {
    // The file already placed in the custom variant gives the name; without such a variant or
    // file, the name is built from the current language and the extension of the main template.
    if (const auto custom = main->first->findChildByLocaleId(core::kCustomLanguageId)) {
      if (const auto file = firstFile(*custom->content())) return core::getFileName(file->name());
    }
  }
  return languageName_ + customLanguageExtension();
}

// Makes a loose file look like a package, so that the rest of the run can select and install the
// variant like any other. The size is read first, so an unreadable file leaves the variant
// unchanged. Both sizes are equal because the file lies there uncompressed.
bool Installer::describeLanguageFile(const std::shared_ptr<model::FeatureNode>& variant, const CString& path) {
  uint64_t size = 0;
  if (!inputServices_->getFileSize(path, size)) return false;
  variant->setRequiredSpace(static_cast<int64_t>(size));
  variant->setCompressedSize(static_cast<int64_t>(size));
  variant->setDigest(platform::fileSha1Text(*inputServices_, path));
  variant->setTimestamp(kNewestTimestamp);
  recordLanguagePackage(variant, kSourceContentFolders, path, size);
  return true;
}

void Installer::loadCustomLanguage() {
  const CString extension = customLanguageExtension();
  if (extension.IsEmpty()) return;
  const CString folder = platform::combinePath(core::getApplicationFolder(), u"custom");
  bool isFolder = false;
  if (!inputServices_->pathExists(folder, &isFolder) || !isFolder) return;
  CString found;
  for (const CString& name : filesIn(*inputServices_, folder)) {
    // The loop does not stop at a match, so with "a.lng" and "b.lng" enumerated in that order,
    // "b.lng" is the one installed.
    if (name.Mid(core::findExtensionStart(name)).CompareNoCase(extension) == 0) found = name;
  }
  const LanguageTemplatePair* main = mainLanguageTemplate();
  if (found.IsEmpty() || !main) return;
  installLanguageFile(platform::combinePath(folder, found));
}

// The file name without its extension chooses the variant. If the main feature has a child
// "German" with id 1031, "German.lng" replaces the content of that variant; a name no child bears
// becomes the custom language.
bool Installer::installLanguageFile(const CString& path) {
  const LanguageTemplatePair* main = mainLanguageTemplate();
  if (!main) return false;
  const auto& [feature, entry] = *main;
  const CString fileName = core::getFileName(path);
  const CString stem = core::getNameWithoutExtension(fileName);
  uint16_t id = core::kCustomLanguageId;
  const auto named = feature->findChild(stem);
  if (named && named->localeId() != 0) {
    id = named->localeId();
  } else if (const auto custom = feature->findChildByLocaleId(id); custom && custom->name() != stem) {
    // Only one variant may hold the custom id. One with another name is removed here, so that the
    // lookup below finds nothing and creates a variant with the new name.
    feature->removeChild(custom);
  }
  auto variant = feature->findChildByLocaleId(id);
  if (!variant) {
    variant = makeFeature(stem, id);
    if (!feature->addChild(variant)) return false;
  }
  // The package is recorded only if the content could be built, since a failed first step skips
  // the second.
  return placeLanguageFile(*variant, *entry, path) && describeLanguageFile(variant, path);
}

// --- language files dropped into the "update" folder ------------------------------

void Installer::scanUpdateFolder() {
  const CString folder = platform::combinePath(core::getApplicationFolder(), u"update");
  bool isFolder = false;
  if (!inputServices_->pathExists(folder, &isFolder) || !isFolder) return;
  // Each file is tried on its own; one that fits no template is passed over and does not stop the
  // rest.
  for (const CString& name : filesIn(*inputServices_, folder)) addUpdateLanguageFile(platform::combinePath(folder, name));
}

bool Installer::addUpdateLanguageFile(const CString& path) {
  std::shared_ptr<model::LanguageTemplate> entry;
  uint16_t id = 0;
  for (int i = 0; i < definition_->getLanguageTemplateCount() && !entry; ++i) {
    // The first template that matches wins and leaves the language in id.
    if (definition_->getLanguageTemplate(i)->matchFileName(path, id)) entry = definition_->getLanguageTemplate(i);
  }
  if (!entry || id == 0) return false;
  const auto pair = std::find_if(languageTemplates_.begin(), languageTemplates_.end(),
                                 [&entry](const auto& candidate) { return candidate.second == entry; });
  // A template whose feature was missing from the tree got no pair during the mapping, so its
  // files are refused here.
  if (pair == languageTemplates_.end()) return false;
  const auto& feature = pair->first;
  auto variant = feature->findChildByLocaleId(id);
  if (!variant) {
    CString name;
    if (!core::languageIdToDisplayName(id, name)) return false;
    variant = makeFeature(name, id);
    // A new variant takes the version of its feature; one that already exists keeps its own.
    variant->setVersion(feature->version());
    if (!feature->addChild(variant)) return false;
  }
  return placeLanguageFile(*variant, *entry, path) && describeLanguageFile(variant, path);
}

}  // namespace zet::engine
