// Fonts and text: fonts from a LOGFONT through a fontconfig setup of our own
// (the faces the dialogs name map to DejaVu, and no font falls back to
// another, so that what is drawn agrees with the glyph-coverage checks),
// text metrics, DrawText with its flags, TextOut, ExtTextOut, text extents
// and the font's TrueType tables.
#include <cstring>
#include <string>

#include "os/last_error.h"
#include "os/ui/gdi/drawing_library.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/gdi_internal.h"

namespace zet::os {

namespace {

// Only the fonts every machine with the DejaVu core package has, so that a
// screen looks the same everywhere; slanted faces are synthesised.
constexpr const char* kFontsConf = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <dir>/usr/share/fonts/dejavu</dir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <selectfont>
    <rejectfont><glob>*</glob></rejectfont>
    <acceptfont>
      <glob>*/DejaVuSans.ttf</glob><glob>*/DejaVuSans-Bold.ttf</glob>
      <glob>*/DejaVuSansMono.ttf</glob><glob>*/DejaVuSansMono-Bold.ttf</glob>
      <glob>*/DejaVuSerif.ttf</glob><glob>*/DejaVuSerif-Bold.ttf</glob>
    </acceptfont>
  </selectfont>
  <match target="pattern">
    <test name="family" qual="any"><string>Tahoma</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans</string></edit>
  </match>
  <match target="pattern">
    <test name="family" qual="any"><string>Segoe</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans</string></edit>
  </match>
  <match target="pattern">
    <test name="family" qual="any"><string>Segoe UI</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans</string></edit>
  </match>
  <match target="pattern">
    <test name="family" qual="any"><string>Arial</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans</string></edit>
  </match>
  <match target="pattern">
    <test name="family" qual="any"><string>MS Shell Dlg</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans</string></edit>
  </match>
  <match target="pattern">
    <test name="family" qual="any"><string>MS Shell Dlg 2</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans</string></edit>
  </match>
  <match target="pattern">
    <test name="family" qual="any"><string>MS Sans Serif</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans</string></edit>
  </match>
  <match target="pattern">
    <test name="family" qual="any"><string>Courier New</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans Mono</string></edit>
  </match>
  <match target="pattern">
    <test name="family" qual="any"><string>Courier</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans Mono</string></edit>
  </match>
  <match target="pattern">
    <test name="family" qual="any"><string>monospace</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans Mono</string></edit>
  </match>
  <match target="pattern">
    <test name="family" qual="any"><string>Times New Roman</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Serif</string></edit>
  </match>
  <match target="pattern">
    <test name="family" qual="any"><string>serif</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Serif</string></edit>
  </match>
  <match target="pattern">
    <edit name="family" mode="append_last"><string>DejaVu Sans</string></edit>
  </match>
  <match target="font">
    <test name="slant"><const>roman</const></test>
    <test target="pattern" name="slant" compare="not_eq"><const>roman</const></test>
    <edit name="matrix" mode="assign">
      <times><name>matrix</name><matrix><double>1</double><double>0.2</double><double>0</double><double>1</double></matrix></times>
    </edit>
    <edit name="slant" mode="assign" binding="strong"><const>oblique</const></edit>
  </match>
</fontconfig>
)";

// Built once and shared by the engines of all threads. The rules must be parsed before
// FcConfigBuildFonts, which scans the directories they name. When parsing fails the scan is
// skipped; either failure is reported on stderr and the configuration is returned as it is, so
// callers do not see an error.
FcConfig* pinnedConfig() {
  static FcConfig* config = [] {
    FcConfig* c = drawing().FcConfigCreate();
    if (!drawing().FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(kFontsConf), FcTrue) ||
        !drawing().FcConfigBuildFonts(c)) {
      fprintf(stderr, "fonts: the font configuration could not be loaded\n");
    }
    return c;
  }();
  return config;
}

// Pango's font maps and contexts are not shared between threads: each
// thread that draws text has its own, over the one font configuration.
struct TextEngine {
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
  // The map needs its configuration before it loads a font, so that is set ahead of making the
  // context. Metric hinting and rounded glyph positions put advances on whole pixels, in line with
  // the integer widths that widthOf returns.
  TextEngine() {
    map = drawing().pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    // A map made for FreeType fonts is a fontconfig map.
    drawing().pango_fc_font_map_set_config(reinterpret_cast<PangoFcFontMap*>(map), pinnedConfig());
    context = drawing().pango_font_map_create_context(map);
    cairo_font_options_t* options = drawing().cairo_font_options_create();
    drawing().cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    drawing().cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    drawing().cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    drawing().pango_cairo_context_set_font_options(context, options);
    drawing().cairo_font_options_destroy(options);
    drawing().pango_context_set_round_glyph_positions(context, TRUE);
  }
  ~TextEngine() {
    drawing().g_object_unref(context);
    drawing().g_object_unref(map);
  }
};

TextEngine& engine() {
  // Built at a thread's first use of text and destroyed when the thread ends; layouts made from it
  // must not pass to another thread.
  thread_local TextEngine e;
  return e;
}

// UTF-16 text as UTF-8 for pango, with the byte offset of every unit.
struct Utf8Text {
  std::string bytes;
  std::vector<int> offsets;  // one per unit, and one past the end

  // A surrogate pair becomes one character of four bytes, and both of its units get the offset
  // where it starts. The text U+00E9 U+1F600 has three units and six bytes, with the offsets 0, 2,
  // 2 and 6.
  explicit Utf8Text(std::u16string_view text) {
    offsets.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
      offsets.push_back(int(bytes.size()));
      uint32_t c = text[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        offsets.push_back(int(bytes.size()));
        ++i;
      } else if (c >= 0xD800 && c < 0xE000) {
        // A lone half becomes the replacement character, so bytes stays valid UTF-8 and the unit
        // keeps an offset of its own.
        c = 0xFFFD;
      }
      append(c);
    }
    offsets.push_back(int(bytes.size()));
  }

  // Writes the character in one to four bytes, the first marked with the length and the others
  // carrying six bits each: 0xE9 becomes C3 A9.
  void append(uint32_t c) {
    if (c < 0x80) {
      bytes += char(c);
    } else if (c < 0x800) {
      bytes += char(0xC0 | c >> 6);
      bytes += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += char(0xE0 | c >> 12);
      bytes += char(0x80 | (c >> 6 & 0x3F));
      bytes += char(0x80 | (c & 0x3F));
    } else {
      bytes += char(0xF0 | c >> 18);
      bytes += char(0x80 | (c >> 12 & 0x3F));
      bytes += char(0x80 | (c >> 6 & 0x3F));
      bytes += char(0x80 | (c & 0x3F));
    }
  }

  // The unit at which a byte offset starts.
  size_t unitOf(int byte) const {
    // Both halves of a pair share an offset and the search returns the first of them, so a piece
    // cut here starts with the whole pair. In the offsets 0, 2, 2, 6, byte 2 is unit 1 and byte 6
    // is unit 3.
    auto it = std::lower_bound(offsets.begin(), offsets.end(), byte);
    return size_t(it - offsets.begin());
  }
};

std::string faceUtf8(const LOGFONT& font) {
  // The name may fill its 32 units without a terminator, hence the bound in the loop.
  size_t n = 0;
  while (n < 32 && font.lfFaceName[n]) ++n;
  return Utf8Text(std::u16string_view(font.lfFaceName, n)).bytes;
}

constexpr int kDefaultEmPixels = 12;

// Turns a LOGFONT into a pango description whose size is in absolute pixels. The caller owns the
// result; FontObject keeps it and frees it in its destructor.
PangoFontDescription* describe(const LOGFONT& font) {
  PangoFontDescription* d = drawing().pango_font_description_new();
  std::string face = faceUtf8(font);
  drawing().pango_font_description_set_family(d, face.empty() ? "MS Shell Dlg" : face.c_str());
  int weight = font.lfWeight <= 0 ? FW_NORMAL : std::min(font.lfWeight, 1000);
  drawing().pango_font_description_set_weight(d, PangoWeight(weight));
  drawing().pango_font_description_set_style(d, font.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  int em = kDefaultEmPixels;
  if (font.lfHeight < 0) {
    em = -font.lfHeight;
  } else if (font.lfHeight > 0) {
    // A positive height is the cell (ascent and descent); the em is smaller.
    constexpr int kProbe = 100;
    drawing().pango_font_description_set_absolute_size(d, kProbe * PANGO_SCALE);
    PangoFontMetrics* m = drawing().pango_context_get_metrics(engine().context, d, nullptr);
    int cell = drawing().pango_font_metrics_get_ascent(m) + drawing().pango_font_metrics_get_descent(m);
    drawing().pango_font_metrics_unref(m);
    // The cell is measured at an em of 100 pixels and scaled in proportion, with half the divisor
    // added for rounding. If it measures 120 pixels (122880 units), a height of 16 gives (1638400
    // + 61440) / 122880 = 13.
    em = cell > 0 ? int((int64_t(font.lfHeight) * kProbe * PANGO_SCALE + cell / 2) / cell) : font.lfHeight;
  }
  em = std::clamp(em, 1, 2000);
  drawing().pango_font_description_set_absolute_size(d, em * PANGO_SCALE);
  return d;
}

FontObject* selectedFont(HDC dc) { return static_cast<FontObject*>(dc->state.font); }

const TEXTMETRIC& metricsOf(FontObject& font) {
  // Metrics are measured at the first request and kept in the font. The lock covers the filling,
  // since several threads may use one font; afterwards the values do not change, so the returned
  // reference can be read without it. Code that holds metricsLock must not call this function.
  std::lock_guard<std::mutex> lock(font.metricsLock);
  if (font.haveMetrics) return font.metrics;
  PangoFontMetrics* m = drawing().pango_context_get_metrics(engine().context, font.description, nullptr);
  TEXTMETRIC& t = font.metrics;
  // Both parts are rounded up: an ascent of 11.1 and a descent of 2.8 pixels give 12 + 3 = 15, and
  // with an em of 12 an internal leading of 3.
  t.tmAscent = PANGO_PIXELS_CEIL(drawing().pango_font_metrics_get_ascent(m));
  t.tmDescent = PANGO_PIXELS_CEIL(drawing().pango_font_metrics_get_descent(m));
  t.tmHeight = t.tmAscent + t.tmDescent;
  int em = drawing().pango_font_description_get_size(font.description) / PANGO_SCALE;
  t.tmInternalLeading = std::max(0, t.tmHeight - em);
  t.tmExternalLeading = 0;
  t.tmAveCharWidth = std::max(1, PANGO_PIXELS(drawing().pango_font_metrics_get_approximate_char_width(m)));
  t.tmMaxCharWidth =
      std::max(t.tmAveCharWidth, PANGO_PIXELS(drawing().pango_font_metrics_get_approximate_digit_width(m)) * 2);
  t.tmWeight = font.logFont.lfWeight <= 0 ? FW_NORMAL : font.logFont.lfWeight;
  t.tmDigitizedAspectX = t.tmDigitizedAspectY = 96;
  t.tmFirstChar = 0x20;
  t.tmLastChar = 0xFFFC;
  t.tmDefaultChar = 0x1F;
  t.tmBreakChar = 0x20;
  t.tmItalic = font.logFont.lfItalic;
  t.tmUnderlined = font.logFont.lfUnderline;
  t.tmStruckOut = font.logFont.lfStrikeOut;
  t.tmCharSet = font.logFont.lfCharSet;
  drawing().pango_font_metrics_unref(m);
  font.haveMetrics = true;
  return t;
}

struct LayoutDeleter {
  void operator()(PangoLayout* l) const { drawing().g_object_unref(l); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

// One line of text as pango lays it out in the selected font; `underline`
// is the unit that an '&' prefix marks, or -1.
Layout layoutOf(HDC dc, const Utf8Text& text, long underline = -1, bool expandTabs = true) {
  FontObject& font = *selectedFont(dc);
  Layout layout(drawing().pango_layout_new(engine().context));
  drawing().pango_layout_set_font_description(layout.get(), font.description);
  // Line breaks inside the text do not start a new paragraph, so the layout stays one line unless
  // a width is set, as splitLines does.
  drawing().pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  drawing().pango_layout_set_text(layout.get(), text.bytes.data(), int(text.bytes.size()));
  PangoAttrList* attrs = drawing().pango_attr_list_new();
  // The list takes ownership of each attribute inserted, so none is freed here. An attribute
  // without indices covers the whole text.
  drawing().pango_attr_list_insert(attrs, drawing().pango_attr_fallback_new(FALSE));
  if (font.logFont.lfUnderline)
    drawing().pango_attr_list_insert(attrs, drawing().pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (font.logFont.lfStrikeOut) drawing().pango_attr_list_insert(attrs, drawing().pango_attr_strikethrough_new(TRUE));
  // offsets holds one entry past the units, so the test admits just those indices that have an end
  // offset as well. Pango counts attribute ranges in bytes, hence the lookup.
  if (underline >= 0 && size_t(underline) + 1 < text.offsets.size()) {
    PangoAttribute* a = drawing().pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    a->start_index = text.offsets[underline];
    a->end_index = text.offsets[underline + 1];
    drawing().pango_attr_list_insert(attrs, a);
  }
  drawing().pango_layout_set_attributes(layout.get(), attrs);
  drawing().pango_attr_list_unref(attrs);
  if (expandTabs) {
    // Tab stops every eight average characters, as the device places them.
    PangoTabArray* tabs =
        drawing().pango_tab_array_new_with_positions(1, TRUE, PANGO_TAB_LEFT, 8 * metricsOf(font).tmAveCharWidth);
    drawing().pango_layout_set_tabs(layout.get(), tabs);
    drawing().pango_tab_array_free(tabs);
  }
  return layout;
}

int widthOf(HDC dc, std::u16string_view text) {
  if (text.empty()) return 0;
  Utf8Text utf8(text);
  Layout layout = layoutOf(dc, utf8);
  // The logical extent counts spaces at the ends, which an ink extent would leave out.
  PangoRectangle logical;
  drawing().pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  return logical.width;
}

// Draws one line with its top-left at logical (x, y), the background first
// when the context's mode is opaque; returns its width.
int drawLine(HDC dc, int x, int y, std::u16string_view text, long underline) {
  const TEXTMETRIC& m = metricsOf(*selectedFont(dc));
  Utf8Text utf8(text);
  Layout layout = layoutOf(dc, utf8, underline);
  PangoRectangle logical;
  drawing().pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  cairo_t* cr = dc->cr;
  if (dc->state.bkMode == OPAQUE && logical.width > 0) {
    setSourceColor(cr, dc->state.bkColor);
    drawing().cairo_rectangle(cr, x, y, logical.width, m.tmHeight);
    drawing().cairo_fill(cr);
  }
  setSourceColor(cr, dc->state.textColor);
  int baseline = PANGO_PIXELS(drawing().pango_layout_get_baseline(layout.get()));
  // Pango places the layout by its top; the shift puts its baseline at y + tmAscent, where the
  // metrics expect it. With an ascent of 12, a layout baseline of 11 and y 20, the top goes to 21
  // and the baseline to 32.
  drawing().cairo_move_to(cr, x, y + m.tmAscent - baseline);
  drawing().pango_cairo_show_layout(cr, layout.get());
  // Drops the current point, so the next shape does not start with a line from here.
  drawing().cairo_new_path(cr);
  return logical.width;
}

std::u16string_view textView(const char16_t* text, int count) {
  if (!text) return {};
  size_t n = count < 0 ? std::char_traits<char16_t>::length(text) : size_t(count);
  return std::u16string_view(text, n);
}

constexpr char16_t kEllipsis[] = u"...";

// The longest start of the text that fits with "..." after it.
std::u16string endEllipsis(HDC dc, std::u16string_view text, int width) {
  // Binary search in which low is a length known to fit, or 0. mid is rounded up so that low = mid
  // makes progress: with low 3 and high 4, rounding down would test 3 for ever. If not even the
  // dots fit, they are returned alone.
  size_t low = 0, high = text.size();
  while (low < high) {
    size_t mid = (low + high + 1) / 2;
    if (widthOf(dc, std::u16string(text.substr(0, mid)) + kEllipsis) <= width)
      low = mid;
    else
      high = mid - 1;
  }
  // Never split a surrogate pair.
  if (low > 0 && low < text.size() && text[low] >= 0xDC00 && text[low] < 0xE000) --low;
  return std::u16string(text.substr(0, low)) + kEllipsis;
}

// Keeps the last path part whole and shortens what comes before it.
std::u16string pathEllipsis(HDC dc, std::u16string_view text, int width) {
  size_t cut = text.find_last_of(u"\\/");
  if (cut == std::u16string_view::npos || cut == 0) return endEllipsis(dc, text, width);
  std::u16string_view head = text.substr(0, cut), tail = text.substr(cut);
  size_t low = 0, high = head.size();
  // For C:\dir\file.txt the head is C:\dir and the tail \file.txt; with(3) is C:\...\file.txt.
  auto with = [&](size_t n) { return std::u16string(head.substr(0, n)) + kEllipsis + std::u16string(tail); };
  // When the last part is too wide even with the whole head gone, it is cut at its end as well.
  if (widthOf(dc, with(0)) > width) return endEllipsis(dc, std::u16string(kEllipsis) + std::u16string(tail), width);
  while (low < high) {
    size_t mid = (low + high + 1) / 2;
    if (widthOf(dc, with(mid)) <= width)
      low = mid;
    else
      high = mid - 1;
  }
  return with(low);
}

// Text with its '&' prefixes resolved: "&&" is one '&', "&x" underlines x.
std::u16string stripPrefix(std::u16string_view text, long& underline) {
  std::u16string out;
  underline = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) {
      ++i;
      // The index counts units of the result, not of the source: "Save &As" gives "Save As" with
      // underline 5. With several prefixes the last one counts.
      if (text[i] != u'&') underline = long(out.size());
    } else if (text[i] == u'&') {
      // A single '&' at the very end has nothing to mark and is dropped.
      continue;
    }
    out += text[i];
  }
  return out;
}

// One line to draw, with trailing blanks removed where it was wrapped. start lets drawText find
// the line that holds the underlined unit.
struct TextLine {
  std::u16string text;
  size_t start = 0;  // first unit in the whole text
};

bool isTrailingBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Lines of the text: at its line breaks, and where words pass the width
// when wrapping (a word wider than the width stays whole, as on the device).
std::vector<TextLine> splitLines(HDC dc, const std::u16string& text, UINT format, int width) {
  std::vector<TextLine> lines;
  // Line breaks stay in the text here; layoutOf's single paragraph mode keeps them from splitting
  // it.
  if (format & DT_SINGLELINE) {
    lines.push_back({text, 0});
    return lines;
  }
  size_t start = 0;
  while (true) {
    size_t end = text.find_first_of(u"\r\n", start);
    size_t stop = end == std::u16string::npos ? text.size() : end;
    std::u16string_view paragraph(text.data() + start, stop - start);
    // An empty paragraph still takes a line, so "a\n" gives two lines, "a" and an empty one.
    if (!(format & DT_WORDBREAK) || paragraph.empty()) {
      lines.push_back({std::u16string(paragraph), start});
    } else {
      Utf8Text utf8(paragraph);
      Layout layout = layoutOf(dc, utf8);
      // Wrapping needs a positive width, since pango reads -1 as no wrapping.
      drawing().pango_layout_set_width(layout.get(), std::max(1, width) * PANGO_SCALE);
      drawing().pango_layout_set_wrap(layout.get(), (format & DT_EDITCONTROL) ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_WORD);
      for (GSList* l = drawing().pango_layout_get_lines_readonly(layout.get()); l; l = l->next) {
        auto* line = static_cast<PangoLayoutLine*>(l->data);
        size_t a = utf8.unitOf(line->start_index), b = utf8.unitOf(line->start_index + line->length);
        // Blanks left at a wrap point would count in widthOf and throw centred and right-aligned
        // lines off.
        std::u16string piece(paragraph.substr(a, b - a));
        while (!piece.empty() && isTrailingBlank(piece.back())) piece.pop_back();
        lines.push_back({piece, start + a});
      }
    }
    if (end == std::u16string::npos) break;
    // CR LF is one break: in "a\r\nb" the break is at 1 and the next line starts at 3.
    start = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
  }
  return lines;
}

bool liveTextDC(HDC dc) {
  if (isLiveDC(dc)) return true;
  setLastError(ERROR_INVALID_HANDLE);
  return false;
}

}  // namespace

FontObject::~FontObject() {
  if (description) drawing().pango_font_description_free(description);
}

HFONT createFontIndirect(const LOGFONT& logFont) {
  auto* font = new FontObject();
  font->logFont = logFont;
  font->description = describe(logFont);
  registerObject(font);
  return font;
}

bool getTextMetrics(HDC dc, TEXTMETRIC& metrics) {
  if (!liveTextDC(dc)) return false;
  metrics = metricsOf(*selectedFont(dc));
  return true;
}

// Resolves the prefixes, splits the text into lines, and then either measures them into rect or
// draws them one below another. When beginCairoDraw returns false the drawing is skipped, but the
// returned height is the same.
int drawText(HDC dc, const char16_t* text, int count, RECT& rect, UINT format) {
  if (!liveTextDC(dc) || !text) return 0;
  std::u16string_view source = textView(text, count);
  long underline = -1;
  std::u16string shown = (format & DT_NOPREFIX) ? std::u16string(source) : stripPrefix(source, underline);
  if (format & DT_HIDEPREFIX) underline = -1;
  const TEXTMETRIC& m = metricsOf(*selectedFont(dc));
  int lineHeight = m.tmHeight + ((format & DT_EXTERNALLEADING) ? m.tmExternalLeading : 0);
  int width = rect.right - rect.left;
  std::vector<TextLine> lines = splitLines(dc, shown, format, width);
  int textHeight = lineHeight * int(lines.size());

  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const TextLine& line : lines) widest = std::max(widest, widthOf(dc, line.text));
    // When wrapping, the given width is kept unless a single word is wider: with 100 given, a
    // widest line of 80 leaves 100 and one of 130 gives 130.
    rect.right = rect.left + ((format & DT_WORDBREAK) ? std::max(width, widest) : widest);
    rect.bottom = rect.top + textHeight;
    return textHeight;
  }

  int y = rect.top;
  if (format & DT_SINGLELINE) {
    // A line of 16 in a rectangle from 20 to 50 is placed at 20 + (30 - 16) / 2 = 27.
    if (format & DT_VCENTER) y = rect.top + (rect.bottom - rect.top - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = rect.bottom - lineHeight;
  }
  if (beginCairoDraw(dc)) {
    drawing().cairo_save(dc->cr);
    if (!(format & DT_NOCLIP)) {
      drawing().cairo_rectangle(dc->cr, rect.left, rect.top, width, rect.bottom - rect.top);
      drawing().cairo_clip(dc->cr);
    }
    int lineY = y;
    for (const TextLine& line : lines) {
      std::u16string shownLine = line.text;
      // The underline counts from the start of the whole text and is moved to this line: unit 9 in
      // a line starting at 6 is mark 3. Lines without it get -1.
      long mark = underline >= long(line.start) && underline < long(line.start + line.text.size())
                      ? underline - long(line.start)
                      : -1;
      int lineWidth = widthOf(dc, shownLine);
      if (lineWidth > width && (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))) {
        shownLine = (format & DT_PATH_ELLIPSIS) ? pathEllipsis(dc, shownLine, width) : endEllipsis(dc, shownLine, width);
        // When the end was cut, the last three units are the dots; a mark that falls on them or
        // beyond belongs to a character no longer shown.
        if (mark >= long(shownLine.size()) - 3) mark = -1;
        lineWidth = widthOf(dc, shownLine);
      }
      int x = rect.left;
      if (format & DT_CENTER) x = rect.left + (width - lineWidth) / 2;
      else if (format & DT_RIGHT) x = rect.right - lineWidth;
      drawLine(dc, x, lineY, shownLine, mark);
      lineY += lineHeight;
    }
    drawing().cairo_restore(dc->cr);
    endCairoDraw(dc);
  }
  // The result is the distance from rect.top to the bottom of the line: a line of 16 placed at 27
  // in a rectangle starting at 20 gives 27 + 16 - 20 = 23.
  if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) return y + lineHeight - rect.top;
  return textHeight;
}

bool extTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char16_t* text, UINT count,
                const int* dx) {
  if (!liveTextDC(dc)) return false;
  if (!beginCairoDraw(dc)) return true;
  cairo_t* cr = dc->cr;
  drawing().cairo_save(cr);
  // The rectangle is filled in the background colour even when there is no text, whatever the
  // background mode.
  if (rect && (options & ETO_OPAQUE)) {
    setSourceColor(cr, dc->state.bkColor);
    drawing().cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    drawing().cairo_fill(cr);
  }
  if (rect && (options & ETO_CLIPPED)) {
    drawing().cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    drawing().cairo_clip(cr);
  }
  std::u16string_view shown = text ? std::u16string_view(text, count) : std::u16string_view();
  if (!dx) {
    drawLine(dc, x, y, shown, -1);
  } else {
    // Each character at the advance the caller gives.
    for (size_t i = 0; i < shown.size(); ++i) {
      size_t n = (shown[i] >= 0xD800 && shown[i] < 0xDC00 && i + 1 < shown.size()) ? 2 : 1;
      drawLine(dc, x, y, shown.substr(i, n), -1);
      // dx has one entry per UTF-16 unit, so a pair is drawn as one character and moves x by both
      // of its entries.
      for (size_t k = 0; k < n; ++k) x += dx[i + k];
      i += n - 1;
    }
  }
  drawing().cairo_restore(cr);
  endCairoDraw(dc);
  return true;
}

bool textOut(HDC dc, int x, int y, const char16_t* text, int count) {
  // A negative count is refused, as turned into UINT it would be a huge length.
  if (count < 0) return false;
  return extTextOut(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

bool getTextExtentExPoint(HDC dc, const char16_t* text, int count, int maxExtent, int* fit, int* dx,
                          SIZE& size) {
  if (!liveTextDC(dc) || count < 0 || (count > 0 && !text)) return false;
  std::u16string_view view(text ? text : u"", size_t(count));
  const TEXTMETRIC& m = metricsOf(*selectedFont(dc));
  size.cy = m.tmHeight;
  size.cx = 0;
  if (fit) *fit = 0;
  if (view.empty()) return true;
  Utf8Text utf8(view);
  Layout layout = layoutOf(dc, utf8);
  PangoRectangle logical;
  drawing().pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  size.cx = logical.width;
  if (!fit && !dx) return true;
  PangoLayoutLine* line = drawing().pango_layout_get_line_readonly(layout.get(), 0);
  int fitted = 0;
  for (size_t i = 0; i < view.size(); ++i) {
    // The extent after unit i: where the next character starts (after the
    // whole pair for the first half of a surrogate pair).
    size_t next = i + 1;
    if (utf8.offsets[next] == utf8.offsets[i]) next = std::min(i + 2, view.size());
    int x = logical.width * PANGO_SCALE;
    if (utf8.offsets[next] < int(utf8.bytes.size()))
      drawing().pango_layout_line_index_to_x(line, utf8.offsets[next], FALSE, &x);
    int extent = PANGO_PIXELS(x);
    // dx holds running totals, not single widths: advances of 7, 6 and 8 give 7, 13 and 21. With
    // maxExtent 15 the fit is 2; the second test below lets it grow only while each earlier unit
    // fitted.
    if (dx) dx[i] = extent;
    if (extent <= maxExtent && fitted == int(i)) fitted = int(i) + 1;
  }
  if (fit) *fit = fitted;
  return true;
}

bool getTextExtentPoint32(HDC dc, const char16_t* text, int count, SIZE& size) {
  return getTextExtentExPoint(dc, text, count, 0, nullptr, nullptr, size);
}

namespace {

// The pattern property read in getFontData belongs to fontconfig fonts, so the type is checked
// before it is asked for.
bool isFontconfigFont(PangoFont* font) {
  const DrawingLibrary& library = drawing();
  return library.g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(font), library.pango_fc_font_get_type());
}

}  // namespace

// Finds the file behind the selected font through its fontconfig pattern, opens it anew with
// FreeType and copies bytes of one table, or of the whole file when table is 0. Without a buffer
// it returns how many bytes there are from offset on.
DWORD getFontData(HDC dc, DWORD table, DWORD offset, void* buffer, DWORD size) {
  if (!liveTextDC(dc)) return GDI_ERROR;
  PangoFont* font = drawing().pango_font_map_load_font(engine().map, engine().context, selectedFont(dc)->description);
  if (!font || !isFontconfigFont(font)) {
    if (font) drawing().g_object_unref(font);
    return GDI_ERROR;
  }
  // The font's own pattern, owned by the font.
  FcPattern* pattern = nullptr;
  drawing().g_object_get(font, "pattern", &pattern, nullptr);
  FcChar8* file = nullptr;
  int index = 0;
  std::string path;
  if (pattern && drawing().FcPatternGetString(pattern, FC_FILE, 0, &file) == FcResultMatch)
    path = reinterpret_cast<char*>(file);
  if (pattern) drawing().FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
  // path was copied before this because file points into the pattern, which goes with the font.
  drawing().g_object_unref(font);
  if (path.empty()) return GDI_ERROR;

  FT_Library library = nullptr;
  // Each call has a FreeType library of its own, so nothing is shared between threads; the face
  // must be closed before it.
  if (drawing().FT_Init_FreeType(&library)) return GDI_ERROR;
  DWORD result = GDI_ERROR;
  FT_Face face = nullptr;
  if (!drawing().FT_New_Face(library, path.c_str(), index, &face)) {
    // The device's tag has the first letter in the low byte; FreeType's in the high one.
    FT_ULong tag = table ? FT_MAKE_TAG(table & 0xFF, table >> 8 & 0xFF, table >> 16 & 0xFF, table >> 24) : 0;
    FT_ULong length = 0;
    // A length of 0 asks FreeType for the size alone. An offset equal to the length is valid and
    // leaves 0 bytes.
    if (!drawing().FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) && offset <= length) {
      FT_ULong wanted = length - offset;
      if (!buffer) {
        result = DWORD(wanted);
      } else {
        FT_ULong n = std::min<FT_ULong>(wanted, size);
        // An n of 0 must not reach FreeType, which would take it as a question for the table's
        // size and overwrite n with it.
        if (n == 0 || !drawing().FT_Load_Sfnt_Table(face, tag, FT_Long(offset), static_cast<FT_Byte*>(buffer), &n))
          result = DWORD(n);
      }
    }
    drawing().FT_Done_Face(face);
  }
  drawing().FT_Done_FreeType(library);
  return result;
}

}  // namespace zet::os
