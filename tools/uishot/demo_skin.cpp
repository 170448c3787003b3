// Demo "skin": a dialog painted with the skin bitmap of its screen type,
// with labels, edits in each validity, a password with its eye, check and
// radio buttons drawn over the skin, and push buttons. The skin files are
// written from the toolkit's art into the device's images folder when they
// are not there yet, as an installation would have left them.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "demo_window.h"
#include "os/device/device_root.h"
#include "os/ui/core/screen.h"
#include "os/ui/classlib/wnd.h"
#include "platform/app_identity.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/skin.h"
#include "tfUiUtils/theme.h"
#include "tfUiUtils/zet_button.h"
#include "tfUiUtils/zet_edit.h"
#include "tfUiUtils/zet_label.h"

namespace zet::ui {
namespace {

using namespace zet::os;

// The toolkit's skin art for the current screen type as a 24-bit .bmp.
bool writeSkinFile(const std::string& hostPath) {
  // Stays in force for every screen type that has no case below.
  const char* art = "skin_bkgnd_ppc";
  switch (getScreenType()) {
    case kScreenQvga: art = "skin_bkgnd_qvga"; break;
    case kScreenPpcWide: art = "skin_bkgnd_wide"; break;
    case kScreenIc: art = "skin_bkgnd_ic"; break;
    default: break;
  }
  CBitmap png;
  if (!png.Attach(loadBitmap(toolkitModule(), art))) return false;
  BITMAP info{};
  png.GetBitmap(&info);
  BITMAPINFO header{};
  header.bmiHeader.biWidth = info.bmWidth;
  header.bmiHeader.biHeight = info.bmHeight;  // bottom-up, as .bmp files are
  header.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  CBitmap dib;
  // The bitmap owns the memory behind `bits`, so `dib` must outlive the append of the pixels
  // further down.
  if (!dib.Attach(createDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0)) || !bits) return false;
  {
    // The copy turns the art into 24-bit pixels whatever its own depth is. The inner scope ends
    // both device contexts before the pixels are read.
    CBitmapDC from(png);
    CBitmapDC to(dib);
    to.BitBlt(0, 0, info.bmWidth, info.bmHeight, &from, 0, 0, SRCCOPY);
  }
  // Rows of a .bmp are padded to a multiple of 4 bytes: 10 pixels take 30 bytes and are stored as
  // 32, while 240 pixels take 720 and need no padding.
  const uint32_t stride = (static_cast<uint32_t>(info.bmWidth) * 3 + 3) & ~3u;
  const uint32_t size = stride * static_cast<uint32_t>(info.bmHeight);
  std::string file("BM");
  // Writes the low byte first, as the format wants, whatever the host's byte order: put(54, 4)
  // gives 36 00 00 00 in hex.
  auto put = [&file](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) file += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The 54 bytes are the 14 of the file header and the 40 of the info header. A 240x320 skin has
  // 230400 bytes of pixels, so 230454 is written here.
  put(54 + size, 4);
  put(0, 4);
  put(54, 4);
  header.bmiHeader.biSizeImage = size;
  file.append(reinterpret_cast<const char*>(&header.bmiHeader), sizeof header.bmiHeader);
  file.append(static_cast<const char*>(bits), size);
  std::ofstream out(hostPath, std::ios::binary);
  out << file;
  return static_cast<bool>(out);
}

// A password takes any text.
class AnyText : public EditValidator {
 public:
  int validate(const CString& text, CString& normalised) override {
    normalised = text;
    return kEditValid;
  }
};

class SkinDemo : public CWnd {
 public:
  bool make() {
    const CString path = skinFilePath();
    const std::string host = hostPathOf(path.c_str());
    // A skin file that is already there is used as it is; delete it to have it written again from
    // the art.
    if (!std::ifstream(host)) {
      createFolderTree(hostPathOf(platform::getImagesFolder().c_str()));
      writeSkinFile(host);
    }
    // Comes after the file is written and before the visible window is created, so that the first
    // erase can already find the skin.
    reloadSkinBackground(true);
    const SIZE screen = screenSize();
    if (!CreateEx(0, nullptr, u"skin", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, screen.cx, screen.cy},
                  nullptr, 0)) {
      return false;
    }
    // The shorter side sets the scale, so turning the screen keeps it: 240x320 and 320x240 both
    // give 1.0, 480x640 gives 2.0. It must be set before the fonts and the layout, which measure
    // through px().
    unit_ = std::min(screen.cx, screen.cy) / 240.0;
    makeFont(&font_, 400, 11);
    makeFont(&bold_, 700, 13);
    layout(screen);
    return true;
  }

 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnEraseBkgnd(CDC* dc) { return painter_->onEraseBackground(dc, this); }
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) { return painter_->onCtlColor(this, dc, control, kind); }

 private:
  // Makes each level from the top, as mkdir makes only one: "/a/b" makes "/a", then "/a/b". The
  // pass at i == size() handles the last level, which no slash ends. Results are ignored, so a
  // folder that exists doesn't stop the walk.
  static void createFolderTree(const std::string& hostFolder) {
    std::string partial;
    for (size_t i = 0; i <= hostFolder.size(); ++i) {
      if (i == hostFolder.size() || hostFolder[i] == '/') {
        if (!partial.empty()) ::mkdir(partial.c_str(), 0755);
      }
      if (i < hostFolder.size()) partial += hostFolder[i];
    }
  }

  // Rounds to the nearest pixel for sizes of zero and up: with a shorter side of 320, px(8) is
  // 10.67 and becomes 11.
  int px(double v) const { return static_cast<int>(v * unit_ + 0.5); }

  void makeFont(CFont* font, int weight, int height) {
    LOGFONT lf{};
    // A negative height asks for the height of the characters, without the cell's internal
    // leading.
    lf.lfHeight = -px(height);
    lf.lfWeight = weight;
    const char16_t face[] = u"Tahoma";
    std::memcpy(lf.lfFaceName, face, sizeof face);
    font->CreateFontIndirect(&lf);
  }

  // Keeps the control for the life of the page. The returned pointer stays good when the vector
  // grows, since only the owning pointers move.
  template <class Control>
  Control* own(std::unique_ptr<Control> control) {
    Control* raw = control.get();
    controls_.push_back(std::move(control));
    return raw;
  }

  void label(const char16_t* text, RECT r, CFont* font) {
    auto* l = own(std::make_unique<CZetLabel>());
    if (l->Create(text, WS_CHILD | WS_VISIBLE, r, this, 0xFFFF)) l->SetFont(font);
  }

  // Returns the object even when its window could not be created, so layout() can chain calls on
  // it without a null check. The id is used up either way.
  CZetEdit* edit(const char16_t* text, RECT r, DWORD style) {
    auto* e = own(std::make_unique<CZetEdit>());
    if (!e->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | style, r, this, nextId_++)) return e;
    e->SetFont(&font_);
    e->SetWindowText(text);
    return e;
  }

  CZetButton* button(const char16_t* text, RECT r, int kind) {
    auto* b = own(std::make_unique<CZetButton>());
    if (!b->Create(text, WS_CHILD | WS_VISIBLE | WS_TABSTOP, r, this, nextId_++)) return b;
    b->SetFont(&font_);
    b->setKind(kind);
    return b;
  }

  // Works down from the top with `y` and places the push buttons from the bottom edge. At 320x240
  // the last radio button ends at 192 and the push buttons start at 206, so they just fit.
  void layout(SIZE screen) {
    const int w = screen.cx;
    const int m = px(8);
    const int row = px(22);
    const int labelW = px(70);
    label(u"Installation options", RECT{m, px(4), w - m, px(21)}, &bold_);
    int y = px(32);
    label(u"Port:", RECT{m, y + px(4), m + labelW, y + row}, &font_);
    edit(u"8080", RECT{m + labelW, y, w - m, y + row}, 0);
    y += row + px(6);
    label(u"Copies:", RECT{m, y + px(4), m + labelW, y + row}, &font_);
    edit(u"12a", RECT{m + labelW, y, w - m, y + row}, 0);
    y += row + px(6);
    label(u"Password:", RECT{m, y + px(4), m + labelW, y + row}, &font_);
    edit(u"secret", RECT{m + labelW, y, w - m, y + row}, ES_PASSWORD)->setValidator(&anyText_);
    y += row + px(12);
    auto* shortcut = button(u"Create a shortcut", RECT{m, y, w - m, y + row}, kButtonCheckBox);
    shortcut->setChecked(true);
    y += row + px(2);
    auto group = std::make_shared<RadioGroup>();
    auto* memory = button(u"Main memory", RECT{m, y, w - m, y + row}, kButtonRadio);
    y += row + px(2);
    auto* card = button(u"Storage card", RECT{m, y, w - m, y + row}, kButtonRadio);
    memory->setRadioGroup(group);
    card->setRadioGroup(group);
    // Set only after both buttons have joined the group.
    memory->setChecked(true);
    const int bottom = screen.cy - px(8);
    // Two buttons share the width left by three margins: at 240 wide, (240 - 24) / 2 = 108, so
    // Back spans 8 to 116 and Next 124 to 232.
    const int bw = (w - 3 * m) / 2;
    button(u"Back", RECT{m, bottom - px(26), m + bw, bottom}, kButtonPush);
    auto* next = button(u"Next", RECT{2 * m + bw, bottom - px(26), w - m, bottom}, kButtonPush);
    next->setFocusStyle(2);
    next->SetFocus();
  }

  // Made with the object, because the window can ask for its background while CreateEx is still
  // running.
  std::unique_ptr<SkinPainter> painter_ = createSkinPainter();
  AnyText anyText_;
  double unit_ = 1.0;
  CFont font_;
  CFont bold_;
  UINT nextId_ = 1100;
  // Declared last and so destroyed first: the controls go while the fonts and the validator they
  // were given still exist.
  std::vector<std::unique_ptr<CWnd>> controls_;
};

BEGIN_MESSAGE_MAP(SkinDemo, CWnd)
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

HWND makeSkinDemo() {
  // Lives as long as the demo's process.
  static SkinDemo* demo = nullptr;
  if (!demo) demo = new SkinDemo;
  if (!demo->make()) return 0;
  return demo->m_hWnd;
}

DemoRegistrar registrar("skin", &makeSkinDemo);

}  // namespace
}  // namespace zet::ui
