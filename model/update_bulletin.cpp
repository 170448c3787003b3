/*
 * Turns the XML of a bulletin into versions, features and installers, and answers lookups on the
 * result. readFromBuffer runs a BulletinReader over the bytes; its start handlers check
 * attributes, resolve addresses and append to the bulletin, and its end handlers close what was
 * opened. The meaning of an element depends on its place: a feature goes into the container opened
 * last, and component features and requirements go to the feature added last. Versions stay in
 * document order, which the lookups rely on: they take the first one as current and return the
 * first match.
 */
#include "model/update_bulletin.h"

#include <algorithm>
#include <optional>
#include <set>

#include "core/format_text.h"
#include "core/fs/platform_file.h"
#include "core/log.h"
#include "core/path_text.h"
#include "model/feature_attributes.h"
#include "model/installer_variable_xml.h"
#include "model/requirement_map.h"
#include "model/safe_file_name.h"
#include "os/wide_text.h"
#include "platform/path_functions.h"

namespace zet::model {
namespace {

int64_t parseDecimal64(const CString& text) { return os::parseInteger(text, nullptr, 10); }

bool startsWithNoCase(const CString& text, const char16_t* prefix) {
  const int length = static_cast<int>(os::textLength(prefix));
  return text.GetLength() >= length && core::compareNoCase(text.Left(length), prefix) == 0;
}

// Names, versions and digests of the bulletin end up in the names of
// downloaded and cached files; one that could steer such a file into
// another folder is refused.
bool isSafeBulletinText(const char* what, const CString& text, bool isPath = false) {
  // With isPath, "Feature/Program" passes, as each name is checked by itself; without it the "/"
  // alone refuses the text.
  if (isPath ? isSafeFeaturePath(text) : isSafeFileName(text)) return true;
  core::logWide(u"Update bulletin: refused the %S \"%s\"", what, text);
  return false;
}

// Holds the state that lasts from one parser callback to the next. A handler returns false to
// refuse the whole document, and true also for an entry it merely leaves out, so a new check must
// choose between the two deliberately.
class BulletinReader : public XmlHandler {
 public:
  BulletinReader(UpdateBulletin& bulletin, const CString& baseAddress, bool sortFeatures, bool shortNames)
      : bulletin_(bulletin), baseAddress_(baseAddress), sortFeatures_(sortFeatures), shortNames_(shortNames) {}

  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString& text) override;
  bool endElement(const XmlNameRange& name) override;

 private:
  bool startVersion(const XmlAttributes& attributes);
  bool startFullInstaller(const XmlAttributes& attributes);
  bool startFeature(const XmlAttributes& attributes);
  bool startMergeProject(const XmlAttributes& attributes);
  bool startUserFolder(const XmlAttributes& attributes);
  bool startInstaller(const XmlAttributes& attributes);
  bool startEmptyInstaller(const XmlAttributes& attributes);
  bool startInstallerLanguage(const XmlAttributes& attributes);
  bool endVersion();
  // The feature added last to the current container; null when none.
  FeatureNode* lastFeature() const {
    return container_ && !container_->empty() ? container_->back().get() : nullptr;
  }

  UpdateBulletin& bulletin_;
  const CString baseAddress_;
  const bool sortFeatures_;
  const bool shortNames_;
  // Set from the start of a "Version" to its end, so it also tells the handlers whether they are
  // inside one.
  std::shared_ptr<BulletinVersion> version_;
  // Points, without owning it, to the feature list that takes the next "Feature": that of the
  // version or that of an open merge project. The bulletin's shared pointers keep the list alive.
  std::vector<std::shared_ptr<FeatureNode>>* container_ = nullptr;
  // Reads the installer variables of the current version.
  std::optional<InstallerVariableReader> variables_;
  // True between the start and end of an "InstallerVariable"; a "Definition" is accepted only
  // then, and a version cannot end before it is false again.
  bool variableOpen_ = false;
  // Collects the locale ids of the current version's features, those in merge projects included;
  // the set drops duplicates and sorts.
  std::set<uint16_t> languageIds_;
};

bool BulletinReader::startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString& text) {
  if (nameEquals(name, "Version")) return startVersion(attributes);
  if (nameEquals(name, "ReleaseNotes")) {
    if (!version_) return false;
    version_->releaseNotes = text;
    return true;
  }
  if (nameEquals(name, "FullInstaller")) return startFullInstaller(attributes);
  if (nameEquals(name, "Feature")) return startFeature(attributes);
  if (nameEquals(name, "ComponentFeature")) {
    // Right after a "MergeProject" starts, its list is empty and there is no feature to extend,
    // even if the version already has some; such an element is refused.
    FeatureNode* feature = lastFeature();
    if (!feature) return false;
    feature->addComponentFeature(text);
    return true;
  }
  if (nameEquals(name, "Requirement")) {
    FeatureNode* feature = lastFeature();
    if (!feature) return false;
    readRequirement(attributes, feature->requirements());  // an empty name is passed over
    return true;
  }
  if (nameEquals(name, "MergeProject")) return startMergeProject(attributes);
  if (nameEquals(name, "InstallerVariable")) {
    // Testing version_ is enough before using variables_, because startVersion fills both and
    // endVersion resets both. An open variable refuses a second one, so variables do not nest.
    if (!version_ || variableOpen_) return false;
    variableOpen_ = variables_->startElement(name, attributes, text);
    return variableOpen_;
  }
  if (nameEquals(name, "Definition")) {
    if (!version_ || !variableOpen_) return false;
    return variables_->startElement(name, attributes, text);
  }
  if (nameEquals(name, "UserFolder")) return startUserFolder(attributes);
  if (nameEquals(name, "Installer")) return startInstaller(attributes);
  if (nameEquals(name, "EmptyInstaller")) return startEmptyInstaller(attributes);
  if (nameEquals(name, "InstallerLanguage")) return startInstallerLanguage(attributes);
  if (nameEquals(name, "BulletinStatus")) {
    // Accepted inside or outside a version; if the element is repeated, the last one counts.
    bulletin_.status = parseBulletinStatus(text);
    return true;
  }
  // An element not named above is accepted without effect, so additions to the document do not
  // make the bulletin fail.
  return true;
}

bool BulletinReader::startVersion(const XmlAttributes& attributes) {
  if (attributes.empty()) return false;
  auto version = std::make_shared<BulletinVersion>();
  bool hasVer = false;
  // "Ver" must be present and readable. "RevNum" may be missing, but one that does not parse
  // refuses the document.
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "Ver")) {
      hasVer = version->ver.parse(attribute.value);
      if (!hasVer) return false;
    } else if (nameEquals(attribute.name, "RevNum")) {
      if (!version->revNum.parse(attribute.value)) return false;
    }
  }
  if (!hasVer) return false;
  // The version joins the bulletin before its children are read, so a later refusal leaves it
  // there partly filled.
  bulletin_.versions.push_back(version);
  version_ = version;
  container_ = &version->features;
  // The reader is bound to the list of this version and has to be made anew for each one;
  // otherwise variables would land in the list of an earlier version.
  variables_.emplace(*version->variables);
  variableOpen_ = false;
  languageIds_.clear();
  return true;
}

bool BulletinReader::startFullInstaller(const XmlAttributes& attributes) {
  // Too few attributes refuse the document, whereas a zero mask further down only drops this
  // installer.
  if (!version_ || attributes.size() < 3) return false;
  FullInstaller installer;
  int32_t mask = 0;
  CString url;
  for (const XmlAttribute& attribute : attributes) {
    const CString& value = attribute.value;
    if (nameEquals(attribute.name, "prog-platform-mask")) {
      mask = parsePlatformMask(value);
    } else if (nameEquals(attribute.name, "inst-platform")) {
      installer.setInstallerPlatform(parseInstallerPlatform(value));
    } else if (nameEquals(attribute.name, "inst-type")) {
      installer.setInstallerKind(parseInstallerKind(value));
    } else if (nameEquals(attribute.name, "url")) {
      url = value;
    } else if (nameEquals(attribute.name, "size")) {
      installer.size = static_cast<uint32_t>(parseDecimal64(value));
    }
  }
  if (mask == 0) return true;  // no platform of its own: nothing to offer
  installer.setTargetPlatforms(mask);
  installer.url = resolveBulletinUrl(baseAddress_, url);
  version_->fullInstallers.push_back(installer);
  return true;
}

bool BulletinReader::startFeature(const XmlAttributes& attributes) {
  if (!version_ || !container_ || attributes.size() < 3) return false;
  auto feature = std::make_shared<FeatureNode>();
  // All checks come before the feature is appended, so a refused one is never in the list.
  if (!readFeatureAttributes(attributes, *feature)) return false;
  // Features are named by their path; the file names made of it turn each
  // "/" into "_".
  if (!isSafeBulletinText("feature name", feature->name(), true) ||
      !isSafeBulletinText("feature version", feature->version()) ||
      !isSafeBulletinText("feature digest", feature->digest())) {
    return false;
  }
  feature->setUrl(resolveBulletinUrl(baseAddress_, feature->url()));
  container_->push_back(feature);
  // Ids 7, 5 and 7 leave 5 and 7 in the set; a feature without a locale id adds nothing.
  if (feature->hasLocaleId()) languageIds_.insert(feature->localeId());
  return true;
}

bool BulletinReader::startMergeProject(const XmlAttributes& attributes) {
  // The name is taken from the first attribute alone, so "name" has to come first.
  if (!version_ || attributes.empty() || !nameEquals(attributes.front().name, "name")) return false;
  auto project = std::make_shared<MergeProject>();
  project->name = attributes.front().value;
  version_->mergeProjects.push_back(project);
  // Features that follow belong to the project until its end element. The pointer stays valid when
  // mergeProjects grows, since that vector moves shared pointers and not the projects themselves.
  container_ = &project->features;
  return true;
}

bool BulletinReader::startUserFolder(const XmlAttributes& attributes) {
  if (!version_ || attributes.size() < 3) return false;
  // A user folder becomes an ordinary installer variable with up to two defaults, one for Windows
  // and one for controllers. It goes straight into the version's list, without passing through
  // variables_ or the open flag.
  auto variable = std::make_shared<InstallerVariable>();
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "name")) {
      variable->setName(attribute.value);
    } else if (nameEquals(attribute.name, "defWindows")) {
      variable->setValue(kPlatformWindows, kUserGeneral, attribute.value);
    } else if (nameEquals(attribute.name, "defController")) {
      variable->setValue(kPlatformControllers, kUserGeneral, attribute.value);
    }
  }
  version_->variables->append(variable);
  return true;
}

bool BulletinReader::startInstaller(const XmlAttributes& attributes) {
  if (attributes.empty()) return false;
  // Only the first attribute counts.
  const XmlAttribute& first = attributes.front();
  // The expected attribute name follows shortNames_, and the other spelling is refused rather than
  // ignored.
  if (!nameEquals(first.name, shortNames_ ? "InstallerVer" : "InstallerVersion")) return false;
  core::Version version;
  if (!version.parse(first.value)) return false;
  bulletin_.installerVersion = version;
  return true;
}

bool BulletinReader::startEmptyInstaller(const XmlAttributes& attributes) {
  // Empty installers belong to the bulletin as a whole, so one inside a version is refused.
  if (version_) return false;
  auto installer = std::make_shared<EmptyInstaller>();
  bool hasRevision = false;
  for (const XmlAttribute& attribute : attributes) {
    const CString& value = attribute.value;
    if (nameEquals(attribute.name, "revision")) {
      installer->revision = static_cast<int32_t>(parseDecimal64(value));
      // A separate flag is needed because 0 is a valid revision and could not be told from a
      // missing one.
      hasRevision = true;
    } else if (nameEquals(attribute.name, "platform")) {
      installer->platform = parsePlatform(value);
    } else if (nameEquals(attribute.name, "size")) {
      installer->size = parseDecimal64(value);
    } else if (nameEquals(attribute.name, "digest")) {
      installer->digest = value;
    } else if (nameEquals(attribute.name, "timestamp")) {
      installer->timestamp = static_cast<uint32_t>(parseDecimal64(value));
    } else if (nameEquals(attribute.name, "url")) {
      installer->url = value;
    } else if (nameEquals(attribute.name, "updateMask")) {
      installer->updateMask = static_cast<int32_t>(parseDecimal64(value));
    }
  }
  if (!hasRevision || installer->platform == kPlatformUnknown) return false;
  // The digest is checked before incomplete entries are passed over, so a bad digest refuses the
  // bulletin even where the entry would have been dropped.
  if (!isSafeBulletinText("empty installer digest", installer->digest)) return false;
  if (installer->url.IsEmpty() || installer->size == 0) return true;
  // An entry without a timestamp counts as made now, at the time of reading.
  if (installer->timestamp == 0) installer->timestamp = core::currentUnixTime();
  installer->url = resolveBulletinUrl(baseAddress_, installer->url);
  bulletin_.emptyInstallers.push_back(installer);
  return true;
}

bool BulletinReader::startInstallerLanguage(const XmlAttributes& attributes) {
  if (version_ || attributes.size() < 3) return false;
  auto language = std::make_shared<InstallerLanguage>();
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "localeID")) {
      language->localeId = static_cast<int32_t>(parseDecimal64(attribute.value));
    } else if (nameEquals(attribute.name, "digest")) {
      language->digest = attribute.value;
    } else if (nameEquals(attribute.name, "url")) {
      language->url = attribute.value;
    }
  }
  if (!isSafeBulletinText("language digest", language->digest)) return false;
  // Locale id 0, which is also the value when the attribute is missing, drops the package without
  // refusing the document.
  if (language->localeId == 0) return true;
  language->url = resolveBulletinUrl(baseAddress_, language->url);
  bulletin_.languages.push_back(language);
  return true;
}

bool BulletinReader::endElement(const XmlNameRange& name) {
  if (nameEquals(name, "Version")) return endVersion();
  if (nameEquals(name, "InstallerVariable")) {
    if (!version_ || !variableOpen_) return false;
    // The flag is cleared before the result of the variable reader is known; a false from there
    // refuses the document anyway.
    variableOpen_ = false;
    return variables_->endElement(name);
  }
  if (nameEquals(name, "MergeProject")) {
    if (!version_ || !container_) return false;
    // Features after the project go to the version again, and lastFeature is once more the
    // version's last one.
    container_ = &version_->features;
  }
  return true;
}

bool BulletinReader::endVersion() {
  if (variableOpen_) return false;
  if (version_) {
    // Sorting has to wait for the end of the version, because lastFeature takes the back of the
    // list while children are still arriving. The stable sort keeps features of equal name in
    // document order; the lists of merge projects are not sorted.
    if (sortFeatures_) {
      std::stable_sort(version_->features.begin(), version_->features.end(),
                       [](const auto& a, const auto& b) { return a->name() < b->name(); });
    }
    version_->languageIds.assign(languageIds_.begin(), languageIds_.end());
  }
  // Only the reader lets go here; the bulletin keeps the version. From now on features are
  // refused, and empty installers and languages are accepted again.
  version_.reset();
  container_ = nullptr;
  variables_.reset();
  languageIds_.clear();
  return true;
}

}  // namespace

BulletinStatus parseBulletinStatus(const CString& text) {
  if (core::compareNoCase(text, u"OnlyPlatformIndependent") == 0) return kBulletinOnlyPlatformIndependent;
  if (core::compareNoCase(text, u"Rejected") == 0) return kBulletinRejected;
  if (core::compareNoCase(text, u"Outdated") == 0) return kBulletinOutdated;
  return kBulletinNormal;
}

CString resolveBulletinUrl(const CString& baseAddress, const CString& url) {
  if (url.IsEmpty() || startsWithNoCase(url, u"http://") || startsWithNoCase(url, u"https://")) return url;
  CString resolved = platform::resolveRelativePath(core::getParentFolder(baseAddress), url);
  // The path functions work on folders, while a web address needs "/" throughout.
  resolved.Replace(u'\\', u'/');
  return resolved;
}

bool BulletinVersion::findFullInstaller(int32_t installerPlatform, int32_t installerKind, int32_t targetPlatform,
                                        int& index, bool& platformMatch) const {
  index = 0;
  platformMatch = false;
  // Every required bit has to be in the candidate's mask: a required mask of 6 accepts 7 but not
  // 4.
  const int32_t required = platformMask(targetPlatform);
  int bestCode = 0;
  for (int i = 0; i < fullInstallerCount(); ++i) {
    const FullInstaller& candidate = fullInstallers[slot(i)];
    if ((candidate.targetPlatforms() & required) != required) continue;
    const bool samePlatform = candidate.installerPlatform() == installerPlatform;
    const bool sameKind = candidate.installerKind() == installerKind;
    // The scores rank platform above kind: 4 for both, 3 for platform only, 2 for kind only, 1 for
    // neither. As only a higher score replaces the best, candidates scoring 2, 3, 3 give index 1
    // with platformMatch true. A 4 cannot be beaten and ends the search.
    const int code = samePlatform ? (sameKind ? 4 : 3) : (sameKind ? 2 : 1);
    if (code > bestCode) {
      bestCode = code;
      index = i;
      if (code == 4) break;
    }
  }
  platformMatch = bestCode == 4 || bestCode == 3;
  // A score of 1 still counts as found, so callers must look at platformMatch before assuming the
  // installer platform fits.
  return bestCode != 0;
}

bool UpdateBulletin::readFromBuffer(const std::vector<uint8_t>& bytes, const CString& baseAddress, bool sortFeatures,
                                    bool shortNames) {
  // The lists are appended to and not emptied first, so each document needs a fresh bulletin.
  BulletinReader reader(*this, baseAddress, sortFeatures, shortNames);
  if (!parseXmlBuffer(bytes.data(), bytes.size(), reader)) return false;
  return !versions.empty();
}

std::shared_ptr<BulletinVersion> UpdateBulletin::latestVersion() const {
  return versions.empty() ? nullptr : versions.front();
}

std::shared_ptr<BulletinVersion> UpdateBulletin::findOlderVersionWithFullInstaller(int32_t installerPlatform,
                                                                                   int32_t installerKind,
                                                                                   int32_t targetPlatform) const {
  // Starts at 1 to pass over the current version. Any match will do, even one whose installer
  // platform differs, and the index is dropped; callers get it by calling findFullInstaller on the
  // result.
  for (std::size_t i = 1; i < versions.size(); ++i) {
    int index = 0;
    bool platformMatch = false;
    if (versions[i]->findFullInstaller(installerPlatform, installerKind, targetPlatform, index, platformMatch)) {
      return versions[i];
    }
  }
  return nullptr;
}

std::shared_ptr<EmptyInstaller> UpdateBulletin::findEmptyInstaller(int32_t platform) const {
  // With several entries for one platform, the first in the document wins.
  for (const auto& installer : emptyInstallers) {
    if (installer->platform == platform) return installer;
  }
  return nullptr;
}

CString UpdateBulletin::languageUrl(int32_t localeId) const {
  for (const auto& language : languages) {
    if (language->localeId == localeId) return language->url;
  }
  return CString();
}

}  // namespace zet::model
