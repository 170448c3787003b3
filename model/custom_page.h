// Custom wizard pages that the definition describes: the page record with
// its scripts, modes and platforms, and the layout tree of linear layouts,
// labels, edit boxes and radio buttons the wizard builds its controls from.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/platform_id.h"
#include "model/xml_reader.h"
#include "model/xml_writer.h"
#include "os/cstring.h"

namespace zet::model {

enum LayoutKind : int32_t {
  kLayoutLinear = 0,
  kLayoutTextView = 1,
  kLayoutEditBox = 2,
  kLayoutRadioButton = 3,
};

class LayoutComponent {
 public:
  virtual ~LayoutComponent() = default;
  // Leaves ignore the deep flag.
  virtual std::shared_ptr<LayoutComponent> clone(bool deep) const = 0;
  virtual int32_t kind() const = 0;

  const CString& id() const { return id_; }
  void setId(const CString& id) { id_ = id; }
  int32_t marginTop() const { return marginTop_; }
  int32_t marginLeft() const { return marginLeft_; }
  int32_t marginBottom() const { return marginBottom_; }
  int32_t marginRight() const { return marginRight_; }
  void setMargins(int32_t top, int32_t left, int32_t bottom, int32_t right);

  // "Id" and the four margins, written first in every component element.
  void writeMargins(XmlWriter& writer) const;
  void readMargins(const XmlAttributes& attributes);

 protected:
  void copyComponentTo(LayoutComponent& copy) const;

 private:
  CString id_;
  int32_t marginTop_ = 0;
  int32_t marginLeft_ = 0;
  int32_t marginBottom_ = 0;
  int32_t marginRight_ = 0;
};

class TextView : public LayoutComponent {
 public:
  std::shared_ptr<LayoutComponent> clone(bool deep) const override;
  int32_t kind() const override { return kLayoutTextView; }

  const CString& text() const { return text_; }
  void setText(const CString& text) { text_ = text; }
  // Always succeeds.
  bool readXml(const XmlAttributes& attributes);

 private:
  CString text_;
};

// A component that takes input into an installer variable.
class VariableComponent : public LayoutComponent {
 public:
  const CString& variableName() const { return variableName_; }
  void setVariableName(const CString& name) { variableName_ = name; }

 protected:
  // The margins, then "Variable" and "Text"; false, with neither of the
  // last two assigned, without a variable.
  bool readVariableAndText(const XmlAttributes& attributes, CString& text);

 private:
  CString variableName_;
};

class EditBox : public VariableComponent {
 public:
  std::shared_ptr<LayoutComponent> clone(bool deep) const override;
  int32_t kind() const override { return kLayoutEditBox; }

  const CString& text() const { return text_; }
  void setText(const CString& text) { text_ = text; }
  // A path gets a browse button.
  bool isPath() const { return isPath_; }
  void setPath(bool isPath) { isPath_ = isPath; }
  // False, with nothing assigned, without a "Variable".
  bool readXml(const XmlAttributes& attributes);

 private:
  CString text_;
  bool isPath_ = false;
};

class RadioButton : public VariableComponent {
 public:
  std::shared_ptr<LayoutComponent> clone(bool deep) const override;
  int32_t kind() const override { return kLayoutRadioButton; }

  const CString& text() const { return text_; }
  void setText(const CString& text) { text_ = text; }
  // False, with nothing assigned, without a "Variable".
  bool readXml(const XmlAttributes& attributes);

 private:
  CString text_;
};

// Holds children whose ids are non-empty and unique ignoring case.
class LayoutContainer : public LayoutComponent {
 public:
  virtual int childCount() const { return static_cast<int>(children_.size()); }
  // i must be below the count.
  virtual std::shared_ptr<LayoutComponent> childAt(int index) const { return children_.at(static_cast<std::size_t>(index)); }
  // False for an empty id or one a child already has.
  virtual bool addChild(const std::shared_ptr<LayoutComponent>& component);
  // True when that very object was a child and has been erased.
  virtual bool removeChild(const std::shared_ptr<LayoutComponent>& component);
  // Direct children only, ignoring case; empty when none.
  virtual std::shared_ptr<LayoutComponent> findChildById(const CString& id) const;
  virtual void clearChildren() { children_.clear(); }

 private:
  std::vector<std::shared_ptr<LayoutComponent>> children_;
};

class LinearLayout : public LayoutContainer {
 public:
  std::shared_ptr<LayoutComponent> clone(bool deep) const override;
  int32_t kind() const override { return kLayoutLinear; }

  bool isVertical() const { return vertical_; }
  void setVertical(bool vertical) { vertical_ = vertical; }
  // Always succeeds.
  bool readXml(const XmlAttributes& attributes);

 private:
  bool vertical_ = true;
};

// The element of a component by its kind, children included; nothing for
// an unknown kind.
void writeLayoutComponent(XmlWriter& writer, const LayoutComponent& component);

class CustomPageRecord : public std::enable_shared_from_this<CustomPageRecord> {
 public:
  // What a page read from the definition gets when it names no modes.
  static constexpr int32_t kAllModes = 255;

  const CString& name() const { return name_; }
  void setName(const CString& name) { name_ = name; }
  const CString& title() const { return title_; }
  void setTitle(const CString& title) { title_ = title; }
  int32_t supportedModes() const { return supportedModes_; }
  void setSupportedModes(int32_t modes) { supportedModes_ = modes; }
  int32_t targetPlatforms() const { return targetPlatforms_; }
  void setTargetPlatforms(int32_t mask) { targetPlatforms_ = mask; }
  const CString& activationScript() const { return activationScript_; }
  void setActivationScript(const CString& script) { activationScript_ = script; }
  const CString& nextScript() const { return nextScript_; }
  void setNextScript(const CString& script) { nextScript_ = script; }
  const CString& backScript() const { return backScript_; }
  void setBackScript(const CString& script) { backScript_ = script; }
  std::shared_ptr<LinearLayout> getRootComponent() const { return root_; }
  void setRootComponent(const std::shared_ptr<LinearLayout>& root) { root_ = root; }

  // The mode bit is among the supported modes.
  bool supportsMode(int32_t mode) const { return (supportedModes_ & mode) != 0; }
  bool supportsPlatform(int32_t platform) const { return platformInMask(targetPlatforms_, platform); }

  // "CustomPage" with its attributes and its layout.
  void writeXml(XmlWriter& writer) const;
  // The page attributes; false, with nothing assigned, without a "Name".
  bool readXml(const XmlAttributes& attributes);

 private:
  CString name_;
  CString title_;
  int32_t supportedModes_ = 1;
  // The default is the id of every platform read as a mask, as the
  // definition tools have always stored it.
  int32_t targetPlatforms_ = kPlatformAll;
  std::shared_ptr<LinearLayout> root_;
  CString activationScript_;
  CString nextScript_;
  CString backScript_;
};

// Builds a page's layout from the elements inside its "CustomPage": leaves
// are attached when they start, a layout when it ends.
class CustomPageReader : public XmlHandler {
 public:
  // Without a page every layout element fails.
  explicit CustomPageReader(CustomPageRecord* page) : page_(page) {}

  // The page the next layout goes into; layouts still open are dropped.
  void setPage(CustomPageRecord* page) {
    page_ = page;
    openLayouts_.clear();
  }
  CustomPageRecord* page() const { return page_; }

  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString& text) override;
  bool endElement(const XmlNameRange& name) override;

 private:
  bool addToOpenLayout(const std::shared_ptr<LayoutComponent>& component);
  void logLeftOut(const XmlNameRange& name, const XmlAttributes& attributes) const;

  CustomPageRecord* page_;
  std::vector<std::shared_ptr<LinearLayout>> openLayouts_;
};

}  // namespace zet::model
