/*
 * Keeps a custom page as a tree, with layouts holding texts, edit boxes, radio buttons and further
 * layouts, and turns it into XML and back. Writing walks the tree recursively from the page's
 * root. Reading is driven by element events: a start tag builds a component from its attributes, a
 * stack holds the layouts still open, and the innermost one takes each new control. A layout joins
 * its parent, or becomes the page's root, only at its end tag. Deep copying and reading add
 * children through the same check of their ids.
 */
#include "model/custom_page.h"

#include <algorithm>
#include <string>

#include "core/format_text.h"
#include "core/log.h"
#include "os/wide_text.h"

namespace zet::model {
namespace {

bool equalsNoCase(const CString& text, const char16_t* word) { return core::compareNoCase(text, word) == 0; }

const XmlAttribute* findAttribute(const XmlAttributes& attributes, const char* name) {
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, name)) return &attribute;
  }
  return nullptr;
}

CString attributeText(const XmlAttributes& attributes, const char* name) {
  const XmlAttribute* attribute = findAttribute(attributes, name);
  return attribute ? attribute->value : CString();
}

int32_t attributeNumber(const XmlAttributes& attributes, const char* name, int32_t absent) {
  const XmlAttribute* attribute = findAttribute(attributes, name);
  return attribute ? os::parseLong(attribute->value) : absent;
}

// Any value but "yes", ignoring case, counts as no, even where a missing attribute means yes:
// IsVertical="1" gives a horizontal layout.
bool attributeYes(const XmlAttributes& attributes, const char* name, bool absent) {
  const XmlAttribute* attribute = findAttribute(attributes, name);
  return attribute ? equalsNoCase(attribute->value, u"yes") : absent;
}

// Goes through uint32_t, so a negative margin is written as its 32-bit pattern: -1 becomes
// "4294967295".
void writeUnsigned(XmlWriter& writer, const char* name, int32_t value) {
  writer.attributeNarrow(name, std::to_string(static_cast<uint32_t>(value)).c_str());
}

const char* yesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

void LayoutComponent::setMargins(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  marginTop_ = top;
  marginLeft_ = left;
  marginBottom_ = bottom;
  marginRight_ = right;
}

// Writes attributes only, the Id among them, so it has to come after openElement and before any
// child element or closeElement.
void LayoutComponent::writeMargins(XmlWriter& writer) const {
  writer.attribute("Id", id_);
  writeUnsigned(writer, "MarginTop", marginTop_);
  writeUnsigned(writer, "MarginLeft", marginLeft_);
  writeUnsigned(writer, "MarginBottom", marginBottom_);
  writeUnsigned(writer, "MarginRight", marginRight_);
}

void LayoutComponent::readMargins(const XmlAttributes& attributes) {
  id_ = attributeText(attributes, "Id");
  setMargins(attributeNumber(attributes, "MarginTop", 0), attributeNumber(attributes, "MarginLeft", 0),
             attributeNumber(attributes, "MarginBottom", 0), attributeNumber(attributes, "MarginRight", 0));
}

// The id is copied too, so a copy cannot join the container that still holds its original:
// addChild refuses the second id.
void LayoutComponent::copyComponentTo(LayoutComponent& copy) const {
  copy.id_ = id_;
  copy.setMargins(marginTop_, marginLeft_, marginBottom_, marginRight_);
}

std::shared_ptr<LayoutComponent> TextView::clone(bool) const {
  auto copy = std::make_shared<TextView>();
  copyComponentTo(*copy);
  copy->text_ = text_;
  return copy;
}

bool TextView::readXml(const XmlAttributes& attributes) {
  readMargins(attributes);
  text_ = attributeText(attributes, "Text");
  return true;
}

std::shared_ptr<LayoutComponent> EditBox::clone(bool) const {
  auto copy = std::make_shared<EditBox>();
  copyComponentTo(*copy);
  copy->setVariableName(variableName());
  copy->text_ = text_;
  copy->isPath_ = isPath_;
  return copy;
}

// An empty or missing Variable fails the read. By then the id and margins are already replaced,
// while the text and the variable's name keep their old values, because they are assigned after
// the check.
bool VariableComponent::readVariableAndText(const XmlAttributes& attributes, CString& text) {
  readMargins(attributes);
  const CString variable = attributeText(attributes, "Variable");
  if (variable.IsEmpty()) return false;
  text = attributeText(attributes, "Text");
  variableName_ = variable;
  return true;
}

bool EditBox::readXml(const XmlAttributes& attributes) {
  if (!readVariableAndText(attributes, text_)) return false;
  isPath_ = attributeYes(attributes, "IsAPath", false);
  return true;
}

std::shared_ptr<LayoutComponent> RadioButton::clone(bool) const {
  auto copy = std::make_shared<RadioButton>();
  copyComponentTo(*copy);
  copy->setVariableName(variableName());
  copy->text_ = text_;
  return copy;
}

bool RadioButton::readXml(const XmlAttributes& attributes) { return readVariableAndText(attributes, text_); }

// Ids are compared with the direct children only and without regard to case: beside "Name" a
// second "NAME" is refused, but one inside a nested layout is not noticed. An empty id is refused,
// so a nested layout needs one as much as a control does.
bool LayoutContainer::addChild(const std::shared_ptr<LayoutComponent>& component) {
  if (!component || component->id().IsEmpty() || findChildById(component->id())) return false;
  children_.push_back(component);
  return true;
}

bool LayoutContainer::removeChild(const std::shared_ptr<LayoutComponent>& component) {
  const auto found = std::find(children_.begin(), children_.end(), component);
  if (found == children_.end()) return false;
  children_.erase(found);
  return true;
}

std::shared_ptr<LayoutComponent> LayoutContainer::findChildById(const CString& id) const {
  for (const auto& child : children_) {
    if (equalsNoCase(child->id(), id)) return child;
  }
  return nullptr;
}

// Without deep the copy has the id, margins and direction but no children. With it every level is
// cloned, and each cloned child passes addChild's id check again, whose result is not looked at.
std::shared_ptr<LayoutComponent> LinearLayout::clone(bool deep) const {
  auto copy = std::make_shared<LinearLayout>();
  copyComponentTo(*copy);
  copy->vertical_ = vertical_;
  if (deep) {
    for (int i = 0; i < childCount(); ++i) copy->addChild(childAt(i)->clone(true));
  }
  return copy;
}

bool LinearLayout::readXml(const XmlAttributes& attributes) {
  readMargins(attributes);
  vertical_ = attributeYes(attributes, "IsVertical", true);
  return true;
}

// The casts rely on kind(): a component whose kind does not match its class would make them
// undefined behaviour. A new kind needs a case here and a branch in startElement, since the
// default writes nothing.
void writeLayoutComponent(XmlWriter& writer, const LayoutComponent& component) {
  switch (component.kind()) {
    case kLayoutTextView: {
      const auto& view = static_cast<const TextView&>(component);
      writer.openElement("TextView");
      view.writeMargins(writer);
      writer.attribute("Text", view.text());
      writer.closeElement("TextView");
      return;
    }
    case kLayoutEditBox: {
      const auto& edit = static_cast<const EditBox&>(component);
      writer.openElement("EditBox");
      edit.writeMargins(writer);
      writer.attribute("Text", edit.text());
      writer.attribute("Variable", edit.variableName());
      writer.attributeNarrow("IsAPath", yesNo(edit.isPath()));
      writer.closeElement("EditBox");
      return;
    }
    case kLayoutRadioButton: {
      const auto& radio = static_cast<const RadioButton&>(component);
      writer.openElement("RadioButton");
      radio.writeMargins(writer);
      writer.attribute("Text", radio.text());
      writer.attribute("Variable", radio.variableName());
      writer.closeElement("RadioButton");
      return;
    }
    case kLayoutLinear: {
      const auto& layout = static_cast<const LinearLayout&>(component);
      writer.openElement("LinearLayout");
      layout.writeMargins(writer);
      writer.attributeNarrow("IsVertical", yesNo(layout.isVertical()));
      writer.openElement("Components");
      for (int i = 0; i < layout.childCount(); ++i) writeLayoutComponent(writer, *layout.childAt(i));
      writer.closeElement("Components");
      writer.closeElement("LinearLayout");
      return;
    }
    default:
      return;
  }
}

void CustomPageRecord::writeXml(XmlWriter& writer) const {
  writer.openElement("CustomPage");
  writer.attribute("Name", name_);
  writer.attribute("Title", title_);
  writer.attribute("TargetPlatMask", platformMaskText(targetPlatforms_));
  writer.attributeNarrow("SupportedModes", std::to_string(supportedModes_).c_str());
  writer.attribute("OnActivationScript", activationScript_);
  writer.attribute("OnBackScript", backScript_);
  writer.attribute("OnNextScript", nextScript_);
  if (root_) writeLayoutComponent(writer, *root_);
  writer.closeElement("CustomPage");
}

// The name is checked before anything is assigned, so a refused read leaves the record as it was.
bool CustomPageRecord::readXml(const XmlAttributes& attributes) {
  const CString name = attributeText(attributes, "Name");
  if (name.IsEmpty()) return false;
  name_ = name;
  title_ = attributeText(attributes, "Title");
  activationScript_ = attributeText(attributes, "OnActivationScript");
  nextScript_ = attributeText(attributes, "OnNextScript");
  backScript_ = attributeText(attributes, "OnBackScript");
  const XmlAttribute* mask = findAttribute(attributes, "TargetPlatMask");
  targetPlatforms_ = mask ? parsePlatformMask(mask->value) : kAllPlatformsMask;
  supportedModes_ = attributeNumber(attributes, "SupportedModes", kAllModes);
  return true;
}

// The stack must not be empty, as back() on an empty vector is undefined; startElement and
// endElement check that first.
bool CustomPageReader::addToOpenLayout(const std::shared_ptr<LayoutComponent>& component) {
  return openLayouts_.back()->addChild(component);
}

// A page shows texts, edit boxes and radio buttons; an author who put
// anything else in a layout finds in the log what the page left out.
void CustomPageReader::logLeftOut(const XmlNameRange& name, const XmlAttributes& attributes) const {
  CString element;
  // Widening through unsigned char keeps a byte such as 0xE9 at 0x00E9; where char is signed, a
  // direct cast would give 0xFFE9.
  for (const char c : name.view()) element += static_cast<char16_t>(static_cast<unsigned char>(c));
  core::logWide(u"Custom page \"%s\": the element %s \"%s\" is not shown, the page has no such control",
                page_->name(), element, attributeText(attributes, "Id"));
}

bool CustomPageReader::startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString&) {
  if (nameEquals(name, "LinearLayout")) {
    if (page_ == nullptr) return false;
    auto layout = std::make_shared<LinearLayout>();
    layout->readXml(attributes);
    // Not yet given to its parent: a nested layout without an id, or with one already taken there,
    // is therefore refused only at its end tag.
    openLayouts_.push_back(layout);
    return true;
  }
  std::shared_ptr<LayoutComponent> component;
  bool read = false;
  if (nameEquals(name, "TextView")) {
    auto view = std::make_shared<TextView>();
    read = view->readXml(attributes);
    component = view;
  } else if (nameEquals(name, "EditBox")) {
    auto edit = std::make_shared<EditBox>();
    read = edit->readXml(attributes);
    component = edit;
  } else if (nameEquals(name, "RadioButton")) {
    auto radio = std::make_shared<RadioButton>();
    read = radio->readXml(attributes);
    component = radio;
  } else {
    // An unknown element is passed over but its content is not: a TextView inside it still joins
    // the open layout.
    if (page_ && !openLayouts_.empty() && !nameEquals(name, "Components")) logLeftOut(name, attributes);
    return true;
  }
  if (openLayouts_.empty()) return false;
  return read && addToOpenLayout(component);
}

bool CustomPageReader::endElement(const XmlNameRange& name) {
  if (!nameEquals(name, "LinearLayout")) return true;
  if (openLayouts_.empty() || page_ == nullptr) return false;
  // This copy of the pointer keeps the layout alive after the pop. With B inside A, the end of B
  // leaves A on the stack and adds B to it; the end of A empties the stack, so A becomes the root
  // and may do without an id.
  const auto layout = openLayouts_.back();
  openLayouts_.pop_back();
  if (openLayouts_.empty()) {
    page_->setRootComponent(layout);
    return true;
  }
  return addToOpenLayout(layout);
}

}  // namespace zet::model
