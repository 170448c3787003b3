/*
 * Checks a header control by sending it messages and stylus input and looking at what it reports
 * to its owner. HeaderFixture builds a screen, a parent and a header with two titles. The header's
 * WM_NOTIFY messages reach the parent's procedure, which stores them in seen and returns what
 * answer gives, so a test can refuse a change or steer the drawing. After stylus input
 * test::pump() has to run before the results are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "os/ui/controls/header.h"
#include "os/ui/core/paint.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/present/input.h"
#include "tests/os_ui/common_controls_test_support.h"

namespace zet::os {
namespace {

// A header on its own under a recording parent: two titles of 100 pixels.
struct HeaderFixture {
  // Declared first, so the screen exists before the constructor creates windows and outlives the
  // other members.
  test::CommonControlScreen screen;
  HWND parent = 0;
  HWND header = 0;
  std::vector<NMHEADER> seen;
  // While this is empty the parent returns 0, which lets the header go ahead.
  std::function<LRESULT(NMHDR*)> answer;

  HeaderFixture() {
    parent = test::makeWindow(
        [this](HWND h, UINT m, WPARAM w, LPARAM l) {
          if (m != WM_NOTIFY) return defWindowProc(h, m, w, l);
          auto* hdr = reinterpret_cast<NMHDR*>(l);
          // Custom draw carries a different structure, and leaving it out keeps seen.back() the
          // last real event even after a repaint.
          if (hdr->code != NM_CUSTOMDRAW) seen.push_back(*reinterpret_cast<NMHEADER*>(l));
          return answer ? answer(hdr) : LRESULT{0};
        },
        WS_POPUP | WS_VISIBLE, 0, 0, RECT{0, 0, 240, 320});
    header = createWindowEx(0, WC_HEADER, u"", WS_CHILD | WS_VISIBLE | HDS_BUTTONS, 0, 0, 240, 24, parent, 3, nullptr);
    for (const char16_t* title : {u"Name", u"Size"}) {
      HDITEM item;
      item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
      item.pszText = const_cast<char16_t*>(title);
      item.cxy = 100;
      item.fmt = HDF_LEFT | HDF_STRING;
      // An index past the end appends, so 9 keeps the titles in order: item 0 covers x 0 to 99 and
      // item 1 covers 100 to 199.
      sendMessage(header, HDM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
    }
  }
  bool saw(UINT code) const {
    return std::any_of(seen.begin(), seen.end(), [code](const NMHEADER& n) { return n.hdr.code == code; });
  }
  int width(int index) const {
    HDITEM item;
    item.mask = HDI_WIDTH;
    sendMessage(header, HDM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return item.cxy;
  }
};

TEST(Header, DividerDoubleTapIsReportedAndHitTestsFindDividers) {
  HeaderFixture f;
  EXPECT_EQ(sendMessage(f.header, HDM_GETITEMCOUNT, 0, 0), 2);
  struct Case {
    int x;
    UINT flags;
    int item;
  };
  // The first divider is at x = 100 and can be hit from both sides: 99 and 103 both give item 0,
  // the title to its left. 230 is past the last title's end at 200.
  const Case cases[] = {{50, HHT_ONHEADER, 0}, {99, HHT_ONDIVIDER, 0}, {103, HHT_ONDIVIDER, 0},
                        {150, HHT_ONHEADER, 1}, {230, HHT_NOWHERE, -1}};
  for (const Case& c : cases) {
    HDHITTESTINFO info;
    info.pt = POINT{c.x, 10};
    sendMessage(f.header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.flags, c.flags) << c.x;
    EXPECT_EQ(info.iItem, c.item) << c.x;
  }
  sendMessage(f.header, WM_LBUTTONDBLCLK, 0, MAKELPARAM(200, 10));
  ASSERT_TRUE(f.saw(HDN_DIVIDERDBLCLICKW));
  EXPECT_EQ(f.seen.back().iItem, 1);
  // The id is the 3 given to createWindowEx.
  EXPECT_EQ(f.seen.back().hdr.idFrom, 3u);
  // A change of width that the owner refuses leaves the width alone.
  f.answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == HDN_ITEMCHANGINGW ? 1 : 0; };
  HDITEM item;
  item.mask = HDI_WIDTH;
  item.cxy = 40;
  // The owner's 1 makes the message fail, and the width stays 100 instead of becoming 40.
  EXPECT_FALSE(sendMessage(f.header, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(f.width(0), 100);
}

TEST(Header, CustomDrawSeesThePressedTitleAndItsColoursAreUsed) {
  HeaderFixture f;
  const COLORREF theme = RGB(40, 90, 160);
  std::vector<std::pair<DWORD, UINT>> stages;
  f.answer = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code != NM_CUSTOMDRAW) return 0;
    auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(hdr);
    stages.emplace_back(cd->dwDrawStage, cd->uItemState);
    // Item stages are sent only when the pre-paint stage is answered this way.
    if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->dwDrawStage == CDDS_ITEMPREPAINT) {
      setBkColor(cd->hdc, theme);
      return CDRF_NOTIFYITEMDRAW;
    }
    return 0;
  };
  // x = 150 is in the second title, so the second item stage should carry CDIS_SELECTED while the
  // stylus is down.
  stylusDown(POINT{150, 10});
  test::pump();
  updateWindow(f.header);
  HDC dc = getDC(0);
  EXPECT_EQ(getPixel(dc, 150, 3), theme);
  releaseDC(0, dc);
  const std::vector<std::pair<DWORD, UINT>> expected = {
      {CDDS_PREPAINT, 0}, {CDDS_ITEMPREPAINT, 0}, {CDDS_ITEMPREPAINT, CDIS_SELECTED}};
  // Later repaints may add stages, so just the first three are compared. The size check comes
  // first because resize would pad a shorter list.
  ASSERT_GE(stages.size(), 3u);
  stages.resize(3);
  EXPECT_EQ(stages, expected);
  stylusUp(POINT{150, 10});
  test::pump();
  ASSERT_TRUE(f.saw(HDN_ITEMCLICKW));
  EXPECT_EQ(f.seen.back().iItem, 1);
}

}  // namespace
}  // namespace zet::os
