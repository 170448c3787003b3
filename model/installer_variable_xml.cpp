#include "model/installer_variable_xml.h"

#include <utility>

#include "model/platform_id.h"

namespace zet::model {
namespace {

const char16_t* kCurrentUser = u"current";

struct ValueKey {
  int32_t platform;
  int32_t user;
};

void writeDefinition(XmlWriter& writer, const InstallerVariable& variable, ValueKey key) {
  const CString& value = variable.exactValue(key.platform, key.user);
  if (value.IsEmpty()) return;
  writer.openElement("Definition");
  writer.attribute("platform", platformName(key.platform, false));
  if (key.user == kUserCurrentOnly) writer.attribute("user", kCurrentUser);
  writer.text(value);
  writer.closeElement("Definition");
}

}  // namespace

void writeInstallerVariables(XmlWriter& writer, const InstallerVariableList& variables) {
  static constexpr ValueKey kGroupKeys[] = {{kPlatformControllers, kUserGeneral},
                                            {kPlatformWindows, kUserGeneral},
                                            {kPlatformWindows, kUserCurrentOnly},
                                            {kPlatformAll, kUserGeneral}};
  writer.openElement("InstallerVariables");
  for (int i = 0; i < variables.count(); ++i) {
    const InstallerVariable& variable = *variables.at(i);
    writer.openElement("InstallerVariable");
    writer.attribute("name", variable.name());
    writer.attributeNarrow("persistent", variable.isPersistent() ? "yes" : "no");
    for (int32_t platform = 0; platform < kConcretePlatformCount; ++platform) {
      writeDefinition(writer, variable, {platform, kUserGeneral});
    }
    for (const ValueKey& key : kGroupKeys) writeDefinition(writer, variable, key);
    writer.closeElement("InstallerVariable");
  }
  writer.closeElement("InstallerVariables");
}

bool InstallerVariableReader::isOwnElement(const XmlNameRange& name) {
  return nameEquals(name, "InstallerVariable") || nameEquals(name, "Definition");
}

bool InstallerVariableReader::startElement(const XmlNameRange& name, const XmlAttributes& attributes,
                                           CString text) {
  if (nameEquals(name, "InstallerVariable")) {
    if (open_ || attributes.empty()) return false;
    auto variable = std::make_shared<InstallerVariable>();
    for (const XmlAttribute& attribute : attributes) {
      if (nameEquals(attribute.name, "name")) {
        variable->setName(attribute.value);
      } else if (nameEquals(attribute.name, "persistent")) {
        variable->setPersistent(attribute.value == u"yes");
      }
    }
    if (variable->name().IsEmpty()) return false;
    open_ = variable;
    return true;
  }
  if (nameEquals(name, "Definition")) {
    if (!open_ || attributes.empty()) return false;
    int32_t platform = kPlatformUnknown;
    int32_t user = kUserGeneral;
    for (const XmlAttribute& attribute : attributes) {
      if (nameEquals(attribute.name, "platform")) {
        platform = parsePlatform(attribute.value);
      } else if (nameEquals(attribute.name, "user")) {
        user = attribute.value == kCurrentUser ? kUserCurrentOnly : kUserGeneral;
      }
    }
    if (platform == kPlatformUnknown) return false;
    open_->setValue(platform, user, std::move(text));
  }
  return true;
}

bool InstallerVariableReader::endElement(const XmlNameRange& name) {
  if (!nameEquals(name, "InstallerVariable")) return true;
  if (!open_) return false;
  target_.append(open_);
  open_.reset();
  return true;
}

}  // namespace zet::model
