/*
 * Checks how window texts and menus are translated, using in-memory windows and menus behind the
 * translation's own interfaces. Each test runs with a small language file loaded and drops it
 * afterwards. A window exposes its children through first-child and next-sibling links and counts
 * the texts set on it. A menu can only be changed by deleting and inserting items at a position,
 * so replacing an item has to carry over its id, submenu and flags.
 */
#include "core/ui_translation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "core/translation_table.h"
#include "os/last_error.h"
#include "tests/core/lng_test_file.h"
#include "tests/support/test_support.h"

namespace {

using namespace zet::core;

// A window of the toolkit as far as the translation sees it.
class Window : public TranslatableWindow {
 public:
  Window(const char16_t* className, const char16_t* text, uint32_t style = 0)
      : className_(className), text_(text), style_(style) {}
  // Appends a child that this window owns. Each child is allocated separately, so the returned
  // pointer and the sibling links stay valid when the vector grows.
  Window* add(const char16_t* className, const char16_t* text, uint32_t style = 0) {
    children_.push_back(std::make_unique<Window>(className, text, style));
    // The child that was last until now links to the new one; a first child has nothing before it
    // to link.
    if (children_.size() > 1) children_[children_.size() - 2]->next_ = children_.back().get();
    return children_.back().get();
  }
  CString getClassName() const override { return className_; }
  CString getText() const override { return text_; }
  uint32_t getStyle() const override { return style_; }
  void setText(const CString& text) override {
    text_ = text;
    ++setCount;
  }
  TranslatableWindow* getFirstChild() const override { return children_.empty() ? nullptr : children_[0].get(); }
  TranslatableWindow* getNextSibling() const override { return next_; }

  // Counts calls rather than changes, so setting an identical text is still visible.
  int setCount = 0;

 private:
  CString className_;
  CString text_;
  uint32_t style_;
  std::vector<std::unique_ptr<Window>> children_;
  Window* next_ = nullptr;
};

class Menu : public TranslatableMenu {
 public:
  struct Item {
    uint32_t state;
    uint32_t id;
    // Not owned: the submenu has to outlive the menu that shows it.
    Menu* subMenu;
    CString text;
  };
  std::vector<Item> items;
  // When set, every item query fails as it would on a dead handle.
  bool destroyed = false;

  bool getItemInfo(uint32_t item, bool byPosition, ItemInfo& info) const override {
    if (destroyed) {
      zet::os::setLastError(kErrorInvalidMenuHandle);
      return false;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      // By id, entries with a submenu are passed over and submenus are not searched, so only this
      // menu's own commands can be found.
      if (byPosition ? i == item : (!items[i].subMenu && items[i].id == item)) {
        info = {items[i].state, items[i].id, items[i].subMenu, items[i].text};
        return true;
      }
    }
    // Must differ from the error of a destroyed menu: both queries return false, and an empty but
    // live menu still has to count as a valid handle.
    zet::os::setLastError(zet::os::ERROR_INVALID_PARAMETER);
    return false;
  }
  bool deleteItem(uint32_t position) override {
    if (position >= items.size()) return false;
    items.erase(items.begin() + position);
    return true;
  }
  bool insertItem(uint32_t position, uint32_t flags, uint32_t id, TranslatableMenu* subMenu,
                  const CString& text) override {
    // A position equal to the size is allowed and appends, which replacing the last item needs
    // once that item is deleted.
    if (position > items.size()) return false;
    // Only these two flags are kept as state, so a column break would be lost if such an item were
    // inserted again.
    uint32_t state = flags & (kMenuPopup | kMenuSeparator);
    items.insert(items.begin() + position, {state, id, static_cast<Menu*>(subMenu), text});
    return true;
  }
};

class UiTranslationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each key line is followed by its translation. OK maps to itself, which gives the tests a
    // text that is found but does not change.
    std::u16string text = u"[&File]\r\n[&Datei]\r\n[Open@@menu]\r\n[\u00D6ffnen]\r\n[OK]\r\n[OK]\r\n"
                          u"[Cancel]\r\n[Abbrechen]\r\n[Name]\r\n[Name:]\r\n[Settings]\r\n[Einstellungen]\r\n";
    ASSERT_TRUE(loadLanguageFile(zet::test::writeLngFile(device_, "de.lng", text), 0));
  }
  void TearDown() override { unloadLanguageFile(); }

  zet::test::TempDevice device_;
};

TEST_F(UiTranslationTest, WindowAndItsDirectChildren) {
  Window dialog(u"Dialog", u"Settings");
  Window* ok = dialog.add(u"BUTTON", u"Cancel");
  Window* emptyButton = dialog.add(u"button", u"");
  Window* edit = dialog.add(u"Edit", u"Cancel");
  Window* label = dialog.add(u"static", u"Name");
  // These two share class and text with the label above, so only the style can keep them
  // untranslated. The first also carries high bits around its low value.
  Window* picture = dialog.add(u"Static", u"Name", 0x50000000 | 0xE);
  Window* icon = dialog.add(u"static", u"Name", 0x3);
  Window* group = dialog.add(u"CustomPanel", u"OK");
  Window* grandchild = group->add(u"static", u"Cancel");

  // Seven matches the direct children, including those left as they were; the dialog itself and
  // the grandchild are not in it.
  EXPECT_EQ(translateWindow(&dialog), 7);
  EXPECT_EQ(dialog.getText(), u"Einstellungen");
  EXPECT_EQ(ok->getText(), u"Abbrechen");
  EXPECT_EQ(emptyButton->setCount, 0);
  EXPECT_EQ(edit->getText(), u"Cancel");
  EXPECT_EQ(label->getText(), u"Name:");
  EXPECT_EQ(picture->getText(), u"Name");
  EXPECT_EQ(icon->getText(), u"Name");
  EXPECT_EQ(group->setCount, 1);  // children are set even when unchanged
  EXPECT_EQ(grandchild->getText(), u"Cancel");

  // Found in the dictionary but identical, so this window gets no call, unlike the child panel
  // with the same text.
  Window same(u"Dialog", u"OK");
  EXPECT_EQ(translateControlText(&same), 0);
  EXPECT_EQ(same.setCount, 0);  // the window itself only when its text changes
  EXPECT_EQ(translateWindow(nullptr), -1);
  EXPECT_EQ(translateControlText(nullptr), -1);
  EXPECT_FALSE(isTranslatableControl(nullptr));
}

TEST_F(UiTranslationTest, MenusAndSubMenus) {
  Menu file;
  file.items = {{0, 101, nullptr, u"Open@@menu"}, {kMenuSeparator, 0, nullptr, u"Cancel"}, {0, 102, nullptr, u""}};
  Menu sub;
  sub.items = {{0, 201, nullptr, u"Cancel"}};
  Menu bar;
  bar.items = {{kMenuPopup, 0, &file, u"&File"}, {kMenuPopup, 0, &sub, u"OK"}, {kMenuBreak, 301, nullptr, u"Cancel"},
               {0, 302, nullptr, u"Settings"}};

  EXPECT_EQ(translateMenu(&bar), 0);
  ASSERT_EQ(bar.items.size(), 4u);
  EXPECT_EQ(bar.items[0].text, u"&Datei");
  EXPECT_EQ(bar.items[0].subMenu, &file);
  // Without the popup flag the rewritten item would no longer be marked as opening its submenu.
  EXPECT_EQ(bar.items[0].state & kMenuPopup, kMenuPopup);
  EXPECT_EQ(file.items[0].text, u"\u00D6ffnen");
  EXPECT_EQ(file.items[0].id, 101u);
  EXPECT_EQ(file.items[1].text, u"Cancel");  // separator
  EXPECT_EQ(sub.items[0].text, u"Abbrechen");
  EXPECT_EQ(bar.items[2].text, u"Cancel");   // column break
  EXPECT_EQ(bar.items[3].text, u"Einstellungen");
  EXPECT_EQ(bar.items[3].id, 302u);

  EXPECT_EQ(getMenuItemCount(&bar), 4);
  // An item that opens a submenu has no command id to report, hence -1 rather than the stored 0.
  EXPECT_EQ(getMenuItemId(&bar, 0), -1);
  EXPECT_EQ(getMenuItemId(&bar, 3), 302);
  EXPECT_EQ(getMenuItemState(&bar, 2, kMenuByPosition), kMenuBreak);
  // A missing item reads as 0, the same as an ordinary item without flags.
  EXPECT_EQ(getMenuItemState(&bar, 9, kMenuByPosition), 0u);
  CString text;
  // The item is looked up by id here, and the result is the text length: "Einstellungen" has 13
  // characters.
  EXPECT_EQ(getMenuItemText(&bar, 302, text, 0), 13);
  // The item is named by id but keeps its place, so the new one is again at index 3.
  EXPECT_TRUE(replaceMenuItem(&bar, 302, 0, 303, nullptr, u"Quit"));
  EXPECT_EQ(bar.items[3].id, 303u);
  EXPECT_FALSE(replaceMenuItem(&bar, 999, 0, 1, nullptr, u"x"));

  Menu empty;
  EXPECT_TRUE(isMenuHandle(&empty));
  EXPECT_EQ(getMenuItemCount(&empty), 0);
  empty.destroyed = true;
  EXPECT_FALSE(isMenuHandle(&empty));
  EXPECT_EQ(getMenuItemCount(&empty), -1);
  EXPECT_EQ(zet::os::getLastError(), zet::os::ERROR_INVALID_HANDLE);
  EXPECT_EQ(translateMenu(nullptr), 0);
}

}  // namespace
