/*
 * Writes installer variables as XML and reads them back one element at a time. For each element
 * the caller may first ask skipsText, then calls startElement and later endElement. A start opens
 * a variable, definitions add values to it, and its end hands it to the target list. When known
 * variables are given, digests let long values be recognised without their text, and the end of
 * the variable decides between sharing the known object and copying values from it.
 */
#include "model/installer_variable_xml.h"

#include <algorithm>
#include <utility>

#include "core/checksum.h"
#include "model/platform_id.h"

namespace zet::model {
namespace {

const char16_t* kCurrentUser = u"current";

// Shorter values are simply read again: a digest would cost more than it saves.
constexpr int kDigestedLength = 1 << 16;

struct ValueKey {
  int32_t platform;
  int32_t user;
};

void writeDefinition(XmlWriter& writer, const InstallerVariable& variable, ValueKey key, bool digests) {
  const CString& value = variable.exactValue(key.platform, key.user);
  // An empty value leaves no element, so after reading it cannot be told from one that was never
  // set.
  if (value.IsEmpty()) return;
  writer.openElement("Definition");
  writer.attribute("platform", platformName(key.platform, false));
  if (key.user == kUserCurrentOnly) writer.attribute("user", kCurrentUser);
  // The limit is 1 << 16 = 65536: a value of that length gets a digest, one of 65535 does not.
  if (digests && value.GetLength() >= kDigestedLength) writer.attribute("sha1", installerValueDigest(value));
  writer.text(value);
  writer.closeElement("Definition");
}

// The key of a "Definition"; false without a known platform.
bool readValueKey(const XmlAttributes& attributes, InstallerVariable::Key& key) {
  key = {kPlatformUnknown, kUserGeneral};
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "platform")) {
      key.first = parsePlatform(attribute.value);
    } else if (nameEquals(attribute.name, "user")) {
      key.second = attribute.value == kCurrentUser ? kUserCurrentOnly : kUserGeneral;
    }
  }
  return key.first != kPlatformUnknown;
}

const XmlAttribute* findDigest(const XmlAttributes& attributes) {
  const auto found = std::find_if(attributes.begin(), attributes.end(),
                                  [](const XmlAttribute& attribute) { return nameEquals(attribute.name, "sha1"); });
  return found == attributes.end() ? nullptr : &*found;
}

}  // namespace

// Splitting each unit into low and high byte by hand fixes the byte order on any machine: U+0041
// becomes 41 00. A text of 10000 units is hashed in pieces of 4096, 4096 and 1808, so the buffer
// stays at 8192 bytes.
CString installerValueDigest(const CString& value) {
  core::Sha1Context context;
  core::sha1Init(context);
  // The text in UTF-16LE, a piece at a time.
  constexpr std::size_t kPiece = 4096;
  uint8_t bytes[2 * kPiece];
  const std::u16string_view text = value.view();
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    const std::size_t count = std::min(kPiece, text.size() - at);
    for (std::size_t i = 0; i < count; ++i) {
      bytes[2 * i] = static_cast<uint8_t>(text[at + i] & 0xFF);
      bytes[2 * i + 1] = static_cast<uint8_t>(text[at + i] >> 8);
    }
    core::sha1Update(context, 2 * count, bytes);
  }
  return core::sha1DigestText(context, core::kSha1DigestSize);
}

void writeInstallerVariables(XmlWriter& writer, const InstallerVariableList& variables, bool digests) {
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
      writeDefinition(writer, variable, {platform, kUserGeneral}, digests);
    }
    for (const ValueKey& key : kGroupKeys) writeDefinition(writer, variable, key, digests);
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
    // Tested before open_ is set, so a refused variable leaves the reader without an open one.
    if (variable->name().IsEmpty()) return false;
    open_ = variable;
    openKnown_ = known_ ? known_->find(variable->name()) : nullptr;
    // matched_ and differs_ describe the open variable alone; left over from the previous one they
    // would spoil the comparison in endElement.
    matched_.clear();
    differs_ = false;
    return true;
  }
  if (nameEquals(name, "Definition")) {
    if (!open_ || attributes.empty()) return false;
    InstallerVariable::Key key;
    if (!readValueKey(attributes, key)) return false;
    // skipsText set the flag for this element and it is used up here. The text is empty then, so
    // the key is noted for endElement and no value is stored.
    if (skipping_) {
      skipping_ = false;
      matched_.push_back(key);
    } else {
      // A digest here means the value was not recognised; if the document leaves such texts out,
      // an empty value would be stored in its place.
      if (textsLeftOut_ && findDigest(attributes)) return false;
      differs_ = differs_ || openKnown_ != nullptr;
      open_->setValue(key.first, key.second, std::move(text));
    }
  }
  return true;
}

bool InstallerVariableReader::skipsText(const XmlNameRange& name, const XmlAttributes& attributes) {
  // Cleared first, so each early return below lets the text be read.
  skipping_ = false;
  if (!openKnown_ || !nameEquals(name, "Definition")) return false;
  InstallerVariable::Key key;
  if (!readValueKey(attributes, key)) return false;
  const XmlAttribute* digest = findDigest(attributes);
  if (!digest) return false;
  const CString& value = openKnown_->exactValue(key.first, key.second);
  skipping_ = !value.IsEmpty() && installerValueDigest(value) == digest->value;
  return skipping_;
}

bool InstallerVariableReader::endElement(const XmlNameRange& name) {
  if (!nameEquals(name, "InstallerVariable")) return true;
  if (!open_) return false;
  // Take a known variable with three values. Three matches make the known object itself the
  // result. Two matches and one value read as text set differs_, so the two are copied. Two
  // matches alone fail on 3 against 2 and are copied too, without the third. One value lacking a
  // digest is thus enough to keep a variable from being shared.
  if (openKnown_ && !matched_.empty()) {
    // The known object stands for the variable only when it holds exactly
    // the values read; otherwise the skipped values are copied from it.
    if (!differs_ && openKnown_->isPersistent() == open_->isPersistent() &&
        openKnown_->name() == open_->name() && openKnown_->values().size() == matched_.size()) {
      open_ = openKnown_;
    } else {
      for (const auto& [platform, user] : matched_) {
        open_->setValue(platform, user, openKnown_->exactValue(platform, user));
      }
    }
  }
  target_.append(open_);
  // An empty open_ is what lets the next variable start.
  open_.reset();
  openKnown_.reset();
  return true;
}

}  // namespace zet::model
