/*
 * Builds a catalog of records from folder names, then fills those records from an XML list and a
 * script. addFolder must run first, since neither parseRedistInfo nor setCheckScript creates a
 * record. The catalog, last_ and the reader's current_ share the same objects, so what the reader
 * sets is visible through all of them.
 */
#include "model/redist_info.h"

#include "core/format_text.h"
#include "model/platform_id.h"
#include "model/xml_reader.h"

namespace zet::model {
namespace {

constexpr std::size_t kMinRedistributableAttributes = 2;

// "Redistributable" entries fill the catalog's records; "Dependency" and
// "Supersede" count only inside one.
class RedistInfoReader : public XmlHandler {
 public:
  explicit RedistInfoReader(RedistCatalog& catalog) : catalog_(catalog) {}

  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString& text) override {
    if (nameEquals(name, "Redistributable")) return startRedistributable(attributes);
    if (nameEquals(name, "Dependency")) {
      if (!current_) return false;
      current_->addDependency(text);
    } else if (nameEquals(name, "Supersede")) {
      if (!current_) return false;
      current_->addSupersede(text);
    }
    return true;
  }

  bool endElement(const XmlNameRange& name) override {
    if (!nameEquals(name, "Redistributable")) return true;
    if (!current_) return false;
    const bool named = !current_->name().IsEmpty();
    // Closing the record makes a later "Dependency" or "Supersede" outside an entry fail. The name
    // is checked before this, while the record is still held.
    current_.reset();
    return named;
  }

 private:
  bool startRedistributable(const XmlAttributes& attributes) {
    if (attributes.size() < kMinRedistributableAttributes) return false;
    CString name;
    CString fullName;
    CString shortName;
    bool webInstaller = false;
    int32_t platforms = 0;
    for (const XmlAttribute& attribute : attributes) {
      const CString& value = attribute.value;
      if (nameEquals(attribute.name, "Name")) {
        name = value;
      } else if (nameEquals(attribute.name, "FullName")) {
        fullName = value;
      } else if (nameEquals(attribute.name, "ShortName")) {
        shortName = value;
      } else if (nameEquals(attribute.name, "IsWebInstaller")) {
        // Any value but "No", in whatever case, means a web installer; a missing attribute means
        // it is not one.
        webInstaller = core::compareNoCase(value, u"No") != 0;
      } else if (nameEquals(attribute.name, "TargetPlatforms")) {
        platforms = parsePlatformMask(value);
      }
    }
    if (name.IsEmpty()) return false;
    // Only the folders make records: an entry without one is refused, and
    // leaves no empty record behind.
    const auto found = catalog_.find(name);
    if (found == catalog_.end() || !found->second) return false;
    current_ = found->second;
    // All five fields are overwritten, so an attribute absent from this entry resets its field to
    // empty, false or 0.
    current_->setName(name);
    current_->setPrompt(fullName);
    current_->setShortName(shortName);
    current_->setWebInstaller(webInstaller);
    current_->setPlatforms(platforms);
    return true;
  }

  RedistCatalog& catalog_;
  std::shared_ptr<Redistributable> current_;
};

}  // namespace

void RedistInfo::addFolder(const CString& name) {
  if (!redistributablesSeen_) {
    // The marker folder itself returns without a record. For "Docs", "Redistributables", "Runtime"
    // only "Runtime" gets one.
    redistributablesSeen_ = name == u"Redistributables";
    return;
  }
  last_ = std::make_shared<Redistributable>();
  catalog_[name] = last_;
}

bool RedistInfo::parseRedistInfo(const std::vector<uint8_t>& bytes) {
  RedistInfoReader reader(catalog_);
  return parseXmlBuffer(bytes.data(), bytes.size(), reader);
}

// The script goes to the folder added most recently, so call this before the next addFolder.
bool RedistInfo::setCheckScript(const CString& script) {
  if (!last_) return false;
  last_->setCheckScript(script);
  return true;
}

}  // namespace zet::model
