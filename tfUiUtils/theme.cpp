#include "tfUiUtils/theme.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "os/ui/gdi/gdi.h"
#include "platform/app_identity.h"
#include "platform/debug_options.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/skin.h"

namespace zet::ui {
namespace {

// One row per index, one column per scheme. Some entries differ from the
// colours they were drawn from, so that every text reads at 4.5:1 at least
// and every frame, focus ring and filled bar shows at 3:1 against what lies
// next to it: the header behind a chosen column (7), the selected and
// pressed texts (12, 25), the focus ring (23, lighter on the dark scheme's
// dark buttons) and the disabled button face (31) of the dark scheme; the
// combo frame (5), pressed text (25) and disabled text (30) of the green
// one; the selection, which also fills the progress bar (11), the focus ring
// (23) and the disabled text (30) of the light ones, with white pressed text
// (25) on the blue one's darker ring; and the teal of the unbranded look (9,
// 11, 23).
constexpr COLORREF kThemeTable[kThemeColorCount][kColourSchemeCount] = {
    {0x000000, 0x52F3FF, 0xFFE7CE, 0xEFEFEF, 0x73BA94, 0xCCCCCC},
    {0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000},
    {0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    {0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000},
    {0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x000000, 0x414141},
    {0xFFFFFF, 0x7F7F7F, 0x7F7F7F, 0x7F7F7F, 0x5C5C5C, 0x666666},
    {0x333333, 0x12E2F8, 0xCC9966, 0xB7B7B7, 0x90C4A8, 0x414141},
    {0x454545, 0x51F5FE, 0xFFCC99, 0xDCDCDC, 0xD0E8D8, 0x666666},
    {0x4FADE6, 0x000000, 0x000000, 0x000000, 0x000000, 0xFFFFFF},
    {0x000000, 0x52F3FF, 0xFFE7CE, 0xEFEFEF, 0x73BA94, 0x7C7F00},
    {0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x000000, 0xFFFFFF},
    {0x0A92DF, 0x097EC0, 0xD98B3D, 0x097EC0, 0x2D9875, 0x7C7F00},
    {0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0xFFFFFF},
    {0x388EF7, 0x388EF7, 0x388EF7, 0x388EF7, 0x388EF7, 0x388EF7},
    {0x2820CF, 0x2820CF, 0x2820CF, 0x2820CF, 0x2820CF, 0x2820CF},
    {0x808080, 0x7FFEFF, 0xFFE5CA, 0xEEEEEE, 0xC0E0D0, 0xE0E0E0},
    {0x404040, 0x23EDFE, 0xFFE5CA, 0xEEEEEE, 0xC0E0D0, 0xE0E0E0},
    {0x202020, 0x15E4FA, 0xFFCC99, 0xDCDCDC, 0x90C8A8, 0xB8B8B8},
    {0x000000, 0x10E0F6, 0xFFCC99, 0xDCDCDC, 0x90C8A8, 0xB8B8B8},
    {0x4FADE6, 0x4FADE6, 0xFFCC99, 0xBBEEFF, 0x2D9875, 0xE0E0E0},
    {0x0A92DF, 0x0A92DF, 0xFFCC99, 0xBBEEFF, 0x2D9875, 0xE0E0E0},
    {0x007DC8, 0x007DC8, 0xCC9966, 0x66CCFF, 0x1B8663, 0xE0E0E0},
    {0x0068A5, 0x0068A5, 0xCC9966, 0x66CCFF, 0x1B8663, 0xE0E0E0},
    {0x40B0FF, 0x0C6CA6, 0x935C2F, 0x0C6CA6, 0x14654B, 0x666300},
    {0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000},
    {0x000000, 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF},
    {0xE3E3E3, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000},
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    {0x696969, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000},
    {0xA0A0A0, 0xA0A0A0, 0xA0A0A0, 0xA0A0A0, 0xA0A0A0, 0xA0A0A0},
    {0xC0C0C0, 0x5F5F5F, 0x5F5F5F, 0x404040, 0x003838, 0x404040},
    {0x484848, 0x12E2F8, 0xDCDCDC, 0xB8B8B8, 0xD0E8D8, 0xB8B8B8},
};

// Styles 1..10, colours of indices 15, 16, 17, 18 and 24.
constexpr COLORREF kButtonStyles[10][5] = {
    {0xAEB2B7, 0x6B7886, 0x6B7886, 0x4D5A68, 0xFFFFFF}, {0x7670E8, 0x4040E8, 0x2020E8, 0x0000E8, 0xFFFFFF},
    {0x808080, 0x404040, 0x202020, 0x000000, 0xFFFFFF}, {0xACA9A8, 0x989594, 0x67635E, 0x5F5B57, 0xFFFFFF},
    {0xACA980, 0x989580, 0x67634A, 0x5F5B4D, 0xFFFFFF}, {0xA8A590, 0x93917C, 0x8F8D78, 0x7B7964, 0xFFFFFF},
    {0xACA9A8, 0x989594, 0x67635E, 0x5F5B57, 0xFFFFFF}, {0xACA9A8, 0x989594, 0x67635E, 0x5F5B57, 0xFFFFFF},
    {0x7DB8FB, 0x479BF8, 0x3391F8, 0x1D6CF8, 0xFFFFFF}, {0x265441, 0x254A39, 0x1E402F, 0x1B3628, 0xFFFFFF},
};

// Read by every thread that draws; written by the application's start-up.
std::atomic<int> g_scheme{kInitialColourScheme};
std::atomic<const platform::DebugOptions*> g_debugOverride{nullptr};

struct SchemeListeners {
  std::mutex mutex;
  int nextId = 1;
  std::vector<std::pair<int, std::function<void()>>> list;
};
SchemeListeners& schemeListeners() {
  static SchemeListeners listeners;
  return listeners;
}

// The standard controls' text, and the contrast it has on white, which it
// keeps on the darker fields too.
constexpr COLORREF kWindowText = 0x515151;
constexpr double kWindowTextContrast = 7.0;

// Style bits that mark a push-like button the painter leaves opaque.
constexpr os::DWORD kOpaqueButtonStyle = 0x200804;
constexpr os::DWORD kReadOnlyStyle = 0x800;  // ES_READONLY, SS_REALSIZEIMAGE
constexpr os::DWORD kMultiLineStyle = 0x4;

// Unlike MulDiv this truncates, and gives 0 for a zero denominator.
int mulDivTruncating(int value, int numerator, int denominator) {
  if (denominator == 0) return 0;
  return static_cast<int>(static_cast<int64_t>(value) * numerator / denominator);
}

}  // namespace

COLORREF getThemeColor(int index) {
  if (index < 0 || index >= kThemeColorCount) return 0;
  const int scheme = getBrandFlag() ? g_scheme.load() : kUnbrandedScheme;
  return kThemeTable[index][scheme];
}

COLORREF getButtonStyleColor(int style, int index) {
  if (style >= 1 && style <= 10) {
    switch (index) {
      case 15: return kButtonStyles[style - 1][0];
      case 16: return kButtonStyles[style - 1][1];
      case 17: return kButtonStyles[style - 1][2];
      case 18: return kButtonStyles[style - 1][3];
      case 24: return kButtonStyles[style - 1][4];
      default: break;
    }
  }
  return getThemeColor(index);
}

int getColourScheme() { return g_scheme; }

CString getColourSchemeSuffix() {
  const int scheme = g_scheme;
  if (scheme >= 1 && scheme <= 4) return CString(u"_cs") + static_cast<char16_t>(u'0' + scheme);
  return CString();
}

bool setColourScheme(int scheme) {
  if (toolkitDebugOptions().skinDemo) scheme = 1;
  // A negative scheme would index before the table; it is refused like one
  // past its end.
  if (scheme < 0 || scheme >= kColourSchemeCount || scheme == g_scheme) return false;
  g_scheme = scheme;
  applySystemColours();
  reloadSkinBackground(true);
  std::vector<std::function<void()>> toCall;
  {
    std::lock_guard<std::mutex> lock(schemeListeners().mutex);
    for (const auto& entry : schemeListeners().list) toCall.push_back(entry.second);
  }
  for (const auto& listener : toCall) listener();
  return true;
}

void applySystemColours() {
  // The standard controls' text is the fixed grey, made lighter where the
  // scheme's fields are too dark for it; their plain border is the scheme's
  // window frame, which would otherwise stay black on a black page.
  // The fields (edits, the progress bar's track, the agreement's box) take
  // the scheme's control background, the one that text was chosen against.
  constexpr int kCount = 8;
  const int indices[kCount] = {os::COLOR_SCROLLBAR,     os::COLOR_BTNFACE,  os::COLOR_HIGHLIGHT,
                               os::COLOR_HIGHLIGHTTEXT, os::COLOR_GRAYTEXT, os::COLOR_WINDOWTEXT,
                               os::COLOR_WINDOWFRAME,   os::COLOR_WINDOW};
  const COLORREF windowText = legibleOn(kWindowText, getThemeColor(2), kWindowTextContrast);
  const COLORREF colours[kCount] = {getThemeColor(15), getThemeColor(15), getThemeColor(11), getThemeColor(12),
                                    getThemeColor(30), windowText,        getThemeColor(4),  getThemeColor(2)};
  bool differs = false;
  for (int i = 0; i < kCount; ++i) differs = differs || os::getSysColor(indices[i]) != colours[i];
  if (differs) os::setSysColors(kCount, indices, colours);
}

int addColourSchemeListener(std::function<void()> listener) {
  auto& listeners = schemeListeners();
  std::lock_guard<std::mutex> lock(listeners.mutex);
  const int id = listeners.nextId++;
  listeners.list.emplace_back(id, std::move(listener));
  return id;
}

void removeColourSchemeListener(int id) {
  auto& listeners = schemeListeners();
  std::lock_guard<std::mutex> lock(listeners.mutex);
  for (auto it = listeners.list.begin(); it != listeners.list.end(); ++it) {
    if (it->first == id) {
      listeners.list.erase(it);
      return;
    }
  }
}

const platform::DebugOptions& toolkitDebugOptions() {
  const platform::DebugOptions* given = g_debugOverride.load();
  return given ? *given : platform::DebugOptions::instance();
}

void overrideToolkitDebugOptions(const platform::DebugOptions* options) { g_debugOverride = options; }

bool getBrandFlag() { return platform::getBrandFlag(); }
void setBrandFlag(bool branded) { platform::setBrandFlag(branded); }

// ---- SkinPainter ----

SkinPainter::SkinPainter() {
  CreateSolidBrush(getThemeColor(2));
  nullBrush_.CreateStockObject(os::NULL_BRUSH);
}

SkinPainter::~SkinPainter() {
  resetBrushes();
  if (background_) os::deleteObject(background_);
}

std::unique_ptr<SkinPainter> createSkinPainter() { return std::make_unique<SkinPainter>(); }

void SkinPainter::paintBackground(CDC* dc, CWnd* window) {
  if (!dc || !window) return;
  window->GetClientRect(&target_);
  const int width = target_.right - target_.left;
  const int height = target_.bottom - target_.top;
  loadSkinBackground();
  const os::HBITMAP skin = getSkinBitmap();
  const os::SIZE skinSize = getSkinSize();
  bool painted = false;
  if (skin && skinSize.cx > 0 && skinSize.cy > 0) {
    CBitmapDC source(skin, dc);
    if (source.isValid()) {
      if (width > skinSize.cx || height > skinSize.cy) {
        stretched_ = true;
        painted = dc->StretchBlt(target_.left, target_.top, width, height, &source, 0, 0, skinSize.cx, skinSize.cy,
                                 os::SRCCOPY);
      } else {
        stretched_ = false;
        painted = dc->BitBlt(target_.left, target_.top, width, height, &source, 0, 0, os::SRCCOPY);
      }
    }
  }
  if (!painted) dc->FillSolidRect(target_, getThemeColor(0));
}

HBRUSH SkinPainter::onCtlColor(CWnd* dialog, CDC* dc, CWnd* control, UINT kind) {
  HBRUSH own = static_cast<HBRUSH>(m_hObject);
  if (!dc) return own;
  dc->SetTextColor(getThemeColor(3));
  dc->SetBkColor(getThemeColor(2));
  const os::DWORD style = control ? control->GetStyle() : 0;
  constexpr UINT kEdit = 1, kListBox = 2, kButton = 3, kStatic = 6;
  if (kind == kEdit || kind == kListBox) {
    dc->SetBkMode(os::OPAQUE);
    return own;
  }
  if (kind == kButton) {
    if ((style & kOpaqueButtonStyle) != kOpaqueButtonStyle) {
      HBRUSH pattern = patternBrushFor(dialog, control);
      return pattern ? pattern : backgroundBrush();
    }
    dc->SetBkMode(os::OPAQUE);
    return own;
  }
  // Read-only texts are dimmed, but stay well readable on what they are
  // drawn on: half brightness alone gives 4:1 on white, and a text just
  // legible looks disabled.
  const COLORREF dimText = withBrightness(getThemeColor(1), 0.5);
  if ((style & kReadOnlyStyle) && (style & kMultiLineStyle)) {
    dc->SetBkMode(os::OPAQUE);
    dc->SetTextColor(legibleOn(dimText, getThemeColor(2), kReadOnlyContrast));
    return own;
  }
  if (kind == kStatic && (style & kReadOnlyStyle)) {
    dc->SetTextColor(legibleOn(dimText, getThemeColor(0), kReadOnlyContrast));
  }
  dc->SetBkMode(os::TRANSPARENT);
  HBRUSH pattern = patternBrushFor(dialog, control);
  return pattern ? pattern : backgroundBrush();
}

HBRUSH SkinPainter::backgroundBrush() {
  const COLORREF color = getThemeColor(0);
  if (!background_ || color != backgroundColor_) {
    if (background_) os::deleteObject(background_);
    background_ = os::createSolidBrush(color);
    backgroundColor_ = color;
  }
  return background_;
}

HBRUSH SkinPainter::patternBrushFor(CWnd* dialog, CWnd* control) {
  if (!dialog || !control || !control->m_hWnd) return nullptr;
  auto found = brushes_.find(control->m_hWnd);
  if (found != brushes_.end()) return found->second;

  loadSkinBackground();
  const os::HBITMAP skin = getSkinBitmap();
  const os::SIZE skinSize = getSkinSize();
  if (!skin || skinSize.cx <= 0 || skinSize.cy <= 0) return nullptr;
  RECT r;
  control->GetWindowRect(&r);
  dialog->ScreenToClient(&r);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return nullptr;

  CBitmapDC source(skin);
  os::CBitmap piece;
  if (!source.isValid() || !piece.CreateCompatibleBitmap(source, width, height)) return nullptr;
  bool copied = false;
  {
    CBitmapDC target(piece, &source);
    if (!target.isValid()) return nullptr;
    if (stretched_ && target_.right > target_.left && target_.bottom > target_.top) {
      // Back from the dialog's client area to the skin it was stretched from.
      const int targetW = target_.right - target_.left;
      const int targetH = target_.bottom - target_.top;
      const int sx = mulDivTruncating(r.left - target_.left, skinSize.cx, targetW);
      const int sy = mulDivTruncating(r.top - target_.top, skinSize.cy, targetH);
      const int sw = std::max(1, mulDivTruncating(width, skinSize.cx, targetW));
      const int sh = std::max(1, mulDivTruncating(height, skinSize.cy, targetH));
      copied = target.StretchBlt(0, 0, width, height, &source, sx, sy, sw, sh, os::SRCCOPY);
    } else {
      copied = target.BitBlt(0, 0, width, height, &source, r.left, r.top, os::SRCCOPY);
    }
  }
  if (!copied) return nullptr;
  os::HBRUSH brush = os::createPatternBrush(piece);
  if (!brush) return nullptr;
  brushes_[control->m_hWnd] = brush;
  return brush;
}

void SkinPainter::resetBrushes() {
  target_ = RECT{0, 0, 0, 0};
  for (auto& entry : brushes_) os::deleteObject(entry.second);
  brushes_.clear();
}

void SkinPainter::onScreenChanged() {
  refreshSkinBackground();
  resetBrushes();
}

}  // namespace zet::ui
