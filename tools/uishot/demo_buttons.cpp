// Demo "buttons": the fourteen kinds of the toolkit's owner-drawn button,
// one row each, in every state: normal, pressed, focused, disabled and, for
// the kinds that keep a check state, checked.
#include <memory>
#include <vector>

#include "demo_window.h"
#include "os/ui/core/screen.h"
#include "os/ui/classlib/wnd.h"
#include "tfUiUtils/theme.h"
#include "tfUiUtils/zet_button.h"

namespace zet::ui {
namespace {

using namespace zet::os;

// Shows one state whatever the button's real focus or press.
class StateButton : public CZetButton {
 public:
  explicit StateButton(UINT forced) : forced_(forced) {}
  void DrawItem(DRAWITEMSTRUCT* item) override {
    // Adds the forced bits to those the system reports, so the base class draws the state as if it
    // were real. With 0 the item passes through unchanged.
    if (item) item->itemState |= forced_;
    CZetButton::DrawItem(item);
  }

 private:
  UINT forced_;
};

// Indexed by button kind, so the order must follow the kind values.
constexpr const char16_t* kKindNames[kButtonKindCount] = {
    u"Ok", u"Push", u"Flat", u"Menu", u"Menu", u"Menu", u"Split",
    u"Split", u"Toggle", u"Toggle", u"Check", u"Radio", u"Mark", u"Fill",
};
constexpr const char16_t* kColumns[] = {u"Normal", u"Pressed", u"Focus", u"Disabled", u"Checked"};
constexpr int kColumnCount = 5;

// make() creates the window and fonts, then layout() fills the grid with child buttons. The
// headings and row numbers are not controls: OnPaint draws them from the same four measures that
// place the buttons, so both stay aligned.
class ButtonsDemo : public CWnd {
 public:
  bool make() {
    const SIZE screen = screenSize();
    if (!CreateEx(0, nullptr, u"buttons", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, screen.cx, screen.cy},
                  nullptr, 0)) {
      return false;
    }
    LOGFONT lf{};
    // A negative height asks for the character height without internal leading.
    lf.lfHeight = screen.cx >= 480 ? -16 : -11;
    lf.lfWeight = 400;
    const char16_t face[] = u"Tahoma";
    // The count includes the terminating zero, so the copied name ends properly.
    for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) lf.lfFaceName[i] = face[i];
    font_.CreateFontIndirect(&lf);
    // Integer division truncates toward zero: -16 becomes -12, and -11 becomes -8.
    lf.lfHeight = lf.lfHeight * 4 / 5;
    lf.lfWeight = 700;
    smallFont_.CreateFontIndirect(&lf);
    // Comes last because the buttons need this window as their parent and font_ already created.
    layout(screen);
    return true;
  }

 protected:
  DECLARE_MESSAGE_MAP()

  LRESULT OnEraseBkgnd(CDC* dc) { return painter_->onEraseBackground(dc, this); }
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) { return painter_->onCtlColor(this, dc, control, kind); }

  void OnPaint() {
    CPaintDC dc(this);
    selectObject(dc, smallFont_);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(getThemeColor(3));
    for (int c = 0; c < kColumnCount; ++c) {
      RECT r{left_ + c * columnWidth_, 0, left_ + (c + 1) * columnWidth_, header_};
      dc.DrawText(kColumns[c], -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    for (int k = 0; k < kButtonKindCount; ++k) {
      RECT r{0, header_ + k * rowHeight_, left_ - 2, header_ + (k + 1) * rowHeight_};
      const CString number = CString::Formatted(u"%d", k);
      dc.DrawText(number.c_str(), -1, &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
  }

 private:
  void layout(SIZE screen) {
    // On a 480 by 800 screen, header_ and left_ are both 40, rows are (800 - 40 - 2) / 14 = 54
    // high and columns (480 - 40 - 2) / 5 = 87 wide. Remainders stay blank at the right and bottom
    // edges.
    header_ = screen.cy / 20;
    left_ = screen.cx / 12;
    rowHeight_ = (screen.cy - header_ - 2) / kButtonKindCount;
    columnWidth_ = (screen.cx - left_ - 2) / kColumnCount;
    const int gap = screen.cx >= 480 ? 4 : 2;
    for (int kind = 0; kind < kButtonKindCount; ++kind) {
      // Relies on the numbering of the kinds: those from kButtonToggle upward keep a check state.
      const bool checkable = kind >= kButtonToggle;
      for (int column = 0; column < kColumnCount; ++column) {
        if (column == 4 && !checkable) continue;
        // Only pressed and focused are forced while drawing; disabled and checked are set on the
        // button itself below.
        const UINT forced = column == 1 ? ODS_SELECTED : column == 2 ? ODS_FOCUS : 0;
        auto button = std::make_unique<StateButton>(forced);
        const RECT r{left_ + column * columnWidth_ + gap / 2, header_ + kind * rowHeight_ + gap / 2,
                     left_ + (column + 1) * columnWidth_ - gap / 2, header_ + (kind + 1) * rowHeight_ - gap / 2};
        // Unique while there are at most ten columns: kind 3 in column 2 gets 1032.
        const UINT id = static_cast<UINT>(1000 + kind * 10 + column);
        // A button that cannot be created leaves its cell empty and the rest still appear.
        if (!button->Create(kKindNames[kind], WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, r, this, id)) continue;
        button->SetFont(&font_);
        button->setKind(kind);
        button->setFocusStyle(2);
        if (kind == kButtonFrameless) {
          // The frameless kind is the picture button: an icon, its caption beside.
          button->setBitmapHandle(
              loadBitmap(findResourceModule("toolkit"), screen.cx >= 480 ? "btn_icon_folder_large" : "btn_icon_folder"));
          button->setImageMode(kImageTextBeside2);
          button->setFillColor(getThemeColor(2));
        }
        button->setChecked(column == 4);
        if (column == 3) button->EnableWindow(false);
        buttons_.push_back(std::move(button));
      }
    }
  }

  // Made with the object, so it exists before the window can receive messages whose handlers use
  // it.
  std::unique_ptr<SkinPainter> painter_ = createSkinPainter();
  CFont font_;
  CFont smallFont_;
  int header_ = 0, left_ = 0, rowHeight_ = 0, columnWidth_ = 0;
  // Declared after the fonts, so the buttons are destroyed before the fonts they use.
  std::vector<std::unique_ptr<CZetButton>> buttons_;
};

BEGIN_MESSAGE_MAP(ButtonsDemo, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

HWND makeButtonsDemo() {
  // Lives as long as the demo's process.
  static ButtonsDemo* demo = nullptr;
  if (!demo) demo = new ButtonsDemo;
  if (!demo->make()) return 0;
  return demo->m_hWnd;
}

// Constructed during static initialization; it is given the function's address, so no window is
// made at this point.
DemoRegistrar registrar("buttons", &makeButtonsDemo);

}  // namespace
}  // namespace zet::ui
