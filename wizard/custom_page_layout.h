// The layout model of a custom page: the definition's element tree turned
// into positioned control records, keyed by the element's id and the kind
// of control, which the page's dialog creates its controls from.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/installer.h"
#include "model/custom_page.h"
#include "os/cstring.h"
#include "os/ui/types.h"

namespace zet::wizard {

enum ControlKind : int32_t {
  kControlNone = 0,
  kControlStatic = 1,
  kControlEdit = 2,
  kControlBrowse = 3,
  kControlRadio = 4,
};

struct ControlRecord {
  int32_t kind = kControlNone;
  CString text;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  // An edit's or radio's installer variable; a browse button's edit key.
  CString associatedName;
};

class CustomPageLayout {
 public:
  CustomPageLayout(engine::Installer& installer, std::shared_ptr<model::CustomPageRecord> page);

  // Lays the page out anew in the content rectangle, with the pixels of one
  // layout unit across and down; true when it produced records.
  bool layout(const os::RECT& content, int32_t unitX, int32_t unitY);

  // Ordered by key, which is the order the controls are created in.
  const std::map<CString, ControlRecord>& records() const { return records_; }
  // Null when no record has the key.
  const ControlRecord* find(const CString& key) const;
  const os::RECT& contentRect() const { return content_; }
  int32_t unitX() const { return unitX_; }
  int32_t unitY() const { return unitY_; }

 private:
  struct Size {
    int32_t width = 0;
    int32_t height = 0;
  };

  Size layoutElement(const model::LayoutComponent& element, const os::RECT& area);
  // A record spanning the area's width from `top`, `units` layout units high.
  void addRecord(const CString& key, int32_t kind, const CString& text, const os::RECT& area, int32_t top,
                 int32_t units, const CString& associatedName);
  // The text with its path macros expanded, or as it is when they cannot be.
  CString expandedText(const CString& text) const;

  engine::Installer& installer_;
  std::shared_ptr<model::CustomPageRecord> page_;
  os::RECT content_;
  int32_t unitX_ = 1;
  int32_t unitY_ = 1;
  std::map<CString, ControlRecord> records_;
};

}  // namespace zet::wizard
