/*
 * Exercises the toolkit's column header on the header window of a real list view, with mouse
 * messages sent straight to it. The header asks its owner object for the list's window, its margin
 * and the sizing of a column; the owner used here records the sizing requests. Results are read
 * back from the column widths, that record or painted pixels. The last test is separate and checks
 * the horizontal extent of a list box.
 */
#include "tfUiUtils/list_header.h"

#include <gtest/gtest.h>

#include "os/ui/controls/header.h"
#include "os/ui/controls/listview.h"
#include "os/ui/core/screen.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/image_list.h"
#include "tests/tfUiUtils/toolkit_test_support.h"
#include "tfUiUtils/theme.h"

namespace zet::ui {
namespace {

using namespace zet::os;

// The list side the header talks to: a plain list view, with the sizing
// requests recorded.
class RecordingList : public HeaderOwnerList {
 public:
  HWND headerListWindow() const override { return list; }
  int headerListMargin() const override { return 5; }
  // Leaves the column as it is, so a double tap shows up in the record and not as a changed width.
  int autoSizeColumn(int column, unsigned flags) override {
    sized.push_back({column, flags});
    return 0;
  }
  HWND list = 0;
  std::vector<std::pair<int, unsigned>> sized;
};

class ListHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.CreateEx(0, nullptr, u"host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 200}, nullptr, 0));
    owner_.list = createWindowEx(0, WC_LISTVIEW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 240, 200,
                                 host_.m_hWnd, 10, nullptr);
    ASSERT_TRUE(owner_.list);
    addColumn(0, u"Name", 100);
    addColumn(1, u"Size", 60);
    // The list view creates its header itself, so the toolkit object is attached to the existing
    // window rather than creating one.
    ASSERT_TRUE(header_.SubclassWindow(static_cast<HWND>(sendMessage(owner_.list, LVM_GETHEADER, 0, 0))));
    screen_.settle();
  }

  void addColumn(int index, const char16_t* title, int width) {
    // The column structure takes a pointer to writable text, hence the copy. It only has to live
    // until sendMessage returns.
    std::u16string text = title;
    LVCOLUMN column;
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = text.data();
    column.cx = width;
    sendMessage(owner_.list, LVM_INSERTCOLUMNW, WPARAM(index), reinterpret_cast<LPARAM>(&column));
  }
  int columnWidth(int index) { return int(sendMessage(owner_.list, LVM_GETCOLUMNWIDTH, WPARAM(index), 0)); }
  // Packs x into the low word and a fixed y of 6 into the high word: x = 100 gives 6 * 65536 + 100
  // = 393316. The cast to 16 bits keeps a negative x from spilling into y.
  void mouse(UINT message, int x) { sendMessage(header_.m_hWnd, message, MK_LBUTTON, LPARAM(uint16_t(x) | 6 << 16)); }
  void dragDivider(int from, int to) {
    mouse(WM_LBUTTONDOWN, from);
    mouse(WM_MOUSEMOVE, to);
    mouse(WM_LBUTTONUP, to);
  }

  // The order of these members matters: the screen is built first and destroyed last, and header_
  // is given a pointer to owner_, which therefore has to outlive it.
  test::HeadlessScreen screen_{240, 320};
  CWnd host_;
  RecordingList owner_;
  CZetHeaderCtrl header_{&owner_};
};

TEST_F(ListHeader, ALockedHeaderIgnoresDragsAndDoubleTaps) {
  header_.setLocked(true);
  // The first column is 100 wide, so x = 100 is its divider; unlocked, the same drag widens the
  // column by 40.
  dragDivider(100, 140);
  mouse(WM_LBUTTONDBLCLK, 100);
  EXPECT_EQ(columnWidth(0), 100);
  EXPECT_TRUE(owner_.sized.empty());
  EXPECT_FALSE(header_.userResized());

  header_.setLocked(false);
  dragDivider(100, 140);
  EXPECT_EQ(columnWidth(0), 140);
  EXPECT_TRUE(header_.userResized());
  // The divider moved with the drag, so the double tap has to land on 140 to hit it.
  mouse(WM_LBUTTONDBLCLK, 140);
  ASSERT_EQ(owner_.sized.size(), 1u);
  EXPECT_EQ(owner_.sized[0], std::make_pair(0, 3u));
}

TEST_F(ListHeader, TitleWidthIsTheTextImageAndMargins) {
  const int text = int(sendMessage(owner_.list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(u"Name")));
  ASSERT_GT(text, 0);
  EXPECT_EQ(header_.titleWidth(0), text + 2 * 5);
  EXPECT_EQ(header_.titleMargin(), 3 * getSystemMetrics(SM_CXEDGE));

  HIMAGELIST images = imageListCreate(12, 10, ILC_COLOR32, 1, 1);
  header_.SendMessage(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  HDITEM item;
  item.mask = HDI_FORMAT | HDI_IMAGE;
  item.fmt = HDF_STRING | HDF_IMAGE;
  item.iImage = 0;
  header_.SendMessage(HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  // An image adds its own width of 12 and one title margin; the list margin of 5 still counts on
  // both sides.
  EXPECT_EQ(header_.titleWidth(0), text + header_.titleMargin() + 12 + 2 * 5);
  item.iImage = -1;  // no image shown
  header_.SendMessage(HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(header_.titleWidth(0), text + 2 * 5);
  // Detached before it is destroyed, so the header is not left with the handle of a freed image
  // list.
  header_.SendMessage(HDM_SETIMAGELIST, 0, 0);
  imageListDestroy(images);
}

TEST_F(ListHeader, PaintsInTheThemeColours) {
  header_.setClickable(true);
  EXPECT_TRUE(header_.GetStyle() & HDS_BUTTONS);
  header_.setClickable(false);
  EXPECT_FALSE(header_.GetStyle() & HDS_BUTTONS);
  header_.Invalidate();
  screen_.settle();
  HDC dc = getDC(header_.m_hWnd);
  EXPECT_EQ(getPixel(dc, 50, 2), getThemeColor(6));   // inside a title cell
  // The columns end at 100 + 60 = 160, so x = 230 lies past them, while x = 130 below is inside
  // the second title.
  EXPECT_EQ(getPixel(dc, 230, 2), getThemeColor(6));  // right of the last column
  releaseDC(header_.m_hWnd, dc);
  // A title held down is drawn selected.
  header_.setClickable(true);
  // The button stays down until the pixels are read, since the selected look belongs to the held
  // title.
  mouse(WM_LBUTTONDOWN, 50);
  screen_.settle();
  dc = getDC(header_.m_hWnd);
  EXPECT_EQ(getPixel(dc, 50, 3), getThemeColor(7));
  EXPECT_EQ(getPixel(dc, 130, 3), getThemeColor(6));
  releaseDC(header_.m_hWnd, dc);
  mouse(WM_LBUTTONUP, 50);
}

TEST(ListBoxExtent, FitsTheWidestItem) {
  test::HeadlessScreen screen{240, 320};
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, u"host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 200}, nullptr, 0));
  CListBox box;
  ASSERT_TRUE(box.Create(u"ListBox", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, RECT{0, 0, 100, 100}, &host, 11));
  box.AddString(u"short");
  box.AddString(u"a considerably longer item text");
  fitListBoxExtent(&box);
  HDC dc = getDC(box.m_hWnd);
  // A new device context starts with the default font; the text must be measured in the box's own
  // font to match. The 31 below is the text's length in characters.
  selectObject(dc, reinterpret_cast<HGDIOBJ>(box.SendMessage(WM_GETFONT)));
  SIZE size;
  getTextExtentPoint32(dc, u"a considerably longer item text", 31, size);
  releaseDC(box.m_hWnd, dc);
  EXPECT_EQ(int(box.SendMessage(LB_GETHORIZONTALEXTENT)),
            size.cx + getSystemMetrics(SM_CXVSCROLL) + 2 * getSystemMetrics(SM_CXEDGE));
}

}  // namespace
}  // namespace zet::ui
