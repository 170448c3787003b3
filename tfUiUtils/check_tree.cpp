/*
 * A tree view whose check boxes are state images, and a derived tree for features that marks
 * locked and required items. A tap on a box or the space key posts kMsgToggleItem; toggleItem
 * corrects the state the control stepped to, carries it down through alignChildren and up through
 * updateParents, and reports the result to the owner. On the way queryItemState lets the owner
 * replace a proposed state, and the virtual lock and checkable tests hold items back. State
 * numbers serve as image indexes and as bits (checked 1, unchecked 2, mixed 3), so both uses must
 * stay in step.
 */
#include "tfUiUtils/check_tree.h"

#include <cstring>

#include "os/ui/gdi/gdi.h"
#include "tfUiUtils/control_images.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/sounds.h"
#include "tfUiUtils/theme.h"

namespace zet::ui {

using namespace os;

namespace {

constexpr UINT kSpaceKey = 32;
constexpr int kImageGrowth = 32;
constexpr int kStateImageCount = 4;

// The state image number sits in bits 12 to 15: 0x2000 gives 2, unchecked.
int stateOf(UINT itemState) { return int((itemState & TVIS_STATEIMAGEMASK) >> 12); }

}  // namespace

IMPLEMENT_DYNAMIC(CZetTreeCtrl, CWnd)

BEGIN_MESSAGE_MAP(CZetTreeCtrl, CWnd)
ON_WM_CREATE()
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT(TVN_KEYDOWN, OnKeyDown)
ZET_MSG(WM_LBUTTONUP, self->lastTap_ = POINT{int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))};
        *result = self->Default(); return true;)
ZET_MSG(kMsgToggleItem, self->toggleItem(reinterpret_cast<HTREEITEM>(lParam)); *result = 0; return true;)
END_MESSAGE_MAP()

CZetTreeCtrl::~CZetTreeCtrl() {
  // The list comes off the tree before it is destroyed, so the tree is not left with a dead
  // handle.
  if (m_hWnd && images_) SendMessage(TVM_SETIMAGELIST, TVSIL_STATE, 0);
  if (images_) imageListDestroy(images_);
}

void CZetTreeCtrl::PreSubclassWindow() {
  // A template's tree already holds items: their check boxes need the images.
  if (SendMessage(TVM_GETCOUNT) > 0) buildStateImages();
}

int CZetTreeCtrl::OnCreate(CREATESTRUCT*) {
  if (Default() == -1) return -1;
  buildStateImages();
  return 0;
}

// Queries and change reports go to the owner that was set, else to the parent.
HWND CZetTreeCtrl::ownerWindow() const { return owner_ ? owner_ : getParent(m_hWnd); }

void CZetTreeCtrl::buildStateImages() {
  if (imagesBuilt_ || !m_hWnd) return;
  // Set before the work, so a list that could not be created is not tried again at each
  // insertItem.
  imagesBuilt_ = true;
  HBITMAP mixed = loadControlImage(selectByScreenType(kTreeStateImage));
  BITMAP info{};
  // The mixed image gives the size for all four; 13 by 13 stands when it cannot be loaded or
  // measured.
  int width = 13;
  int height = 13;
  if (mixed && getObject(mixed, sizeof info, &info) > 0) {
    width = info.bmWidth;
    height = info.bmHeight;
  }
  images_ = imageListCreate(width, height, ILC_COLOR32, kStateImageCount, kImageGrowth);
  if (!images_) {
    if (mixed) deleteObject(mixed);
    return;
  }
  CDC screen;
  screen.Attach(getDC(0));
  // 0: blank, 1: checked, 2: unchecked, 3: mixed.
  HBITMAP blank = solidBitmap(width, height, getThemeColor(2));
  // The position in the list is the state number, and 0 means no check box, so a blank must come
  // first.
  imageListAdd(images_, blank, nullptr);
  for (int image : {int(kImageChecked), int(kImageNormal)}) {
    HBITMAP box = loadControlImage(selectByScreenType(kCheckBoxImages[image]));
    if (box) scaleBitmapToFit(&box, width, height, &screen);
    // A missing image is replaced by the blank, not left out, else the images after it would move
    // down and show the wrong state.
    imageListAdd(images_, box ? box : blank, nullptr);
    if (box) deleteObject(box);
  }
  imageListAdd(images_, mixed ? mixed : blank, nullptr);
  if (mixed) deleteObject(mixed);
  if (blank) deleteObject(blank);
  releaseDC(0, screen.Detach());
  SendMessage(TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(images_));
}

HTREEITEM CZetTreeCtrl::insertItem(const char16_t* text, HTREEITEM parent, HTREEITEM after) {
  // pszText needs a writable buffer, and null becomes an empty label. The copy lives until
  // SendMessage has returned.
  std::u16string copy = text ? text : u"";
  TVINSERTSTRUCT insert;
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = copy.data();
  auto item = reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  // A subclassed tree that started empty gets its images here with its first item; later calls
  // return at once.
  if (item) buildStateImages();
  return item;
}

bool CZetTreeCtrl::setItemData(HTREEITEM item, LPARAM data) {
  TVITEM tv;
  tv.mask = TVIF_HANDLE | TVIF_PARAM;
  tv.hItem = item;
  tv.lParam = data;
  return SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)) != 0;
}

LPARAM CZetTreeCtrl::getItemData(HTREEITEM item) const {
  TVITEM tv;
  tv.mask = TVIF_HANDLE | TVIF_PARAM;
  tv.hItem = item;
  // 0 is also the answer when the item cannot be read, so callers cannot tell that from stored
  // data of 0.
  return SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)) ? tv.lParam : 0;
}

HTREEITEM CZetTreeCtrl::getChildItem(HTREEITEM item) const {
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
}
HTREEITEM CZetTreeCtrl::getNextSiblingItem(HTREEITEM item) const {
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
}
HTREEITEM CZetTreeCtrl::getParentItem(HTREEITEM item) const {
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
}
bool CZetTreeCtrl::expand(HTREEITEM item, UINT code) {
  return SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)) != 0;
}

int CZetTreeCtrl::getItemCheck(HTREEITEM item) const {
  return stateOf(UINT(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK)));
}

void CZetTreeCtrl::setStateImage(HTREEITEM item, int state) {
  const int current = getItemCheck(item);
  // An item without a check box does not gain one here.
  if (current == kNoCheck || current == state) return;
  TVITEM tv;
  tv.mask = TVIF_HANDLE | TVIF_STATE;
  tv.hItem = item;
  tv.state = UINT(state) << 12;
  // Limits the change to the image bits, so selection and expansion stay as they are.
  tv.stateMask = TVIS_STATEIMAGEMASK;
  SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
}

int CZetTreeCtrl::queryItemState(HTREEITEM item, int proposed) {
  const HWND owner = ownerWindow();
  if (!owner) return proposed;
  const LRESULT answer = sendMessage(owner, kMsgTreeItemStateQuery, WPARAM(proposed), getItemData(item));
  // An answer outside 1 to 3, such as the 0 of an owner that does not handle the query, leaves the
  // proposed state standing.
  return answer >= kChecked && answer <= kMixed ? int(answer) : proposed;
}

void CZetTreeCtrl::itemStateChanged(HTREEITEM item, int state) {
  // Posted, so the owner acts after the running toggle; it receives the item's data, not its
  // handle.
  if (const HWND owner = ownerWindow()) postMessage(owner, kMsgTreeItemStateChanged, WPARAM(state), getItemData(item));
}

bool CZetTreeCtrl::isItemCheckable(HTREEITEM) { return true; }
bool CZetTreeCtrl::isItemLocked(HTREEITEM) { return false; }

void CZetTreeCtrl::setItemCheck(HTREEITEM item, int state) {
  if (isItemLocked(item)) {
    setStateImage(item, kUnchecked);
    return;
  }
  if (!isItemCheckable(item)) return;
  // Unlike toggleItem, this path plays no sound and does not report the item itself, only parents
  // that change with it.
  setStateImage(item, state);
  updateCheckStates(item);
}

void CZetTreeCtrl::OnClick(NMHDR*, LRESULT* result) {
  *result = 0;
  if (suppressClicks_) return;
  TVHITTESTINFO hit;
  // The click notification carries no position, so the point kept at button up is tested.
  hit.pt = lastTap_;
  SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  // Posted, so the control finishes its own handling of the tap, image step included, before
  // toggleItem reads the state.
  if (hit.hItem && (hit.flags & TVHT_ONITEMSTATEICON)) PostMessage(kMsgToggleItem, 0, reinterpret_cast<LPARAM>(hit.hItem));
}

void CZetTreeCtrl::OnKeyDown(NMHDR* header, LRESULT* result) {
  *result = 0;
  if (reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey != kSpaceKey) return;
  auto caret = reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (caret) PostMessage(kMsgToggleItem, 0, reinterpret_cast<LPARAM>(caret));
}

bool CZetTreeCtrl::hasLockedDescendant(HTREEITEM item) {
  for (HTREEITEM child = getChildItem(item); child; child = getNextSiblingItem(child)) {
    if (isItemLocked(child) || hasLockedDescendant(child)) return true;
  }
  return false;
}

void CZetTreeCtrl::toggleItem(HTREEITEM item) {
  // The item may have gone between the post and now.
  if (!item || busy_ || getItemCheck(item) == kNoCheck) return;
  // The messages sent below can lead back here; a nested toggle is dropped.
  busy_ = true;
  playClickSound();
  SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  // The control has already stepped the image; decide what it should be.
  int state = getItemCheck(item);
  if (isItemLocked(item)) {
    state = kUnchecked;
  } else if ((state == kUnchecked && !isItemCheckable(item)) || state == kMixed) {
    // An item that is not checkable cannot be cleared, and a tap does not itself choose mixed: a
    // box stepped from unchecked 2 to 3 becomes checked.
    state = kChecked;
  } else if (state == kChecked && hasLockedDescendant(item)) {
    // An item above a locked one settles at mixed when checked. A tap that steps it from mixed to
    // checked therefore means off; left checked, alignChildren would make it mixed again and it
    // could not be cleared.
    state = kUnchecked;
  }
  setStateImage(item, state);
  if (propagate_) updateCheckStates(item);
  // Read back, because propagation may have turned a checked item mixed.
  itemStateChanged(item, getItemCheck(item));
  busy_ = false;
}

void CZetTreeCtrl::updateCheckStates(HTREEITEM item) {
  if (!propagate_ || !item) return;
  int state = getItemCheck(item);
  // The owner is asked before the children are touched, so they follow its answer. If that is
  // mixed, they keep their states.
  const int answer = queryItemState(item, state);
  if (answer != state) {
    state = answer;
    setStateImage(item, state);
  }
  if (state != kMixed && getChildItem(item)) {
    // state is passed by reference: a locked child turns it from checked to mixed, and the
    // correction below is then skipped.
    const Outcome below = alignChildren(item, state);
    // A checked item gives way to what its children ended as: both kinds make it mixed, only
    // unchecked ones clear it.
    if (state == kChecked && (below.anyChecked || below.anyUnchecked)) {
      if (below.anyChecked && below.anyUnchecked)
        state = kMixed;
      else if (below.anyUnchecked)
        state = kUnchecked;
    }
    setStateImage(item, state);
  }
  updateParents(item);
}

// Children take the item's state, depth first; says what they ended as.
CZetTreeCtrl::Outcome CZetTreeCtrl::alignChildren(HTREEITEM item, int& state) {
  Outcome outcome;
  for (HTREEITEM child = getChildItem(item); child; child = getNextSiblingItem(child)) {
    int childState = getItemCheck(child);
    if (isItemLocked(child)) {
      setStateImage(child, kUnchecked);
      childState = kUnchecked;
      if (state == kChecked) state = kMixed;
    } else if (isItemCheckable(child)) {
      // A locked child earlier in the loop may have turned state mixed, yet its siblings should
      // still be checked: after 1 became 3, the next child is asked with 1.
      childState = queryItemState(child, state == kMixed ? kChecked : state);
      if (getChildItem(child)) {
        const Outcome grand = alignChildren(child, childState);
        if (grand.anyChecked && grand.anyUnchecked) childState = kMixed;
        outcome.anyChecked |= grand.anyChecked;
        outcome.anyUnchecked |= grand.anyUnchecked;
      }
      setStateImage(child, childState);
    }
    // Mixed counts as both, so one mixed child is enough to make a checked parent mixed. A child
    // that is not checkable keeps its state and is only counted.
    outcome.anyChecked |= childState == kChecked || childState == kMixed;
    outcome.anyUnchecked |= childState == kUnchecked || childState == kMixed;
  }
  return outcome;
}

void CZetTreeCtrl::updateParents(HTREEITEM item) {
  for (HTREEITEM parent = getParentItem(item); parent; parent = getParentItem(parent)) {
    // ORing the states combines them: 1 and 1 give checked, 2 and 2 unchecked, 1 and 2 give 3,
    // mixed.
    int combined = 0;
    for (HTREEITEM child = getChildItem(parent); child; child = getNextSiblingItem(child))
      combined |= getItemCheck(child);
    if (combined == 0) combined = kUnchecked;
    // Locked items stay unchecked whatever lies below them.
    if (isItemLocked(parent)) combined = kUnchecked;
    // Ancestors further up see only this parent's state, so when it stays the same they do too.
    if (combined == getItemCheck(parent)) return;
    setStateImage(parent, combined);
    itemStateChanged(parent, combined);
  }
}

IMPLEMENT_DYNAMIC(CFeatureTreeCtrl, CZetTreeCtrl)

BEGIN_MESSAGE_MAP(CFeatureTreeCtrl, CZetTreeCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

LRESULT CFeatureTreeCtrl::notifyOwner(UINT code, HTREEITEM item, int state) {
  const HWND owner = ownerWindow();
  if (!owner) return 0;
  FeatureTreeNotify record;
  record.hdr.hwndFrom = m_hWnd;
  record.hdr.idFrom = decltype(record.hdr.idFrom)(GetDlgCtrlID());
  record.hdr.code = code;
  record.feature = getItemData(item);
  // Mixed would look like unchecked in this flag, so both callers filter it out first.
  record.proposedChecked = state == kChecked ? 1 : 0;
  // Sent, not posted: the record lives on this stack frame and the owner's answer is the return
  // value.
  return sendMessage(owner, WM_NOTIFY, WPARAM(record.hdr.idFrom), reinterpret_cast<LPARAM>(&record));
}

int CFeatureTreeCtrl::queryItemState(HTREEITEM item, int proposed) {
  if (proposed == kMixed) return proposed;
  const LRESULT answer = notifyOwner(kFeatureTreeQuery, item, proposed);
  return answer >= kChecked && answer <= kMixed ? int(answer) : proposed;
}

void CFeatureTreeCtrl::itemStateChanged(HTREEITEM item, int state) {
  // Unlike the base class, this reports at once, while the toggle is still running.
  if (state != kMixed) notifyOwner(kFeatureTreeChanged, item, state);
}

bool CFeatureTreeCtrl::isItemLocked(HTREEITEM item) {
  // Without a model nothing is locked, and isItemCheckable then accepts every item.
  if (!model_) return false;
  const LPARAM feature = getItemData(item);
  return !model_->isFeatureAvailable(feature) || model_->lacksRequiredRights(feature);
}

bool CFeatureTreeCtrl::isItemCheckable(HTREEITEM item) {
  if (isItemLocked(item)) return false;
  return !model_ || model_->featurePreselection(getItemData(item)) != 2;
}

CFeatureTreeCtrl::~CFeatureTreeCtrl() {
  // Made at first need in paintOverItem and kept for later paints.
  if (fixedTick_) deleteObject(fixedTick_);
}

bool CFeatureTreeCtrl::isRequired(LPARAM feature) const {
  return model_ && model_->featurePreselection(feature) == 2;
}

void CFeatureTreeCtrl::OnCustomDraw(NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(header);
  *result = CDRF_DODEFAULT;
  // The control sends the item stages only when asked, so the request is made at the start of each
  // paint.
  if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
    *result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  if (draw->nmcd.dwDrawStage == CDDS_ITEMPOSTPAINT) {
    paintOverItem(*draw);
    return;
  }
  if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT || !model_) return;
  auto item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
  // Only a focused or required item needs paintOverItem, so only these ask for the stage after
  // painting.
  if ((draw->nmcd.uItemState & CDIS_FOCUS) || isRequired(draw->nmcd.lItemlParam)) *result = CDRF_NOTIFYPOSTPAINT;
  // Available, unlocked items keep the control's own colours; the rest are recoloured below.
  if (model_->isFeatureAvailable(draw->nmcd.lItemlParam) && !isItemLocked(item)) return;
  if (draw->nmcd.uItemState & CDIS_SELECTED) {
    draw->clrText = getThemeColor(12);
    draw->clrTextBk = getThemeColor(11);
  } else {
    draw->clrText = unavailableItemColour();
    draw->clrTextBk = getThemeColor(2);
  }
}

void CFeatureTreeCtrl::paintOverItem(const NMTVCUSTOMDRAW& draw) {
  auto item = reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec);
  RECT label{};
  // TVM_GETITEMRECT expects the item handle at the start of the rectangle it fills in.
  std::memcpy(&label, &item, sizeof item);
  // The 1 asks for the label's rectangle alone, not the whole row. The call fails for an item that
  // is not visible, and then nothing is drawn.
  if (!SendMessage(TVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&label))) return;
  CDC dc;
  dc.Attach(draw.nmcd.hdc);
  int width = 0, height = 0;
  // A required item that is checked gets the disabled tick painted over its normal one, at the
  // size of the state images.
  if (isRequired(draw.nmcd.lItemlParam) && getItemCheck(item) == kChecked && stateImages() &&
      imageListGetIconSize(stateImages(), &width, &height)) {
    if (!fixedTick_) {
      fixedTick_ = loadControlImage(selectByScreenType(kCheckBoxImages[kImageDisabledChecked]));
      if (fixedTick_) scaleBitmapToFit(&fixedTick_, width, height, &dc);
    }
    // The box stands just left of the label (the feature tree has no icons).
    const int top = (draw.nmcd.rc.top + draw.nmcd.rc.bottom - height) / 2;
    // With a label at 40 and a width of 13 the tick starts at 27; in a row from 20 to 38 a height
    // of 13 puts its top at 22.
    if (fixedTick_) drawBitmap(&dc, label.left - width, top, width, height, fixedTick_, false);
  }
  if (draw.nmcd.uItemState & CDIS_FOCUS) drawFocusRing(dc, label);
  // The DC belongs to the control's paint, so it is handed back before dc goes out of scope.
  dc.Detach();
}

}  // namespace zet::ui
