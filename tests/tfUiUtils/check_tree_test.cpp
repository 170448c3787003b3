#include "tfUiUtils/check_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/tfUiUtils/toolkit_test_support.h"

namespace zet::ui {
namespace {

using namespace zet::os;

// The tree's owner: answers the state questions from a table (by item
// data) and records the announcements.
class Owner : public CWnd {
 public:
  std::map<LPARAM, int> answers;  // item data -> forced state
  std::vector<std::pair<int, LPARAM>> changed;
  std::vector<FeatureTreeNotify> notices;
  int noticeAnswer = 0;

 protected:
  LRESULT OnQuery(WPARAM proposed, LPARAM data) {
    auto found = answers.find(data);
    return found == answers.end() ? LRESULT(proposed) : found->second;
  }
  LRESULT OnChanged(WPARAM state, LPARAM data) {
    changed.push_back({int(state), data});
    return 0;
  }
  bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code == kFeatureTreeQuery || hdr->code == kFeatureTreeChanged) {
      notices.push_back(*reinterpret_cast<FeatureTreeNotify*>(lParam));
      *result = hdr->code == kFeatureTreeQuery ? noticeAnswer : 0;
      return true;
    }
    return CWnd::OnNotify(wParam, lParam, result);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Owner, CWnd)
ON_MESSAGE(kMsgTreeItemStateQuery, OnQuery)
ON_MESSAGE(kMsgTreeItemStateChanged, OnChanged)
END_MESSAGE_MAP()

// Features by item data; the locked ones and the fixed ones by set.
class Features : public FeatureTreeModel {
 public:
  std::set<LPARAM> unavailable, noRights, fixed;
  bool isFeatureAvailable(LPARAM f) const override { return !unavailable.count(f); }
  bool lacksRequiredRights(LPARAM f) const override { return noRights.count(f) > 0; }
  int featurePreselection(LPARAM f) const override { return fixed.count(f) ? 2 : 0; }
};

template <class Tree>
class CheckTreeTest : public ::testing::Test {
 protected:
  void makeTree(Tree& tree) {
    ASSERT_TRUE(owner_.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, nullptr, 0));
    ASSERT_TRUE(tree.Create(WC_TREEVIEW, u"", WS_CHILD | WS_VISIBLE | TVS_CHECKBOXES | TVS_HASBUTTONS | TVS_LINESATROOT,
                            RECT{0, 0, 240, 300}, &owner_, 77));
    // root 1: children 2, 3 (3 has 4, 5); root 6: child 7
    item_[1] = add(tree, u"Survey", TVI_ROOT, 1);
    item_[2] = add(tree, u"Roads", item_[1], 2);
    item_[3] = add(tree, u"Tunnels", item_[1], 3);
    item_[4] = add(tree, u"Scanning", item_[3], 4);
    item_[5] = add(tree, u"Profiles", item_[3], 5);
    item_[6] = add(tree, u"Languages", TVI_ROOT, 6);
    item_[7] = add(tree, u"English", item_[6], 7);
    for (int i = 1; i <= 7; ++i) tree.setStateImage(item_[i], kUnchecked);
    for (int i : {1, 3, 6}) tree.expand(item_[i], TVE_EXPAND);
    screen_.settle();
  }
  HTREEITEM add(Tree& tree, const char16_t* text, HTREEITEM parent, LPARAM data) {
    HTREEITEM item = tree.insertItem(text, parent);
    tree.setItemData(item, data);
    return item;
  }
  std::vector<int> states(Tree& tree) {
    std::vector<int> result;
    for (int i = 1; i <= 7; ++i) result.push_back(tree.getItemCheck(item_[i]));
    return result;
  }
  // Taps the item's check box as a user would.
  void tapCheckBox(Tree& tree, int index) {
    RECT r{};
    *reinterpret_cast<HTREEITEM*>(&r) = item_[index];
    tree.SendMessage(TVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    // The state icon lies just left of the label.
    TVHITTESTINFO hit;
    for (int x = r.left - 1; x >= 0; --x) {
      hit.pt = POINT{x, (r.top + r.bottom) / 2};
      tree.SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      if (hit.flags & TVHT_ONITEMSTATEICON) break;
    }
    ASSERT_TRUE(hit.flags & TVHT_ONITEMSTATEICON) << index;
    RECT window;
    tree.GetWindowRect(&window);
    screen_.play("tap " + std::to_string(window.left + hit.pt.x) + " " + std::to_string(window.top + hit.pt.y));
    screen_.settle();
  }

  test::HeadlessScreen screen_{240, 320};
  Owner owner_;
  HTREEITEM item_[8] = {};
};

using ZetTree = CheckTreeTest<CZetTreeCtrl>;

TEST_F(ZetTree, CheckingPropagatesDownAndUp) {
  CZetTreeCtrl tree;
  ASSERT_NO_FATAL_FAILURE(makeTree(tree));
  EXPECT_EQ(tree.SendMessage(TVM_GETIMAGELIST, TVSIL_STATE), reinterpret_cast<LRESULT>(tree.stateImages()));
  EXPECT_EQ(imageListGetImageCount(tree.stateImages()), 4);

  tree.setItemCheck(item_[1], kChecked);
  EXPECT_EQ(states(tree), (std::vector<int>{1, 1, 1, 1, 1, 2, 2}));
  tree.setItemCheck(item_[4], kUnchecked);
  EXPECT_EQ(states(tree), (std::vector<int>{3, 1, 3, 2, 1, 2, 2}));
  tree.setItemCheck(item_[5], kUnchecked);
  EXPECT_EQ(states(tree), (std::vector<int>{3, 1, 2, 2, 2, 2, 2}));
  tree.setItemCheck(item_[2], kUnchecked);
  EXPECT_EQ(states(tree), (std::vector<int>{2, 2, 2, 2, 2, 2, 2}));
  // Parents announce their changes; a change of the item itself is the caller's.
  screen_.settle();
  owner_.changed.clear();
  tree.setItemCheck(item_[7], kChecked);
  screen_.settle();
  EXPECT_EQ(owner_.changed, (std::vector<std::pair<int, LPARAM>>{{1, 6}}));
}

TEST_F(ZetTree, TheOwnerDecides) {
  CZetTreeCtrl tree;
  ASSERT_NO_FATAL_FAILURE(makeTree(tree));
  owner_.answers[5] = kUnchecked;  // "Profiles" refuses to be checked
  tree.setItemCheck(item_[1], kChecked);
  EXPECT_EQ(states(tree), (std::vector<int>{3, 1, 3, 1, 2, 2, 2}));
}

TEST_F(ZetTree, TapsAndSpaceToggleAndAnnounce) {
  CZetTreeCtrl tree;
  ASSERT_NO_FATAL_FAILURE(makeTree(tree));
  tapCheckBox(tree, 3);
  EXPECT_EQ(states(tree), (std::vector<int>{3, 2, 1, 1, 1, 2, 2}));
  ASSERT_FALSE(owner_.changed.empty());
  EXPECT_EQ(owner_.changed.back(), std::make_pair(1, LPARAM(3)));  // the item itself, last
  tapCheckBox(tree, 1);  // mixed -> checked, everything below follows
  EXPECT_EQ(states(tree), (std::vector<int>{1, 1, 1, 1, 1, 2, 2}));
  tapCheckBox(tree, 1);
  EXPECT_EQ(states(tree), (std::vector<int>{2, 2, 2, 2, 2, 2, 2}));
  // Space toggles the caret item.
  tree.SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item_[7]));
  tree.SetFocus();
  screen_.play("key SPACE");
  screen_.settle();
  EXPECT_EQ(states(tree), (std::vector<int>{2, 2, 2, 2, 2, 1, 1}));
  // With clicks suppressed a tap changes nothing of ours.
  tree.setClicksSuppressed(true);
  owner_.changed.clear();
  tapCheckBox(tree, 2);
  EXPECT_TRUE(owner_.changed.empty());
}

using FeatureTree = CheckTreeTest<CFeatureTreeCtrl>;

TEST_F(FeatureTree, LockedFeaturesStayUnchecked) {
  Features features;
  features.unavailable = {4};
  features.noRights = {7};
  CFeatureTreeCtrl tree(&features);
  ASSERT_NO_FATAL_FAILURE(makeTree(tree));
  EXPECT_TRUE(tree.isItemLocked(item_[4]));
  EXPECT_TRUE(tree.isItemLocked(item_[7]));
  EXPECT_FALSE(tree.isItemCheckable(item_[4]));

  tree.setItemCheck(item_[4], kChecked);
  EXPECT_EQ(tree.getItemCheck(item_[4]), kUnchecked);
  // A checked parent of a locked feature is only partly chosen.
  tree.setItemCheck(item_[1], kChecked);
  EXPECT_EQ(states(tree), (std::vector<int>{3, 1, 3, 2, 1, 2, 2}));
  // Tapping a locked feature leaves it unchecked; tapping a parent whose
  // locked child keeps it from being whole unchecks it.
  tapCheckBox(tree, 4);
  EXPECT_EQ(tree.getItemCheck(item_[4]), kUnchecked);
  tapCheckBox(tree, 3);  // mixed -> the control's checked -> unchecked
  EXPECT_EQ(tree.getItemCheck(item_[3]), kUnchecked);
  tapCheckBox(tree, 7);
  EXPECT_EQ(tree.getItemCheck(item_[7]), kUnchecked);
  EXPECT_EQ(tree.getItemCheck(item_[6]), kUnchecked);
}

TEST_F(FeatureTree, TheOwnerIsAskedByNotification) {
  Features features;
  features.fixed = {2};
  CFeatureTreeCtrl tree(&features);
  ASSERT_NO_FATAL_FAILURE(makeTree(tree));
  EXPECT_FALSE(tree.isItemCheckable(item_[2]));
  tree.setStateImage(item_[2], kChecked);
  owner_.notices.clear();
  tapCheckBox(tree, 2);  // a fixed feature cannot be unchecked
  EXPECT_EQ(tree.getItemCheck(item_[2]), kChecked);
  ASSERT_FALSE(owner_.notices.empty());
  const FeatureTreeNotify& first = owner_.notices.front();
  EXPECT_EQ(first.hdr.code, kFeatureTreeQuery);
  EXPECT_EQ(first.hdr.hwndFrom, tree.m_hWnd);
  EXPECT_EQ(first.hdr.idFrom, 77u);
  EXPECT_EQ(first.feature, 2);
  EXPECT_EQ(first.proposedChecked, 1);
  EXPECT_EQ(owner_.notices.back().hdr.code, kFeatureTreeChanged);
  // The owner's answer replaces the proposal.
  owner_.noticeAnswer = kUnchecked;
  tree.setItemCheck(item_[6], kChecked);
  EXPECT_EQ(tree.getItemCheck(item_[6]), kUnchecked);
}

}  // namespace
}  // namespace zet::ui

namespace zet::ui {
namespace {

// Each row restores the drawing state it saved; in a control away from its
// parent's corner the restored clip once moved by the control's offset and
// every row after the first lost its text.
TEST(CheckTreeDrawing, EveryRowShowsItsTextAwayFromTheCorner) {
  test::HeadlessScreen screen{240, 320};
  os::CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, u"host", os::WS_POPUP | os::WS_VISIBLE, os::RECT{0, 0, 240, 320}, nullptr, 0));
  const os::HWND tree = os::createWindowEx(0, os::WC_TREEVIEW, u"", os::WS_CHILD | os::WS_VISIBLE | os::TVS_CHECKBOXES,
                                           11, 172, 200, 120, host.m_hWnd, 5, nullptr);
  std::vector<os::HTREEITEM> items;
  for (int i = 0; i < 3; ++i) {
    std::u16string text = u"WWWW";
    os::TVINSERTSTRUCT insert;
    insert.hParent = os::TVI_ROOT;
    insert.hInsertAfter = os::TVI_LAST;
    insert.item.mask = os::TVIF_TEXT;
    insert.item.pszText = text.data();
    items.push_back(reinterpret_cast<os::HTREEITEM>(
        os::sendMessage(tree, os::TVM_INSERTITEMW, 0, reinterpret_cast<os::LPARAM>(&insert))));
  }
  screen.settle();
  os::HDC dc = os::getDC(tree);
  for (os::HTREEITEM item : items) {
    os::RECT label{};
    *reinterpret_cast<os::HTREEITEM*>(&label) = item;
    ASSERT_TRUE(os::sendMessage(tree, os::TVM_GETITEMRECT, 1, reinterpret_cast<os::LPARAM>(&label)));
    int ink = 0;
    for (int x = label.left; x < label.right; ++x) {
      for (int y = label.top; y < label.bottom; ++y) ink += (os::getPixel(dc, x, y) & 0xFFFFFF) < 0x808080 ? 1 : 0;
    }
    EXPECT_GT(ink, 10) << label.top;
  }
  os::releaseDC(tree, dc);
}

}  // namespace
}  // namespace zet::ui
