// The list view's state and the helpers its message handling and its
// painting share.
#pragma once

#include <string>
#include <vector>

#include "os/ui/controls/control_state.h"
#include "os/ui/controls/listview.h"

namespace zet::os::listview {

struct Item {
  std::vector<std::u16string> text;  // one per column
  UINT state = 0;
  int image = -1;
  int indent = 0;
  LPARAM lParam = 0;
};

struct Column {
  std::u16string text;
  int width = 0;
  int fmt = LVCFMT_LEFT;
  int image = -1;
};

struct ListView {
  std::vector<Item> items;
  std::vector<Column> columns;
  HWND header = 0;
  HFONT font = nullptr;
  HIMAGELIST normalImages = nullptr;
  HIMAGELIST smallImages = nullptr;
  HIMAGELIST stateImages = nullptr;
  HIMAGELIST ownCheckImages = nullptr;
  DWORD exStyle = 0;
  COLORREF textColor = 0;
  COLORREF textBkColor = 0;
  COLORREF bkColor = 0;
  int top = 0;
  int scrollX = 0;
  bool noRedraw = false;
  bool pressed = false;
  LVHITTESTINFO tapHit;
  // The label being edited, in an "Edit" child of the list.
  int editing = -1;
  HWND edit = 0;
};

// The parts of an item's row, in client coordinates.
struct ItemParts {
  RECT bounds;
  RECT state;
  RECT icon;
  RECT label;
};

DWORD style(HWND hwnd);
bool report(HWND hwnd);
int headerBottom(const ListView& lv, HWND hwnd);
int rowHeight(const ListView& lv);
int perPage(const ListView& lv, HWND hwnd);
int columnLeft(const ListView& lv, int column);
ItemParts itemParts(const ListView& lv, HWND hwnd, int index);

void paintListView(ListView& lv, HWND hwnd);

// Label editing: LVM_EDITLABELW, ended by Return (kept), Escape (cancelled)
// or the edit losing the focus (kept).
HWND beginLabelEdit(ListView& lv, HWND hwnd, int index);
void endLabelEdit(ListView& lv, HWND hwnd, bool keep);

}  // namespace zet::os::listview
