/*
 * Draws a list's column header in theme colours and governs how the user may resize its columns.
 * The parent's notifications are reflected back to the header, whose handlers either consume them
 * or let them go on to the parent. The lock flag is tested first on both resizing paths, the drag
 * and the divider double-click; a resize that gets past it sets a flag that stays set. Text
 * measuring and automatic widths go through the owning list, which may be null. The list box
 * function at the end shares no state with the header.
 */
#include "tfUiUtils/list_header.h"

#include <algorithm>

#include "os/ui/controls/header.h"
#include "os/ui/controls/listview.h"
#include "os/ui/core/screen.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/image_list.h"
#include "tfUiUtils/theme.h"

namespace zet::ui {

namespace {

// Theme colours of the header.
constexpr int kHeaderBackground = 6;
constexpr int kHeaderSelectedBackground = 7;
constexpr int kHeaderText = 8;
constexpr int kLeftButton = 0;

}  // namespace

IMPLEMENT_DYNAMIC(CZetHeaderCtrl, CWnd)

BEGIN_MESSAGE_MAP(CZetHeaderCtrl, CWnd)
ON_WM_ERASEBKGND()
ON_NOTIFY_REFLECT(os::NM_CUSTOMDRAW, OnCustomDraw)
ON_NOTIFY_REFLECT_EX(os::HDN_BEGINTRACKA, OnBeginTrack)
ON_NOTIFY_REFLECT_EX(os::HDN_BEGINTRACKW, OnBeginTrack)
ON_NOTIFY_REFLECT_EX(os::HDN_DIVIDERDBLCLICKA, OnDividerDoubleClick)
ON_NOTIFY_REFLECT_EX(os::HDN_DIVIDERDBLCLICKW, OnDividerDoubleClick)
END_MESSAGE_MAP()

CZetHeaderCtrl::CZetHeaderCtrl(HeaderOwnerList* list)
    : list_(list), titleMargin_(3 * os::getSystemMetrics(os::SM_CXEDGE)) {}

void CZetHeaderCtrl::setClickable(bool clickable) {
  if (clickable)
    ModifyStyle(0, os::HDS_BUTTONS);
  else
    ModifyStyle(os::HDS_BUTTONS, 0);
}

// Gives 0 when the header can't supply the column. With a 60-pixel text, a 16-pixel icon, a title
// margin of 6 and a list margin of 4, the result is 60 + 6 + 16 + 2 * 4 = 90.
int CZetHeaderCtrl::titleWidth(int column) const {
  char16_t text[260] = {};
  os::HDITEM item;
  item.mask = os::HDI_TEXT | os::HDI_FORMAT | os::HDI_IMAGE;
  item.pszText = text;
  item.cchTextMax = int(std::size(text));
  if (!SendMessage(os::HDM_GETITEMW, os::WPARAM(column), reinterpret_cast<os::LPARAM>(&item))) return 0;
  const os::HWND listWindow = list_ ? list_->headerListWindow() : 0;
  int width = listWindow ? int(os::sendMessage(listWindow, os::LVM_GETSTRINGWIDTHW, 0,
                                               reinterpret_cast<os::LPARAM>(text)))
                         : 0;
  if ((item.fmt & os::HDF_IMAGE) && item.iImage >= 0) {
    int iconWidth = 0;
    int iconHeight = 0;
    auto images = reinterpret_cast<os::HIMAGELIST>(SendMessage(os::HDM_GETIMAGELIST));
    if (images && os::imageListGetIconSize(images, &iconWidth, &iconHeight)) width += titleMargin_ + iconWidth;
  }
  return width + 2 * (list_ ? list_->headerListMargin() : 0);
}

bool CZetHeaderCtrl::OnEraseBkgnd(os::CDC* dc) {
  RECT client;
  GetClientRect(&client);
  dc->FillSolidRect(client, getThemeColor(kHeaderBackground));
  return true;
}

void CZetHeaderCtrl::OnCustomDraw(os::NMHDR* header, os::LRESULT* result) {
  auto* draw = reinterpret_cast<os::NMCUSTOMDRAW*>(header);
  *result = 0;
  // Without this reply the control sends no per-item stage, and the colours below would never be
  // set.
  if (draw->dwDrawStage == os::CDDS_PREPAINT) {
    *result = os::CDRF_NOTIFYITEMDRAW;
  } else if (draw->dwDrawStage == os::CDDS_ITEMPREPAINT) {
    const COLORREF background =
        getThemeColor((draw->uItemState & os::CDIS_SELECTED) ? kHeaderSelectedBackground : kHeaderBackground);
    os::setTextColor(draw->hdc, getThemeColor(kHeaderText));
    os::setBkColor(draw->hdc, background);
    // The image list fills the transparent parts of an icon with its own background colour, so it
    // has to follow the item's state too.
    if (auto images = reinterpret_cast<os::HIMAGELIST>(SendMessage(os::HDM_GETIMAGELIST)))
      os::imageListSetBkColor(images, background);
    *result = os::CDRF_NOTIFYITEMDRAW;
  }
}

bool CZetHeaderCtrl::OnBeginTrack(os::NMHDR*, os::LRESULT* result) {
  // A result of 1 stops the drag before it starts, and returning true keeps the notification from
  // the parent.
  if (locked_) {
    *result = 1;
    return true;
  }
  userResized_ = true;
  return false;
}

bool CZetHeaderCtrl::OnDividerDoubleClick(os::NMHDR* header, os::LRESULT* result) {
  if (locked_) {
    *result = 1;
    return true;
  }
  // Set before the button and owner tests, so it also records a double-click that goes on to the
  // parent unhandled.
  userResized_ = true;
  const auto* notice = reinterpret_cast<os::NMHEADER*>(header);
  if (notice->iButton != kLeftButton || !list_) return false;
  list_->autoSizeColumn(notice->iItem, kHeaderAutoSizeFlags);
  *result = 1;
  return true;
}

void fitListBoxExtent(os::CListBox* listBox) {
  if (!listBox || !listBox->m_hWnd) return;
  os::CDC* dc = listBox->GetDC();
  if (!dc) return;
  const os::HGDIOBJ font = reinterpret_cast<os::HGDIOBJ>(listBox->SendMessage(os::WM_GETFONT));
  // A fresh device context carries the system font; measuring with it would give widths that don't
  // match the drawn items.
  const os::HGDIOBJ previous = font ? dc->SelectObject(font) : nullptr;
  int widest = 0;
  const int count = listBox->GetCount();
  for (int i = 0; i < count; ++i) {
    const int length = int(listBox->SendMessage(os::LB_GETTEXTLEN, os::WPARAM(i)));
    // Skips empty items as well as the negative length that reports an error.
    if (length <= 0) continue;
    // The extra character is for the terminator that LB_GETTEXT writes after the text.
    std::u16string text(size_t(length) + 1, u'\0');
    const int got = int(listBox->SendMessage(os::LB_GETTEXT, os::WPARAM(i), reinterpret_cast<os::LPARAM>(text.data())));
    if (got <= 0) continue;
    widest = std::max(widest, int(dc->GetTextExtent(text.c_str(), std::min(got, length)).cx));
  }
  if (previous) dc->SelectObject(previous);
  listBox->ReleaseDC(dc);
  listBox->SetHorizontalExtent(widest + os::getSystemMetrics(os::SM_CXVSCROLL) +
                               2 * os::getSystemMetrics(os::SM_CXEDGE));
}

}  // namespace zet::ui
