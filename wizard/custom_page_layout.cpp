/*
 * Turns a page's element tree into flat control records with pixel rectangles. A call to layout
 * empties the old records and walks the tree from its root; layoutElement takes the margins off
 * the given area, adds records for the element and returns the height it used, from which a
 * container knows where its next child starts. Keys are the element's id plus a suffix, and a
 * browse button finds its edit through such a key. Units and the content rectangle are kept in
 * members, so the recursion passes on nothing but the area.
 */
#include "wizard/custom_page_layout.h"

#include <algorithm>
#include <utility>

namespace zet::wizard {
namespace {

// Heights and widths in layout units.
constexpr int32_t kStaticHeight = 10;
// Gaps apply within one element: a plain edit box takes 10 + 2 + 12 = 24 units, one with a browse
// button 24 + 2 + 16 = 42.
constexpr int32_t kEditGap = 2;
constexpr int32_t kEditHeight = 12;
constexpr int32_t kButtonGap = 2;
constexpr int32_t kButtonWidth = 44;
constexpr int32_t kButtonHeight = 16;
constexpr int32_t kRadioHeight = 14;

bool isEmpty(const os::RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

}  // namespace

CustomPageLayout::CustomPageLayout(engine::Installer& installer, std::shared_ptr<model::CustomPageRecord> page)
    : installer_(installer), page_(std::move(page)) {}

// The rectangle and units are stored even when there is no page, so the getters match the last
// call. Clearing the records ends the life of pointers that find gave out before.
bool CustomPageLayout::layout(const os::RECT& content, int32_t unitX, int32_t unitY) {
  content_ = content;
  unitX_ = unitX;
  unitY_ = unitY;
  records_.clear();
  if (!page_) return false;
  if (const auto root = page_->getRootComponent()) layoutElement(*root, content_);
  return !records_.empty();
}

const ControlRecord* CustomPageLayout::find(const CString& key) const {
  const auto found = records_.find(key);
  return found == records_.end() ? nullptr : &found->second;
}

// The result includes the margins, and is zero for an element without room or of an unknown kind,
// so that it pushes no sibling down.
CustomPageLayout::Size CustomPageLayout::layoutElement(const model::LayoutComponent& element, const os::RECT& area) {
  if (isEmpty(area)) return {};
  // Margins come from the definition as they are: the arithmetic is wide
  // enough that no value overflows, and whatever leaves no room vanishes.
  // A negative margin does not take the element out of its rectangle.
  const int64_t left = std::max<int64_t>(area.left, area.left + int64_t{element.marginLeft()} * unitX_);
  // With area.top 100 and 2 pixels a unit, a margin of 5 gives 110, while -5 gives 90 and is held
  // at 100.
  const int64_t top = std::max<int64_t>(area.top, area.top + int64_t{element.marginTop()} * unitY_);
  const int64_t right = std::min<int64_t>(area.right, area.right - int64_t{element.marginRight()} * unitX_);
  const int64_t bottom = std::min<int64_t>(area.bottom, area.bottom - int64_t{element.marginBottom()} * unitY_);
  if (right <= left || bottom <= top) return {};
  // The clamping above keeps the four edges within the area's own, so they fit into 32 bits again.
  const os::RECT inner{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                       static_cast<int32_t>(bottom)};
  // Both sides' margins in pixels, as clamped: an area from 0 to 200 with an inner part from 10 to
  // 190 gives 20.
  const int32_t marginX = static_cast<int32_t>((area.right - area.left) - (right - left));
  const int32_t marginY = static_cast<int32_t>((area.bottom - area.top) - (bottom - top));
  const CString& id = element.id();
  int32_t height = 0;
  switch (element.kind()) {
    case model::kLayoutLinear: {
      // Children stack downwards whatever the layout's direction.
      const auto& container = static_cast<const model::LayoutContainer&>(element);
      // Each child gets what the earlier ones left: from inner.top 10, after heights of 20 and 30,
      // the third starts at 60. Once the height reaches the bottom, the child's area is empty and
      // it adds no record.
      for (int i = 0; i < container.childCount(); ++i) {
        const auto child = container.childAt(i);
        if (!child) continue;
        const os::RECT childArea{inner.left, inner.top + height, inner.right, inner.bottom};
        height += layoutElement(*child, childArea).height;
      }
      break;
    }
    case model::kLayoutTextView: {
      // The casts in this switch are unchecked: kind() must agree with the element's real class.
      const auto& text = static_cast<const model::TextView&>(element);
      addRecord(id + u".static", kControlStatic, expandedText(text.text()), inner, inner.top, kStaticHeight,
                CString());
      height = kStaticHeight * unitY_;
      break;
    }
    case model::kLayoutEditBox: {
      const auto& edit = static_cast<const model::EditBox&>(element);
      const CString editKey = id + u".edit";
      addRecord(id + u".static", kControlStatic, expandedText(edit.text()), inner, inner.top, kStaticHeight,
                CString());
      // Traced with inner.top 10 and 2 pixels a unit: the edit runs from 34 to 58, the button from
      // 62 to 94, and the height comes to 84, the 42 units of a path edit.
      int32_t top = inner.top + (kStaticHeight + kEditGap) * unitY_;
      addRecord(editKey, kControlEdit, CString(), inner, top, kEditHeight, edit.variableName());
      top += kEditHeight * unitY_;
      if (edit.isPath()) {
        top += kButtonGap * unitY_;
        os::RECT right = inner;
        right.left = inner.right - kButtonWidth * unitX_;
        // The button carries the edit's key, not the variable: the variable is reached through the
        // edit's own record.
        addRecord(id + u".button", kControlBrowse, u"...", right, top, kButtonHeight, editKey);
        top += kButtonHeight * unitY_;
      }
      height = top - inner.top;
      break;
    }
    case model::kLayoutRadioButton: {
      const auto& radio = static_cast<const model::RadioButton&>(element);
      addRecord(id + u".radio", kControlRadio, expandedText(radio.text()), inner, inner.top, kRadioHeight,
                radio.variableName());
      height = kRadioHeight * unitY_;
      break;
    }
    default:
      return {};
  }
  // The width adds up to the area's full width again; the height is what the content took plus the
  // vertical margins, not the room offered.
  return {inner.right - inner.left + marginX, height + marginY};
}

void CustomPageLayout::addRecord(const CString& key, int32_t kind, const CString& text, const os::RECT& area,
                                 int32_t top, int32_t units, const CString& associatedName) {
  // A key used twice keeps one record, the later one, since all its fields are overwritten; the
  // earlier element still holds its room in the stack.
  ControlRecord& record = records_[key];
  record.kind = kind;
  record.text = text;
  record.left = area.left;
  record.top = top;
  record.right = area.right;
  record.bottom = top + units * unitY_;
  record.associatedName = associatedName;
}

CString CustomPageLayout::expandedText(const CString& text) const {
  CString expanded;
  return installer_.expandPathMacros(text, expanded) ? expanded : text;
}

}  // namespace zet::wizard
