/*
 * Feeds a small German language file to the translation table and checks that a dialog, a menu and
 * its sub-menu show the texts from it. The fixture writes the file to a temporary device, loads it
 * before a test and unloads it after, because the loaded table lives outside the fixture. One test
 * goes through dialog creation, one calls translateMenu on a menu built by hand, and the last,
 * without the fixture, covers null handles.
 */
#include "tfUiUtils/translatable_window.h"

#include <gtest/gtest.h>

#include "core/translation_table.h"
#include "os/ui/controls/menu.h"
#include "os/ui/core/window_tree.h"
#include "tests/core/lng_test_file.h"
#include "tests/tfUiUtils/toolkit_test_support.h"
#include "tfUiUtils/dlg_base.h"

namespace zet::ui {
namespace {

class TranslateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Bracketed lines come in pairs, a source text and then its translation. "Field tools" has a
    // pair so that the check on the edit means something: without it the text would stay as it is
    // in any case.
    const std::u16string text =
        u"[Install options]\r\n[Installationsoptionen]\r\n[Name:]\r\n[Name (de):]\r\n"
        u"[Create a shortcut]\r\n[Verkn\u00FCpfung anlegen]\r\n[Field tools]\r\n[Feldwerkzeuge]\r\n"
        u"[Open@@menu]\r\n[\u00D6ffnen]\r\n[More]\r\n[Mehr]\r\n[Close]\r\n[Schlie\u00DFen]\r\n";
    ASSERT_TRUE(core::loadLanguageFile(zet::test::writeLngFile(device_, "de.lng", text), 0));
  }
  void TearDown() override { core::unloadLanguageFile(); }

  zet::test::TempDevice device_;
};

TEST_F(TranslateTest, EveryDialogIsTranslatedAsItOpens) {
  test::HeadlessScreen screen(240, 320);
  CDlgBase dialog(makeDialogIdRecord(29800, 29801, 29802, 29803));
  dialog.disableMenuSoftKey();
  ASSERT_TRUE(dialog.Create(dialog.currentDialogId()));
  EXPECT_EQ(os::windowText(dialog.m_hWnd), u"Installationsoptionen");
  EXPECT_EQ(os::windowText(os::getDlgItem(dialog.m_hWnd, 1002)), u"Name (de):");
  EXPECT_EQ(os::windowText(os::getDlgItem(dialog.m_hWnd, 1004)), u"Verkn\u00FCpfung anlegen");
  EXPECT_EQ(os::windowText(os::getDlgItem(dialog.m_hWnd, 1003)), u"Field tools") << "an edit holds the user's text";
}

TEST_F(TranslateTest, MenusKeepTheirSubMenusAndStates) {
  os::HMENU menu = os::createPopupMenu();
  os::HMENU more = os::createPopupMenu();
  os::appendMenu(more, os::MF_STRING, 12, u"Close");
  os::appendMenu(menu, os::MF_STRING | os::MF_CHECKED, 11, u"Open@@menu");
  os::appendMenu(menu, os::MF_SEPARATOR, 0, nullptr);
  os::appendMenu(menu, os::MF_POPUP, reinterpret_cast<uintptr_t>(more), u"More");
  os::appendMenu(menu, os::MF_STRING | os::MF_GRAYED, 13, u"Untranslated");

  // A null menu gives 0 as well, so this result alone does not prove that a text changed; the
  // checks below do.
  EXPECT_EQ(translateMenu(menu), 0);
  ASSERT_EQ(os::getMenuItemCount(menu), 4);
  // Looks items up by position, so the separator counts: it takes position 1 and the sub-menu is
  // at 2.
  auto text = [](os::HMENU m, int position) {
    char16_t buffer[64] = {};
    os::MENUITEMINFO info;
    info.fMask = os::MIIM_TYPE;
    info.dwTypeData = buffer;
    info.cch = 64;
    os::getMenuItemInfo(m, static_cast<os::UINT>(position), true, &info);
    return std::u16string(buffer);
  };
  EXPECT_EQ(text(menu, 0), u"\u00D6ffnen");
  EXPECT_EQ(os::getMenuItemID(menu, 0), 11u);
  // checkMenuItem gives back the state from before the call, so a checked result means the item
  // was checked already.
  EXPECT_EQ(os::checkMenuItem(menu, 11, os::MF_CHECKED), static_cast<os::DWORD>(os::MF_CHECKED))
      << "the check survives the replacement";
  EXPECT_EQ(text(menu, 2), u"Mehr");
  EXPECT_EQ(os::getSubMenu(menu, 2), more) << "the same sub-menu, still alive";
  EXPECT_EQ(text(more, 0), u"Schlie\u00DFen");
  EXPECT_EQ(text(menu, 3), u"Untranslated");
  os::destroyMenu(menu);
}

TEST(Translate, NoWindowNoMenu) {
  EXPECT_EQ(translateWindow(os::HWND{0}), -1);
  EXPECT_EQ(translateMenu(nullptr), 0);
}

}  // namespace
}  // namespace zet::ui
