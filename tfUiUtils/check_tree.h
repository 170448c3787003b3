// The toolkit's tree with a three-state check image on each item, kept
// consistent between parents and children, the owner asked before and told
// after each change; and the feature tree of the feature-selection page,
// which takes its answers from the page.
#pragma once

#include "os/ui/controls/treeview.h"
#include "os/ui/gdi/image_list.h"
#include "os/ui/classlib/wnd.h"

namespace zet::ui {

// Item check states: the state-image index (bits 12-15 of the item state).
enum CheckState : int { kNoCheck = 0, kChecked = 1, kUnchecked = 2, kMixed = 3 };

// Posted to the owner after an item changed: wParam the state, lParam the
// item data. Sent to ask: wParam the proposed state, lParam the item data;
// an answer of 1, 2 or 3 replaces the proposal.
constexpr os::UINT kMsgTreeItemStateChanged = 41569;
constexpr os::UINT kMsgTreeItemStateQuery = 41570;
// The tree's own request to decide a toggled item (lParam the item).
constexpr os::UINT kMsgToggleItem = os::WM_USER + 1;

class CZetTreeCtrl : public os::CWnd {
  DECLARE_DYNAMIC(CZetTreeCtrl)

 public:
  CZetTreeCtrl() = default;
  ~CZetTreeCtrl() override;

  void PreSubclassWindow() override;

  // The owner asked and told about changes; null: the parent.
  void setOwnerWindow(os::HWND owner) { owner_ = owner; }
  void setPropagation(bool on) { propagate_ = on; }
  void setClicksSuppressed(bool on) { suppressClicks_ = on; }

  // A text item (the state images are made with the first one).
  os::HTREEITEM insertItem(const char16_t* text, os::HTREEITEM parent = os::TVI_ROOT,
                           os::HTREEITEM after = os::TVI_LAST);
  bool setItemData(os::HTREEITEM item, os::LPARAM data);
  os::LPARAM getItemData(os::HTREEITEM item) const;
  os::HTREEITEM getChildItem(os::HTREEITEM item) const;
  os::HTREEITEM getNextSiblingItem(os::HTREEITEM item) const;
  os::HTREEITEM getParentItem(os::HTREEITEM item) const;
  bool expand(os::HTREEITEM item, os::UINT code);

  int getItemCheck(os::HTREEITEM item) const;
  // Sets the state image only when it differs and the item has one.
  void setStateImage(os::HTREEITEM item, int state);
  // A locked item becomes unchecked and nothing else changes; a checkable
  // one takes the state and its children and parents follow.
  void setItemCheck(os::HTREEITEM item, int state);
  // Brings children and parents of the item in line with its state.
  void updateCheckStates(os::HTREEITEM item);
  // Decides a toggled item (the tap or space the control has just applied).
  void toggleItem(os::HTREEITEM item);

  os::HIMAGELIST stateImages() const { return images_; }

  // Asked before a change: the state to take instead of the proposal.
  virtual int queryItemState(os::HTREEITEM item, int proposed);
  virtual void itemStateChanged(os::HTREEITEM item, int state);
  virtual bool isItemCheckable(os::HTREEITEM item);
  virtual bool isItemLocked(os::HTREEITEM item);

 protected:
  int OnCreate(os::CREATESTRUCT* create);
  void OnClick(os::NMHDR* header, os::LRESULT* result);
  void OnKeyDown(os::NMHDR* header, os::LRESULT* result);
  DECLARE_MESSAGE_MAP()

  os::HWND ownerWindow() const;

 private:
  struct Outcome {
    bool anyChecked = false;
    bool anyUnchecked = false;
  };
  void buildStateImages();
  Outcome alignChildren(os::HTREEITEM item, int& state);
  void updateParents(os::HTREEITEM item);
  bool hasLockedDescendant(os::HTREEITEM item);

  os::HWND owner_ = 0;
  // Where the last tap was lifted, to tell a tap on the check box.
  os::POINT lastTap_{-1, -1};
  os::HIMAGELIST images_ = nullptr;
  bool busy_ = false;
  bool suppressClicks_ = false;
  bool propagate_ = true;
  bool imagesBuilt_ = false;
};

// What the feature tree asks of the feature-selection page about a feature
// (the item data).
class FeatureTreeModel {
 public:
  virtual bool isFeatureAvailable(os::LPARAM feature) const = 0;
  // Needs administrative rights the current user lacks.
  virtual bool lacksRequiredRights(os::LPARAM feature) const = 0;
  // The feature's preselection value; 2 cannot be changed by the user.
  virtual int featurePreselection(os::LPARAM feature) const = 0;

 protected:
  ~FeatureTreeModel() = default;
};

// The record of the feature tree's notifications to its owner.
struct FeatureTreeNotify {
  os::NMHDR hdr;
  os::LPARAM feature = 0;
  int proposedChecked = 0;  // 1 when the proposed state is checked
};
constexpr os::UINT kFeatureTreeQuery = 300;
constexpr os::UINT kFeatureTreeChanged = 301;

class CFeatureTreeCtrl : public CZetTreeCtrl {
  DECLARE_DYNAMIC(CFeatureTreeCtrl)

 public:
  explicit CFeatureTreeCtrl(const FeatureTreeModel* model) : model_(model) {}
  ~CFeatureTreeCtrl() override;

  int queryItemState(os::HTREEITEM item, int proposed) override;
  void itemStateChanged(os::HTREEITEM item, int state) override;
  bool isItemCheckable(os::HTREEITEM item) override;
  bool isItemLocked(os::HTREEITEM item) override;

 protected:
  void OnCustomDraw(os::NMHDR* header, os::LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  os::LRESULT notifyOwner(os::UINT code, os::HTREEITEM item, int state);
  bool isRequired(os::LPARAM feature) const;
  // What goes over a drawn item: a required feature's box greyed (it is
  // ticked and stays so), and the focus ring round the focused item.
  void paintOverItem(const os::NMTVCUSTOMDRAW& draw);
  const FeatureTreeModel* model_;
  os::HBITMAP fixedTick_ = nullptr;  // the greyed tick, at the state images' size
};

}  // namespace zet::ui
