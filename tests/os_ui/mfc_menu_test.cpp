// The class library's menu and image-list objects: owner-drawn items of a
// tracked popup measured and drawn by the menu object that holds them (a
// sub-menu's by its own object), and an image list owned by its object.
#include <gtest/gtest.h>

#include <vector>

#include "os/ui/classlib/menu.h"
#include "os/ui/present/input.h"
#include "tests/os_ui/common_controls_test_support.h"
#include "tests/os_ui/gdi_test_canvas.h"

namespace zet::os {
namespace {

using test::CommonControlScreen;
using test::duringModal;
using test::press;

// Items 20 pixels high, recording the calls the object gets.
class OwnerDrawnMenu : public CMenu {
 public:
  std::vector<UINT> measured;
  std::vector<UINT> drawn;
  // Filled together with drawn, so equal indexes belong to the same call.
  std::vector<uintptr_t> drawnData;

  void MeasureItem(MEASUREITEMSTRUCT* item) override {
    EXPECT_EQ(item->CtlType, ODT_MENU);
    measured.push_back(item->itemID);
    item->itemWidth = 90;
    item->itemHeight = 20;
  }
  void DrawItem(DRAWITEMSTRUCT* item) override {
    EXPECT_EQ(item->CtlType, ODT_MENU);
    // A draw call must reach the object that holds the item's own menu, so a sub-menu's item
    // arriving at the parent object would fail here.
    EXPECT_EQ(reinterpret_cast<HMENU>(item->hwndItem), m_hMenu);
    drawn.push_back(item->itemID);
    drawnData.push_back(item->itemData);
  }
};

// Used where only presence matters, since an item may be drawn again whenever the highlight moves.
bool contains(const std::vector<UINT>& ids, UINT id) {
  for (UINT x : ids) {
    if (x == id) return true;
  }
  return false;
}

TEST(ClassLibraryMenu, OwnerDrawnItemsReachTheMenuObjectsWhileTracked) {
  CommonControlScreen screen;
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, nullptr, 0));

  OwnerDrawnMenu menu;
  OwnerDrawnMenu sub;
  ASSERT_TRUE(menu.CreatePopupMenu());
  ASSERT_TRUE(sub.CreatePopupMenu());
  // The object already holds a menu, so a second one is refused and the first stays in use below.
  EXPECT_FALSE(menu.CreatePopupMenu()) << "one menu per object";
  ASSERT_TRUE(menu.AppendMenu(MF_OWNERDRAW, 200, reinterpret_cast<const char16_t*>(7)));
  ASSERT_TRUE(menu.AppendMenu(MF_OWNERDRAW | MF_GRAYED, 201, reinterpret_cast<const char16_t*>(8)));
  ASSERT_TRUE(sub.AppendMenu(MF_OWNERDRAW, 301, reinterpret_cast<const char16_t*>(9)));
  // The parent menu now owns the sub-menu's handle, while the sub object still refers to it and
  // gets its items' calls.
  ASSERT_TRUE(menu.AppendMenu(MF_POPUP, reinterpret_cast<uintptr_t>(sub.m_hMenu), u"More"));
  EXPECT_EQ(menu.GetMenuItemCount(), 3);
  // The handle is mapped back to the very object that created it, not to a temporary one.
  EXPECT_EQ(menu.GetSubMenu(2), &sub);
  EXPECT_EQ(CMenu::FromHandle(menu.m_hMenu), &menu);

  // Up wraps to the sub-menu's item, Right opens it, Return chooses its item.
  const intptr_t chosen = [&] {
    intptr_t result = -1;
    // Opening with Right highlights the first item, so Return chooses 301 at once.
    duringModal({[] { press(VK_UP); }, [] { press(VK_RIGHT); }, [] { press(VK_RETURN); }},
                [&] { result = menu.TrackPopupMenuEx(TPM_RETURNCMD, 20, 40, &owner); });
    return result;
  }();
  EXPECT_EQ(chosen, 301);
  EXPECT_TRUE(contains(menu.measured, 200));
  EXPECT_TRUE(contains(menu.measured, 201));
  EXPECT_FALSE(contains(menu.measured, 301));
  EXPECT_TRUE(contains(menu.drawn, 200));
  EXPECT_TRUE(contains(menu.drawn, 201));
  EXPECT_EQ(sub.measured, std::vector<UINT>{301});
  EXPECT_TRUE(contains(sub.drawn, 301));
  EXPECT_FALSE(contains(sub.drawn, 200));
  // Data and id differ by 193 in both owner-drawn items: 200 - 193 = 7 and 201 - 193 = 8.
  for (size_t i = 0; i < menu.drawn.size(); ++i) EXPECT_EQ(menu.drawnData[i], menu.drawn[i] - 193u);

  // The sub-menu goes with its parent: its object lets go of it first.
  EXPECT_EQ(sub.Detach(), getSubMenu(menu.m_hMenu, 2));
  EXPECT_EQ(CMenu::FromHandlePermanent(sub.m_hMenu), nullptr);
  // Kept in a local, because the checks after DestroyMenu need the old handle.
  const HMENU handle = menu.m_hMenu;
  EXPECT_TRUE(menu.DestroyMenu());
  EXPECT_FALSE(isMenu(handle));
  EXPECT_EQ(CMenu::FromHandlePermanent(handle), nullptr);
}

TEST(ClassLibraryMenu, ItemEditingThroughTheObject) {
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 101, u"Open");
  menu.AppendMenu(MF_STRING, 103, u"Delete");
  // Inserted before command 103, so 102 lands at position 1, between the other two.
  ASSERT_TRUE(menu.InsertMenu(103, MF_BYCOMMAND | MF_STRING, 102, u"Rename"));
  EXPECT_EQ(menu.GetMenuItemID(1), 102u);
  // Both calls return the state before the change, here unchecked and then enabled.
  EXPECT_EQ(menu.CheckMenuItem(102, MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(menu.EnableMenuItem(101, MF_GRAYED), MF_ENABLED);
  char16_t text[16] = {};
  MENUITEMINFO info;
  info.fMask = MIIM_STATE | MIIM_TYPE;
  info.dwTypeData = text;
  info.cch = 16;
  ASSERT_TRUE(menu.GetMenuItemInfo(1, &info, true));
  EXPECT_EQ(std::u16string(text), u"Rename");
  EXPECT_TRUE(info.fState & MFS_CHECKED);
  // Position 0 is 101. With 103 then deleted by command, only 102 is left.
  EXPECT_TRUE(menu.RemoveMenu(0, MF_BYPOSITION));
  EXPECT_TRUE(menu.DeleteMenu(103, MF_BYCOMMAND));
  EXPECT_EQ(menu.GetMenuItemCount(), 1);

  // Attach takes a menu only once; a temporary object never destroys its menu.
  HMENU other = createPopupMenu();
  CMenu* temporary = CMenu::FromHandle(other);
  EXPECT_EQ(CMenu::FromHandlePermanent(other), nullptr);
  // This frees the temporary object, so the pointer above must not be followed from here on. The
  // menu itself stays.
  CMenu::DeleteTempMap();
  EXPECT_TRUE(isMenu(other));
  CMenu second;
  // The handle already belongs to the first object, and two owners of one menu are refused.
  EXPECT_FALSE(second.Attach(menu.m_hMenu));
  EXPECT_TRUE(second.Attach(other));
  (void)temporary;
}

TEST(ClassLibraryImageList, OwnsItsListAndDrawsThroughIt) {
  CImageList images;
  ASSERT_TRUE(images.Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 4));
  EXPECT_FALSE(images.Create(4, 4, ILC_COLOR32, 2, 4));
  // Twelve pixels give room for three 4-pixel cells, and the last one is never drawn on, to show
  // that drawing stays within its image.
  zet::test::Canvas canvas(12, 4, RGB(0, 255, 0));
  CBitmap strip;
  ASSERT_TRUE(strip.CreateCompatibleBitmap(canvas.dc(), 8, 4));
  {
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    HGDIOBJ old = selectObject(memory.m_hDC, strip);
    CBrush red(RGB(255, 0, 0));
    fillRect(memory.m_hDC, RECT{0, 0, 8, 4}, red);
    // Only this pixel, the top left of the first image, has the key colour.
    setPixel(memory.m_hDC, 0, 0, RGB(255, 0, 255));
    // The strip has to leave the memory DC before the image list reads it, as a GDI bitmap can be
    // selected into only one DC at a time.
    selectObject(memory.m_hDC, old);
  }
  // Returns the index of the first image added. A strip 8 pixels wide holds two images of 4.
  EXPECT_EQ(images.Add(&strip, RGB(255, 0, 255)), 0);
  EXPECT_EQ(images.GetImageCount(), 2);

  CDC target;
  ASSERT_TRUE(target.Attach(canvas.dc()));
  EXPECT_TRUE(images.Draw(&target, 1, POINT{4, 0}, ILD_TRANSPARENT));
  EXPECT_TRUE(images.Draw(&target, 0, POINT{0, 0}, ILD_TRANSPARENT));
  // The DC belongs to the canvas, so the object gives it back before it goes out of scope.
  target.Detach();
  EXPECT_EQ(canvas.at(0, 0), RGB(0, 255, 0)) << "the key colour is transparent";
  EXPECT_EQ(canvas.at(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(canvas.at(4, 0), RGB(255, 0, 0));
  EXPECT_EQ(canvas.at(8, 0), RGB(0, 255, 0));

  // Returns the colour set before, and a new list has none.
  EXPECT_EQ(images.SetBkColor(RGB(0, 0, 0)), CLR_NONE);
  EXPECT_TRUE(images.Remove(0));
  EXPECT_EQ(images.GetImageCount(), 1);
  // Detach hands the list over without destroying it, so the next object finds the one remaining
  // image.
  HIMAGELIST handle = images.Detach();
  EXPECT_EQ(images.GetSafeHandle(), nullptr);
  CImageList other;
  EXPECT_TRUE(other.Attach(handle));
  EXPECT_EQ(other.GetImageCount(), 1);
}

}  // namespace
}  // namespace zet::os
