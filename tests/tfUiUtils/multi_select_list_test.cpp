/*
 * Checks the multi-select list on two levels: first its decisions as plain functions run over
 * tables of cases, then a real list view in report style on a headless screen. The fixture's
 * make() builds a parent window and a list of four rows and two columns, and the tests drive that
 * list with method calls, window messages and played input. Each row's item data is its insertion
 * index, which is how the sorter finds a row's texts again after rows have moved.
 */
#include "tfUiUtils/multi_select_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_traits.h"
#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/present/input.h"
#include "tests/tfUiUtils/toolkit_test_support.h"

namespace zet::ui {
namespace {

TEST(MultiSelectList, SortDirections) {
  // Last direction of each column, 0 for ascending and 1 for descending. Toggling column 1 while
  // column 0 is sorted gives directions[1], which is 1, without flipping it; toggling column 0
  // again flips its 0 to 1.
  const std::vector<int> directions = {0, 1, 0};
  const struct {
    int mode, column, sortColumn, expected;
  } cases[] = {
      {kSortAscending, 1, 0, 0},  {kSortDescending, 0, -1, 1},
      {kSortToggle, 0, 0, 1},     // the same column flips
      {kSortToggle, 1, 0, 1},     // another column takes its last direction
      {kSortToggle, 1, -1, 0},    // no sort before: ascending
      {kSortStored, 1, 0, 1},     {kSortStored, 2, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sortDirectionFor(c.mode, c.column, c.sortColumn, directions), c.expected)
        << "mode " << c.mode << " column " << c.column << " sorted by " << c.sortColumn;
  }
}

// The margin around the visible rows grows with the page: 150 rows on both sides for 8 rows per
// page, but 200 for 40, so top 1000 gives 1000 - 200 = 800 and 1000 + 40 + 200 = 1240. An empty
// list gives last = -1, so a loop from first to last runs zero times.
TEST(MultiSelectList, RowsMeasuredAroundTheVisibleOnes) {
  const struct {
    int count, top, perPage, first, last;
  } cases[] = {
      {1000, 400, 8, 250, 558},  // top - 150 .. top + 158
      {1000, 20, 8, 0, 178},     // clamped at the start
      {1000, 990, 8, 840, 999},  // and at the end
      {300, 100, 8, 0, 299},     // short lists are measured whole
      {5000, 1000, 40, 800, 1240},
      {0, 0, 8, 0, -1},
  };
  for (const auto& c : cases) {
    const RowRange r = rowsToMeasure(c.count, c.top, c.perPage);
    EXPECT_EQ(r.first, c.first) << c.count << " rows, top " << c.top;
    EXPECT_EQ(r.last, c.last) << c.count << " rows, top " << c.top;
  }
}

// Spare or missing width goes to one column unless a scaling flag spreads it. Shrinking three
// columns of 100 to 240 takes the 60 from column 1, leaving 40. Scaling them to 200 gives 100 *
// 200 / 300 = 66 rounded down, and the last column takes what is left, 200 - 132 = 68.
TEST(MultiSelectList, WidthsFitTheClient) {
  const struct {
    std::vector<int> widths;
    int client;
    uint32_t flags;
    int grow, shrink;
    std::vector<int> expected;
    int total;
  } cases[] = {
      {{50, 50, 50}, 200, 0, -1, -1, {50, 50, 50}, 150},                        // no fitting asked
      {{50, 50, 50}, 200, kAutoShrink, -1, -1, {50, 50, 50}, 150},              // growing not allowed
      {{50, 50, 50}, 200, kAutoGrow, -1, -1, {50, 50, 100}, 200},               // the last column grows
      {{50, 50, 50}, 200, kAutoGrow, 0, -1, {100, 50, 50}, 200},                // the grow column
      {{100, 100, 100}, 240, kAutoShrink, -1, 1, {100, 40, 100}, 240},          // the shrink column
      {{100, 50, 50}, 400, kAutoGrow | kAutoScaleGrowing, -1, -1, {200, 100, 100}, 400},
      {{100, 100, 100}, 200, kAutoShrink | kAutoScaleShrinking, -1, -1, {66, 66, 68}, 200},
  };
  for (const auto& c : cases) {
    std::vector<int> widths = c.widths;
    EXPECT_EQ(fitWidthsToClient(widths, c.client, c.flags, c.grow, c.shrink), c.total);
    EXPECT_EQ(widths, c.expected) << "client " << c.client << " flags 0x" << std::hex << c.flags;
  }
}

// The order of the result is the order in the menu. The separator's place depends on what is
// already there: it leads when the menu has items, and otherwise divides 13 from the commands
// before it. Command 11 is missing when nothing is selected, as in the first case.
TEST(MultiSelectList, SelectionCommandsOfTheContextMenu) {
  const int sep = kMenuSeparator;
  const struct {
    bool multiple;
    int items, selected;
    bool multiCommands, selectable, multiMode, menuHasItems;
    std::vector<int> expected;
  } cases[] = {
      {true, 5, 0, true, true, false, false, {10, 12}},
      {true, 5, 1, true, true, false, true, {sep, 10, 11, 12}},
      {true, 5, 1, true, true, true, false, {10, 11, 12, sep, 13}},
      {true, 5, 3, true, true, true, true, {sep, 13}},
      {false, 5, 1, true, true, false, false, {}},  // single selection
      {true, 1, 1, true, true, false, false, {}},   // one item
      {true, 5, 1, false, true, false, false, {}},
      {true, 5, 1, true, false, false, false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selectionCommands(c.multiple, c.items, c.selected, c.multiCommands, c.selectable, c.multiMode,
                                c.menuHasItems),
              c.expected)
        << c.items << " items, " << c.selected << " selected";
  }
}

// The cases fix which state wins: disabled beats selected, a selection shows (11 and 12) only in a
// selectable list, and a cut item changes just its text index, from 3 to 30, while the background
// stays 2.
TEST(MultiSelectList, ItemColours) {
  const struct {
    bool enabled, selected, selectable, cut;
    int background, text;
  } cases[] = {
      {false, true, true, false, 0, 30}, {true, true, true, false, 11, 12}, {true, true, false, false, 2, 3},
      {true, false, true, true, 2, 30},  {true, false, true, false, 2, 3},
  };
  for (const auto& c : cases) {
    const ItemColorIndexes colors = itemColorIndexes(c.enabled, c.selected, c.selectable, c.cut);
    EXPECT_EQ(colors.background, c.background);
    EXPECT_EQ(colors.text, c.text);
  }
}

// --- on a real list ---------------------------------------------------------------

class ListOnScreen : public ::testing::Test {
 protected:
  // Called by each test instead of from SetUp, since the check boxes are chosen when the object is
  // constructed. The window is attached before columns and rows are added, so the object is in
  // place for those messages.
  void make(bool checkBoxes, os::DWORD style = 0) {
    list = std::make_unique<CZetListCtrl>(checkBoxes);
    list->autoSizeAtStart = false;
    // A parent with an object, which hands the list's notifications back to it.
    ASSERT_TRUE(parentWnd.CreateEx(0, nullptr, u"", os::WS_POPUP | os::WS_VISIBLE, os::RECT{0, 0, 240, 320}, nullptr, 0));
    parent = parentWnd.m_hWnd;
    const os::HWND hwnd = os::createWindowEx(0, os::WC_LISTVIEW, u"",
                                             os::WS_CHILD | os::WS_VISIBLE | os::LVS_REPORT | style, 0, 0, 240,
                                             300, parent, 100, nullptr);
    ASSERT_TRUE(list->SubclassWindow(hwnd));
    list->insertColumn(0, u"Name", os::LVCFMT_LEFT, 80);
    list->insertColumn(1, u"Size", os::LVCFMT_RIGHT, 60);
    const char16_t* names[] = {u"beta", u"alpha", u"gamma", u"delta"};
    const char16_t* sizes[] = {u"2 KB", u"10 KB", u"1 KB", u"7 KB"};
    for (int i = 0; i < 4; ++i) {
      // The last argument is the item data, here equal to the index into names and sizes.
      list->insertItem(i, names[i], i);
      list->setItemText(i, 1, sizes[i]);
    }
  }
  void TearDown() override {
    // Detaches the object while its window still exists; the members are then destroyed in reverse
    // order, the list before the parent window. The list is null when a test never called make().
    if (list && list->m_hWnd) list->UnsubclassWindow();
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int i = 0; i < list->itemCount(); ++i) out.push_back(core::toUtf8(list->getItemText(i, 0)));
    return out;
  }

  // Declared first, so it is built before the windows and destroyed after them.
  test::HeadlessScreen screen{240, 320};
  os::CWnd parentWnd;
  std::unique_ptr<CZetListCtrl> list;
  os::HWND parent = 0;
};

TEST_F(ListOnScreen, CheckBoxesActAsOneChoice) {
  make(true);
  ASSERT_TRUE(list->setChecked(0, true));
  EXPECT_TRUE(list->setChecked(2, true));
  EXPECT_FALSE(list->isChecked(0)) << "checking one item unchecks the other";
  EXPECT_FALSE(list->setChecked(2, false)) << "the only checked item stays checked";
  EXPECT_TRUE(list->isChecked(2));
}

TEST_F(ListOnScreen, UnselectableListRefusesSelection) {
  make(false);
  list->selectable = false;
  os::LVITEM it;
  // Sent as a message to go past the object's own methods and reach the point where the list view
  // would change the state. Only bits set in stateMask are changed.
  it.stateMask = os::LVIS_SELECTED;
  it.state = os::LVIS_SELECTED;
  list->SendMessage(os::LVM_SETITEMSTATE, 1, reinterpret_cast<os::LPARAM>(&it));
  EXPECT_FALSE(list->isSelected(1));
}

// Sorts by the text of the column the sort was prepared for.
class TextSorter : public ListSorter {
 public:
  explicit TextSorter(CZetListCtrl& list) : list_(list) {}
  // Keeps the column and direction here because the comparison gets only two item data values and
  // one parameter, and passes this object as that parameter. The sorter must therefore live as
  // long as the sort runs.
  bool prepareSort(os::DWORD, int column, bool ascending, os::PFNLVCOMPARE* compare, os::LPARAM* parameter) override {
    column_ = column;
    ascending_ = ascending;
    *compare = &TextSorter::compare;
    *parameter = reinterpret_cast<os::LPARAM>(this);
    return true;
  }
  void sortEnded(int, bool) override { ++ended; }
  static int compare(os::LPARAM a, os::LPARAM b, os::LPARAM self) {
    auto* sorter = reinterpret_cast<TextSorter*>(self);
    const CString x = sorter->textOf(a), y = sorter->textOf(b);
    const int order = x < y ? -1 : (y < x ? 1 : 0);
    return sorter->ascending_ ? order : -order;
  }
  // Looks the text up by item data, not by row, since row numbers change while sorting. Column 1
  // compares as text, so "10 KB" comes before "2 KB".
  CString textOf(os::LPARAM data) const {
    static const char16_t* names[] = {u"beta", u"alpha", u"gamma", u"delta"};
    static const char16_t* sizes[] = {u"2 KB", u"10 KB", u"1 KB", u"7 KB"};
    return column_ == 0 ? names[data] : sizes[data];
  }
  int ended = 0;

 private:
  CZetListCtrl& list_;
  int column_ = 0;
  bool ascending_ = true;
};

TEST_F(ListOnScreen, SortingTogglesAndMarksTheHeader) {
  make(false);
  TextSorter sorter(*list);
  list->sorter = &sorter;
  ASSERT_TRUE(list->sortByColumn(0, kSortToggle));
  EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "beta", "delta", "gamma"}));
  ASSERT_TRUE(list->sortByColumn(0, kSortToggle));
  EXPECT_EQ(names(), (std::vector<std::string>{"gamma", "delta", "beta", "alpha"}));
  EXPECT_EQ(list->sortDirection(0), 1);
  ASSERT_TRUE(list->sortByColumn(1, kSortToggle));
  EXPECT_EQ(list->sortColumn(), 1);
  EXPECT_EQ(sorter.ended, 3);
  const os::HWND header = static_cast<os::HWND>(list->SendMessage(os::LVM_GETHEADER));
  os::HDITEM item;
  item.mask = os::HDI_FORMAT | os::HDI_IMAGE;
  os::sendMessage(header, os::HDM_GETITEMW, 0, reinterpret_cast<os::LPARAM>(&item));
  EXPECT_EQ(item.fmt & os::HDF_IMAGE, 0) << "the previous column loses its arrow";
  os::sendMessage(header, os::HDM_GETITEMW, 1, reinterpret_cast<os::LPARAM>(&item));
  EXPECT_NE(item.fmt & os::HDF_IMAGE, 0);
  EXPECT_EQ(item.fmt & os::HDF_BITMAP_ON_RIGHT, 0) << "a right-aligned column has its arrow on the left";
  EXPECT_EQ(item.iImage, 0) << "ascending";
}

TEST_F(ListOnScreen, ColumnsSizedFromTheirTexts) {
  make(false);
  list->setMinColumnWidth(1, 90);
  list->columnPadding = 10;
  const int total = list->autoSizeAllColumns(kAutoMeasureRows, -1, -1);
  EXPECT_EQ(list->columnWidth(1), 90) << "never below the minimum";
  EXPECT_GT(list->columnWidth(0), 10);
  EXPECT_EQ(total, list->columnWidth(0) + list->columnWidth(1));
  // Growing into the client width with the last column.
  os::RECT client;
  list->GetClientRect(&client);
  EXPECT_EQ(list->autoSizeAllColumns(kAutoMeasureRows | kAutoGrow, -1, -1), client.right);
  EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1), client.right);
}

TEST_F(ListOnScreen, SelectionCommandsChangeTheMode) {
  make(false);
  list->clearSelection();
  EXPECT_FALSE(list->multiSelectMode);
  // A hold opens the context menu; "Select All" is its first entry, chosen
  // with Down and Enter once the menu waits.
  int idle = 0;
  os::setIdleHook([&idle](long) {
    // The hook may run many times while the menu waits; the keys are sent only the first time, so
    // one entry is chosen.
    if (idle++ == 0) {
      os::keyDown(os::VK_DOWN);
      os::keyUp(os::VK_DOWN);
      os::keyDown(os::VK_RETURN);
      os::keyUp(os::VK_RETURN);
    }
    return false;
  });
  screen.play("hold 30 40 800");
  // The hook holds a reference to the local idle, so it is removed before that goes out of scope.
  os::setIdleHook({});
  EXPECT_EQ(idle > 0, true) << "the menu was open";
  int selected = 0;
  for (int i = 0; i < list->itemCount(); ++i) selected += list->isSelected(i) ? 1 : 0;
  EXPECT_EQ(selected, 4);
  EXPECT_TRUE(list->multiSelectMode);
}

}  // namespace
}  // namespace zet::ui
